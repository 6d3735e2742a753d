#pragma once
// jControlLED: a lamp, lit when its bound value meets a condition (equals a number, or makes an expression in the
// variable x non-zero), optionally blinking, drawn with a soft two-part glow over a snapshot of the panel behind it.

#include "gui/controls/control.h"

namespace tubeforge
{
class jSimpleArchive;
class jControlPanel;

class jControlLED : public jControl
{
public:
    static constexpr int checkTimerId = 7437;
    static constexpr int checkMs = 98;
    static constexpr int blinkTimerId = 7443;
    static constexpr int blinkMs = 25;

    jControlLED();

    void setImages (juce::Image lit, juce::Image unlit, float amount);
    void setGlowWeights (float nearWeight, float wideWeight);
    void setCondition (int value);
    void setExpression (const juce::String& text);
    void setBlinkFrequency (double hz);

    double getBrightness() const { return brightness; }
    double getBlinkFactor() const { return blinkFactor; }
    // The brightness an answer gives in expression mode: the expression evaluated with x = the answer, clamped to
    // 0..1; 0 when it does not parse.
    static double evaluateExpression (const juce::String& expression, double x);

    // Runs one value check at once (tests).
    void checkValue() { timerCallbackOther (checkTimerId); }

    static jControl* build (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& e);

    bool hitTest (int x, int y) override;
    void moved() override;
    void renderFace() override;
    void timerCallbackOther (int id) override;
    bool isDisplayOnly() override { return true; }

private:
    void dropComposites();
    void buildComposites();

    double brightness = 0.0;
    juce::Image litImage, unlitImage, processedLit;
    juce::Image nearGlow, wideGlow;
    juce::Image unlitComposite, litComposite;
    float nearWeight = 1.0f, wideWeight = 1.0f, amount = 1.0f;
    int conditionValue = 1;
    bool conditionMode = true;
    juce::String expression;
    double blinkFrequency = 0.0, blinkPhase = 0.0, blinkFactor = 1.0;
};
} // namespace tubeforge
