#pragma once
// The alert boxes used where no editor is at hand, titled "Tubeforge 4". Modal loops are compiled out, so both are
// asynchronous: callable from any thread, they return at once, the box opens on the message thread and the answer
// arrives there later.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tubeforge
{
// An information box with the button "Ok"; closed is called (when given) once the box is gone.
void showMessageBox (const juce::String& text, std::function<void()> closed = {});

// A question with two buttons (empty texts: "OK" and "Cancel"); answered receives true for button1, false for
// button2 or when the box is closed otherwise.
void showOkCancelBox (const juce::String& text, const juce::String& button1, const juce::String& button2,
                      std::function<void (bool)> answered);
} // namespace tubeforge
