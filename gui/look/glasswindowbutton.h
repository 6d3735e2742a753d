#pragma once
// The buttons of a window's title bar: a glass ball in the button's colour with a dark symbol (a cross to close, a
// bar to minimise, a plus to maximise that turns into two overlapping boxes while maximised).

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tubeforge
{
class glassWindowButton : public juce::Button
{
public:
    glassWindowButton (const juce::String& name, juce::Colour colour, const juce::Path& normalShape,
                       const juce::Path& toggledShape);

    // The button for one of JUCE's title-bar button types (minimise 1, maximise 2, close 4); null for others.
    static std::unique_ptr<glassWindowButton> create (int buttonType);

    // Fully opaque under the mouse, 0.8 away from it, half of that when disabled.
    float currentAlpha (bool isMouseOverButton) const;

    void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;

    juce::Colour buttonColour;
    juce::Path normalShape, toggledShape;
};
} // namespace tubeforge
