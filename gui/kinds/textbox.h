#pragma once
// jcontroltexteditor: a scrollable, word-wrapped text box showing a fixed text, a text file of the GUI folder or the
// value its binding polls. When the panel file makes it editable, what the user types is kept in its binding,
// where the hosting panel reads it (nothing is said).

#include "gui/controls/control.h"

namespace tubeforge
{
class jSimpleArchive;

class jcontroltexteditor : public jControl, public juce::TextEditor::Listener
{
public:
    jcontroltexteditor();
    ~jcontroltexteditor() override;

    void setContent (jSimpleArchive* archive, const juce::String& fileName, const juce::String& text,
                     const juce::String& placeholder, bool readOnly);
    juce::TextEditor& getTextBox() { return box; }

    void resized() override;
    void renderFace() override;
    bool isDisplayOnly() override { return box.isReadOnly(); }
    void valueChanged() override;
    void textEditorTextChanged (juce::TextEditor&) override;

private:
    void applyColours (bool readOnly);
    juce::TextEditor box;
};
} // namespace tubeforge
