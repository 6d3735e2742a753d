#pragma once
// jTextEditor: the text field of the preset manager (search field, rename fields, descriptions). With the option
// "keep keyboard focus in text fields" on (read once, when the field is made) a click lifts the field out of the
// editor onto the desktop as a small window of its own, at the same place and on-screen size, where hosts that
// steal the keyboard from plug-in windows cannot reach it; it goes back into its parent when it loses the focus, and
// deletes itself when that parent is deleted meanwhile. With the option off it is a plain text editor. What Return,
// Escape and focus loss mean is the owner's (its TextEditor listener).

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tubeforge
{
class jTextEditor : public juce::TextEditor, public juce::ComponentListener
{
public:
    jTextEditor();
    ~jTextEditor() override;

    bool isLiftedOut() const { return liftedOut; }
    bool retainsFocus() const { return retainFocusMode; }
    float getLiftScale() const { return scale; }

    void mouseDown (const juce::MouseEvent& e) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    void componentBeingDeleted (juce::Component& component) override;

private:
    void liftOut();
    void putBack();

    bool retainFocusMode = false;
    bool liftedOut = false;
    juce::Component* homeParent = nullptr;
    juce::Rectangle<int> savedBounds;
    juce::Font savedFont;
    float scale = 1.0f;
};

// Opens an in-place name editor on `owner` over a name label's bounds (2 pixels higher, 300 wide, 4 taller), with the
// name selected and `listener` listening; then posts command 1 to the owner, whose handleCommandMessage passes it
// to focusNameEditor.
std::unique_ptr<jTextEditor> openNameEditor (juce::Component& owner, juce::Rectangle<int> label, const juce::String& name,
                                             juce::Colour focusedOutline, juce::TextEditor::Listener* listener);
// Commands 1 and 2 of a name editor's owner: focus the editor once it shows (command 1 tries once more later).
void focusNameEditor (juce::Component& owner, jTextEditor* editor, int command);

// Takes an editor out of use at once (hidden, no longer listened to, the owner's pointer emptied) and deletes it on
// the next turn of the message loop, so that an editor can be closed from inside its own key handler.
void retireTextEditor (std::unique_ptr<jTextEditor>& editor, juce::TextEditor::Listener* owner);
} // namespace tubeforge
