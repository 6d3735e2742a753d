// The dynamics analysis of the amplifier profiler and its two passes.

#include "tonematch/profiler/dynamicsanalysis.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tubeforge::tonematch
{
namespace
{
// The result is at least 2. The cap keeps the doubling inside the int range, so a larger n gets
// 2^26.
int powerOfTwoAtLeast (int n) noexcept
{
    int p = 2;
    while (p < n && p < (1 << 26))
        p *= 2;
    return p;
}

// Each bin becomes the mean of up to h bins on either side and itself, cut off at the ends: with
// 100 bins h is 5, so bin 50 averages 11 values and bin 0 averages six.
void smoothAcrossBins (std::vector<float>& v)
{
    const int n = (int) v.size();
    if (n == 0)
        return;
    const int h = (int) std::ceil (n / 20.0);
    // A copy, so that values already smoothed do not feed into their neighbours.
    const std::vector<float> raw = v;
    for (int j = 0; j < n; ++j)
    {
        const int a = std::max (0, j - h), b = std::min (n - 1, j + h);
        double sum = 0.0;
        for (int k = a; k <= b; ++k)
            sum += raw[(size_t) k];
        v[(size_t) j] = (float) (sum / (b - a + 1));
    }
}

// A comparison of two analyses as the gain ratio the passes hand on: 1 when it is not finite and positive.
double usable (double r) noexcept { return std::isfinite (r) && r > 0.0 ? r : 1.0; }
} // namespace

int dynamicsChunkLength (double sampleRate) noexcept
{
    // At 48 kHz this is 3809 - 1 = 3808, which rounds up to 4096.
    const int d = (int) std::floor (7000.0 * sampleRate / 88200.0) - 1;
    return powerOfTwoAtLeast (std::max (2, d));
}

dynamicsanalysis::dynamicsanalysis (int chunkSize, const juce::String& name, float rate, bool reference, float topHz)
    : label (name), sampleRate (rate), isReference (reference)
{
    fftSize = powerOfTwoAtLeast (std::max (2, chunkSize));
    fft = std::make_unique<realFft<float>> (fftSize);
    // For 1000 Hz at 48 kHz and 4096 points this is 85.33, so 85 bins are kept and topFrequency is
    // about 996 Hz. The clamp below keeps bin indices inside re and im.
    const float b = rate > 0.0f ? std::trunc (topHz * (float) fftSize / rate) : 0.0f;
    bins = std::clamp ((int) b, 0, fftSize / 2);
    topFrequency = rate * (float) bins / (float) fftSize;
    troughRatio.assign ((size_t) bins, 0.0f);
    levelSpread.assign ((size_t) bins, 0.0f);
    meanMagnitude.assign ((size_t) bins, 0.0f);
    chunkBuffer.assign ((size_t) fftSize + 8, 0.0f);
    re.assign ((size_t) fftSize / 2 + 1, 0.0f);
    im.assign ((size_t) fftSize / 2 + 1, 0.0f);
    window.resize ((size_t) fftSize);
    for (int j = 0; j < fftSize; ++j)
        window[(size_t) j] = 0.5f - 0.5f * std::cos (6.283185f * (float) j / (float) fftSize);
}

void dynamicsanalysis::addChunk (const float* recording, int length, int position)
{
    if (recording == nullptr || position < 0 || position + fftSize > length)
        return;
    std::copy (recording + position, recording + position + fftSize, chunkBuffer.begin());
    float peak = 0.0f;
    for (int i = 0; i < fftSize; ++i)
        peak = std::max (peak, std::abs (chunkBuffer[(size_t) i]));
    // The limit is absolute, so it means a quarter of the recording's peak only after the
    // normalisation in analyse. Quiet chunks are counted but leave no spectrum and no share in the
    // mean.
    if (peak < 0.25f)
    {
        ++quietChunks;
        return;
    }
    ++analysedChunks;
    for (int i = 0; i < fftSize; ++i)
        chunkBuffer[(size_t) i] *= window[(size_t) i];
    fft->forward (chunkBuffer.data(), re.data(), im.data());
    std::vector<float> magnitudes ((size_t) bins);
    for (int j = 0; j < bins; ++j)
    {
        const double r = re[(size_t) j], i = j == 0 ? 0.0 : im[(size_t) j];
        magnitudes[(size_t) j] = (float) std::sqrt (r * r + i * i);
        meanMagnitude[(size_t) j] += magnitudes[(size_t) j];
    }
    chunkSpectra.push_back (std::move (magnitudes));
}

// Turns the sums in meanMagnitude into means in place, so a second call would divide them again.
// With no loud chunk the statistics stay 0, which the passes turn into a ratio of 1.
void dynamicsanalysis::finish()
{
    const int k = (int) chunkSpectra.size();
    std::fill (troughRatio.begin(), troughRatio.end(), 0.0f);
    std::fill (levelSpread.begin(), levelSpread.end(), 0.0f);
    if (k == 0)
        return;
    for (auto& m : meanMagnitude)
        m *= 1.0f / (float) k;
    std::vector<double> levels ((size_t) k);
    for (int j = 0; j < bins; ++j)
    {
        double sum = 0.0;
        for (int i = 0; i < k; ++i)
        {
            const float m = chunkSpectra[(size_t) i][(size_t) j];
            // A silent bin counts as the lowest level a float holds (summed in double, so the spread stays finite).
            levels[(size_t) i] = m > 0.0f ? 8.656 * std::log ((double) m) : (double) std::numeric_limits<float>::lowest();
            sum += levels[(size_t) i];
        }
        const double mean = sum / k;
        // Levels of -10 and -20 dB have the mean -15 and the spread 5.
        double spread = 0.0;
        for (double l : levels)
            spread += std::abs (mean - l);
        levelSpread[(size_t) j] = (float) (spread / k);

        const float meanMag = meanMagnitude[(size_t) j];
        double qSum = 0.0;
        int qCount = 0;
        for (int i = 0; i < k; ++i)
        {
            const float m = chunkSpectra[(size_t) i][(size_t) j];
            // Chunks above the mean are skipped, and so is a zero, which could not be divided by.
            // Factors of 10 or more are dropped below, so near-silent chunks cannot dominate.
            // Magnitudes 1, 2 and 3 have the mean 2: the 3 is skipped, the 2 gives 1 and the 1
            // gives 2, so the ratio is 1.5.
            if (m > meanMag || m == 0.0f)
                continue;
            const float q = meanMag / m;
            if (q < 10.0f)
            {
                qSum += q;
                ++qCount;
            }
        }
        troughRatio[(size_t) j] = qCount > 0 ? (float) (qSum / qCount) : 0.0f;
    }
    smoothAcrossBins (troughRatio);
    smoothAcrossBins (levelSpread);
}

// Sums and spectra accumulate in the object, so each recording needs a new one. With 10000 samples
// and a g of 4096, chunks start at 0 and 4096 and the last 1808 samples are not analysed.
void dynamicsanalysis::analyse (clip& recording)
{
    peakNormalise (recording);
    const int length = (int) recording.size();
    const int g = fftSize;
    for (int start = 0; start < length - g; start += g)
        addChunk (recording.data(), length, start);
    finish();
}

double dynamicsanalysis::upperMean (const std::vector<float>& statistic) noexcept
{
    const int n = (int) statistic.size();
    // Of 85 bins the first 25 are left out and bins 25 to 84 are averaged.
    const int from = (int) std::floor (0.3 * n);
    if (n - from <= 0)
        return 0.0;
    double sum = 0.0;
    for (int j = from; j < n; ++j)
        sum += statistic[(size_t) j];
    return sum / (n - from);
}

namespace
{
void analysePair (dynamicsPassState& state, clip& reference, clip& software, double rate, const juce::String& label,
                  bool referenceFlag, float topHz)
{
    const int g = dynamicsChunkLength (rate);
    // The first reference analysis is kept for the whole sequence, and later calls do not look at
    // the reference clip or its label again. The two kinds of pass use different topHz values, so
    // they must not share a state.
    if (state.referenceDynamics == nullptr)
    {
        state.referenceDynamics = std::make_unique<dynamicsanalysis> (g, label, (float) rate, referenceFlag, topHz);
        state.referenceDynamics->analyse (reference);
    }
    state.softwareDynamics = std::make_unique<dynamicsanalysis> (g, "Software", (float) rate, false, topHz);
    state.softwareDynamics->analyse (software);
}
} // namespace

double dynamicsPassPrerecorded (dynamicsPassState& state, clip& reference, clip& software, double sampleRate,
                                int channel, const juce::String& label)
{
    // Returns before anything is analysed, so the clips are not normalised either. passCount and
    // coarseDynamicsStep are only read in this function; moving them on is left to the caller.
    if (channel == 0 || state.passCount > 2 || ! (sampleRate > 0.0))
        return 1.0;
    analysePair (state, reference, software, sampleRate, label, true, 6000.0f);
    const double r = usable (dynamicsanalysis::upperMean (state.softwareDynamics->levelSpread)
                             / dynamicsanalysis::upperMean (state.referenceDynamics->levelSpread));
    // Spreads of 4 dB against 2 dB give 2 while coarse and about 1.41 afterwards.
    return (double) (float) (state.coarseDynamicsStep ? r : std::sqrt (r));
}

double dynamicsPassHardware (dynamicsPassState& state, clip& reference, clip& software, double sampleRate,
                             const juce::String& label)
{
    if (! (sampleRate > 0.0))
        return 1.0;
    analysePair (state, reference, software, sampleRate, label, false, 1000.0f);
    const double p = usable (dynamicsanalysis::upperMean (state.softwareDynamics->troughRatio)
                             / dynamicsanalysis::upperMean (state.referenceDynamics->troughRatio));
    // A p of 1.1 gives about 1.77 coarse and 1.33 fine.
    float r = (float) (state.coarseDynamicsStep ? std::pow (p, 6.0) : std::pow (p, 3.0));
    // A negative value means there is no earlier result to compare with, so the first pass only
    // stores its ratio.
    if (state.lastDynamicsRatio < 0.0f)
        state.lastDynamicsRatio = r;
    else if (state.coarseDynamicsStep)
    {
        const float last = state.lastDynamicsRatio;
        // Going from 1.77 to 0.53 (p = 0.9) crosses 1, so the coarse step is too large: later
        // passes stay fine, and r is recomputed as about 0.73. A result of exactly 1 lies on
        // neither side and does not count as a crossing.
        if ((r > 1.0f && last < 1.0f) || (r < 1.0f && last > 1.0f))
        {
            state.coarseDynamicsStep = false;
            r = (float) std::pow (p, 3.0);
        }
        state.lastDynamicsRatio = r;
    }
    return r;
}
} // namespace tubeforge::tonematch
