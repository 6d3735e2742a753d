// "reverb_ambience_a": the ambience reverb.

#include "circuits/effects/fx/reverb_ambience_a.h"

#include "framework/besseli0.h"

#include <algorithm>
#include <cmath>

namespace tubeforge::fx
{
namespace
{
constexpr describeTexts reverbTexts { "reverb ambience", "Reverbs", "Simple ambience type reverb.", "140618" };

// The tap threshold: -24 dB by the system's decibel convention.
constexpr double tapThreshold = 0.06249658763408661;

// The earliest reflection comes in this soon after the direct sound in every room: the size spreads the reflections
// and lengthens the loops, it does not hold the whole reverb back.
constexpr double firstReflectionMs = 3.0;

} // namespace

//======================================================================================================================
template <typename T>
void reverb_ambience_a<T>::declareParameters()
{
    this->declare ("fAmountDB", -6.0);
    this->declare ("fSizeMS", 150.0);
    this->declare ("bEnable", 0);
    this->declare ("iEnablementForcesChannelUsage", 1);
}

template <typename T>
void reverb_ambience_a<T>::readWetGain()
{
    double dB = this->readDouble ("fAmountDB");
    if constexpr (std::is_same_v<T, float>)
        dB = static_cast<float> (dB);
    const double g = decibelWeight (dB);
    wetGain = static_cast<T> (std::isfinite (g) ? g : 0.0);
}

template <typename T>
void reverb_ambience_a<T>::prepare()
{
    reducedRate = prepareReducedRate (this->sampleRate, 14000.0, queue, monoLowPass, stereoLowPass);
    const double r = reducedRate;
    // Only a reduced rate can fold.
    reducesRate = queue.n > 1;
    if (reducesRate)
    {
        prepareInputFilter();
        // Below the reduced rate's images: at 48 and 96 kHz the 7 kHz the room has always kept, at 44.1 kHz (its
        // reduced rate 14.7 kHz) less.
        for (auto* f : { &monoLowPass, &stereoLowPass })
            designEllipticLowPass (*f, 8, this->sampleRate, std::min (0.5 * std::min (this->sampleRate, 14000.0), 0.4375 * r), 1.0, -2.0);
    }

    enabled = this->readInt ("bEnable") == 1;
    readWetGain();
    // The same taps at every preparation: a room sounds the same after a preset is loaded again.
    if (ownRandom)
        random = tapRandom (static_cast<std::uint32_t> (this->suid) * 2654435761u + 1u);
    // The size is kept where every line holds samples and the gains stay finite.
    auto S = static_cast<float> (this->readDouble ("fSizeMS"));
    S = std::isfinite (S) ? std::clamp (S, static_cast<float> (minimumSizeMs), static_cast<float> (maximumSizeMs)) : 150.0f;
    sizeCompensation = static_cast<T> (150.0 / S);

    const auto lineLength = [r] (double ms) { return std::max (1, static_cast<int> (r * (ms / 1000.0))); };
    lines[inLeft].allocate (lineLength (static_cast<float> (5.0f + S)));
    lines[inRight].allocate (lines[inLeft].length());

    for (int i = 0; i < maxTaps; ++i)
    {
        const float g = (128.0f - 0.5f * static_cast<float> (i)) / 128.0f;
        auto& t = tries[(size_t) i];
        for (int c = 0; c < 2; ++c)
        {
            const auto u = static_cast<float> (random() % 10000);
            const float time = (1.0f - u * g / 10000.0f) * S;
            t.delay[c] = std::clamp (static_cast<int> (time * r / 1000.0), 0, lines[inLeft].length() - 1);
            t.gain[c] = static_cast<T> (1.0 / (19.0 * static_cast<double> (time / S) + 1.0));
        }
    }
    selectTaps();

    lines[outLeft].allocate (lineLength (0.12 * S));
    lines[outRight].allocate (lineLength (0.12 * S));
    lines[feedbackRight].allocate (lineLength (S));
    lines[feedbackLeft].allocate (lineLength (S));
    if (r > 0.0)
        damping.setHighShelf (r, 1000.0, -10.0, 0.5);
    damping.clearHistory();
    // What enters the input line leaves through the taps, the feedback line and the output line; the queue and the
    // output low-pass add a few blocks.
    holdLength = lines[inLeft].length() + lines[outLeft].length() + lines[feedbackLeft].length() + 4;
    held = 0;
}

template <typename T>
void reverb_ambience_a<T>::prepareInputFilter()
{
    // A Kaiser-windowed sinc of 64 blocks (90 dB: beta 8.96), its stop band from half the reduced rate down, then
    // the block's average, as the room always took it.
    const int n = queue.n;
    const int half = inputDelayBlocks * n, length = 2 * half + 1;
    constexpr double attenuation = 90.0, beta = 0.1102 * (attenuation - 8.7);
    const double transition = (attenuation - 8.0) / (2.285 * 2.0 * 3.14159265358979323846 * (length - 1));  // cycles
    const double cutoff = 0.5 / n - 0.5 * transition;
    std::vector<double> lowPass ((size_t) length);
    double sum = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double t = i - half, u = t / half;
        const double sinc = t == 0.0 ? 2.0 * cutoff : std::sin (2.0 * 3.14159265358979323846 * cutoff * t) / (3.14159265358979323846 * t);
        lowPass[(size_t) i] = sinc * besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - u * u))) / besselI0 (beta);
        sum += lowPass[(size_t) i];
    }
    std::vector<T> kernel ((size_t) (length + n - 1), T (0));
    for (int i = 0; i < length; ++i)
        for (int k = 0; k < n; ++k)
            kernel[(size_t) (i + k)] += static_cast<T> (lowPass[(size_t) i] / (sum * n));
    std::reverse (kernel.begin(), kernel.end());
    inputKernel.swap (kernel);
    for (auto& h : inputHistory)
        std::vector<T> (2 * inputKernel.size(), T (0)).swap (h);
    historyPosition = 0;
}

