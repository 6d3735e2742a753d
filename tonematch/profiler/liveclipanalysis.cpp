// The analysis of a recorded test-tone file.

#include "tonematch/profiler/liveclipanalysis.h"

#include "circuits/digital/fft.h"
#include "framework/jsimpleresample.h"
#include "storage/audiofileloading.h"
#include "tonematch/profiler/profilerfiles.h"

#include <algorithm>
#include <cmath>

namespace tubeforge::tonematch
{
// Turns a recording of the test tones into a noise spectrum, an amplifier spectrum and a resonance
// frequency. analyseLiveClip loads and normalises the samples, findMarkers locates the five tones
// by their block spectra, and cutLiveSegments takes two stretches between them. The noise stretch
// has to be fed to its profile first, because its level sets the gate of the other one, and both
// are analysed before findImpedancePeak compares them. testToneDemoInput sends the generated
// sequence through the same search and cut, so that it is trimmed as a recording is.
int nextPowerOfTwo (int n) noexcept
{
    int p = 1;
    while (p < n && p < (1 << 30))
        p *= 2;
    return p;
}

// The block lasts about 83 ms before rounding up: 44100 Hz gives 3675 samples, hence 4096.
int markerBlockLength (double sampleRate) noexcept { return nextPowerOfTwo ((int) (4000.0 * sampleRate / 48000.0)); }

int markerBin (double hz, double sampleRate) noexcept
{
    // The cast truncates: 1000 Hz at 48 kHz falls on 85.33 and gives bin 85. The search looks at
    // neighbouring bins as well, which absorbs this.
    return (int) (markerBlockLength (sampleRate) * hz / sampleRate);
}

namespace
{
// The end is exclusive and both bounds are held inside the vector; an empty range gives 0.
float maxAbsInRange (const std::vector<float>& v, int start, int end) noexcept
{
    float m = 0.0f;
    for (int i = std::max (0, start); i < std::min ((int) v.size(), end); ++i)
        m = std::max (m, std::abs (v[(size_t) i]));
    return m;
}
} // namespace

markerSearch findMarkers (const clip& x, double rate)
{
    markerSearch result;
    // Written as a negation so that a NaN rate is turned away too.
    if (! (rate > 0.0))
        return result;
    const int n = markerBlockLength (rate);
    if (n < 16)
        return result;
    const int blocks = (int) (x.size() / (size_t) n);
    realFft<float> fft (n);
    std::vector<float> window ((size_t) n), block ((size_t) n), re ((size_t) n / 2 + 1), im ((size_t) n / 2 + 1),
        magnitude ((size_t) n / 2);
    // A Hann window keeps a tone from leaking far into other bins, where it would raise the
    // baseline taken below.
    for (int j = 0; j < n; ++j)
        window[(size_t) j] = 0.5f - 0.5f * std::cos (6.283185f * (float) j / (float) (n - 1));
    std::array<int, 5> bins;
    for (int m = 0; m < 5; ++m)
        bins[(size_t) m] = markerBin (markerFrequencies[m], rate);
    std::array<float, 5> best {};
    std::array<int, 5> bestBlock {};
    for (int k = 0; k < blocks; ++k)
    {
        for (int j = 0; j < n; ++j)
            block[(size_t) j] = x[(size_t) k * (size_t) n + (size_t) j] * window[(size_t) j];
        fft.forward (block.data(), re.data(), im.data());
        magnitude[0] = std::abs (re[0]);
        for (int i = 1; i < n / 2; ++i)
            magnitude[(size_t) i] = std::sqrt (re[(size_t) i] * re[(size_t) i] + im[(size_t) i] * im[(size_t) i]);
        // The loudest bin below the first marker stands for other sound in the block. Subtracting
        // it keeps a loud broadband passage from passing for a marker.
        const float baseline = maxAbsInRange (magnitude, 2, bins[0] - 3);
        for (int m = 0; m < 5; ++m)
        {
            // With the exclusive end this covers four bins, from two below the marker's bin to one
            // above it.
            const float level = std::max (0.0f, maxAbsInRange (magnitude, bins[(size_t) m] - 2, bins[(size_t) m] + 2) - baseline);
            // The strict comparison keeps the earliest of equally loud blocks; a marker that never
            // rises above the baseline stays at block 0.
            if (level > best[(size_t) m])
            {
                best[(size_t) m] = level;
                bestBlock[(size_t) m] = k;
            }
        }
    }
    // The centre of the block: block 3 of 4096 samples gives 3 * 4096 + 2048 = 14336.
    for (int m = 0; m < 5; ++m)
        result.positions[(size_t) m] = bestBlock[(size_t) m] * n + n / 2;
    const auto& p = result.positions;
    // The order must rise strictly, so two markers that land in the same block count as not found.
    result.found = p[0] < p[1] && p[1] < p[2] && p[2] < p[3] && p[3] < p[4];
    return result;
}

double referenceLevelDb (const frequencyprofile& reference) noexcept
{
    if (reference.chunkCount == 0 || reference.levelSum == 0.0)
        return -200.0;
    const double mean = reference.levelSum / reference.chunkCount;
    // A mean of 0.1 gives about -19.9 dB. gateForDb divides by the same factor, so a level
    // converted there and back is unchanged.
    return mean > 0.0 ? 8.656 * std::log (mean) : lowestFloat;
}

double gateForDb (double dB) noexcept { return dB <= -192.0 || dB == lowestFloat ? 0.0 : std::exp (dB / 8.656); }

double findImpedancePeak (const frequencyprofile* target, const frequencyprofile* reference, double low, double high)
{
    // For 35 to 200 Hz, mid is 117.5 and upper is 145.
    const double mid = (low + high) / 2.0, upper = high - (high - low) / 3.0;
    if (target == nullptr)
        return mid;
    if (! target->analysed || (reference != nullptr && ! reference->analysed))
        return (low + mid) / 2.0;
    const int n = target->chunkSize;
    const double rate = target->sampleRate;
    const auto& t = target->spectrum;
    auto value = [&] (int i) {
        const double tv = (size_t) i < t.size() ? t[(size_t) i] : 0.0;
        if (reference == nullptr)
            return tv;
        const double rv = (size_t) i < reference->spectrum.size() ? reference->spectrum[(size_t) i] : 0.0;
        // Where the noise exceeds the target the excess is 0, so such bins cannot win over a real
        // one.
        return std::max (0.0, tv - rv);
    };
    auto binOf = [&] (double hz) {
        if (! (rate > 0.0) || n <= 0)
            return 1;
        // Bin 0 is left out, so that DC is never taken for the resonance.
        return std::clamp ((int) (hz * n / rate), 1, std::max (1, n / 2));
    };
    // The upper bin is excluded, and equal values keep the lowest bin.
    auto search = [&] (double u) {
        const int lo = binOf (low), hi = binOf (u);
        int k = lo;
        for (int i = lo; i < hi; ++i)
            if (value (i) > value (k))
                k = i;
        return k;
    };
    // Tests the target's own spectrum, not the excess. It rejects a maximum that merely sits on a
    // slope at the edge of the range.
    auto isPeak = [&] (int k) {
        const auto at = [&] (int i) { return i >= 0 && (size_t) i < t.size() ? t[(size_t) i] : 0.0; };
        return at (k) > at (k - 1) && at (k + 1) < at (k);
    };
    const double hzPerBin = n > 0 ? rate / n : 0.0;
    for (double u : { mid, upper })
    {
        const int k = search (u);
        if (isPeak (k))
            return k * hzPerBin;
    }
    // Neither narrower range held a true peak, so the largest value of the whole range is taken
    // untested.
    return search (high) * hzPerBin;
}

juce::String speakerImpedanceEqText (double hz, double db, double q)
{
    return "t=eq f=" + juce::String (hz, 1) + " db=" + juce::String (db, 1) + " q=" + juce::String (q, 1)
           + ", t=hs f=1600 q=0.5 db=10.0";
}

void cutLiveSegments (const clip& recording, const markerSearch& markers, double rate, clip& silence, clip& response)
{
    // At 48 kHz this is 36000 samples at each end: markers 240000 samples apart leave 168000, or
    // 3.5 s.
    const int margin = (int) (0.75 * rate);
    auto cut = [&] (int from, int to) {
        const int start = from + margin, length = to - from - 2 * margin;
        return length > 0 && start >= 0 && (size_t) (start + length) <= recording.size()
                   ? clip (recording.begin() + start, recording.begin() + start + length)
                   : clip();
    };
    const auto& p = markers.positions;
    silence = cut (p[0], p[1]);
    response = cut (p[3], p[4]);
}

clip testToneDemoInput (double rate)
{
    const auto templates = loadTestToneTemplates (false);
    if (templates.guitar.empty() || templates.distortionDemo.empty() || ! (rate > 0.0))
        return {};
    auto sequence = buildTestToneSequence (templates);
    // Resampling comes before the search, since the marker bins and the margin are both computed
    // for the target rate.
    if (rate != testToneRate)
    {
        jsimpleresample<float> r;
        r.sourceRate = static_cast<float> (testToneRate);
        r.targetRate = static_cast<float> (rate);
        sequence = r.resample (sequence.data(), (int) sequence.size(), 1);
    }
    const auto markers = findMarkers (sequence, rate);
    if (! markers.found)
        return {};
    clip silence, demo;
    cutLiveSegments (sequence, markers, rate, silence, demo);
    return demo;
}

juce::Result analyseLiveClip (const juce::File& file, double rate, liveClipResult& out)
{
    out = {};
    if (! (rate > 0.0))
        return juce::Result::fail ("Unknown sample rate. Please make sure audio is running.");
    std::vector<float> left, right;
    const int n = file.existsAsFile()
                      ? loadAudioFile (file.getFullPathName(), left, right, rate, true, 0, false, false, true)
                      : 0;
    if (n <= 0)
        return juce::Result::fail ("Could not load file " + file.getFullPathName()
                                   + "\n\nPlease check file permissions or path.");
    left.resize ((size_t) n);
    // A single NaN or infinity would spread to every bin of its block, so such samples become 0
    // before the peak and the spectra are taken.
    for (auto& v : left)
        if (! std::isfinite (v))
            v = 0.0f;
    out.readGain = peakNormalise (left);
    const auto markers = findMarkers (left, rate);
    if (! markers.found)
        return juce::Result::fail ("Could not find required markers in the audio file. Can't continue.");
    cutLiveSegments (left, markers, rate, out.silence, out.response);

    out.reference = std::make_unique<frequencyprofile> ("amp_profiler", rate);
    out.reference->recordSeconds = 3.0;
    out.reference->chunkGate = 0.0; // the noise floor is what it measures
    for (float v : out.silence)
        out.reference->addSample (v);
    out.target = std::make_unique<frequencyprofile> ("amp_profiler", rate);
    // Adding 6 dB doubles the mean noise level, as exp (6 / 8.656) is about 2. Without any kept
    // chunk the level is -200, the sum -194, and the gate 0.
    out.target->chunkGate = gateForDb (referenceLevelDb (*out.reference) + 6.0);
    out.reference->analyze (false, 0.0, false);
    for (float v : out.response)
        out.target->addSample (v);
    out.target->analyze (false, 1.0, false);
    out.impedancePeakHz = findImpedancePeak (out.target.get(), out.reference.get(), 35.0, 200.0);
    return juce::Result::ok();
}
} // namespace tubeforge::tonematch
