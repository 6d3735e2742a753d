#pragma once
// presetsearchstrip: the strip at the top of the preset manager's list: a search field between the label
// "searchlabel" and the button "search", and a "clear" button. Return in the field or "search" hands the field's
// text to the hub as "searchfilter"; "clear" empties the field and so shows everything again. Typing alone filters
// nothing.

#include "gui/panel/controlpanel.h"
#include "gui/presets/texteditor.h"

#include <memory>

namespace tubeforge
{
class presetsearchstrip : public jControlPanel, public juce::TextEditor::Listener
{
public:
    presetsearchstrip (genericlistener* hub, juce::Component* parentEditor);
    ~presetsearchstrip() override;

    jTextEditor& getField() { return *editor; }

    void say (const juce::String& name, const juce::var& value1 = {}, const juce::var& value2 = {},
              const juce::var& value3 = {}) override;
    juce::var ask (const juce::String& name, const juce::var& value1 = {}, const juce::var& value2 = {},
                   const juce::var& value3 = {}) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;

private:
    genericlistener* hub;
    juce::Component* parentEditor;
    std::unique_ptr<jTextEditor> editor;
};
} // namespace tubeforge