template <typename T>
void reverb_ambience_a<T>::remember (int channel, float x) noexcept
{
    // A sample that is not a number is remembered as silence, so it never stays in the room.
    const T v = std::isfinite (x) ? static_cast<T> (x) : T (0);
    auto& h = inputHistory[(size_t) channel];
    const size_t length = inputKernel.size();
    h[(size_t) historyPosition] = v;
    h[(size_t) historyPosition + length] = v;
}

template <typename T>
T reverb_ambience_a<T>::inputBlockValue (int channel) const noexcept
{
    // The kernel's length of samples, oldest first, ending with the one just remembered.
    const T* x = inputHistory[(size_t) channel].data() + historyPosition + 1;
    T sum = T (0);
    for (size_t j = 0; j < inputKernel.size(); ++j)
        sum += inputKernel[j] * x[j];
    return sum;
}

template <typename T>
double reverb_ambience_a<T>::ringSeconds (double decibels)
{
    if (this->readInt ("bEnable") != 1)
        return 0.0;
    double S = this->readDouble ("fSizeMS");
    S = std::isfinite (S) ? std::clamp (S, minimumSizeMs, maximumSizeMs) : 150.0;
    // The taps reach back the room's size; then each pass through an output line (0.12 of the size) feeds the
    // other channel at 0.65 at most, and the feedback line adds its 0.5 x 0.125: the sound falls by the sum of
    // those each pass. It starts above its input by the wet gain.
    double wet = decibelWeight (this->readDouble ("fAmountDB")) * 150.0 / S;
    wet = std::isfinite (wet) ? wet : 1.0;
    const double perPassDb = -20.0 * std::log10 (0.65 + 0.5 * 0.125);
    const double fall = decibels + std::max (0.0, 20.0 * std::log10 (std::max (wet, 1.0e-9)));
    return 0.001 * S * (1.0 + 0.12 * std::ceil (fall / perPassDb));
}

