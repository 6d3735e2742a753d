/*
 * Builds the panel that shows a preset's description and picture, either from a stored preset or
 * from a bundle archive. The base class owns the editor, the layout and the painting; a subclass
 * constructor fills in text and picture, sets top, the y position both start at, and then sizes
 * the panel and lays it out again. Return in the editor stores the description, and a double click
 * on the panel's own background asks the listener to load the preset.
 */
#include "gui/presets/metainfo.h"

#include "gui/look/picturegate.h"
#include "gui/panel/builderrules.h"
#include "gui/presets/presetstrip.h"
#include "storage/archive.h"
#include "storage/safefiles.h"
#include "storage/settings.h"

namespace tubeforge
{
std::unique_ptr<jSimpleArchive> openBundle (const juce::String& bundleId)
{
    juce::File file;
    // An id that does not resolve inside the data folder is refused before anything is opened.
    // Callers get null for this, for a failed open and for an invalid archive alike.
    if (resolveInside (dataFolder(), bundleId, file).failed())
        return nullptr;
    auto archive = openSimpleArchive (file.getFullPathName());
    return archive != nullptr && archive->isValid() ? std::move (archive) : nullptr;
}

juce::String bundleDescription (const juce::String& metaXml)
{
    if (auto root = parseXml (metaXml))
        return root->getStringAttribute ("description");
    return {};
}

juce::String withoutExtension (const juce::String& fileName)
{
    // Just the last extension goes: "Slow.take.wav" gives "Slow.take".
    return fileName.containsChar ('.') ? fileName.upToLastOccurrenceOf (".", false, false) : fileName;
}

preset_metainfo::preset_metainfo (const bankentry& b, presetentry p, int width, genericlistener* l,
                                  juce::Component* parentEditor)
    : bank (b), preset (std::move (p)), listener (l)
{
    setOwner (parentEditor);
    description = std::make_unique<jTextEditor>();
    description->setMultiLine (true, true);
    description->setScrollbarsShown (false);
    description->addListener (this);
    addAndMakeVisible (*description);
    // A provisional height. It already triggers resized(), before a subclass has made labels or
    // loaded a picture, hence the null checks there.
    setSize (width, 60);
}

preset_metainfo::~preset_metainfo()
{
    description.reset();
}

void preset_metainfo::makeReadOnly()
{
    description->setReadOnly (true);
    // Clearing these colours hides the selection and the frame, so the editor looks like plain
    // text.
    for (auto id : { juce::TextEditor::highlightColourId, juce::TextEditor::outlineColourId, juce::TextEditor::shadowColourId })
        description->setColour (id, juce::Colour (0x00000000));
    description->setCaretVisible (false);
    description->setAlpha (0.66f);
    description->setPopupMenuEnabled (false);
}

void preset_metainfo::resized()
{
    if (description == nullptr)
        return;
    const int w = getWidth();
    int x = 10;
    if (picture.isValid())
    {
        if (screenshotLabel != nullptr)
            screenshotLabel->setBounds (10, 2, picture.getWidth(), 20);
        // With a 200-pixel picture in a 600-pixel panel the text starts at 225 and is 355 wide;
        // without a picture it starts at 10 and is 570 wide.
        x = picture.getWidth() + 25;
    }
    if (descriptionLabel != nullptr)
        descriptionLabel->setBounds (x, 2, w - x - 20, 20);
    description->setBounds (x, top, w - x - 20, juce::jmax (30, picture.isValid() ? picture.getHeight() : 0));
}

void preset_metainfo::paint (juce::Graphics& g)
{
    if (! picture.isValid())
        return;
    g.drawImageAt (picture, 10, top);
    g.setColour (juce::Colours::white.withMultipliedAlpha (0.5f));
    g.drawRect (10, top, picture.getWidth(), picture.getHeight(), 1);
}

void preset_metainfo::textEditorReturnKeyPressed (juce::TextEditor&)
{
    // The description of a titled bank's preset is not stored, but the focus still leaves the
    // editor.
    if (bank.title.isEmpty())
        setPresetDescription (bank, preset, description->getText());
    // Must come before the grab: a component that does not want the focus would leave it with its
    // child, the editor.
    setWantsKeyboardFocus (true);
    grabKeyboardFocus();
}

void preset_metainfo::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (e.eventComponent == this && listener != nullptr)
        listener->say ("load preset", bank.id, preset.id);
}

