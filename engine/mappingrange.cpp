// mappingRange: the range of a host-automation or MIDI binding, its steps, texts and curve.

#include "engine/mappingrange.h"

#include "framework/numericvalue.h"

#include <algorithm>
#include <cmath>

namespace tubeforge
{
int mappingRange::integerStep (double x) const
{
    // The span 0 to 1 is cut into n equal slices. The 0.01 absorbs rounding: with positions 0 to
    // 2, x = 0.3333 gives 0.9999 + 0.01 and so step 1, not 0. At x = 1 the sum lands on 3, which
    // the limit below brings back to 2.
    const int n = integerMaximum - integerMinimum + 1;
    const int step = (int) std::floor (integerMinimum + x * n + 0.01);
    return std::min (step, integerMaximum);
}

float mappingRange::normalise (const juce::var& value) const
{
    if (targetType == targetContinuous)
    {
        // A continuous target reads where its value sits in the range, so a host sees the knob as it is.
        double v = 0.0;
        if (! finiteNumberOf (value, v) || maximum == minimum)
            return 0.0f;
        // From -20 to 20 a value of 10 gives 30 / 40 = 0.75; a range that runs downwards works
        // too, as both differences change sign.
        return juce::jlimit (0.0f, 1.0f, (float) ((v - minimum) / ((double) maximum - minimum)));
    }
    if (targetType != targetSwitch)
        return 0.0f;
    const int n = integerMaximum - integerMinimum + 1;
    if (n <= 0)
        return 0.0f;
    // Dividing by the number of positions gives the lower edge of a position's slice, which
    // integerStep turns back into the same position. Positions 0 and 1 give 0 and 0.5, never 1.
    return juce::jlimit (0.0f, 1.0f, (float) ((int) value - integerMinimum) / (float) n);
}

float mappingRange::valueForText (const juce::String& text) const
{
    // The display text ("Pos 5.00", "Pos \"2\"") or the bare number it shows.
    auto t = text.trim();
    if (t.startsWithIgnoreCase ("Pos"))
        t = t.substring (3).trim();
    t = t.unquoted().trim();
    double number = 0.0;
    if (! finiteNumberOf (t, number))
        return 0.0f;
    if (targetType == targetSwitch)
        return normalise (juce::roundToInt (number));
    if (targetType != targetContinuous)
        return 0.0f;
    // The number is the one the tip shows, so the tip range is undone where there is one: with
    // tips 0 to 10, "Pos 5.00" gives 0.5.
    const bool tips = tipMaximum != tipMinimum;
    const double low = tips ? tipMinimum : minimum, high = tips ? tipMaximum : maximum;
    if (high == low)
        return 0.0f;
    return juce::jlimit (0.0f, 1.0f, (float) ((number - low) / (high - low)));
}

float mappingRange::quantise (float x) const
{
    // With positions 0 and 1, an x of 0.7 falls on step 1 and comes back as 0.5.
    return targetType == targetSwitch ? normalise (integerStep (x)) : x;
}

juce::String mappingRange::displayText (float x) const
{
    if (targetType == targetSwitch)
        return "Pos \"" + juce::String (integerStep (x)) + "\"";
    return "Pos " + juce::String (tipMinimum + x * (tipMaximum - tipMinimum), 2);
}

double mappingRange::curve (double v) const
{
    // Factors under 0.01, -1 included, leave the value linear; at 0 the divisor would be 0. With a
    // factor of 2 the middle, 0.5, gives 1.718 / 6.389, about 0.27.
    if (logFactor >= 0.01f)
        return juce::jlimit (0.0, 1.0, (std::exp (v * logFactor) - 1.0) / (std::exp ((double) logFactor) - 1.0));
    return v;
}

void mappingRange::write (juce::ValueTree& one) const
{
    one.setProperty ("iTargetType", targetType, nullptr);
    if (targetType == targetContinuous)
    {
        one.setProperty ("fMin", (double) minimum, nullptr);
        one.setProperty ("fMax", (double) maximum, nullptr);
        one.setProperty ("fTipMax", (double) tipMaximum, nullptr);
        one.setProperty ("fTipMin", (double) tipMinimum, nullptr);
        one.setProperty ("fLog", (double) logFactor, nullptr);
    }
    else if (targetType == targetSwitch)
    {
        one.setProperty ("iMin", integerMinimum, nullptr);
        one.setProperty ("iMax", integerMaximum, nullptr);
    }
}

void mappingRange::read (const juce::ValueTree& one)
{
    targetType = (int) one.getProperty ("iTargetType", 0);
    if (targetType == targetContinuous)
    {
        minimum = (float) (double) one.getProperty ("fMin", 0.0);
        maximum = (float) (double) one.getProperty ("fMax", 0.0);
        // The tips default to the limits just read, so those must come first. Fields of the other
        // target type keep what they held.
        tipMaximum = (float) (double) one.getProperty ("fTipMax", (double) maximum);
        tipMinimum = (float) (double) one.getProperty ("fTipMin", (double) minimum);
        logFactor = (float) (double) one.getProperty ("fLog", -1.0);
    }
    else if (targetType == targetSwitch)
    {
        integerMinimum = (int) one.getProperty ("iMin", 0);
        integerMaximum = (int) one.getProperty ("iMax", 0);
    }
}
} // namespace tubeforge