// Keeps the tries that can matter at the current wet gain and normalises each channel's gains to a sum of 1.
template <typename T>
void reverb_ambience_a<T>::selectTaps()
{
    tapCount = 0;
    float sums[2] = { 0.0f, 0.0f };
    for (const auto& t : tries)
    {
        if (static_cast<double> (wetGain * t.gain[0]) < tapThreshold && static_cast<double> (wetGain * t.gain[1]) < tapThreshold)
            continue;
        for (size_t c = 0; c < 2; ++c)
        {
            tapDelays[c][(size_t) tapCount] = t.delay[c];
            tapGains[c][(size_t) tapCount] = t.gain[c];
            sums[c] += static_cast<float> (t.gain[c]);
        }
        ++tapCount;
    }
    for (size_t c = 0; c < 2; ++c)
    {
        const float factor = sums[c] == 0.0f ? 1.0f : 1.0f / sums[c];
        for (int j = 0; j < tapCount; ++j)
            tapGains[c][(size_t) j] = tapGains[c][(size_t) j] * static_cast<T> (factor);
    }
    // The kept reflections move earlier together, keeping their spacing and gains, until the first of them lands
    // at the first reflection's time: the drawn times all grow with the size, the shortest among them too.
    const int shortest = shortestTap();
    const int first = std::max (1, static_cast<int> (reducedRate * firstReflectionMs / 1000.0));
    if (shortest > first)
        for (size_t c = 0; c < 2; ++c)
            for (int j = 0; j < tapCount; ++j)
                tapDelays[c][(size_t) j] -= shortest - first;
    // The input's low-pass held every block back: the taps give it back (a room too small for that comes a little
    // late).
    if (reducesRate)
        for (size_t c = 0; c < 2; ++c)
            for (int j = 0; j < tapCount; ++j)
                tapDelays[c][(size_t) j] = std::max (1, tapDelays[c][(size_t) j] - inputDelayBlocks);
}

template <typename T>
int reverb_ambience_a<T>::shortestTap() const noexcept
{
    int shortest = -1;
    for (size_t c = 0; c < 2; ++c)
        for (int j = 0; j < tapCount; ++j)
            if (shortest < 0 || tapDelays[c][(size_t) j] < shortest)
                shortest = tapDelays[c][(size_t) j];
    return shortest;
}

template <typename T>
int reverb_ambience_a<T>::parameterChanged (const juce::String& name, const juce::var& value)
{
    if (name == "fAmountDB")
    {
        // A new wet level re-selects the taps of the same pattern; the running tail stays.
        optionalScopedLock l (this->lock());
        readWetGain();
        selectTaps();
        return 0;
    }
    {
        optionalScopedLock l (this->lock());
        this->prepare();
    }
    if (name == "bEnable")
    {
        if (this->readInt ("iEnablementForcesChannelUsage") == 1 && this->module != nullptr)
            this->module->setChannelsInUse (static_cast<int> (value) == 1 ? 2 : 1);
        if (this->module != nullptr)
        {
            optionalScopedLock l (this->lock());
            this->refreshSteps();
        }
    }
    return 0;
}

template <typename T>
processFunction reverb_ambience_a<T>::getProcessFunction (bool mono)
{
    if (enabled)
        return this->step (mono ? &ambienceMono : &ambienceStereo);
    if (mono)
        return { static_cast<II_circuit*> (this), &callProcessMono };
    return { static_cast<void*> (static_cast<jcCircuitCommon*> (this)), &passThroughStep };
}

template <typename T>
void reverb_ambience_a<T>::processMono()
{
    this->writeBoth (this->in (0).left);
}

template <typename T>
void reverb_ambience_a<T>::processStereo()
{
    copyInputToOutput (*this);
}

template <typename T>
T reverb_ambience_a<T>::gatherTaps (int channel, const ringDelay<T>& line) noexcept
{
    auto& values = tapValues[(size_t) channel];
    const auto& delays = tapDelays[(size_t) channel];
    const auto& gains = tapGains[(size_t) channel];
    for (int j = 0; j < tapCount; ++j)
        values[(size_t) j] = line.tap (delays[(size_t) j]);
    T sum = T (0);
    for (int j = 0; j < tapCount; ++j)
        sum += values[(size_t) j] * gains[(size_t) j];
    return sum;
}

