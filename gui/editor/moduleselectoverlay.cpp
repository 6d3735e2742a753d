/*
 * Tracks the pointer over the editor and turns its position into a target sub-chain and index,
 * which painting and the click then read. A start call must come first, because it supplies the
 * editor and module that the mouse handlers work with. Each move looks up the target afresh,
 * derives the marker from it and prepares the marker's picture before asking for a repaint.
 * Meanwhile a timer flips the blink flag. The editor is held as a bare pointer and not owned, so
 * it must stay alive as long as the overlay handles events.
 */
#include "gui/editor/moduleselectoverlay.h"

#include "engine/engine.h"
#include "gui/editor/enginegui.h"
#include "gui/look/imageops.h"
#include "gui/look/palette.h"
#include "gui/panel/builderrules.h"
#include "storage/archive.h"

namespace tubeforge
{
moduleselectoverlay::moduleselectoverlay (juce::Component* parent, genericlistener* listener)
    : jpseudomodaldialog (parent, listener, "Module select")
{
    setOverlayInvisible();
    // The overlay is only a pane over the editor: no title or button bar.
    if (auto* bar = getTitleBar())
        bar->setVisible (false);
    if (auto* bar = getButtonBar())
        bar->setVisible (false);
    setOpaque (false);
}

moduleselectoverlay::~moduleselectoverlay()
{
    // Stopped while the members still exist, so that no tick can reach a half-destroyed overlay.
    stopTimer();
}

void moduleselectoverlay::startInsert (jEngineGUI* e, const moduleentry& m)
{
    start (e, m, false);
}

void moduleselectoverlay::startMove (jEngineGUI* e, const moduleentry& m)
{
    start (e, m, true);
}

void moduleselectoverlay::start (jEngineGUI* e, const moduleentry& m, bool move)
{
    editor = e;
    module = m;
    moveMode = move;
    if (m.path.isNotEmpty())
    {
        jSimpleArchive archive;
        archive.open (m.path);
        pedalThumb = panelxml::readImage (&archive, "pedal_thumb.png");
        rackThumb = panelxml::readImage (&archive, "rack_thumb.png");
    }
    // The trailing space is part of the test: a name such as "Splitters" does not count as a
    // splitter.
    splitter = m.name.startsWith ("Splitter ");
    blink = true;
    // The blink flag flips every 200 ms, so a full on and off cycle of the marker takes 400 ms.
    startTimer (200);
}

void moduleselectoverlay::updateLayout()
{
    setBounds (getParentArea());
}

// Panels decide first; the category counts only for a module with neither panel. Such a module in
// "Pedals" (matched without regard to case) is accepted in sub-chain 0 and refused in 1 and 2,
// while one with both panels fits all three. A target of -1 is refused, as is a module without a
// UUID.
bool moduleselectoverlay::isAllowed() const
{
    if (module.uuid.isEmpty())
        return false;
    const bool noPanel = ! module.hasGuiPedal && ! module.hasGuiRack;
    if (targetSubChain == 0)
        return module.hasGuiPedal || (noPanel && module.categories.contains ("Pedals", true));
    if (targetSubChain == 1 || targetSubChain == 2)
        return module.hasGuiRack || (noPanel && ! module.categories.contains ("Pedals", true));
    return false;
}

void moduleselectoverlay::mouseMove (const juce::MouseEvent& e)
{
    if (editor == nullptr)
        return;
    const auto p = e.getPosition();
    const bool moved = p != mouse;
    mouse = p;
    // Both start at -1, which painting and clicking read as no target, so an earlier hit cannot
    // linger when the pointer leaves the modules.
    targetSubChain = targetIndex = -1;
    const auto inEditor = editor->getContent()->getLocalPoint (this, p);
    editor->findModuleAt (inEditor, targetSubChain, targetIndex, moved);
    marker = editor->getDropIndicatorBounds (this, targetIndex, false);
    // An empty marker is how a refused place is shown for a splitter: composeMarker() and paint()
    // both skip a marker without width.
    if (splitter
        && ! editor->getEngine().isOutsideRoutingGroup (editor->getShownChain(), editor->getShownSubChain(), targetIndex))
        marker.setSize (0, 0);
    composeMarker();
    repaint();
}

// Hides only the marker. The last pointer position and target stay as they are until the next
// move.
void moduleselectoverlay::mouseExit (const juce::MouseEvent&)
{
    marker.setSize (0, 0);
    repaint();
}

void moduleselectoverlay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (editor != nullptr)
        editor->forwardMouseWheel (e, wheel);
}

// The order of the tests matters. A missing target or a misfit cancels before the routing group is
// looked at, so the splitter test only sees a target that would otherwise accept the module. The
// answers carry the index before the sub-chain.
void moduleselectoverlay::mouseDown (const juce::MouseEvent&)
{
    const int s = targetSubChain;
    if (editor == nullptr || s < 0 || ! isAllowed())
        sayAndClose ("Cancel");
    else if (splitter && ! editor->getEngine().isOutsideRoutingGroup (editor->getShownChain(), s, targetIndex))
        defaultButtonPressed();
    else if (moveMode)
        sayAndClose ("Move module", targetIndex, s);
    else
        sayAndClose ("Insert UUID", module.uuid, targetIndex, s);
}

