/*
 * Shows a lamp by crossfading between two prepared pictures, one unlit and one lit with its glow,
 * both over a snapshot of the panel behind. One timer asks the listener for the bound value and
 * turns it into a brightness; a second timer drives the blink factor. renderFace multiplies the
 * two into the crossfade weight. The glows and composites are built on first use and kept, so a
 * blink step costs one crossfade; whatever changes their inputs must drop them.
 */
#include "gui/controls/led.h"

#include "gui/look/imageops.h"
#include "gui/panel/builderrules.h"
#include "gui/panel/controlpanel.h"

#include <cmath>

namespace tubeforge
{
namespace
{
// Resolves the one variable of an LED condition, x (either case); functions (min, max, abs, sin ...) stay
// functions, so "max" is never mistaken for a variable.
class ledScope : public juce::Expression::Scope
{
public:
    explicit ledScope (double v) : x (v) {}
    juce::Expression getSymbolValue (const juce::String& symbol) const override
    {
        if (symbol.equalsIgnoreCase ("x"))
            return juce::Expression (x);
        // For an unknown name the base class throws; evaluate turns that into an error text, and
        // the LED stays dark.
        return juce::Expression::Scope::getSymbolValue (symbol);
    }

private:
    double x;
};

juce::Image blurred (const juce::Image& source, float radius, int size)
{
    auto out = source.createCopy();
    // Very small LEDs give a kernel size below 1, and the copy is then returned without a blur.
    if (size < 1 || radius <= 0.0f)
        return out;
    juce::ImageConvolutionKernel kernel (size);
    kernel.createGaussianBlur (radius);
    kernel.applyToImage (out, source, out.getBounds());
    return out;
}
} // namespace

jControlLED::jControlLED() = default;

// With x = 2, "x * 0.25" gives 0.5, "x - 3" gives -1 and is clamped to 0, and "x / 0" is infinite
// and gives 0.
double jControlLED::evaluateExpression (const juce::String& text, double x)
{
    juce::String error;
    juce::Expression parsed (text, error);
    if (error.isNotEmpty())
        return 0.0;
    try
    {
        const double r = parsed.evaluate (ledScope (x), error);
        if (error.isNotEmpty() || ! std::isfinite (r))
            return 0.0;
        return juce::jlimit (0.0, 1.0, r);
    }
    catch (...)
    {
        return 0.0;
    }
}

void jControlLED::setImages (juce::Image lit, juce::Image unlit, float a)
{
    // Without a valid lit picture the earlier pictures, size and timer stay as they were; only the
    // tip formats are cleared.
    if (lit.isValid())
    {
        amount = a;
        litImage = lit;
        unlitImage = unlit;
        processedLit = duplicateImage (&litImage);
        multiplyImageSaturation (&processedLit, 3.0f * amount);
        boostImageHighlights (&processedLit, 4.0f * amount);
        // Both glows derive from the lit picture and the amount, so they are emptied here for
        // renderFace to rebuild.
        nearGlow = {};
        wideGlow = {};
        dropComposites();
        // The lamp starts lit until the first check. setExpression sets it to 0, so it has to be
        // called after this method to start dark.
        brightness = 1.0;
        setSize (litImage.getWidth(), litImage.getHeight());
        invalidateFace();
        startTimer (checkTimerId, checkMs);
    }
    tipformat.clear();
    tipformat_integer.clear();
}

void jControlLED::setGlowWeights (float n, float w)
{
    nearWeight = n;
    wideWeight = w;
    // The weights enter only when the composites are built, so the blurred glow pictures can stay.
    dropComposites();
    invalidateFace();
}

void jControlLED::setCondition (int value)
{
    // The two modes exclude each other, and the later call of setCondition or setExpression wins.
    conditionMode = true;
    conditionValue = value;
    auto& e = getEntry (0);
    e.iMin = 0;
    e.iMax = 1000000;
}

void jControlLED::setExpression (const juce::String& text)
{
    conditionMode = false;
    brightness = 0.0;
    expression = text;
    auto& e = getEntry (0);
    e.isInteger = false;
    e.fMin = -1000000.0;
    e.fMax = 100000.0;
    e.value = 0.0;
}

void jControlLED::setBlinkFrequency (double hz)
{
    blinkFrequency = hz;
    // Frequencies below 0.01 mean a steady light. The factor goes back to 1 so that the lamp does
    // not stay at a half-faded step.
    if (hz < 0.01)
    {
        stopTimer (blinkTimerId);
        blinkFactor = 1.0;
    }
    else
    {
        startTimer (blinkTimerId, blinkMs);
    }
}

void jControlLED::dropComposites()
{
    unlitComposite = {};
    litComposite = {};
}

void jControlLED::timerCallbackOther (int id)
{
    if (id == blinkTimerId)
    {
        // The factor swings between 0 and 1 and starts dark at phase 0. At 25 ms a tick there are
        // 40 steps a second, so 2 Hz adds 0.314 each time and completes a cycle in about 20 ticks.
        blinkFactor = 0.5 - 0.5 * std::cos (blinkPhase);
        blinkPhase += blinkFrequency * 6.28 / 40.0;
        invalidateFace();
        return;
    }
    if (listener == nullptr)
        return;
    const auto& name = getEntry (0).MapName;
    const auto answer = listener->ask ("jControl", name);
    if (conditionMode)
    {
        // The answer goes through the control's own entry and is read back from there, cut to an
        // integer for the comparison.
        receiveValue (name, answer);
        const double target = (int) getEntry (0).value == conditionValue ? 1.0 : 0.0;
        // Redraws only on a change, while expression mode below redraws at each check.
        if (std::abs (brightness - target) >= 0.01)
        {
            brightness = target;
            invalidateFace();
        }
    }
    else
    {
        const double x = answer.isString() ? answer.toString().getDoubleValue() : (double) answer;
        brightness = evaluateExpression (expression, x);
        invalidateFace();
    }
}

// Needs both glows, so renderFace makes them first. The snapshot is kept until dropComposites, so
// later changes to the panel behind do not appear by themselves.
void jControlLED::buildComposites()
{
    const int w = std::max (1, getWidth()), h = std::max (1, getHeight());
    juce::Image behind;
    if (auto* parent = getParentComponent())
    {
        // What lies under the LED: the panel and the controls below it, without the LED and what lies above it.
        std::vector<juce::Component*> hidden;
        const int from = parent->getIndexOfChildComponent (this);
        // Later children lie on top, so hiding starts at this LED's own index. Hiding itself also
        // keeps its unfinished face out of the snapshot.
        for (int i = std::max (0, from); i < parent->getNumChildComponents(); ++i)
        {
            auto* c = parent->getChildComponent (i);
            // Only controls that were visible are recorded, so the loop after the snapshot does
            // not reveal one that was hidden before.
            if (c->isVisible() && dynamic_cast<jControl*> (c) != nullptr)
            {
                c->setVisible (false);
                hidden.push_back (c);
            }
        }
        behind = parent->createComponentSnapshot (getBounds(), false, 1.0f);
        for (auto* c : hidden)
            c->setVisible (true);
    }
    unlitComposite = newSoftwareImage (w, h);
    if (behind.isValid())
        copyImageInto (&unlitComposite, &behind, 0, 0, w, h);
    if (unlitImage.isValid())
        blendImageOver (&unlitComposite, &unlitImage, (w - unlitImage.getWidth()) / 2, (h - unlitImage.getHeight()) / 2,
                        unlitImage.getWidth(), unlitImage.getHeight());
    // The lit version starts as a copy of the unlit one, so a crossfade changes the lamp and its
    // glow while the background stays still.
    litComposite = duplicateImage (&unlitComposite);
    // Centres the picture: a 30 pixel lamp in a 40 pixel control starts at 5.
    const int lx = (w - litImage.getWidth()) / 2, ly = (h - litImage.getHeight()) / 2;
    blendImageOver (&litComposite, &litImage, lx, ly, litImage.getWidth(), litImage.getHeight());
    blendImageOver (&litComposite, &processedLit, lx, ly, processedLit.getWidth(), processedLit.getHeight());
    addImageGlowModulated (&litComposite, &wideGlow, wideWeight, 0, 0, -1, -1, 0, 0);
    addImageGlow (&litComposite, &nearGlow, nearWeight, 0, 0, -1, -1, 0, 0);
}

void jControlLED::renderFace()
{
    clearImageRect (&faceImage, 0, 0, -1, -1);
    if (! litImage.isValid())
        return;
    // Blur sizes scale with the width: 66 pixels give d = 2, a near radius of 6 and a kernel of
    // 30.
    const float d = (float) getWidth() / 33.0f;
    if (! nearGlow.isValid())
    {
        nearGlow = newSoftwareImage (getWidth(), getHeight());
        auto bright = duplicateImage (&litImage);
        multiplyImageSaturation (&bright, 10.0f * amount);
        scaleImageRgb (&bright, 2.0f * amount);
        blendImageOver (&nearGlow, &bright, (getWidth() - bright.getWidth()) / 2, (getHeight() - bright.getHeight()) / 2,
                        bright.getWidth(), bright.getHeight());
        nearGlow = blurred (nearGlow, 3.0f * d, (int) (15.0f * d));
    }
    // Blurs the near glow a second time, so the near glow must exist first.
    if (! wideGlow.isValid())
        wideGlow = blurred (nearGlow, 7.0f * d, (int) (15.0f * d));
    if (! unlitComposite.isValid() || ! litComposite.isValid())
        buildComposites();
    // A disabled LED shows its unlit picture whatever its value.
    const float weight = isEnabled() ? (float) (brightness * blinkFactor) : 0.0f;
    blendCrossfadeOver (&faceImage, &litComposite, &unlitComposite, weight, 0, 0, getWidth(), getHeight(), 0, 0, 0, 0);
}

bool jControlLED::hitTest (int x, int y)
{
    if (! litImage.isValid() || x < 0 || y < 0 || x >= litImage.getWidth() || y >= litImage.getHeight())
        return false;
    // Only nearly opaque pixels count: an alpha of 230 passes, 229 does not.
    return litImage.getPixelAt (x, y).getFloatAlpha() > 0.9f;
}

void jControlLED::moved()
{
    // The snapshot belongs to the old position.
    dropComposites();
    invalidateFace();
    jControl::moved();
}

jControl* jControlLED::build (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& e)
{
    using namespace panelxml;
    auto* led = new jControlLED();
    panel.addControlFromXml (led, &e);
    const auto name = readString (e, "bg");
    const auto lit = readImage (archive, name);
    // The unlit picture is found by name: "led_red" leads to "ledbg_red". A name without "led_"
    // yields the same picture for both states.
    const auto unlit = readImage (archive, name.replace ("led_", "ledbg_"));
    led->setImages (lit, unlit, (float) readDouble (e, "fAmount", 1.0));
    led->setGlowWeights ((float) readDouble (e, "mindegree", 1.0), (float) readDouble (e, "maxdegree", 1.0));
    // The presence of cTopLabel selects expression mode, and iCondition1 is then not read.
    if (e.hasAttribute ("cTopLabel"))
        led->setExpression (readString (e, "cTopLabel", "X"));
    else
        led->setCondition (readInt (e, "iCondition1", 1));
    led->setBlinkFrequency (readDouble (e, "fHz", 0.0));
    led->setTopLeftPosition (readInt (e, "x", 0), readInt (e, "y", 0));
    return led;
}
} // namespace tubeforge
