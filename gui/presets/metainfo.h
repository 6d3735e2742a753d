#pragma once
// The panel under an unfolded row of the preset manager: for a preset its screenshot and its description (edited in
// place, stored when Return is pressed), for a recording of a tone-matching bundle its picture and a read-only text
// about it (the bundle's description, the recording's own text, how it was played and recorded). A double-click on
// the panel loads the preset.

#include "gui/panel/controlpanel.h"
#include "gui/presets/texteditor.h"
#include "storage/bankstore.h"

#include <memory>

namespace tubeforge
{
class preset_metainfo : public jControlPanel, public juce::TextEditor::Listener
{
public:
    preset_metainfo (const bankentry& bank, presetentry preset, int width, genericlistener* listener,
                     juce::Component* parentEditor);
    ~preset_metainfo() override;

    jTextEditor& getDescriptionEditor() { return *description; }
    const juce::Image& getPicture() const { return picture; }

    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;

protected:
    void makeReadOnly();

    bankentry bank;
    presetentry preset;
    genericlistener* listener;
    juce::Image picture;
    std::unique_ptr<jTextEditor> description;
    std::unique_ptr<juce::Label> screenshotLabel, descriptionLabel;
    int top = 22;
};

class preset_metainfo_PRESET : public preset_metainfo
{
public:
    preset_metainfo_PRESET (const bankentry& bank, presetentry preset, int width, genericlistener* listener,
                            juce::Component* parentEditor);
};

class preset_metainfo_TMX : public preset_metainfo
{
public:
    preset_metainfo_TMX (const bankentry& bank, presetentry preset, int width, genericlistener* listener,
                         juce::Component* parentEditor);
};

// The bundle archive that a bundle's id names below the data folder (null when the id is not a safe relative path
// or nothing opens there).
std::unique_ptr<class jSimpleArchive> openBundle (const juce::String& bundleId);
// The "description" attribute of a bundle's "meta.xml" text ("" when there is none or the text is not XML).
juce::String bundleDescription (const juce::String& metaXml);
// A recording's name without its extension (the whole name when it has no ".").
juce::String withoutExtension (const juce::String& fileName);
} // namespace tubeforge
