#pragma once
// The two small in-editor dialogs with which the program tells and asks the user: a message with one "OK" button
// (a click anywhere on it closes it too), and a question with two or three answer buttons (a click beside it answers
// "Done"). Both size themselves to their text: 440 wide, room for two lines plus one line for every 400 pixels of
// text, and 40 pixels of margin.

#include "gui/dialogs/pseudomodaldialog.h"

namespace tubeforge
{
class dovivovaMessageDialog : public jpseudomodaldialog
{
public:
    dovivovaMessageDialog (juce::Component* parent, const juce::String& title, const juce::String& text);

    const juce::String& getMessage() const { return message; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    juce::String message;
};

class dovivovaQuestionDialog : public jpseudomodaldialog
{
public:
    dovivovaQuestionDialog (juce::Component* parent, genericlistener* listener, const juce::String& title,
                            const juce::String& text, const juce::String& label1, const juce::String& value1,
                            const juce::String& label2, const juce::String& value2,
                            const juce::String& label3 = {}, const juce::String& value3 = {});

    const juce::String& getMessage() const { return message; }

    void paint (juce::Graphics& g) override;

private:
    juce::String message;
};

// The height a message dialog gives a text: (int) ((text width / 400 + 2) * font height) + 40, measured in the
// default font.
int messageDialogHeight (const juce::String& text);
int messageDialogHeight (float textWidth, float fontHeight);

// Opens a message dialog over parent (the editor), titled "Notification message" unless a title is given.
dovivovaMessageDialog* showMessageDialog (juce::Component* parent, const juce::String& text,
                                          const juce::String& title = "Notification message");

// Opens a question dialog over parent; the listener later receives "jControl" with the chosen value (or "Done" when
// the user clicks beside the dialog). Without a listener no dialog opens (null).
dovivovaQuestionDialog* showQuestionDialog (juce::Component* parent, genericlistener* listener,
                                            const juce::String& title, const juce::String& text,
                                            const juce::String& label1, const juce::String& value1,
                                            const juce::String& label2, const juce::String& value2,
                                            const juce::String& label3 = {}, const juce::String& value3 = {});
} // namespace tubeforge
