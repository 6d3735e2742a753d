/*
 * Turns a filter type, frequency, Q and gain into a biquad and a simpler first-order companion,
 * which share one array of eight coefficient slots. The setters store settings and call update,
 * which works in double, fills the biquad slots and then has designCompanion fill the first three.
 * No design is made until the sample rate is above 0. A design touches neither the glide nor the
 * history, so beginGlide has to follow it before the gliding coefficients head for the new values.
 */
#include "circuits/digital/genfilter.h"

#include "framework/turnsmoothing.h"

#include <algorithm>

namespace tubeforge
{
namespace
{
constexpr double twoPi = 6.283;                     // the designer's 2 pi
constexpr double twoPiSingle = 6.2829999923706055; // 6.283 rounded to single precision ("ls" companion)

// Rounds to the precision of T but stays in double: with T = float, 0.1 comes back as about
// 0.1000000015; with T = double nothing changes.
template <typename T>
double toT (double v)
{
    return static_cast<double> (static_cast<T> (v));
}

bool sameValue (double a, double b)
{
    return a == b; // NaN never equals, so it always counts as a change
}
} // namespace

template <typename T>
const typename genfilter<T>::typeRow genfilter<T>::genfilterType[13] = {
    { "eq", "Equalizer" },     { "ls", "Low Shelf" },      { "hs", "High Shelf" },     { "lp", "Low Pass" },
    { "hp", "High Pass" },     { "n", "Notch" },           { "bp", "Band Pass" },      { "none", "None" },
    { "lsm", "Low Shelf v2" }, { "hsm", "High Shelf v2" }, { "lpm", "Low Pass v2" }, { "hpm", "High Pass v2" },
    { "hsm3", "High Shelf v3" },
};

template <typename T>
genfilter<T>::genfilter() = default;

// Accepts a code or a display name in any letter case, so "LS" and "Low Shelf" both give "ls". An
// unknown name gives an error sentence, which equals no code and therefore falls through every
// branch in update.
template <typename T>
juce::String genfilter<T>::typeCode (const juce::String& name)
{
    for (auto& row : genfilterType)
        if (name.equalsIgnoreCase (row.displayName) || name.equalsIgnoreCase (row.code))
            return row.code;
    return "Unknown filter type \"" + name + "\"";
}

template <typename T>
juce::String genfilter<T>::typeDisplayName (const juce::String& name)
{
    for (auto& row : genfilterType)
        if (name.equalsIgnoreCase (row.displayName) || name.equalsIgnoreCase (row.code))
            return row.displayName;
    return "Unknown filter type \"" + name + "\"";
}

// Settings and derived values travel together, so the setters' comparisons with stored values stay
// true to the copied coefficients. A new setting or derived field has to be added here as well.
template <typename T>
void genfilter<T>::copyDesign (const genfilter& designed)
{
    std::copy (designed.rawCoefficients, designed.rawCoefficients + 6, rawCoefficients);
    sampleRate = designed.sampleRate;
    frequencyHz = designed.frequencyHz;
    q = designed.q;
    gainDb = designed.gainDb;
    outputGainDb = designed.outputGainDb;
    type = designed.type;
    outputGain = designed.outputGain;
    omega = designed.omega;
    sinOmega = designed.sinOmega;
    cosOmega = designed.cosOmega;
    alpha = designed.alpha;
    amplitude = designed.amplitude;
    shelfTerm = designed.shelfTerm;
    std::copy (designed.coefficients, designed.coefficients + 8, coefficients);
}

template <typename T>
void genfilter<T>::update()
{
    const double fs = sampleRate;
    // The negated comparison also turns away a NaN rate; the previous coefficients then stay in
    // force.
    if (! (fs > 0.0))
        return;

    // Anything below -998 dB is a true zero: the -999 stored by resetToNone gives exactly 0, not a
    // tiny exponential.
    const double t = outputGainDb < -998.0 ? 0.0 : std::exp (outputGainDb / 8.656);
    outputGain = t;

    // The companion starts as pass-through because several types return later without writing
    // these three slots.
    coefficients[cPole] = 0;
    coefficients[cGain] = 1;
    coefficients[cZero] = 0;

    // A value that is not a number (from a transformation expression, say) designs as the lowest setting.
    auto limited = [] (double lo, double hi, double v) { return std::isnan (v) ? lo : juce::jlimit (lo, hi, v); };
    // The square root makes A * A the full gain: 12 dB gives A of about 1.995 and A * A of about
    // 3.98. The limits keep A finite and above 0, which the division by A in the equalizer needs.
    amplitude = std::sqrt (std::pow (10.0, limited (-64.0, 64.0, gainDb) / 20.0));
    omega = limited (0.1, 1000000.0, frequencyHz) * twoPi / fs;
    sinOmega = std::sin (omega);
    cosOmega = std::cos (omega);
    alpha = sinOmega / (2.0 * limited (0.01, 100.0, q));

    const double A = amplitude;
    // The max keeps the root's argument from going negative at high gain and Q: A = 10 with q = 2
    // gives 50.5 - 81, which becomes 0.
    shelfTerm = std::sqrt (std::max (0.0, (A * A + 1.0) / q - (A - 1.0) * (A - 1.0)));
    // A Q of 0 (or NaN) would make the shelf term infinite; use the clamped Q as the slope then.
    if (! std::isfinite (shelfTerm))
        shelfTerm = std::sqrt (std::max (0.0, (A * A + 1.0) / limited (0.01, 100.0, q) - (A - 1.0) * (A - 1.0)));

    const juce::String code = typeCode (type);
    const double cs = cosOmega, al = alpha, S = sinOmega * shelfTerm;
    double b0, b1, b2, a0, a1, a2;

    if (code == "none")
    {
        // The output gain is not folded into these unity slots; for this type it is found only in
        // outputGain, even when muted.
        const T none[8] = { 0, 1, 0, 1, 0, 0, 0, 0 };
        std::copy (none, none + 8, coefficients);
        return;
    }
    if (code == "eq")
    {
        // At the centre frequency the gain is A * A, and at 0 dB A is 1, so both halves match and
        // the signal passes unchanged.
        b0 = 1 + al * A; b1 = -2 * cs; b2 = 1 - al * A;
        a0 = 1 + al / A; a1 = -2 * cs; a2 = 1 - al / A;
    }
    else if (code == "ls" || code == "lsm")
    {
        // The gain is A * A at 0 Hz and falls to 1 at half the sample rate.
        b0 = A * ((A + 1) - (A - 1) * cs + S);
        b1 = 2 * A * ((A - 1) - (A + 1) * cs);
        b2 = A * ((A + 1) - (A - 1) * cs - S);
        a0 = (A + 1) + (A - 1) * cs + S;
        a1 = -2 * ((A - 1) + (A + 1) * cs);
        a2 = (A + 1) + (A - 1) * cs - S;
    }
    else if (code == "hs" || code == "hsm")
    {
        // The low shelf with the sign of the cosine terms turned round: 1 at 0 Hz, A * A at half
        // the sample rate.
        b0 = A * ((A + 1) + (A - 1) * cs + S);
        b1 = -2 * A * ((A - 1) + (A + 1) * cs);
        b2 = A * ((A + 1) + (A - 1) * cs - S);
        a0 = (A + 1) - (A - 1) * cs + S;
        a1 = 2 * ((A - 1) - (A + 1) * cs);
        a2 = (A + 1) - (A - 1) * cs - S;
    }
    else if (code == "lp" || code == "lpm")
    {
        // The b terms and the a terms both add up to 2 - 2 cs, so the gain at 0 Hz is 1 for any Q.
        b0 = (1 - cs) / 2; b1 = 1 - cs; b2 = (1 - cs) / 2;
        a0 = 1 + al; a1 = -2 * cs; a2 = 1 - al;
    }
    else if (code == "hp" || code == "hpm")
    {
        // The b terms add up to 0, which blocks 0 Hz, while the gain at half the sample rate is 1.
        b0 = (1 + cs) / 2; b1 = -(1 + cs); b2 = (1 + cs) / 2;
        a0 = 1 + al; a1 = -2 * cs; a2 = 1 - al;
    }
    else if (code == "n")
    {
        b0 = 1; b1 = -2 * cs; b2 = 1;
        a0 = 1 + al; a1 = -2 * cs; a2 = 1 - al;
    }
    else if (code == "bp")
    {
        // Scaling by alpha holds the peak at 1 whatever the Q.
        b0 = al; b1 = 0; b2 = -al;
        a0 = 1 + al; a1 = -2 * cs; a2 = 1 - al;
    }
    else
    {
        return; // unknown name (or "hsm3"): pass-through companion, biquad unchanged
    }

    // The raw set is kept before division by a0 and without the output gain, in the order b0, b1,
    // b2, a0, a1, a2.
    const double raw[6] = { b0, b1, b2, a0, a1, a2 };
    std::copy (raw, raw + 6, rawCoefficients);
    // The output gain multiplies only the b terms; applied to a1 and a2 it would move the poles
    // and change the response.
    coefficients[cB0] = static_cast<T> (b0 * t / a0);
    coefficients[cB1] = static_cast<T> (b1 * t / a0);
    coefficients[cB2] = static_cast<T> (b2 * t / a0);
    coefficients[cA1] = static_cast<T> (a1 / a0);
    coefficients[cA2] = static_cast<T> (a2 / a0);

    designCompanion (code, omega, t);
}

// Relies on update having put pass-through into the first three slots, since types without a
// companion return early. The result is worked out in p, g and z and stored only at the end, after
// the range check.
template <typename T>
void genfilter<T>::designCompanion (const juce::String& code, double w0, double t)
{
    const double fs = sampleRate;
    const double G = gainDb;
    // The shelving companions take the stored frequency; at 0 Hz or below pole and zero would meet at 1 and the
    // gain become 0 / 0, so they use the biquad's lowest frequency there.
    const double f = frequencyHz > 0.0 ? frequencyHz : 0.1;
    double p = 0, g = 1, z = 0;

    // Scale is the gain at 0 Hz. The gain is derived from the pole and zero after rounding to T,
    // so it fits the values the kernel will really use.
    auto shelf = [&] (double zero, double pole, double scale) {
        p = toT<T> (pole);
        const double zr = toT<T> (zero);
        g = toT<T> (scale * toT<T> (1.0 - p) / toT<T> (std::abs (zr - 1.0)));
        z = toT<T> (-g * zr);
    };

    if (code == "lp" || code == "lpm")
    {
        constexpr double factor = static_cast<double> (0.12f);
        const double divisor = std::is_same<T, float>::value ? static_cast<double> (1.12f) : 1.0 + factor;
        // The division makes (g + z) / (1 - p) equal t at 0 Hz. With w0 = 0.1425 and t = 1, p is
        // about 0.867, g 0.1186 and z 0.0142, and g + z matches 1 - p.
        p = toT<T> (std::exp (-w0));
        g = toT<T> (toT<T> (1.0 - p) * t / divisor);
        z = toT<T> (factor * g);
    }
    else if (code == "hp" || code == "hpm")
    {
        p = toT<T> (std::exp (-w0));
        // Since z is -g, 0 Hz is cancelled, and halving 1 + p gives gain t at half the sample
        // rate.
        g = toT<T> (t * toT<T> (1.0 + p) / 2.0);
        z = toT<T> (-g);
    }
    else if (code == "ls")
    {
        const double K = decibelsToGain (-G);
        double fz = f / K, fp = f;
        // Keeps f as the lower corner for boost and cut alike. With K = 0.1 (boost) the pole is at
        // f and the zero at 10 f; with K = 10 (cut) the zero is at f and the pole at 10 f.
        if (G < 0)
        {
            fz *= K;
            fp *= K;
        }
        shelf (std::exp (-fz * twoPiSingle / fs), std::exp (-fp * twoPiSingle / fs), t / K);
    }
    else if (code == "lsm")
    {
        // Half the gain goes to each side, so pole and zero lie evenly about f: K = 0.5 puts the
        // zero at 2 f, the pole at f / 2 and the gain at 0 Hz at 4 t.
        const double K = decibelsToGain (-G / 2.0);
        shelf (std::exp (-(f / K) * twoPi / fs), std::exp (-(twoPi * K * f) / fs), t / (K * K));
    }
    else if (code == "hs")
    {
        const double E = decibelsToGain (G);
        double fz = f / E, fp = f;
        // Here f is the upper corner in both directions: E = 10 gives a zero at f / 10 and a pole
        // at f, and E = 0.1 swaps the two.
        if (G < 0)
        {
            fz *= E;
            fp *= E;
        }
        shelf (std::exp (-fz * twoPi / fs), std::exp (-fp * twoPi / fs), t);
    }
    else if (code == "hsm")
    {
        const double E = decibelsToGain (G / 2.0);
        shelf (std::exp (-(f / E) * twoPi / fs), std::exp (-(twoPi * E * f) / fs), t);
    }
    else
    {
        return; // "eq", "n", "bp": pass-through companion
    }

    // Gains of several hundred dB leave the range of T: fall back to a flat output gain rather than NaN.
    if (! (std::isfinite (static_cast<T> (p)) && std::isfinite (static_cast<T> (g)) && std::isfinite (static_cast<T> (z))))
    {
        p = 0;
        g = t;
        z = 0;
    }
    coefficients[cPole] = static_cast<T> (p);
    coefficients[cGain] = static_cast<T> (g);
    coefficients[cZero] = static_cast<T> (z);
}

// Stores everything before a single design. Unlike setType and setSampleRate it keeps the history,
// even when the type or rate changes.
template <typename T>
void genfilter<T>::setup (double rate, const juce::String& newType, double hz, double db, double newQ, double outDb)
{
    sampleRate = rate;
    type = newType;
    frequencyHz = hz;
    gainDb = db;
    q = newQ;
    outputGainDb = outDb;
    update();
}

template <typename T>
void genfilter<T>::setEqualizer (double rate, double hz, double db, double newQ)
{
    setup (rate, "eq", hz, db, newQ, 0.0);
}

template <typename T>
void genfilter<T>::setLowShelf (double rate, double hz, double db, double newQ)
{
    setup (rate, "ls", hz, db, newQ, 0.0);
}

template <typename T>
void genfilter<T>::setHighShelf (double rate, double hz, double db, double newQ)
{
    setup (rate, "hs", hz, db, newQ, 0.0);
}

template <typename T>
void genfilter<T>::setLowPass (double rate, double hz, double newQ)
{
    setup (rate, "lp", hz, 0.0, newQ, 0.0);
}

template <typename T>
void genfilter<T>::resetToNone (bool mute)
{
    setup (44100.0, "none", 1000.0, 0.0, 0.5, mute ? -999.0 : 0.0);
}

template <typename T>
void genfilter<T>::setQ (double v)
{
    if (sameValue (v, q))
        return;
    q = v;
    update();
}

template <typename T>
void genfilter<T>::setFrequency (double v)
{
    if (sameValue (v, frequencyHz))
        return;
    frequencyHz = v;
    update();
}

template <typename T>
void genfilter<T>::setGainDb (double v)
{
    if (sameValue (v, gainDb))
        return;
    gainDb = v;
    update();
}

template <typename T>
void genfilter<T>::setOutputGainDb (double v)
{
    if (sameValue (v, outputGainDb))
        return;
    outputGainDb = v;
    update();
}

template <typename T>
void genfilter<T>::setType (const juce::String& newType)
{
    // The texts are compared, not the codes, so going from "ls" to "Low Shelf" also clears the
    // history. The design runs even when the type is the same.
    if (! newType.equalsIgnoreCase (type))
        reset();
    type = newType;
    update();
}

template <typename T>
void genfilter<T>::setSampleRate (double rate)
{
    if (! sameValue (rate, sampleRate))
        reset();
    sampleRate = rate;
    update();
}

template <typename T>
void genfilter<T>::reset()
{
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 2; ++i)
            outputHistory[i][ch] = inputHistory[i][ch] = 0;
}

// A glide starts from wherever glideCoefficients stand, so one begun midway through another
// continues without a jump. They are all zero at construction, so a first call that does not jump
// fades in from silence.
template <typename T>
void genfilter<T>::beginGlide (bool immediately)
{
    if (immediately || ! (sampleRate > 0.0))
    {
        for (int i = 0; i < 8; ++i)
        {
            glideCoefficients[i] = coefficients[i];
            glideIncrements[i] = 0;
        }
        glideStepsLeft = 0;
        return;
    }
    const int steps = turnSmoothing::digitalGlideSamples (sampleRate);
    glideStepsLeft = steps;
    const double inverse = 1.0 / steps;
    // With 1200 steps, a coefficient going from 1 to 0.4 moves by -0.0005 a step. Each gliding
    // kernel call uses up one step, whichever channel it serves.
    for (int i = 0; i < 8; ++i)
        glideIncrements[i] = static_cast<T> (static_cast<T> (coefficients[i] - glideCoefficients[i]) * inverse);
}

// The header declares these two as extern templates, so another precision needs an instantiation
// here too.
template class genfilter<float>;
template class genfilter<double>;
} // namespace tubeforge
