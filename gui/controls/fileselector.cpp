/*
 * Opens a file or profile choice on a click and turns the answer into the value of entry 0.
 * controlMouseDown packs the settings kept by setChoice into a request, hands it to one of two
 * replaceable openers and holds the returned object in current. The opened dialog talks back
 * through say and ask, where a chosen file is stored and said to the panel and other messages are
 * passed on. The face is drawn from a background cached at the control's size, which resized
 * prepares for renderFace.
 */
#include "gui/controls/fileselector.h"

#include "gui/look/glassframe.h"
#include "gui/look/imageops.h"
#include "gui/look/lookandfeeltubeforge.h"
#include "gui/panel/builderrules.h"
#include "gui/panel/controlpanel.h"
#include "gui/tweak/fileselectordialog.h"

namespace tubeforge
{
namespace
{
// The default choice: the in-editor tree of the folder below the data folder (fileselectordialog.h) over the
// control's dialog parent; it says "file" with the path relative to the folder, the full path and the folder joined
// with the relative path, and "Done" when it closes.
std::shared_ptr<jControlFileSelector::openChoice> openFileTree (const jControlFileSelector::choiceRequest& r)
{
    auto choice = std::make_shared<dialogChoice<jcontrolfileselector_expanded>>();
    // The choice refers to the dialog through a SafePointer, so a dialog that is deleted first
    // just leaves a null pointer behind.
    choice->dialog = new jcontrolfileselector_expanded (r.folder, r.wildcard, r.parent, r.listener);
    return choice;
}
} // namespace

jControlFileSelector::choiceOpener jControlFileSelector::fileChoiceOpener = openFileTree;
jControlFileSelector::choiceOpener jControlFileSelector::profileChoiceOpener;

jControlFileSelector::jControlFileSelector() = default;

// Drops the scaled copy, which only resized builds again, so the picture has to be set before the
// bounds. Until then renderFace draws the plain outline.
void jControlFileSelector::setBackgroundImage (juce::Image image)
{
    backgroundImage = image;
    cachedBackground.reset();
}

void jControlFileSelector::setChoice (const juce::String& f, const juce::String& w, bool close, bool profile,
                                      int routing)
{
    folder = f;
    wildcard = w;
    closeOnChoice = close;
    profileMode = profile;
    enforcedRouting = routing;
}

void jControlFileSelector::resized()
{
    cachedBackground.reset();
    if (getWidth() > 0 && getHeight() > 0)
    {
        if (backgroundImage.isValid())
            cachedBackground = std::make_unique<juce::Image> (
                backgroundImage.rescaled (getWidth(), getHeight(), juce::Graphics::mediumResamplingQuality)
                    .convertedToFormat (juce::Image::ARGB));
        else
            updateGlassImage (this, cachedBackground, getWidth(), getHeight(), 1.0f, 1.0f);
    }
    faceDirty = true;
    jControl::resized();
}

void jControlFileSelector::renderFace()
{
    const int W = getWidth(), H = getHeight();
    if (cachedBackground != nullptr && cachedBackground->isValid())
    {
        // Glass lies over black at alpha 0xaa (170 of 255, two thirds); a picture lies over a
        // cleared face, which keeps its own transparency.
        if (! backgroundImage.isValid())
            fillImageWithColour (&faceImage, juce::Colour (0xaa000000));
        else
            clearImageRect (&faceImage, 0, 0, -1, -1);
        blendImageOver (&faceImage, cachedBackground.get(), 0, 0, W, H);
        if (! backgroundImage.isValid())
        {
            juce::Graphics g (faceImage);
            drawDropDownArrow (g, this, 0, 0, W, H);
        }
    }
    else
    {
        clearImageRect (&faceImage, 0, 0, -1, -1);
        juce::Graphics g (faceImage);
        g.setColour (juce::Colours::black);
        g.drawRect (0, 0, W, H, 1);
    }
}

void jControlFileSelector::controlMouseDown (const juce::MouseEvent&)
{
    choiceRequest r;
    r.folder = folder;
    r.currentFile = getEntry (0).value.toString();
    r.wildcard = wildcard;
    r.parent = messageTarget;
    r.listener = this;
    r.profileMode = profileMode;
    r.enforcedRouting = enforcedRouting;
    lastRequest = r;
    const auto& opener = profileMode ? profileChoiceOpener : fileChoiceOpener;
    // The opener runs before the assignment releases the previous choice. Without an opener
    // current becomes null, which releases an earlier choice as well.
    current = opener ? opener (r) : nullptr;
}

void jControlFileSelector::takeChoice (const juce::var& file)
{
    receiveValue (getEntry (0).MapName, file);
    sayValue (true, 0);
}

void jControlFileSelector::say (const juce::String& name, const juce::var& v1, const juce::var& v2,
                                const juce::var& v3)
{
    if (name == "jControl")
    {
        if (listener != nullptr)
            listener->say ("jControl", v1.toString(), v2);
    }
    else if (name.equalsIgnoreCase ("done"))
    {
    }
    else if (name == "file")
    {
        takeChoice (v3);
        if (closeOnChoice && current != nullptr)
        {
            // The local copy keeps the choice alive through close(), while current is already
            // null, so a message sent back during closing cannot close it a second time.
            auto closing = current;
            current = nullptr;
            closing->close();
        }
    }
    else if (name == "audition_gain" || name == "tmx_quality")
    {
        if (listener != nullptr)
            listener->say ("jControl", name, v1);
    }
    else
    {
        // Under any other name the third value is still taken as the choice; the panel then also
        // gets the message name itself, filed under this control's MapName.
        takeChoice (v3);
        if (listener != nullptr)
            listener->say ("jControl", getEntry (0).MapName, name, v3);
    }
}

juce::var jControlFileSelector::ask (const juce::String& name, const juce::var& v1, const juce::var& v2,
                                     const juce::var& v3)
{
    if (name == "file")
        return getValue (getEntry (0).MapName);
    return listener != nullptr ? listener->ask (name, v1, v2, v3) : juce::var();
}

jControl* jControlFileSelector::build (jControlPanel& panel, jSimpleArchive*, juce::XmlElement& e)
{
    using namespace panelxml;
    auto* selector = new jControlFileSelector();
    panel.addControlFromXml (selector, &e);
    selector->setChoice (readString (e, "cTopLabel"), readString (e, "cBottomLabel", "*"), readBool (e, "bToggle", true),
                         readBool (e, "bUseInfo3", false), readInt (e, "iEnforceGSR", -1));
    // Setting the bounds comes last because it triggers resized, which renders the glass. A zero
    // width or height leaves no cached background.
    selector->setBounds (readInt (e, "x", 0), readInt (e, "y", 0), readInt (e, "cx", 0), readInt (e, "cy", 0));
    return selector;
}
} // namespace tubeforge
