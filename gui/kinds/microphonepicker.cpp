/*
 * Shows the picture of one microphone, chosen by the string in the control's first entry, and
 * builds the control from a panel's XML. The options only set state and mark the face as stale;
 * the work happens in renderFace, which turns the name into an archive path, reads a picture and
 * centres it on the face. The archive opened last stays with the control, and hasArchive reports
 * on it.
 */
#include "gui/kinds/microphonepicker.h"

#include "gui/kinds/cabinetpicker.h"
#include "gui/kinds/kindbuilders.h"
#include "gui/look/imageops.h"
#include "gui/panel/builderrules.h"
#include "gui/panel/controlpanel.h"
#include "platform/datafolder.h"
#include "storage/archive.h"
#include "storage/settings.h"

namespace tubeforge
{
void jControlMikes::setOptions (bool glassyHighlight, const juce::String& f)
{
    glassy = glassyHighlight;
    folder = pickerFolder (f);
    invalidateFace();
}

void jControlMikes::renderFace()
{
    clearImageRect (&faceImage, -1, -1, -1, -1);
    juce::Image picture;
    const auto& value = getEntry (0).value;
    if (value.isString())
    {
        // The path is rebuilt on every render, so a new value or folder takes effect here. An
        // entry that holds no string skips this block and leaves the archive opened earlier in
        // place.
        auto path = dataFolderLocation::get().getFullPathName() + "/" + folder + "/mikes/" + value.toString();
        mikeArchive = openSimpleArchive (path);
        if (mikeArchive == nullptr)
        {
            // Tried only after the exact name has failed, and without regard to case. A name
            // ending in "(Lowcut M)" is looked up again as one ending in "(M)".
            path = path.replace ("Neumann ", "", true).replace ("Royer ", "", true).replace ("Shure ", "", true)
                       .replace ("(Lowcut M)", "(M)", true);
            mikeArchive = openSimpleArchive (path);
        }
        if (mikeArchive != nullptr)
            picture = panelxml::readImage (mikeArchive.get(), "mike");
        // A microphone without a picture of its own is shown as the GUI folder's generic microphone.
        if (mikeArchive != nullptr && ! picture.isValid())
            if (auto* gui = guiArchive())
                picture = panelxml::readImage (gui, "generic_microphone.png");
    }
    if (picture.isValid())
    {
        // The black goes down before the picture, so that see-through parts of the picture show
        // black.
        if (glassy)
            fillImageWithColour (&faceImage, juce::Colour (0xff000000));
        const auto scaled = scaleImageToFit (picture, getWidth(), getHeight());
        // Centres the scaled picture: on a face 64 wide, a picture 40 wide starts at 32 - 20 = 12.
        blendImageOver (&faceImage, &scaled, getWidth() / 2 - scaled.getWidth() / 2,
                        getHeight() / 2 - scaled.getHeight() / 2, scaled.getWidth(), scaled.getHeight());
    }
    else if (glassy)
        fillImageWithColour (&faceImage, juce::Colour (0xaa555555));
    else
        return;
    // Comes last so that the frame lies over the picture. A face with neither glass nor picture
    // has already returned and stays cleared.
    if (glassy)
        paintGlassFrame (faceImage);
}

jControl* buildMicrophonePicker (jControlPanel& panel, jSimpleArchive*, juce::XmlElement& element)
{
    auto* control = new jControlMikes();
    panel.addControlFromXml (control, &element);
    // The folder name comes from the cTopLabel attribute, which is not shown as text here.
    control->setOptions (panelxml::readBool (element, "bGlassyHighlight", false),
                         panelxml::readString (element, "cTopLabel", "composite ir"));
    control->setBounds (panelxml::readInt (element, "x", 0), panelxml::readInt (element, "y", 0),
                        panelxml::readInt (element, "cx", 64), panelxml::readInt (element, "cy", 64));
    return control;
}
} // namespace tubeforge