preset_metainfo_PRESET::preset_metainfo_PRESET (const bankentry& b, presetentry p, int width, genericlistener* l,
                                                juce::Component* parentEditor)
    : preset_metainfo (b, std::move (p), width, l, parentEditor)
{
    description->setText (getMetaDescription (bank, preset), true);
    const auto jpeg = loadPresetScreenshot (bank, preset);
    // An empty or undecodable screenshot leaves picture invalid, and layout and painting go on
    // without it.
    if (jpeg.getSize() > 0)
        if (auto decoded = decodePicture (jpeg); decoded.isValid())
            picture = decoded.convertedToFormat (juce::Image::ARGB);
    if (preset.isPacked)
        makeReadOnly();
    screenshotLabel = std::make_unique<juce::Label> (juce::String(), "Screenshot");
    descriptionLabel = std::make_unique<juce::Label> (juce::String(), "Description");
    addAndMakeVisible (*screenshotLabel);
    addAndMakeVisible (*descriptionLabel);
    top = 22;
    setSize (width, 22 + juce::jmax (30, picture.isValid() ? picture.getHeight() : 0) + 8);
    // setSize calls resized() only when the size changes. Without a picture the height is 22 + 30
    // + 8 = 60, the same as the base constructor set, so the new labels would get no bounds
    // without this call.
    resized();
}

preset_metainfo_TMX::preset_metainfo_TMX (const bankentry& b, presetentry p, int width, genericlistener* l,
                                          juce::Component* parentEditor)
    : preset_metainfo (b, std::move (p), width, l, parentEditor)
{
    auto bundle = openBundle (bank.id);
    // Only the text differs after a failure: the panel is still made read-only, sized and laid out
    // below.
    if (bundle == nullptr || bank.metaXml.isEmpty())
        description->setText ("Error... Library could not be opened...", true);
    else
    {
        auto text = bundleDescription (bank.metaXml);
        if (text.isEmpty())
            text = "No description available...";
        const auto name = withoutExtension (preset.id);
        // The name comes from the preset id and serves as a path in the bundle; a refused one gets
        // neither its own text nor its own picture.
        const bool safeName = checkRelativePath (name + ".txt").wasOk();
        const auto own = safeName ? bundle->readText (name + ".txt") : juce::String();
        if (own.isNotEmpty())
            text = text + "\n\n" + own;
        const auto& shown = preset.title;
        // The hints come from the title, not the file name: "Slow pick piezo" adds "Played with a
        // pick. Recorded through a piezo pickup. " after the descriptions.
        const bool pick = containsWholeWord (shown, "pick"), finger = containsWholeWord (shown, "finger"),
                   piezo = containsWholeWord (shown, "piezo"), mike = containsWholeWord (shown, "mike"),
                   example = containsWholeWord (shown, "Example");
        if (example)
            text = "This is a fully processed audio example of using this library. You can audition, but not profile it.\n\n"
                   + text;
        if (pick || finger || piezo || mike)
        {
            text += "\n\n";
            if (pick)
                text += "Played with a pick. ";
            if (finger)
                text += "Played with finger. ";
            if (piezo)
                text += "Recorded through a piezo pickup. ";
            if (mike)
                text += "Recorded through a microphone. ";
        }
        description->setText (text, true);
        // The generic picture stands in when the preset's own is absent or its name was refused,
        // not when its own is there but cannot be read.
        if (safeName && bundle->contains (name + ".jpg"))
            picture = panelxml::readImage (bundle.get(), name + ".jpg");
        else if (bundle->contains ("generic.jpg"))
            picture = panelxml::readImage (bundle.get(), "generic.jpg");
    }
    makeReadOnly();
    top = 2;
    // There are no labels here, so the content starts at 2 and a panel without a picture is 2 + 30
    // + 8 = 40 high.
    setSize (width, 2 + juce::jmax (30, picture.isValid() ? picture.getHeight() : 0) + 8);
    resized();
}
} // namespace tubeforge
