/*
 * Shows a loudspeaker cabinet with its recording positions and lets the user pick one with the
 * mouse. Entry 0 of the control holds the cabinet's name and entry 1 names the parameter for the
 * chosen position. renderFace opens the cabinet's archive when the name changes, lays the
 * positions out for the current size and draws the picture; paintOverlay draws the marks over it.
 * Mouse moves set the hovered position, which the click handler then selects, so hovering has to
 * come before a click.
 */
#include "gui/kinds/cabinetpicker.h"

#include "gui/kinds/kindbuilders.h"
#include "gui/look/imageops.h"
#include "gui/panel/builderrules.h"
#include "gui/panel/controlpanel.h"
#include "platform/datafolder.h"
#include "storage/archive.h"
#include "storage/settings.h"

#include <cmath>

namespace tubeforge
{
// Strips slashes of both kinds from the two ends, so that the folder fits between the separators
// of a path; a text of slashes alone counts as empty.
juce::String pickerFolder (const juce::String& text)
{
    const auto trimmed = text.trimCharactersAtStart ("\\/").trimCharactersAtEnd ("\\/");
    return trimmed.isEmpty() ? juce::String ("composite ir") : trimmed;
}

jControlCab::jControlCab()
{
    bubbleEnabled = false;
    if (auto* gui = guiArchive())
        selectedDot = panelxml::readImage (gui, "selected_dot.png");
}

jControlCab::~jControlCab() = default;

void jControlCab::setOptions (bool glassyHighlight, bool own, bool enabled, const juce::String& f)
{
    glassy = glassyHighlight;
    ownPicture = own;
    positionsEnabled = enabled;
    folder = pickerFolder (f);
    // Makes openCabinet read the archive again even though the path may be the same, and
    // renderFace lay the positions out anew.
    opened = false; // the picture depends on the options
    invalidateFace();
}

// x and y are percentages of the picture, so the centre is 50, 50. For x = 62 and y = 66 the
// radius is 20, which is still "Cone inner" because the limits are inclusive. A distance of 0 or
// less adds no text.
juce::String jControlCab::positionName (double x, double y, double distance)
{
    const double r = std::hypot (x - 50.0, y - 50.0);
    juce::String name = r <= 1 ? "Cap middle" : r <= 14 ? "Cap" : r <= 20 ? "Cone inner" : r <= 29 ? "Cone middle"
                      : r <= 39 ? "Cone outer" : "Outside cone";
    if (distance > 0)
        name << " (" << juce::String (distance, 1) << " inches from grill)";
    return name;
}

// The names are adapted to those of the files: one character becomes a plain a, and two cabinet
// names, matched without regard to case, lead to the same file.
juce::String jControlCab::cabinetPath (const juce::String& cabinetName) const
{
    auto path = dataFolderLocation::get().getFullPathName() + "/" + folder + "/cabs/" + cabinetName;
    path = path.replace (juce::String::charToString ((juce::juce_wchar) 0xe4), "a");
    path = path.replace ("80'S 8808", "8808 Prototype", true).replace ("Early 8808", "8808 Prototype", true);
    return path;
}

void jControlCab::openCabinet (const juce::String& cabinetName)
{
    const auto path = cabinetPath (cabinetName);
    if (opened && path == openedPath)
        return;
    // Noted before the attempt, so a cabinet that cannot be opened is not tried again at each
    // rendering, only after a new name or new options.
    opened = true;
    openedPath = path;
    ++archiveOpens;
    cabinetArchive = openSimpleArchive (path);
    sourcePicture = {};
    meta.reset();
    // Forgets the size of the last layout, since the positions belong to the former cabinet.
    laidOutFor = {};
    if (cabinetArchive == nullptr)
        return;
    usesGenericCone = ! ownPicture;
    if (ownPicture)
        sourcePicture = panelxml::readImage (cabinetArchive.get(), "cab");
    else if (auto* gui = guiArchive())
        sourcePicture = panelxml::readImage (gui, "generic_speaker_cone.png");
    meta = cabinetArchive->readXml ("meta.xml");
}

// Starts by clearing everything, so that a cabinet without an archive shows neither the old
// picture nor old marks.
void jControlCab::layOutPositions()
{
    positions.clear();
    hoveredPosition = -1;
    picture = {};
    if (cabinetArchive == nullptr)
        return;
    picture = sourcePicture.isValid() ? scaleImageToFit (sourcePicture, getWidth(), getHeight()) : juce::Image();
    // Without a picture both sizes are 0, and all positions fall on the middle of the control.
    const int pw = picture.isValid() ? picture.getWidth() : 0, ph = picture.isValid() ? picture.getHeight() : 0;
    pictureX = (getWidth() - pw) / 2;
    pictureY = (getHeight() - ph) / 2;
    if (meta == nullptr)
        return;
    for (auto* recording : meta->getChildWithTagNameIterator ("recording"))
    {
        double x = 0.0, y = 0.0;
        if (recording->hasAttribute ("pos"))
        {
            // Both numbers stand in one attribute, parted by a space: "30 70" gives x = 30 and y =
            // 70, and "30" alone gives y = 0.
            const auto pos = recording->getStringAttribute ("pos");
            x = pos.getDoubleValue();
            const int space = pos.indexOfChar (' ');
            y = space < 0 ? 0.0 : pos.substring (space + 1).getDoubleValue();
        }
        else
        {
            x = recording->getDoubleAttribute ("percent_x", 0.0);
            y = recording->getDoubleAttribute ("percent_y", 0.0);
        }
        const double factor = (double) 0.01f;
        // Keyed by the recording's number, so of two recordings with the same number the later one
        // stays.
        auto& p = positions[recording->getIntAttribute ("number", -1)];
        // Percent of the picture, shifted to where it sits in the control: a picture 100 wide in a
        // control of 200 starts at 50, and x = 50 lands at 100.
        p.x = (float) (pictureX + pw * factor * x);
        p.y = (float) (pictureY + factor * y * ph);
        // The names describe zones of the generic cone and would not fit a cabinet's own picture,
        // so those positions stay unnamed.
        p.name = usesGenericCone ? positionName (x, y, recording->getDoubleAttribute ("distance", -100.0))
                                 : juce::String();
    }
}

void jControlCab::renderFace()
{
    clearImageRect (&faceImage, -1, -1, -1, -1);
    const auto& value = getEntry (0).value;
    if (value.isString())
    {
        const bool wasOpened = opened;
        const auto before = openedPath;
        openCabinet (value.toString());
        // Reading the old state before openCabinet is what lets a reopened or changed cabinet be
        // noticed; otherwise the layout is redone only for a new size.
        if (! wasOpened || before != openedPath || laidOutFor != juce::Point<int> (getWidth(), getHeight()))
        {
            layOutPositions();
            laidOutFor = { getWidth(), getHeight() };
        }
        // The listener holds the true selection, so it is asked at every rendering and changes
        // made elsewhere show up here.
        if (listener != nullptr && getNumEntries() > 1)
            selectedPosition = (int) listener->ask ("jControl", getMapName (1), {}, {});
    }
    if (picture.isValid())
        copyImageInto (&faceImage, &picture, pictureX, pictureY, picture.getWidth(), picture.getHeight());
    if (glassy)
        paintGlassFrame (faceImage);
}

void jControlCab::paintOverlay (juce::Graphics& g)
{
    if (! positionsEnabled)
        return;
    bool hoverRingDrawn = false;
    for (const auto& [number, p] : positions)
    {
        // Whole pixels keep the marks sharp. All circles below are centred half a unit further on,
        // for example X - 2.5 with width 6 and X - 4 with width 9.
        const float X = (float) (int) p.x, Y = (float) (int) p.y;
        // The selected position is tested first, so it gets no hover ring even with the mouse over
        // it.
        if (number == selectedPosition)
            g.setColour (juce::Colour (0xccffffff));
        else if (number == hoveredPosition)
        {
            g.setColour (juce::Colour (0xfffaaf06));
            g.drawEllipse (X - 4.0f, Y - 4.0f, 9.0f, 9.0f, 1.0f);
            g.drawEllipse (X - 3.5f, Y - 3.5f, 8.0f, 8.0f, 1.0f);
            g.setColour (juce::Colour (0x77ffffff));
            hoverRingDrawn = true;
        }
        else
            g.setColour (juce::Colour (0x77ffffff));
        g.fillEllipse (X - 2.5f, Y - 2.5f, 6.0f, 6.0f);
    }
    // Drawn after the loop, so that neighbouring marks cannot cover the selected one.
    const auto selected = positions.find (selectedPosition);
    if (selectedPosition >= 0 && selected != positions.end())
    {
        const int X = (int) selected->second.x, Y = (int) selected->second.y;
        // Images take on the opacity of the last colour set, which is partly transparent here.
        g.setOpacity (1.0f);
        if (selectedDot.isValid())
            g.drawImageAt (selectedDot, X - selectedDot.getWidth() / 2, Y - selectedDot.getHeight() / 2);
        // Only one ring shows at a time: hovering over another position takes it from the selected
        // one.
        if (! hoverRingDrawn)
        {
            g.setColour (juce::Colour (0xffffcb08));
            g.drawEllipse ((float) X - 4.25f, (float) Y - 4.25f, 9.5f, 9.5f, 1.0f);
            g.drawEllipse ((float) X - 3.75f, (float) Y - 3.75f, 8.5f, 8.5f, 1.0f);
        }
    }
}

void jControlCab::showHoverBubble (juce::Point<int> at)
{
    const auto hovered = positions.find (hoveredPosition);
    if (hovered == positions.end())
    {
        dismissBubble();
        return;
    }
    const juce::String head = hoveredPosition == selectedPosition ? "Currently selected recording position:\n"
                                                                  : "Click to select recording position:\n";
    showBubbleAt (head + hovered->second.name, at);
}

void jControlCab::controlMouseMove (const juce::MouseEvent& e)
{
    if (! positionsEnabled)
        return;
    // The nearest position wins if it is less than 9 units away: at distances of 5 and 8 the first
    // is taken, at 9 and 12 none.
    float nearest = 1000.0f;
    int found = -1;
    for (const auto& [number, p] : positions)
    {
        const float d = e.position.getDistanceFrom ({ p.x, p.y });
        if (d < nearest)
        {
            nearest = d;
            found = number;
        }
    }
    hoveredPosition = nearest < 9.0f ? found : -1;
    repaint();
    showHoverBubble (e.getPosition());
}

void jControlCab::controlMouseEnter (const juce::MouseEvent&)
{
    hoveredPosition = -1;
}

void jControlCab::controlMouseExit (const juce::MouseEvent&)
{
    hoveredPosition = -1;
}

void jControlCab::controlMouseDown (const juce::MouseEvent& e)
{
    if (! positionsEnabled || hoveredPosition < 0)
    {
        // A press that hits no position belongs to the panel behind, which needs it in its own
        // coordinates.
        if (auto* parent = getParentComponent())
            parent->mouseDown (e.getEventRelativeTo (parent));
        return;
    }
    if (listener != nullptr && getNumEntries() > 1)
        listener->say ("jControl", getMapName (1), hoveredPosition, {});
    // Set at once, so that the mark and the bubble's text change without waiting for the listener
    // to be asked again.
    selectedPosition = hoveredPosition;
    repaint();
    showHoverBubble (e.getPosition());
}

jControl* buildCabinetPicker (jControlPanel& panel, jSimpleArchive*, juce::XmlElement& element)
{
    auto* control = new jControlCab();
    panel.addControlFromXml (control, &element);
    // The element's general attributes get their meaning here: bUseInfo1 chooses the cabinet's own
    // picture, bUseInfo2 enables the positions and cTopLabel names the folder.
    control->setOptions (panelxml::readBool (element, "bGlassyHighlight", false),
                         panelxml::readBool (element, "bUseInfo1", false),
                         panelxml::readBool (element, "bUseInfo2", false),
                         panelxml::readString (element, "cTopLabel", "composite ir"));
    control->setBounds (panelxml::readInt (element, "x", 0), panelxml::readInt (element, "y", 0),
                        panelxml::readInt (element, "cx", 100), panelxml::readInt (element, "cy", 100));
    return control;
}
} // namespace tubeforge
