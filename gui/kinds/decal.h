#pragma once
// jControlDecal: a picture from the panel's archive shown while an integer value equals a given number (condition
// mode: a lamp for one switch position), or drawn with an opacity computed by a formula of a polled value (formula
// mode). The formula is an arithmetic expression in the variable x (either case), so "x*x" squares the value and
// functions such as max(x, 0.2) keep their names.

#include "gui/controls/control.h"

namespace tubeforge
{
class jControlDecal : public jControl
{
public:
    static constexpr int pollTimer = 7437;

    void setImage (const juce::Image& image);
    void setCondition (int value);
    void setFormula (const juce::String& text);

    // The formula's value for x, clamped to 0 .. 1; 0 when the text does not parse or names another symbol.
    static float evaluateFormula (const juce::String& formula, double x);

    bool isShown() const { return shown; }
    float getOpacity() const { return opacity; }
    // One poll, as the timer does it.
    void pollOnce();

    bool hitTest (int x, int y) override;
    void moved() override;
    void renderFace() override;
    void timerCallbackOther (int id) override;
    bool isDisplayOnly() override { return true; }

private:
    juce::Image image;
    bool conditionMode = true;
    bool shown = false;
    int condition = 1;
    juce::String formula { "X" };
    float opacity = 1.0f;
};
} // namespace tubeforge
