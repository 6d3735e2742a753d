#pragma once
// The text box of a slider: ignores the mouse wheel (turning the wheel over a value must not edit it) and fades to a
// third when disabled.

#include <juce_gui_basics/juce_gui_basics.h>

namespace tubeforge
{
class sliderLabelCompTubeforge : public juce::Label
{
public:
    sliderLabelCompTubeforge() : juce::Label ({}, {}) {}

    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    void enablementChanged() override { setAlpha (isEnabled() ? 1.0f : 0.33f); }
};
} // namespace tubeforge