void moduleselectoverlay::paint (juce::Graphics& g)
{
    // The pointer starts at (-1, -1), so nothing is drawn before the first mouse move.
    if (mouse.x < 0 || mouse.y < 0 || targetSubChain < 0)
        return;
    if (! isAllowed())
    {
        // White on a dark shadow, readable over any panel.
        const auto text = module.name + " can't be placed here.";
        g.setColour (juce::Colours::black.withAlpha (0.8f));
        g.drawSingleLineText (text, mouse.x + 31, mouse.y + 31);
        g.setColour (juce::Colours::white);
        g.drawSingleLineText (text, mouse.x + 30, mouse.y + 30);
        return;
    }
    // A marker with width implies a valid editor, since only mouseMove() sets it, after its null
    // check. That is why the editor is used below without another test.
    if (marker.getWidth() > 0 && blink)
    {
        const bool vertical = marker.getWidth() < marker.getHeight();
        const auto& glow = vertical ? editor->getPedalGlow() : editor->getRackGlow();
        // A marker at the very left edge is moved inwards by 5 pixels: one at x 0 and 2 wide has
        // its centre at 1, which becomes 6. composeMarker() applies the same shift, and the two
        // must agree or the line and the glow would stand in different places.
        const int cx = marker.getCentreX() < 2 ? marker.getCentreX() + 5 : marker.getCentreX();
        if (glow.isValid())
        {
            if (cache.composite.isValid())
                g.drawImageAt (cache.composite, cache.origin.x, cache.origin.y);
        }
        else
        {
            // The marker as a glowing amber line.
            const auto line = marker.withX (vertical ? cx - marker.getWidth() / 2 : marker.getX()).toFloat();
            g.setColour (palette::accentColour().withAlpha (0.35f));
            g.fillRoundedRectangle (line.expanded (vertical ? 5.0f : 0.0f, vertical ? 0.0f : 5.0f), 4.0f);
            g.setColour (palette::accentColour());
            g.fillRect (line);
        }
    }
    // isAllowed() has already passed, so a target other than 0 is 1 or 2 here, and both use the
    // rack picture.
    const auto& thumb = targetSubChain == 0 ? pedalThumb : rackThumb;
    if (thumb.isValid())
        g.drawImageAt (thumb, mouse.x - thumb.getWidth() / 2, mouse.y - thumb.getHeight() / 2);
    else
    {
        // No thumbnail: the module's name on a tag under the pointer.
        const auto tag = juce::Rectangle<int> (0, 0, 160, 26).withCentre (mouse);
        g.setColour (palette::darkColour().withAlpha (0.85f));
        g.fillRoundedRectangle (tag.toFloat(), 4.0f);
        g.setColour (palette::accentColour());
        g.setFont (juce::Font (14.0f, juce::Font::bold));
        g.drawText (module.name, tag, juce::Justification::centred, true);
    }
}

// Composed here, between paints: the editor cannot paint a snapshot of itself while it paints.
void moduleselectoverlay::composeMarker()
{
    if (marker.getWidth() <= 0 || editor == nullptr)
        return;
    const bool vertical = marker.getWidth() < marker.getHeight();
    const juce::Point<int> centre (marker.getCentreX() < 2 ? marker.getCentreX() + 5 : marker.getCentreX(), marker.getCentreY());
    // A new orientation or centre drops the old composite. While both stay the same, the test
    // below returns early and saves a snapshot on each move.
    if (cache.vertical != vertical || cache.centre != centre)
        cache = { vertical, centre, {}, {} };
    const auto& glow = vertical ? editor->getPedalGlow() : editor->getRackGlow();
    if (cache.composite.isValid() || ! glow.isValid())
        return;
    // The editor's own pixels under the glow (without its children, so neither the overlay nor the panels), as far
    // as the glow lies over the editor, with the glow added on top: strongly between pedals, softly between rack
    // units.
    const juce::Rectangle<int> area (centre.x - glow.getWidth() / 2, centre.y - glow.getHeight() / 2, glow.getWidth(),
                                     glow.getHeight());
    const auto inEditor = editor->getLocalArea (this, area).getIntersection (editor->getLocalBounds());
    // The composite stays null here, so paint() draws no glow and the next move tries again.
    if (inEditor.isEmpty())
        return;
    auto snapshot = editor->createComponentSnapshot (inEditor, false, 1.0f).convertedToFormat (juce::Image::ARGB);
    const auto shown = getLocalArea (editor, inEditor);
    const int w = juce::jmin (snapshot.getWidth(), glow.getWidth()), h = juce::jmin (snapshot.getHeight(), glow.getHeight());
    // How much of the glow was cut off at the left and top. If the editor starts at the overlay's
    // origin, a glow 40 wide centred on x 6 spans from -14, so 26 columns remain and srcX is 14.
    const int srcX = shown.getX() - area.getX(), srcY = shown.getY() - area.getY();
    if (! snapshot.isValid() || w <= 0 || h <= 0 || srcX < 0 || srcY < 0)
        return;
    // Images share their pixels by reference, so the snapshot needs its own copy before the glow
    // is written into it.
    snapshot.duplicateIfShared();
    addImageGlowModulated (&snapshot, &glow, vertical ? 1.5f : 0.5f, 0, 0, w, h, srcX, srcY);
    addImageGlow (&snapshot, &glow, vertical ? 0.125f : 0.5f, 0, 0, w, h, srcX, srcY);
    cache.composite = snapshot;
    cache.origin = shown.getPosition();
}

void moduleselectoverlay::timerCallback()
{
    blink = ! blink;
    repaint();
}
} // namespace tubeforge
