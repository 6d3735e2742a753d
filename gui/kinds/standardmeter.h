#pragma once
// jControlMetersStandard: a level meter whose two pictures are drawn from colours instead of being read: a green
// bar with a coloured zone above the binding's value 0 (the range above 0 dB, for example), under a glass frame;
// the dim picture is the same, darker.

#include "gui/controls/barmeter.h"

#include <memory>

namespace tubeforge
{
class jControlMetersStandard : public jControlMeters
{
public:
    void setPollFast();
    void setZoneColour (juce::Colour colour);

    void resized() override;
    void buildMeterImages() override;
    float getMeterLength() override;
    float getMeterInset() override { return 3.0f; }

    const juce::Image& getLitImage() const { return litImage; }
    const juce::Image& getDimImage() const { return dimImage; }

private:
    juce::Colour zone { 0xffff0000 };
    std::unique_ptr<juce::Image> glassLit, glassDim;
};
} // namespace tubeforge
