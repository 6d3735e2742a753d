#pragma once
// jControlCPUguage: the engine's processor load as a history: one horizontal line per pixel row whose brightness
// tells how often the load has recently been at that height (a square-root scale, so low loads get more rows). The
// value bubble reports the current load; while the mouse button is held on the gauge it reports the average since
// the press.

#include "gui/controls/control.h"

#include <memory>
#include <vector>

namespace tubeforge
{
class jControlCPUguage : public jControl
{
public:
    static constexpr int refreshTimer = 999;
    static const char* const currentText;
    static const char* const averageText;

    jControlCPUguage();
    void setUp();

    // Folds the load samples (each 0 .. 1) into the history and updates the shown value.
    void addSamples (const float* samples, int count);
    const std::vector<float>& getHistory() const { return history; }
    float getShownLoad() const { return (float) (double) getEntry (0).value; }

    void renderFace() override;
    int getBubbleDelayMs() override { return 250; }
    void timerCallbackOther (int id) override;
    bool isDisplayOnly() override { return true; }
    void controlMouseDown (const juce::MouseEvent& e) override;
    void controlMouseUp (const juce::MouseEvent& e) override;

private:
    void fitHistory();
    void updateValue();

    std::vector<float> history;
    std::vector<float> holdSums;
    bool holding = false;
    float lastLoad = 0.0f;
    std::unique_ptr<juce::Image> glass;
};
} // namespace tubeforge
