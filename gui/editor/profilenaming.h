#pragma once
// tmx_description_entry ("Save TMX profile"): shown over the editor once an analysis of the player's instrument has
// finished. It offers a name under which the analysed profile is kept on disk; when it closes (its "DONE" button or
// a click beside it) it says ("tmx_input_save_name_description", the name) to its listener, the editor, which hands
// the name to the title bar: an open mixer takes it, else a name that is not empty has the engine save the profile.
// An empty name saves nothing. The dialog deletes itself after its answer.

#include "gui/dialogs/pseudomodaldialog.h"

namespace tubeforge
{
class tmx_description_entry : public jpseudomodaldialog, private juce::TextEditor::Listener
{
public:
    tmx_description_entry (juce::Component* parent, genericlistener* listener);
    ~tmx_description_entry() override;

    juce::TextEditor& getNameField() { return nameField; }
    juce::Label& getMessage() { return message; }
    juce::Label& getHint() { return hint; }

    void resized() override;
    void beforeSend (const juce::String& name, juce::var value1, juce::var value2, juce::var value3) override;

private:
    genericlistener* nameListener;
    juce::Label message { "new label",
                          "Your instrument has been analyzed.\nYou may save it for later use, or go directly and "
                          "select a target sound." };
    juce::TextEditor nameField { "new text editor" };
    juce::Label hint { "new label", "Provide a name if you wish to save to disk. (Optional)" };
};
} // namespace tubeforge
