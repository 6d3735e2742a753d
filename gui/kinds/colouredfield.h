#pragma once
// jControlColouredField: an area of one colour, optionally with rounded corners (a strip behind a row of controls,
// a window of a display).

#include "gui/controls/control.h"

namespace tubeforge
{
class jControlColouredField : public jControl
{
public:
    void setFill (juce::Colour colour, float cornerSize);
    void renderFace() override;
    bool isDisplayOnly() override { return true; }

private:
    juce::Colour colour { 0xffff0000 };
    float corner = 0.0f;
};
} // namespace tubeforge
