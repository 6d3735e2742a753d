/*
 * Simulates compressors whose gain is set by a light-dependent resistor (LDR). A recovery curve
 * becomes a table of resistances with their rise per sample in the dark and their divider gains;
 * each channel keeps one resistance, which light pulls down and the rise lifts again. The simple
 * compressors work by feedback: the drive stored by one sample makes the light of the next, and
 * two variants add tone filters. The flat one is lit by a separate control signal and uses the
 * resistance in an amplifier gain. Each compressor needs prepare before its first sample.
 */
#include "circuits/effects/dynamics/optocompressor.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace tubeforge
{
using namespace dynamics;

// Paired by index with decibels. The times must strictly increase, since build divides by the gap
// between neighbours.
const double ldrRecoveryCurve::milliseconds[ldrRecoveryCurve::rows] = {
    0, 10, 20, 30, 40, 50, 100, 150, 200, 300, 500, 1000, 1500, 2000, 2500, 3000, 4000, 5000, 6000, 8000, 10000,
    12000, 15000, 20000
};

// The levels must strictly fall: a lower level becomes a higher resistance, and the binary search
// in locate needs ascending resistances.
const double ldrRecoveryCurve::decibels[ldrRecoveryCurve::rows] = {
    -0.5, -1.32, -2.16, -3.05, -4.0, -4.94, -9.19, -12.66, -15.5, -19.87, -25.7, -33.7, -38.2, -41.33, -43.57,
    -45.17, -47.33, -48.65, -49.51, -50.5, -51.12, -51.3, -51.69, -51.8
};

//==============================================================================
template <typename T>
T ldrTable<T>::dividerGain (T ldrOhm) noexcept
{
    // The LDR in parallel with 50 kOhm, as the lower leg of a divider under 68 kOhm, times 2.36.
    const T parallel = T (50000.0 * (double) ldrOhm / ((double) ldrOhm + 50000.0));
    // 2.36 is 118000 / 50000, so a fully dark cell tends to unity gain. At 50 kOhm the parallel
    // value is 25 kOhm and the gain about 0.63.
    return T (2.36 * (double) parallel / (68000.0 + (double) parallel));
}

template <typename T>
void ldrTable<T>::build (double fs, double ohmScale, T seriesOhm, bool withGains)
{
    rows = ldrRecoveryCurve::rows;
    for (int i = 0; i < rows; ++i)
    {
        const double db = ldrRecoveryCurve::decibels[i];
        const T level = std::exp ((T) db / (T) dbFactor);
        // Solves level = 6400 / (6400 + R) for R. With ohmScale 1 the first row gives about 379
        // Ohm and the last about 2.48 MOhm.
        resistance[i] = T ((6400.0 - 6400.0 * (double) level) / (double) level * ohmScale);
    }
    for (int i = 1; i < rows; ++i)
    {
        const T delta = resistance[i] - resistance[i - 1];
        const double ms = ldrRecoveryCurve::milliseconds[i] - ldrRecoveryCurve::milliseconds[i - 1];
        const double samples = ms * fs / 1000.0;
        // Ohms regained per sample: rows 0 to 1 span about 671 Ohm in 10 ms, which is 480 samples
        // at 48 kHz, so about 1.4. The sample rate must be above zero.
        rise[i] = T ((double) delta / samples);
    }
    // Row 0 has no earlier row to measure from and borrows the next slope.
    rise[0] = rise[1];
    for (int i = 0; i < rows; ++i)
    {
        audioGain[i] = withGains ? dividerGain (resistance[i]) : T (0);
        // A negative series resistance (a negative amount) counts as none: the divider stays finite.
        const T series = resistance[i] + std::max (seriesOhm, T (0));
        seriesGain[i] = withGains ? dividerGain (series) : T (0);
    }
}

template <typename T>
int ldrTable<T>::locate (T r, float& w) const noexcept
{
    // w is the weight of row m - 1. The value -1 tells interpolate to take row m unmixed, which
    // holds the columns constant beyond both ends of the table.
    w = -1.0f;
    if (r <= resistance[0])
        return 0;
    const int last = rows - 1;
    if (r >= resistance[last])
        return last;
    if (r != r)
        return last; // NaN
    // The first row m with r <= R_m (the resistances ascend).
    const int m = (int) (std::lower_bound (resistance + 1, resistance + last, r) - resistance);
    const T span = resistance[m] - resistance[m - 1];
    // Between rows at 1000 and 2000 Ohm, r = 1250 gives w = 0.75, three quarters of the lower row.
    // Without a positive span w stays -1 and nothing is divided by zero.
    if (span > T (0))
        w = (float) ((resistance[m] - r) / span);
    return m;
}

template <typename T>
T ldrTable<T>::interpolate (const T* column, int m, float w) const noexcept
{
    if (w < 0.0f)
        return column[m];
    return T ((double) (column[m - 1] * (T) w) + (double) column[m] * (1.0 - (double) w));
}

template <typename T>
typename ldrTable<T>::values ldrTable<T>::lookup (T r) const noexcept
{
    float w;
    const int m = locate (r, w);
    return { interpolate (rise, m, w), interpolate (audioGain, m, w), interpolate (seriesGain, m, w) };
}

// Serves tables built without gains, as in flatOptoCompressor, where the two gain columns hold
// zeros.
template <typename T>
T ldrTable<T>::lookupRise (T r) const noexcept
{
    float w;
    const int m = locate (r, w);
    return interpolate (rise, m, w);
}

template struct ldrTable<float>;
template struct ldrTable<double>;

//==============================================================================
namespace
{
void design (genfilter<float>& f, float fs, const char* type, double hz, double q, double gainDb = 0.0)
{
    f.setup ((double) fs, type, hz, gainDb, q, 0.0);
}

float gainFromDb (float db) noexcept
{
    return db == -FLT_MAX ? 0.0f : std::exp (db / (float) dbFactor);
}
} // namespace

simpleOptoCompressor::simpleOptoCompressor() = default;

void simpleOptoCompressor::prepare (float fs, bool enable, float threshold, float gainDb, float amount, float bassHz,
                                    float attackMs)
{
    sampleRate = fs;
    // The cut-offs given to these two filters are provisional: setBassHz and setAttackMs replace
    // them below, on filters already designed.
    design (attackFilter, fs, "lp", 50.0, 0.7f);
    design (bassFilter, fs, "hp", 10.0, 0.5);
    // Lies above the last table row, so the cell starts dark with a gain of about 0.99.
    ldrOhm[0] = ldrOhm[1] = 1.0e7;
    recoverySpeed = 3.0f;
    drive[0] = drive[1] = 0.0f;
    table.build (fs, 1.0, (float) (4700.0 * amount), true);
    thresholdLin = threshold;
    setGainDb (gainDb);
    setBassHz (bassHz);
    enabled = enable;
    setAttackMs (attackMs);
    design (gainSmoother, fs, "lp", 10.0, 0.5);
    // Must follow setGainDb, so that the smoother starts at the target gain instead of gliding to
    // it.
    fillHistory (gainSmoother, outputGain);
}

void simpleOptoCompressor::setGainDb (float gainDb) noexcept
{
    outputGain = gainFromDb (gainDb);
}

void simpleOptoCompressor::setAmountLin01 (float amount)
{
    // Resistances and rises come out as before; only the series gains change. A larger amount
    // keeps more drive on a lit cell and so deepens the compression.
    table.build (sampleRate, 1.0, (float) (4700.0f * amount), true);
}

void simpleOptoCompressor::setBassHz (float hz)
{
    bassFilter.setFrequency ((double) clampValue (hz, 10.0f, 1000.0f));
}

void simpleOptoCompressor::setAttackMs (float ms)
{
    // The cut-off is the plain reciprocal of the time: 20 ms gives 50 Hz, and the clamp keeps it
    // between 1 and 1000 Hz.
    attackFilter.setFrequency (1000.0 / (double) clampValue (ms, 1.0f, 1000.0f));
}

float simpleOptoCompressor::getCompressionDb() const noexcept
{
    if (! enabled)
        return 0.0f;
    const float g = meterGain.load (std::memory_order_relaxed);
    // Written as a negation so that NaN is caught too. A gain of 0.5 reads as about 6 dB.
    if (! (g > 0.0f))
        return FLT_MAX;
    return -(float) dbFactor * std::log (g);
}

// Leaves default-constructed filters behind; prepare has to design them again before more audio is
// processed.
void simpleOptoCompressor::destroyFilters()
{
    bassFilter = genfilter<float>();
    gainSmoother = genfilter<float>();
    attackFilter = genfilter<float>();
}

float simpleOptoCompressor::detectorLight (float scale, int ch) noexcept
{
    // drive still holds the value of the previous sample, which closes the feedback loop with one
    // sample of delay.
    const float h = firstOrderStep (bassFilter, scale * drive[ch], ch);
    const float l = biquadStep (attackFilter, std::abs (h), ch);
    return std::min (0.99f, (float) ((double) l * ldrLightScale));
}

float simpleOptoCompressor::processSample (float x, int ch) noexcept
{
    const float light = detectorLight (200.0f, ch);
    // Looked up before ldrStep, so the gains and the rise belong to the same resistance.
    const auto v = table.lookup ((float) ldrOhm[ch]);
    ldrStep (ch, light, v.rise);
    if (ch == 0)
        meterGain.store (v.audio, std::memory_order_relaxed);
    drive[ch] = (v.series * x) * thresholdLin;
    const float q = firstOrderStep (gainSmoother, outputGain, ch);
    return q * (x * v.audio);
}

void simpleOptoCompressor::processBlock (float* left, float* right, int count, int channels) noexcept
{
    // When disabled, the audio passes unchanged and the cell and filter states stand still.
    if (! enabled)
        return;
    for (int i = 0; i < count; ++i)
        left[i] = processSample (left[i], 0);
    if (channels == 2 && right != nullptr)
        for (int i = 0; i < count; ++i)
            right[i] = processSample (right[i], 1);
}

//==============================================================================
simpleOptoCompressor2::simpleOptoCompressor2() = default;

void simpleOptoCompressor2::prepare (float fs, bool enable, float threshold, float gainDb, float amount, float bassHz,
                                     float attackMs)
{
    // Comes first because it stores the sample rate and resets the cell.
    simpleOptoCompressor::prepare (fs, enable, threshold, gainDb, amount, bassHz, attackMs);
    design (followerFilter, fs, "lp", 0.5, 0.5);
    design (brightFilter, fs, "hp", 700.0, 0.5);
    brightFilter.setOutputGainDb (6.0);
    design (bodyShelf, fs, "ls", 80.0, 0.5, 6.0);
    design (bodyLowPass, fs, "lp", 3600.0, 0.5);
    design (bodyPeak, fs, "eq", 1200.0, 0.25, 12.0);
    design (cleanHighPass, fs, "hp", 60.0, 0.7);
    design (cleanLowPass, fs, "lp", 3000.0, 0.5);
    design (cleanHighPassSecond, fs, "hp", 60.0, 0.7);
    setFollowerAttackMs (attackMs);
    setThresholdMakeup (threshold);
}

void simpleOptoCompressor2::setThresholdMakeup (float t) noexcept
{
    // The make-up is 16 t - 6 dB: -6 dB at t = 0, +2 dB at 0.5 and +10 dB at 1.
    makeupGain = (float) std::exp ((16.0 * (double) t - 6.0) / dbFactor);
}

void simpleOptoCompressor2::setFollowerAttackMs (float attackMs)
{
    // Twice the attack time gives half the attack filter's cut-off: 25 Hz for 20 ms. Above 500 ms
    // the clamp holds it at 1 Hz.
    followerFilter.setFrequency (1000.0 / (double) clampValue (2.0f * attackMs, 1.0f, 1000.0f));
}

void simpleOptoCompressor2::destroyFilters()
{
    cleanHighPassSecond = genfilter<float>();
    cleanLowPass = genfilter<float>();
    cleanHighPass = genfilter<float>();
    bodyPeak = genfilter<float>();
    bodyLowPass = genfilter<float>();
    bodyShelf = genfilter<float>();
    brightFilter = genfilter<float>();
    followerFilter = genfilter<float>();
    simpleOptoCompressor::destroyFilters();
}

float simpleOptoCompressor2::processSample (float x, int ch) noexcept
{
    const float light = detectorLight (800.0f, ch);
    const auto v = table.lookup ((float) ldrOhm[ch]);
    const float a = v.audio;
    const float f = firstOrderStep (followerFilter, a, ch);
    ldrStep (ch, light, v.rise);
    if (ch == 0)
        meterGain.store (a, std::memory_order_relaxed);
    // The follower lags behind the gain, so m is positive while the gain is falling. A gap of 0.2
    // already gives k = 1.
    const float m = (f - a) * 5.0f;
    // With the scale of 800 this makes 1600 t * t against 200 t in the base class: equal at t =
    // 0.125, eight times as much at t = 1.
    drive[ch] = (((2.0f * x) * v.series) * thresholdLin) * thresholdLin;
    const float q = firstOrderStep (gainSmoother, outputGain * makeupGain, ch);
    const float u = x * q;

    const float bright = firstOrderStep (brightFilter, u, ch);
    const float body = biquadStep (bodyPeak, firstOrderStep (bodyLowPass, firstOrderStep (bodyShelf, u, ch), ch), ch);
    const float k = m < 0.0f ? 0.0f : std::min (1.0f, m);
    const float w1 = biquadStep (cleanHighPass, u, ch);
    const float w2 = firstOrderStep (cleanLowPass, w1, ch);
    const float w3 = biquadStep (cleanHighPassSecond, w2, ch);
    // A falling gain fades from the body path to the bright one; only the body is also scaled by
    // the cell gain.
    const float coloured = (float) ((double) (bright * k) + (double) (body * a) * (1.0 - (double) k));
    // A dark cell, with a near 1, passes mostly the clean path; the more it is lit, the more the
    // coloured mix takes over.
    return (float) ((1.0 - (double) a) * (double) coloured + (double) (a * w3));
}

//==============================================================================
void simpleOptoCompressor3::prepare (float fs, bool enable, float threshold, float gainDb, float amount, float bassHz,
                                     float attackMs)
{
    simpleOptoCompressor::prepare (fs, enable, threshold, gainDb, amount, bassHz, attackMs);
    design (toneShelf, fs, "hsm", 1600.0, 0.25, 0.0);
    design (toneLowPass, fs, "lp", 5000.0, 0.5);
    // Needs the sample rate stored by the base and the two filters designed just above.
    setThresholdTone (threshold);
}

void simpleOptoCompressor3::setThresholdTone (float t)
{
    // At t = 0.5 the shelf gets 6 dB and the low-pass 6000 Hz; a higher threshold value lifts the
    // one and lowers the other.
    toneShelf.setGainDb (12.0 * (double) t);
    toneLowPass.setFrequency (cutoffBelowNyquist (8000.0 - 4000.0 * (double) t, (double) sampleRate));
}

void simpleOptoCompressor3::destroyFilters()
{
    toneLowPass = genfilter<float>();
    toneShelf = genfilter<float>();
    simpleOptoCompressor::destroyFilters();
}

float simpleOptoCompressor3::processSample (float x, int ch) noexcept
{
    // The tone filters come after the cell, so they do not affect the drive of the detector.
    const float v = simpleOptoCompressor::processSample (x, ch);
    return firstOrderStep (toneLowPass, biquadStep (toneShelf, v, ch), ch);
}

//==============================================================================
float flatOptoCompressor::compressorTarget (float v) const noexcept
{
    const float fraction = v < 0.0f ? 0.0f : std::min (1.0f, v);
    // Kept as a reciprocal so that processSample can multiply. The clamp turns position 0 into 1
    // Ohm, avoiding a division by zero; half of 100 kOhm gives 1 / 50000.
    return 1.0f / clampValue (fraction * opampCompressorOhm, 1.0f, 1.0e8f);
}

float flatOptoCompressor::gainTarget (float v) const noexcept
{
    const float fraction = v < 0.0f ? 0.0f : std::min (1.0f, v);
    return fraction * opampGainOhm;
}

void flatOptoCompressor::prepare (float fs, bool enable, float compressorLin01, float gainLin01, float speed,
                                  float ohmCoeff, float luminosityCoeff, float gainOhm, float compressorOhm)
{
    recoverySpeed = 3.0f * speed;
    // Both resistances must be stored before the ramps jump, because the targets are computed from
    // them.
    opampGainOhm = gainOhm;
    opampCompressorOhm = compressorOhm;
    ldrOhm[0] = ldrOhm[1] = 1.0e7;
    sampleRate = fs;
    table.build (fs, (double) ohmCoeff, 0.0f, false);
    compressorRamp.jump (compressorTarget (compressorLin01));
    gainRamp.jump (gainTarget (gainLin01));
    enabled = enable;
    luminosity = luminosityCoeff;
}

void flatOptoCompressor::setCompressorLin01 (float v) noexcept
{
    compressorRamp.start (compressorTarget (v), sampleRate);
}

void flatOptoCompressor::setGainLin01 (float v) noexcept
{
    gainRamp.start (gainTarget (v), sampleRate);
}

float flatOptoCompressor::processSample (float audio, float control, int ch) noexcept
{
    // Light is the share of the resistance lost in this sample. The cap leaves 1 percent of it, so
    // light alone cannot bring it to zero.
    const float light = std::min (0.99f, (float) ((double) (luminosity * std::abs (control)) * ldrLightScale));
    const float rise = table.lookupRise ((float) ldrOhm[ch]);
    ldrOhm[ch] = ldrOhm[ch] * (1.0 - (double) light) + (double) (rise * recoverySpeed);
    // The ramps are shared by both channels and advance with channel 0 only; advancing them for
    // each channel would double their speed in stereo.
    if (ch == 0)
    {
        gainRamp.advance();
        compressorRamp.advance();
    }
    const double rl = ldrOhm[ch];
    const double rg = gainRamp.current;
    const double sum = rl + rg;
    // The guard avoids 0 / 0 when both resistances are zero.
    const double parallel = sum > 0.0 ? rl * rg / sum : 0.0;
    // Light lowers the parallel resistance and with it the gain. With 100 kOhm each for rl and rg
    // and a compressor resistance of 10 kOhm, the gain is 1 + 50000 / 10000 = 6, if maxStageGain
    // allows it.
    const double gain = clampValue (1.0 + parallel * (double) compressorRamp.current, 1.0, maxStageGain);
    return (float) gain * audio;
}
} // namespace tubeforge