// One block of one channel after its input was written: taps, damped cross feed, feedback and output line.
template <typename T>
T reverb_ambience_a<T>::ambience (int channel, T dampedFeed, int inputLine, int outputLine, int feedbackLine) noexcept
{
    const T taps = gatherTaps (channel, lines[(size_t) inputLine]);
    auto& feedback = lines[(size_t) feedbackLine];
    const T y = static_cast<T> (0.5) * feedback.current() + taps + dampedFeed;
    feedback.exchange (static_cast<T> (0.125) * y);
    // The output line is the loop's delay into the damped cross feed; the room is heard as the taps gather it,
    // not an output line's length later.
    lines[(size_t) outputLine].exchange (y);
    return y * (sizeCompensation * wetGain);
}

template <typename T>
void reverb_ambience_a<T>::ambienceMono (void* object) noexcept
{
    auto& c = *static_cast<reverb_ambience_a*> (object);
    const float x = c.in (0).left;
    if (c.reducesRate)
        c.remember (0, x);
    const double h = c.queue.stepMono (c.monoLowPass, x, [&c] (T mean) {
        if (c.reducesRate)
            mean = c.inputBlockValue (0);
        c.lines[inLeft].exchange (mean);
        const T d = c.damping.processFirstOrder (static_cast<T> (0.65 * static_cast<double> (c.lines[outLeft].current())), 0);
        const T v = c.ambience (0, d, inLeft, outLeft, feedbackRight);
        c.track (std::max ({ std::abs (mean), std::abs (d), std::abs (c.lines[feedbackRight].current()), std::abs (v) }));
        return v;
    });
    if (c.reducesRate)
        c.historyPosition = (c.historyPosition + 1) % static_cast<int> (c.inputKernel.size());
    c.writeBoth (static_cast<float> (h + static_cast<double> (x)));
}

template <typename T>
void reverb_ambience_a<T>::ambienceStereo (void* object) noexcept
{
    auto& c = *static_cast<reverb_ambience_a*> (object);
    const auto x = c.in (0);
    if (c.reducesRate)
    {
        c.remember (0, x.left);
        c.remember (1, x.right);
    }
    const auto y = c.queue.stepStereo (c.stereoLowPass, x, [&c] (T meanLeft, T meanRight) {
        if (c.reducesRate)
        {
            meanLeft = c.inputBlockValue (0);
            meanRight = c.inputBlockValue (1);
        }
        c.lines[inLeft].exchange (meanLeft);
        c.lines[inRight].exchange (meanRight);
        const T dL = c.damping.processFirstOrder (static_cast<T> (0.65 * static_cast<double> (c.lines[outRight].current())), 0);
        const T dR = c.damping.processFirstOrder (static_cast<T> (0.65 * static_cast<double> (c.lines[outLeft].current())), 1);
        const T vL = c.ambience (0, dL, inLeft, outLeft, feedbackLeft);
        const T vR = c.ambience (1, dR, inRight, outRight, feedbackRight);
        c.track (std::max ({ std::abs (meanLeft), std::abs (meanRight), std::abs (dL), std::abs (dR),
                             std::abs (c.lines[feedbackLeft].current()), std::abs (c.lines[feedbackRight].current()),
                             std::abs (vL), std::abs (vR) }));
        return std::array<T, 2> { vL, vR };
    });
    if (c.reducesRate)
        c.historyPosition = (c.historyPosition + 1) % static_cast<int> (c.inputKernel.size());
    c.out() = { static_cast<float> (y[0] + static_cast<double> (x.left)), static_cast<float> (y[1] + static_cast<double> (x.right)) };
}

template class reverb_ambience_a<float>;
template class reverb_ambience_a<double>;

circuitRegistryEntry reverbAmbienceEntry() { return fxEntry<reverb_ambience_a, reverbTexts> ("reverb_ambience_a"); }
} // namespace tubeforge::fx
