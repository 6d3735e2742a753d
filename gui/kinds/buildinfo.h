#pragma once
// jControlBuildInfo: three lines about the running build (product and maker, framework and platform, word size,
// build date and number) in a thin rounded frame. Clicks pass through it.

#include "gui/controls/control.h"

namespace tubeforge
{
class jControlBuildInfo : public jControl
{
public:
    // The three lines shown.
    static juce::StringArray lines();

    bool hitTest (int, int) override { return false; }
    void renderFace() override;
    bool isDisplayOnly() override { return true; }
};
} // namespace tubeforge
