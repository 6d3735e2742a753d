#pragma once
// jControlNumberNotification: a round badge showing how many modules a view holds; a click switches all of them off
// (or on again). It polls whether the modules are enabled ("enabledisable") and their count every 333 ms, and it is
// invisible and lets clicks through while the count is not above 0. A click says the opposite of the polled state,
// so the badge always does what it shows.

#include "gui/controls/control.h"

namespace tubeforge
{
class jControlNumberNotification : public jControl
{
public:
    static constexpr int pollTimer = 6000;

    jControlNumberNotification();

    void setStyle (float amount, juce::Colour colour);
    // One poll, as the timer does it.
    void pollOnce();
    int getCount() const { return count; }
    bool isModulesEnabled() const { return enabled; }

    bool hitTest (int, int) override { return count > 0; }
    void resized() override { jControl::resized(); }
    void moved() override { jControl::moved(); }
    void renderFace() override;
    int getMidiMappingType() override { return midimappingtype::toggle; }
    int getBubbleDelayMs() override { return 250; }
    void timerCallbackOther (int id) override;
    void controlMouseMove (const juce::MouseEvent& e) override;
    void controlMouseExit (const juce::MouseEvent& e) override;
    void controlMouseDown (const juce::MouseEvent& e) override;

private:
    juce::Colour colour { 0xffff0000 };
    float amount = 2.0f;
    int count = -1;
    bool enabled = true;
    bool hovered = false;
};
} // namespace tubeforge
