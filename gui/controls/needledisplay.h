#pragma once
// jControlNeedleDisplay: an analogue meter. A needle drawn as a line from a pivot, moved by a damped spring
// towards the bound value and blurred by its own speed, over a dial of up to five layered pictures (dial, scale,
// shadow, glass, front) with a small parallax that depends on where the meter sits on its panel.

#include "gui/controls/control.h"

namespace tubeforge
{
class jSimpleArchive;
class jControlPanel;

class jControlNeedleDisplay : public jControl
{
public:
    jControlNeedleDisplay();

    void setImages (juce::Image dial, juce::Image scale, juce::Image shadow, juce::Image glass, juce::Image front,
                    const juce::Image* panelBackground);
    void setGeometry (float pivotX, float pivotY, float length, float startAngle, float endAngle);
    void setDynamics (float speed, float damping);

    float getNeedlePosition() const { return position; }
    float getNeedleVelocity() const { return velocity; }
    float getSpeed() const { return speed; }
    float getDamping() const { return damping; }
    // One step of the needle's spring over dt milliseconds towards the target (0..1).
    void stepNeedle (double dt, float target);

    static jControl* build (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& e);

    void moved() override;
    void renderFace() override;
    bool repaintsOnUnchangedValue() override { return true; }
    bool isDisplayOnly() override { return true; }
    void valueChanged() override;

private:
    juce::Image layers[5];
    juce::Image glassCutOut, backgroundLayer, foregroundLayer;
    int parallax = 2;
    float pivotX = 60.0f, pivotY = 87.0f, length = 40.0f, startAngle = 40.0f, endAngle = 135.0f;
    float lastTipX = 0.0f, lastTipY = 0.0f;
    float velocity = 0.0f, position = 0.0f;
    double lastTime = -1.0;
    float speed = 1.0f, damping = 0.99f;
    float visibility = 1.0f;
};
} // namespace tubeforge
