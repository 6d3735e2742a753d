/*
 * Composes a meter face from two cached layers with a needle drawn between them, and moves the
 * needle as part of the drawing. The setters supply pictures, pivot, angles and spring constants,
 * which build() reads from the panel's XML. renderFace() rebuilds the layers that moved() has
 * dropped, turns the bound value into a target from 0 to 1, steps the spring by the time since the
 * last rendering and paints the line. Position, velocity and last tip therefore carry over from
 * one rendering to the next.
 */
#include "gui/controls/needledisplay.h"

#include "gui/look/imageops.h"
#include "gui/panel/builderrules.h"
#include "gui/panel/controlpanel.h"

#include <cmath>

namespace tubeforge
{
jControlNeedleDisplay::jControlNeedleDisplay() = default;

void jControlNeedleDisplay::setImages (juce::Image dial, juce::Image scale, juce::Image shadow, juce::Image glass,
                                       juce::Image front, const juce::Image* background)
{
    layers[0] = dial;
    layers[1] = scale;
    layers[2] = shadow;
    layers[3] = glass;
    layers[4] = front;
    setPanelBackground (background);
    setPollPeriod (25);
}

void jControlNeedleDisplay::setGeometry (float x, float y, float l, float a0, float a1)
{
    pivotX = x;
    pivotY = y;
    length = l;
    startAngle = a0;
    endAngle = a1;
}

void jControlNeedleDisplay::setDynamics (float s, float d)
{
    // Damping stays below 1 so that the power taken in stepNeedle() shrinks the velocity over any
    // positive time step.
    speed = juce::jlimit (0.1f, 10.0f, s);
    damping = juce::jlimit (0.9f, 0.999f, d);
}

void jControlNeedleDisplay::stepNeedle (double dt, float target)
{
    // Velocity is the travel per step, not per millisecond. From rest at 0 towards 1 with dt 25,
    // speed 1 and damping 0.99, the pull is 0.25, the decay 0.99^25 is about 0.78 and the needle
    // lands near 0.19.
    velocity = (velocity + (target - position) * (float) dt * 0.01f * speed) * std::pow (damping, (float) dt);
    position = juce::jlimit (0.0f, 1.0f, position + velocity);
}

void jControlNeedleDisplay::valueChanged()
{
    if (listener == nullptr)
        return;
    const auto answer = listener->ask ("jControl", getEntry (0).MapName + "_visibility");
    visibility = answer.isDouble() || answer.isInt() ? juce::jlimit (0.0f, 1.0f, (float) (double) answer) : 1.0f;
}

void jControlNeedleDisplay::moved()
{
    // The parallax shifts and the piece of panel behind the glass depend on where the meter sits,
    // so a move makes all of these pictures stale.
    backgroundLayer = {};
    foregroundLayer = {};
    glassCutOut = {};
    backgroundSnapshot = {};
    invalidateFace();
    jControl::moved();
}

void jControlNeedleDisplay::renderFace()
{
    const int W = getWidth(), H = getHeight();
    const float h = getCentreXPercent();
    // A meter centred at 75 percent gets p = 2 * 25 / 50 = 1: the scale shifts by 2 pixels, the
    // shadow by -7 and the front by 1. At 50 percent nothing shifts.
    const float p = (float) parallax * (h - 50.0f) / 50.0f;
    if (! backgroundLayer.isValid())
    {
        backgroundLayer = newSoftwareImage (W, H);
        // The dial goes in only when it has exactly the control's size.
        if (layers[0].isValid() && layers[0].getWidth() == W && layers[0].getHeight() == H)
            copyImagePixels (&backgroundLayer, &layers[0]);
        if (layers[1].isValid())
            blendImageOver (&backgroundLayer, &layers[1], (int) (2.0f * p), 0, layers[1].getWidth(), layers[1].getHeight());
    }
    if (! foregroundLayer.isValid())
    {
        foregroundLayer = newSoftwareImage (W, H);
        if (layers[2].isValid())
        {
            // The shadow is strongest in the middle of the panel and gone at its edges; at 75
            // percent the opacity is sqrt (0.5), about 0.71.
            const float opacity = std::sqrt (juce::jlimit (0.0f, 1.0f, 1.0f - std::abs (h - 50.0f) / 50.0f));
            blendImageOverWithOpacity (&foregroundLayer, &layers[2], (int) (-7.0f * p), (int) (-2.0f * std::abs (p)),
                                       layers[2].getWidth(), layers[2].getHeight(), 0, 0, opacity);
        }
        if (layers[4].isValid())
            blendImageOver (&foregroundLayer, &layers[4], (int) p, 0, layers[4].getWidth(), layers[4].getHeight());
        if (! glassCutOut.isValid())
        {
            glassCutOut = newSoftwareImage (W, H);
            if (auto* behind = getBackgroundBehind())
                copyImageInto (&glassCutOut, behind, 0, 0, W, H);
            if (layers[3].isValid())
                blendImageOver (&glassCutOut, &layers[3], (int) (-2.0f * p), 0, layers[3].getWidth(), layers[3].getHeight());
        }
        blendImageOver (&foregroundLayer, &glassCutOut, 0, 0, W, H);
    }
    // Starting from the clean layer wipes out the needle of the previous rendering.
    copyImagePixels (&faceImage, &backgroundLayer);

    const double now = juce::Time::getMillisecondCounterHiRes();
    double dt = now - lastTime;
    // The first rendering has no predecessor (lastTime is -1), and a gap above ten seconds says
    // nothing useful about motion; both count as one millisecond.
    if (lastTime < 0.0 || dt > 10000.0)
        dt = 1.0;
    lastTime = now;
    const auto& e = getEntry (0);
    double value = e.value.isDouble() || e.value.isInt() ? (double) e.value : 0.0;
    float target = 0.0f;
    // An empty range leaves the target at 0 instead of dividing by zero. A reversed range works:
    // with fMin 10, fMax -10 and value 5 the target is -5 / -20 = 0.25.
    if (e.fMax != e.fMin)
        target = (float) ((juce::jlimit (std::min (e.fMin, e.fMax), std::max (e.fMin, e.fMax), value) - e.fMin)
                          / (e.fMax - e.fMin));
    stepNeedle (dt, target);

    // Angles run clockwise from straight up, and y grows downwards. With the default geometry,
    // position 0.5 gives 87.5 degrees and a tip near (99.96, 85.26).
    const float a = juce::degreesToRadians (startAngle + (endAngle - startAngle) * position);
    const float tipX = pivotX + length * std::sin (a), tipY = pivotY - length * std::cos (a);
    const float d = std::hypot (tipX - lastTipX, tipY - lastTipY);
    const float w0 = (float) W / 128.0f;
    // A fast needle is drawn wider and fainter, keeping width times alpha constant. At W = 128, a
    // tip that moved 6 pixels gives width 3 and alpha 1/3.
    const float w = std::abs (d) / 3.0f + w0;
    const float alpha = juce::jlimit (0.0f, 1.0f, w0 / w);
    lastTipX = tipX;
    lastTipY = tipY;
    {
        juce::Graphics g (faceImage);
        g.setColour (juce::Colours::black.withAlpha (alpha));
        g.drawLine (pivotX, pivotY, tipX, tipY, w);
    }
    blendImageOver (&faceImage, &foregroundLayer, 0, 0, W, H);
}

jControl* jControlNeedleDisplay::build (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& e)
{
    using namespace panelxml;
    const auto place = readPlacement (e);
    auto* needle = new jControlNeedleDisplay();
    panel.addControlFromXml (needle, &e);
    // The five files end in _0.png to _4.png, in the order dial, scale, shadow, glass, front.
    const auto name = readString (e, "bg");
    juce::Image pictures[5];
    for (int i = 0; i < 5; ++i)
        pictures[i] = readImage (archive, name + "_" + juce::String (i) + ".png");
    needle->setImages (pictures[0], pictures[1], pictures[2], pictures[3], pictures[4], &panel.getBackgroundImage());
    needle->setGeometry ((float) readDouble (e, "origox", 60.0), (float) readDouble (e, "origoy", 87.0),
                         (float) readDouble (e, "needlelength", 40.0), (float) readDouble (e, "mindegree", 40.0),
                         (float) readDouble (e, "maxdegree", 135.0));
    needle->setDynamics ((float) readDouble (e, "fAmount", 1.0),
                         (float) juce::jlimit (0.9, 0.999, readDouble (e, "fAmount2", 0.99)));
    needle->setBounds (place.boundsOr (pictures[0].getWidth(), pictures[0].getHeight()));
    return needle;
}
} // namespace tubeforge
