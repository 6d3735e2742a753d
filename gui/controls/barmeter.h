#pragma once
// jControlMeters: a bar meter made of two pictures of the whole meter. The lit picture covers the part of its
// length that the value has reached (from the bottom when the picture stands upright, from the left otherwise),
// with a one-pixel soft edge, and the dim picture the rest; in fade mode the two whole pictures are cross-faded by
// the value. It polls every 25 ms and shows each polled value as it is.

#include "gui/controls/control.h"

namespace tubeforge
{
class jSimpleArchive;
class jControlPanel;

class jControlMeters : public jControl
{
public:
    jControlMeters();

    void setImages (juce::Image lit, juce::Image dim, bool fadeMode);

    static jControl* build (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& e);

    void renderFace() override;
    int getBubbleDelayMs() override { return 250; }
    bool isDisplayOnly() override { return true; }

    // What derived meters supply: the pictures (built before every render), the length and the inset of the scale.
    virtual void buildMeterImages() {}
    virtual float getMeterLength();
    virtual float getMeterInset() { return 0.0f; }

protected:
    juce::Image litImage, dimImage;
    bool fadeMode = false;
};
} // namespace tubeforge
