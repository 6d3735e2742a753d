/*
 * Turns the ratio of two analysed spectra into a gain curve, and the curve into a minimum-phase
 * impulse response for a convolver. computeFromProfiles drives this: it sizes the buffers, shapes
 * and limits curve, lets computeImpulse write the response to impulseWork, trims that into impulse
 * and hands it to the convolver. A ready-made response can come in instead through the constructor
 * or storeImpulseResampled, which bring it to the working rate. The constructor and
 * computeFromProfiles raise irPending when impulse has yet to reach the convolver, and loading
 * lowers it. curveId is renewed whenever displayCurve is replaced, so a changed id means a changed
 * curve.
 */
#include "tonematch/matching/matchingfilter.h"

#include "storage/settings.h"
#include "tonematch/matching/frequencyprofile.h"
#include "framework/jsimpleresample.h"

#include <algorithm>
#include <cmath>

namespace tubeforge::tonematch
{
// Stores the response without loading it: the convolver gets it only when loadConvolver runs,
// hence irPending. fullRate is set to -1 before setImpulseFrom because that call returns early,
// changing nothing, when there is no response. chunkSize 0 makes the first setChunkSize allocate
// the buffers.
matchingFilter::matchingFilter (double irRate, const float* ir, int irLength, double rate,
                                const juce::String& target, const juce::String& name)
    : matcherName (name)
{
    convolver.headLength = 256;
    options = readResponseSettings (matcherName);
    fullRate = -1.0;
    sampleRate = rate;
    setImpulseFrom (irRate, ir, irLength, rate);
    chunkSize = 0;
    irPending = true;
    targetPath = target;
    curveId = nextUniqueId();
}

matchingFilter::~matchingFilter() = default;

// Fills impulse at the working rate, resampling when both rates are positive and differ. The
// source is kept in fullRateImpulse only when its rate is higher: 96 kHz into 48 kHz keeps it with
// fullRate 96000, while 44.1 kHz into 48 kHz leaves fullRate at -1. Null or empty input changes
// nothing. The branch without resampling does not clear fullRateImpulse, so a caller replacing a
// response must do that first.
void matchingFilter::setImpulseFrom (double irRate, const float* ir, int irLength, double rate)
{
    if (ir == nullptr || irLength <= 0)
        return;
    if (irRate != rate && irRate > 0.0 && rate > 0.0)
    {
        fullRate = irRate;
        fullRateImpulse.assign (ir, ir + irLength);
        jsimpleresample<float> r;
        r.sourceRate = static_cast<float> (irRate);
        r.targetRate = static_cast<float> (rate);
        impulse = r.resample (ir, irLength, 1);
        if (irRate <= rate)
        {
            fullRateImpulse.clear();
            fullRate = -1.0;
        }
    }
    else
    {
        impulse.assign (ir, ir + irLength);
        fullRate = -1.0;
    }
}

// Replaces the stored response only; the convolver goes on with what it has until impulse is
// loaded. Without input, impulse and sampleRate stay as they are, but the full-rate copy is
// dropped.
void matchingFilter::storeImpulseResampled (double irRate, const float* ir, int irLength, double rate)
{
    fullRateImpulse.clear();
    if (ir != nullptr && irLength > 0)
    {
        fullRate = -1.0;
        setImpulseFrom (irRate, ir, irLength, rate);
        sampleRate = rate;
    }
    else
        fullRate = -1.0;
}

// Sizes every buffer and the FFT for n points. The curves have n / 2 bins, with no entry for
// Nyquist. With an unchanged size the old contents stay, so computeFromProfiles has to overwrite
// every bin itself.
void matchingFilter::setChunkSize (int n)
{
    if (n == chunkSize)
        return;
    chunkSize = n;
    displayCurve.assign ((size_t) n / 2, 0.0);
    curveId = nextUniqueId();
    curve.assign ((size_t) n / 2, 0.0);
    logSpectrum.assign ((size_t) n + 8, 0.0);
    polarSpectrum.assign ((size_t) n + 8, 0.0);
    cepstrum.assign ((size_t) n + 8, 0.0);
    impulseWork.assign ((size_t) n + 8, 0.0);
    fft = std::make_unique<realFft<double>> (n);
}

// The bin at or below hz, held to 1 .. K so that DC is never chosen: at 48 kHz and N = 16384, 1000
// Hz is 341.33 and gives 341. K is one past the last curve index, so callers use the result as an
// exclusive end or check it against k. A non-finite quotient gives 1.
int matchingFilter::bin (double hz) const noexcept
{
    const int k = chunkSize / 2;
    if (sampleRate == 0.0)
        return 1;
    const double b = hz * chunkSize / sampleRate;
    return std::clamp (std::isfinite (b) ? (int) std::min (b, 1.0e9) : 1, 1, std::max (k, 1));
}

namespace
{
double largestMagnitude (const std::vector<double>& v, size_t count)
{
    double m = 0.0;
    for (size_t i = 0; i < count && i < v.size(); ++i)
        m = std::max (m, std::abs (v[i]));
    return m;
}

// The weighted mean of dB values of curve[from .. to-1], weight w^(k-1) at bin k; the lowest float when any is 0.
double weightedMeanDb (const std::vector<double>& curve, int from, int to, double w, bool linear)
{
    double sum = 0.0, weights = 0.0;
    for (int k = from; k < to; ++k)
    {
        const double weight = std::pow (w, k - 1);
        const double v = linear ? curve[(size_t) k] : toDb (curve[(size_t) k]);
        if (! linear && v == lowestFloat)
            return lowestFloat;
        sum += weight * v;
        weights += weight;
    }
    // An empty range reads as unity gain: 1 as a linear value, 0 in decibels.
    return weights > 0.0 ? sum / weights : (linear ? 1.0 : 0.0);
}
} // namespace

void matchingFilter::computeFromProfiles (const frequencyprofile* source, const frequencyprofile* target, float amount,
                                          float smoothing, double rate, juce::CriticalSection* audioLock)
{
    // Returning here leaves the current curve and response in use.
    if (source == nullptr || target == nullptr || target->chunkSize < 4)
        return;
    // The rate and the chunk size must be in place before the first call of bin, which converts
    // with both.
    sampleRate = rate;
    targetPath = target->filePath;
    setChunkSize (target->chunkSize);
    const int n = chunkSize;
    const int k = n / 2;
    // The spectra are compared bin by bin, so both need at least K bins; the source's own chunk
    // size and rate are not checked here.
    const bool both = source->analysed && target->analysed && (int) source->spectrum.size() >= k
                      && (int) target->spectrum.size() >= k;
    if (both)
    {
        const double a = std::clamp (static_cast<double> (amount), 0.0, 1.0);
        for (int i = 0; i < k; ++i)
        {
            const double s = source->spectrum[(size_t) i], t = target->spectrum[(size_t) i];
            // A source bin without energy gives no usable ratio, so it asks for no change.
            const double ratio = s > 0.0 && std::isfinite (s) && std::isfinite (t) ? t / s : 1.0;
            // Blends linearly between unity and the full ratio: a ratio of 3 at amount 0.5 gives
            // 2, and amount 0 gives a flat curve.
            curve[(size_t) i] = a * ratio + (1.0 - a);
        }
        if (options.extremePowerDamping)
        {
            const int l = bin (1000.0);
            // The weight falls evenly on a log scale from 1 at bin 1 to 0.1 at bin l, so the
            // lowest bins count most in the reference.
            const double w = l > 1 ? std::pow (0.1, 1.0 / (l - 1)) : 1.0;
            const double reference = weightedMeanDb (curve, 1, l, w, true);
            // The setting is relative to the reference level: 0 dB puts the threshold at the
            // reference itself, 8.656 dB at e times it.
            const double threshold = options.extremePowerDampingThresholdDb == lowestFloat
                                         ? 0.0
                                         : reference * std::exp (options.extremePowerDampingThresholdDb / 8.656);
            // Compresses the excess smoothly, with slope 1 at the threshold so there is no jump:
            // an excess of 1 becomes about 0.995, an excess of 100 about 69.3.
            for (auto& c : curve)
                if (c > threshold)
                    c = threshold + 100.0 * std::log (1.0 + (c - threshold) * 0.01);
        }
        if (options.lowerPowerClipHz > 0)
        {
            // Bins below the clip frequency may not rise above the highest gain found between it
            // and three times it: a setting of 100 Hz takes the peak of 100 to 300 Hz.
            const int lo = bin (options.lowerPowerClipHz), hi = bin (3.0 * options.lowerPowerClipHz);
            double m = curve[(size_t) std::min (lo, k - 1)];
            for (int i = lo; i < hi && i < k; ++i)
                m = std::max (m, curve[(size_t) i]);
            for (int i = 0; i < lo && i < k; ++i)
                curve[(size_t) i] = curve[(size_t) i] < 0.0 ? 0.0 : std::min (curve[(size_t) i], m);
        }
        if (options.upperPowerClipHz > 0)
        {
            // The mirror case at the top: a setting of 9000 Hz takes the peak of 3000 to 9000 Hz
            // as the ceiling for everything above.
            const int t = bin (options.upperPowerClipHz), o = bin (options.upperPowerClipHz / 3);
            double m = curve[(size_t) std::min (o, k - 1)];
            for (int i = o; i < t && i < k; ++i)
                m = std::max (m, curve[(size_t) i]);
            for (int i = t; i < k; ++i)
                curve[(size_t) i] = curve[(size_t) i] < 0.0 ? 0.0 : std::min (curve[(size_t) i], m);
        }
        if (smoothing > 0.01f)
        {
            // h is the half width of the averaging window in bins. It grows about 20-fold up to
            // 100 Hz and 50-fold more up to 5 kHz, then stays: smoothing 0.4 starts at 1 bin and
            // ends near 1000.
            double h = 2.5 * smoothing;
            const int u = bin (100.0), t = bin (5000.0);
            const double g1 = std::pow (20.0, 1.0 / u), g2 = t > u ? std::pow (50.0, 1.0 / (t - u)) : 1.0;
            std::vector<double> db ((size_t) k), out ((size_t) k);
            for (int i = 0; i < k; ++i)
                db[(size_t) i] = toDb (curve[(size_t) i]);
            for (int i = 0; i < k; ++i)
            {
                const int lo = std::max ((int) (i - h), 0), hi = (int) std::min<double> (i + h, k);
                double mean;
                if (lo < hi)
                {
                    double sum = 0.0;
                    bool minusInfinity = false;
                    for (int j = lo; j < hi; ++j)
                    {
                        // One zero bin makes the whole window's mean lowestFloat; it is flagged
                        // rather than added, because summing several such values would overflow
                        // the meaning of the mean.
                        minusInfinity = minusInfinity || db[(size_t) j] == lowestFloat;
                        sum += db[(size_t) j] == lowestFloat ? 0.0 : db[(size_t) j];
                    }
                    mean = minusInfinity ? lowestFloat : sum / (hi - lo);
                }
                else
                    mean = db[(size_t) std::min (lo, k - 1)];
                out[(size_t) i] = fromDb (mean);
                if (i <= u)
                    h *= g1;
                else if (i <= t)
                    h *= g2;
            }
            curve = std::move (out);
        }
        // Scales the largest gain to 1, so the curve carries shape and not the level difference
        // between the recordings.
        const double peak = largestMagnitude (curve, (size_t) k);
        if (peak > 0.0 && std::isfinite (peak))
            for (auto& c : curve)
                c /= peak;
    }
    else
        std::fill (curve.begin(), curve.end(), 1.0);
    // Moves the reference from the peak to the weighted mean level of 30 Hz to 1 kHz. A zero bin
    // in that range can leave no usable mean, and the check on g then skips the step.
    if (options.perceptualNormalization)
    {
        const int a = bin (30.0), l = bin (1000.0);
        const double w = l > 1 ? std::pow (0.1, 1.0 / (l - 1)) : 1.0;
        const double p = weightedMeanDb (curve, std::max (a, 1), l, w, false);
        const double g = fromDb (p);
        const double peak = largestMagnitude (curve, (size_t) k);
        if (g > 0.0 && peak > 0.0 && std::isfinite (g))
            for (auto& c : curve)
                c *= 1.0 / g / peak;
    }
    // A hard cap on boosts against the level of the low and middle range (where the ear judges loudness), so that a
    // silent band of the source never becomes a huge gain.
    {
        const int a = bin (30.0), l = bin (1000.0);
        double sum = 0.0;
        int count = 0;
        for (int i = std::max (a, 1); i < l && i < k; ++i, ++count)
            sum += curve[(size_t) i];
        const double level = count > 0 ? sum / count : 1.0;
        const double cap = level > 0.0 && std::isfinite (level) ? level * maxBoost : maxBoost;
        // A non-finite gain becomes 1 here, before the logarithms in computeImpulse can meet it.
        for (auto& c : curve)
            c = std::isfinite (c) ? std::min (c, cap) : 1.0;
    }
    // Every gain must stay above 0, since computeImpulse takes its logarithm.
    const double floor = 3.783558492935415e-07;
    for (auto& c : curve)
        c = std::max (c, floor);
    displayCurve = curve;
    curveId = nextUniqueId();
    int length = 1;
    if (both)
    {
        computeImpulse();
        double peak = largestMagnitude (impulseWork, (size_t) k);
        // Samples more than 64 dB under the peak are cut at both ends; 64 / 8.656 is 7.39, so the
        // limit is about 0.0006 of the peak. Only the first half of the buffer is searched.
        const double threshold = peak * std::exp (-64.0 / 8.656);
        int first = k;
        for (int i = 0; i < k; ++i)
            if (std::abs (impulseWork[(size_t) i]) > threshold)
            {
                first = i;
                break;
            }
        int last = first;
        for (int i = first; i < k; ++i)
            if (std::abs (impulseWork[(size_t) i]) > threshold)
                last = i;
        // Nothing exceeds the threshold when the response is all zeros; one sample is kept so that
        // impulse is never empty.
        if (first >= k)
            first = last = 0;
        length = std::max (last - first + 1, 1);
        std::copy (impulseWork.begin() + first, impulseWork.begin() + first + length, impulseWork.begin());
        // The last quarter fades out on a half cosine, so the cut makes no click: of 400 samples,
        // number 300 keeps factor 1 and number 350 gets 0.5. A single sample is left unchanged.
        const int fade = std::clamp ((int) (0.25 * length), 1, length);
        for (int j = 0; j < fade; ++j)
            impulseWork[(size_t) (length - fade + j)] *= 0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * j / fade);
        if (options.normalizeIR)
        {
            peak = largestMagnitude (impulseWork, impulseWork.size());
            if (peak > 0.0)
                for (auto& v : impulseWork)
                    v /= peak;
        }
    }
    else
    {
        // Without two usable spectra the response is a single 1, which passes the signal
        // unaltered.
        std::fill (impulseWork.begin(), impulseWork.end(), 0.0);
        impulseWork[0] = 1.0;
    }
    // A stored full-rate copy would belong to the earlier response.
    fullRateImpulse.clear();
    fullRate = -1.0;
    impulse.resize ((size_t) length);
    for (int i = 0; i < length; ++i)
        impulse[(size_t) i] = std::isfinite (impulseWork[(size_t) i]) ? static_cast<float> (impulseWork[(size_t) i]) : 0.0f;
    irPending = true;
    if (audioLock == nullptr)
    {
        loadConvolver();
        convolver.reset();
        return;
    }
    // The response is made ready outside the audio path's lock and only swapped in under it.
    irConvolver::prepared next;
    const bool usable = irConvolver::prepare (next, convolver.headLength, impulse.data(), nullptr,
                                              (int) impulse.size(), convolverOptions());
    // Held just for the swap and the reset, so the audio path never waits for the preparation
    // above.
    const juce::ScopedLock sl (*audioLock);
    if (usable)
        convolver.install (next, true);
    irPending = false;
    convolver.reset();
}

// Shared by loadConvolver and computeFromProfiles, so both ways of loading treat the response
// alike. normalizeRms stays off to keep the level that the curve or scaleResponse gave it.
irConvolver::loadOptions matchingFilter::convolverOptions() const
{
    irConvolver::loadOptions o;
    o.sampleRate = sampleRate > 0.0 ? sampleRate : 44100.0;
    o.monoMix = true;
    o.blockSize = 256;
    o.normalizeRms = false;
    return o;
}

void matchingFilter::loadConvolver()
{
    if (! impulse.empty())
        convolver.setImpulse (impulse.data(), nullptr, (int) impulse.size(), convolverOptions(), true);
    irPending = false;
}

// Scales the full-rate copy as well, so both keep the same level, then reloads because the
// convolver was given the unscaled response. It takes no lock itself.
void matchingFilter::scaleResponse (float gain)
{
    for (auto* response : { &impulse, &fullRateImpulse })
        for (auto& v : *response)
            v *= gain;
    loadConvolver();
    convolver.reset();
}

// Minimum phase through the real cepstrum: the log magnitude's cepstrum folded onto positive times gives the phase
// (the Hilbert transform of the log magnitude); the curve with that phase, transformed back, is the response.
void matchingFilter::computeImpulse()
{
    const int n = chunkSize;
    const int k = n / 2;
    // The log magnitude, an even real spectrum (packed layout: real parts, then imaginary parts 0).
    std::fill (logSpectrum.begin(), logSpectrum.end(), 0.0);
    for (int i = 0; i < k; ++i)
        logSpectrum[(size_t) i] = std::log (curve[(size_t) i]);
    // The curve has no Nyquist bin, so the last bin stands in for it.
    logSpectrum[(size_t) k] = std::log (curve[(size_t) k - 1]);
    fft->inversePacked (logSpectrum.data(), cepstrum.data());
    // c[n]/N for n < K, -c[n]/N above: the odd part carries the phase.
    for (int i = 0; i < n; ++i)
        cepstrum[(size_t) i] /= i < k ? (double) n : -(double) n;
    fft->forwardPacked (cepstrum.data(), logSpectrum.data());
    // Imaginary part of bin i (1 .. K-1) is the minimum phase; bin 0 and the Nyquist bin have phase 0.
    std::fill (polarSpectrum.begin(), polarSpectrum.end(), 0.0);
    polarSpectrum[0] = curve[0];
    polarSpectrum[(size_t) k] = curve[(size_t) k - 1];
    // The packed layout holds the real parts at 0 .. K and the imaginary part of bin i at K + i:
    // for n = 8, reals are at 0 to 4 and imaginaries at 5 to 7.
    for (int i = 1; i < k; ++i)
    {
        const double phase = logSpectrum[(size_t) (k + i)];
        polarSpectrum[(size_t) i] = curve[(size_t) i] * std::cos (phase);
        polarSpectrum[(size_t) (k + i)] = curve[(size_t) i] * std::sin (phase);
    }
    fft->inversePacked (polarSpectrum.data(), impulseWork.data());
    // Besides 1 / n, the response is scaled in proportion to the sample rate: the factor is 0.5 /
    // n at 44100 and 1 / n at 88200.
    const double scale = 1.0 / n * sampleRate / 88200.0;
    for (int i = 0; i < n; ++i)
        impulseWork[(size_t) i] *= scale;
    for (int i = n; i < n + 8; ++i)
        impulseWork[(size_t) i] = 0.0;
}
} // namespace tubeforge::tonematch
