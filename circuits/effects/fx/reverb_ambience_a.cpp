// The ambience reverb and the exciter, and the registration of both.

#include "circuits/effects/fx/reverb_ambience_a.h"

namespace tubeforge
{
namespace fx
{
namespace
{
constexpr describeTexts reverbTexts { "reverb ambience", "Reverbs", "Simple ambience type reverb.", "140618" };
constexpr describeTexts exciterTexts { "exciter mix ambience", "Misc", "Exciter.", "140618" };

// The tap threshold: -24 dB by the system's decibel convention.
constexpr double tapThreshold = 0.06249658763408661;

void designOutputLowPass (ellipticLowPassFilter& filter, double fs, double limit)
{
    if (fs > 0.0)
        designEllipticLowPass (filter, 8, fs, 0.5 * std::min (fs, limit), 1.0, -2.0);
}

template <typename T>
double rateOf (double fs)
{
    return std::is_same_v<T, float> ? static_cast<double> (static_cast<float> (fs)) : fs;
}

// The reduced-rate frame both effects run in. Set-up: the block length for the circuit's rate and the effect's
// rate limit, the queue and both output low-passes; returns the reduced rate.
template <typename T>
double prepareReducedRate (double fs, double limit, reducedRateQueue<T>& queue, ellipticLowPassFilter& monoLowPass,
                           ellipticLowPassFilter& stereoLowPass)
{
    const int n = reductionFactor (fs, limit);
    queue.reset (n);
    designOutputLowPass (monoLowPass, fs, limit);
    designOutputLowPass (stereoLowPass, fs, limit);
    return fs > 0.0 ? rateOf<T> (fs) / n : 0.0;
}
} // namespace

//======================================================================================================================
template <typename T>
reverb_ambience_a<T>::reverb_ambience_a (const juce::String& typeName, int suid, juce::ValueTree parameters,
                                         jSimpleArchive* archive, II_module* module)
    : fxCircuit<T> (typeName, suid, std::move (parameters), archive, module),
      random (tapRandom (static_cast<std::uint32_t> (suid) * 2654435761u + 1u))
{
    this->nameInput (0, "In");
    this->nameOutput (0, "Out");
}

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

    enabled = this->readInt ("bEnable") == 1;
    readWetGain();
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
    const T v = lines[(size_t) outputLine].exchange (y);
    return v * (sizeCompensation * wetGain);
}

template <typename T>
void reverb_ambience_a<T>::ambienceMono (void* object) noexcept
{
    auto& c = *static_cast<reverb_ambience_a*> (object);
    const float x = c.in (0).left;
    const double h = c.queue.stepMono (c.monoLowPass, x, [&c] (T mean) {
        c.lines[inLeft].exchange (mean);
        const T d = c.damping.processFirstOrder (static_cast<T> (0.65 * static_cast<double> (c.lines[outLeft].current())), 0);
        return c.ambience (0, d, inLeft, outLeft, feedbackRight);
    });
    c.writeBoth (static_cast<float> (h + static_cast<double> (x)));
}

template <typename T>
void reverb_ambience_a<T>::ambienceStereo (void* object) noexcept
{
    auto& c = *static_cast<reverb_ambience_a*> (object);
    const auto x = c.in (0);
    const auto y = c.queue.stepStereo (c.stereoLowPass, x, [&c] (T meanLeft, T meanRight) {
        c.lines[inLeft].exchange (meanLeft);
        c.lines[inRight].exchange (meanRight);
        const T dL = c.damping.processFirstOrder (static_cast<T> (0.65 * static_cast<double> (c.lines[outRight].current())), 0);
        const T dR = c.damping.processFirstOrder (static_cast<T> (0.65 * static_cast<double> (c.lines[outLeft].current())), 1);
        const T vL = c.ambience (0, dL, inLeft, outLeft, feedbackLeft);
        const T vR = c.ambience (1, dR, inRight, outRight, feedbackRight);
        return std::array<T, 2> { vL, vR };
    });
    c.out() = { static_cast<float> (y[0] + static_cast<double> (x.left)), static_cast<float> (y[1] + static_cast<double> (x.right)) };
}

//======================================================================================================================
// The walk: a linear table over the target points (with one point extrapolated beyond each end) is read every
// 10 Hz and its value accumulated as phase, in milliradians per Hz; each time the accumulated phase passes another
// 2 pi, a second-order all-pass pair is placed at the middle of the span walked since the last placement, with a
// radius that narrows the pair the shorter its span (0.9025 for a span of 100 Hz). A larger amount thus places more
// and sharper pairs, densest where the curve is high (the low frequencies), which spreads the low end in time
// against the highs.
template <typename T>
void allpassChain<T>::design (double rate, double amount)
{
    sections.clear();
    designGain = 1.0;
    if (! std::isfinite (amount))
        amount = 0.0;

    struct point
    {
        double x, y;
    };
    const point given[] = { { 15000, 0 }, { 2000, 0 }, { 1000, 2 * amount }, { 500, 25 * amount }, { 250, 50 * amount },
                            { 125, 75 * amount }, { 0, 100 * amount } };
    constexpr int count = (int) (sizeof (given) / sizeof (given[0]));
    std::vector<point> table;
    table.push_back ({ 2 * given[count - 1].x - given[count - 2].x, 2 * given[count - 1].y - given[count - 2].y });
    for (int i = count - 1; i >= 0; --i)
        table.push_back (given[i]);
    table.push_back ({ 2 * given[0].x - given[1].x, 2 * given[0].y - given[1].y });
    const auto curve = [&table] (double f) {
        if (f <= table.front().x)
            return table.front().y;
        for (size_t i = 0; i + 1 < table.size(); ++i)
            if (f <= table[i + 1].x)
                return table[i].y + (table[i + 1].y - table[i].y) * (f - table[i].x) / (table[i + 1].x - table[i].x);
        return table.back().y;
    };

    const auto addPair = [this] (double f, double r) {
        r = std::max (r, 0.0001);
        const double c = std::cos (juce::MathConstants<double>::pi * f);
        section s;
        if (r * std::sin (juce::MathConstants<double>::pi * f) > 0.00001)
        {
            // Poles r e^(+-i pi f), zeros at the reciprocal radius.
            s.c0 = static_cast<T> (1.0 / (r * r));
            s.c1 = static_cast<T> (-2.0 * c / r);
            s.c2 = static_cast<T> (-r * r);
            s.c3 = static_cast<T> (2.0 * r * c);
            designGain *= r * r;
        }
        else
        {
            s.firstOrder = true;
            s.c0 = static_cast<T> (-c / r);
            s.c2 = static_cast<T> (r * c);
            designGain *= r;
        }
        sections.push_back (s);
    };

    const double limit = std::min (rate / 2.0, 1000000.0);
    double placed = 0.0, threshold = 0.0, phase = 0.0;
    for (double F = 0.0; F < limit && (int) sections.size() < maxPairs; F += 10.0)
    {
        phase += std::max (0.0, curve (F)) * 10.0 / 1000.0;
        if (phase > threshold + 6.283)
        {
            addPair (((placed + F) / 2.0) / (rate / 2.0), std::exp (-std::abs (F - placed) * 0.0010258658877510115));
            placed = F;
            threshold += 6.283;
        }
    }
    // The fixed first-order all-pass (pole 0.9025), last in the chain.
    addPair (0.0, 0.9025);
    std::vector<std::array<history, 2>> (sections.size()).swap (state);
}

template <typename T>
T allpassChain<T>::run (T s, int ch) noexcept
{
    for (size_t i = 0; i < sections.size(); ++i)
    {
        const auto& c = sections[i];
        auto& h = state[i][(size_t) ch];
        T y;
        if (c.firstOrder)
        {
            y = flushResult (static_cast<T> (s + c.c0 * h.x1 + c.c2 * h.y1));
            h.x1 = s;
            h.y1 = y;
        }
        else
        {
            y = flushResult (static_cast<T> (s + c.c1 * h.x1 + c.c0 * h.x2 + c.c3 * h.y1 + c.c2 * h.y2));
            h.x2 = h.x1;
            h.x1 = s;
            h.y2 = h.y1;
            h.y1 = y;
        }
        s = y;
    }
    return s;
}

template <typename T>
void allpassChain<T>::clear() noexcept
{
    for (auto& channels : state)
        channels = {};
}

template <typename T>
exciter_circuit<T>::exciter_circuit (const juce::String& typeName, int suid, juce::ValueTree parameters,
                                     jSimpleArchive* archive, II_module* module)
    : fxCircuit<T> (typeName, suid, std::move (parameters), archive, module)
{
    this->nameInput (0, "In");
    this->nameOutput (0, "Out");
}

template <typename T>
void exciter_circuit<T>::declareParameters()
{
    this->declare ("fAmount", 1.0);
}

template <typename T>
void exciter_circuit<T>::prepare()
{
    reducedRate = prepareReducedRate (this->sampleRate, 22000.0, queue, monoLowPass, stereoLowPass);
    chain.design (reducedRate, this->readDouble ("fAmount"));
    chain.clear();
}

template <typename T>
int exciter_circuit<T>::parameterChanged (const juce::String&, const juce::var&)
{
    optionalScopedLock l (this->lock());
    prepare();
    return 0;
}

template <typename T>
void exciter_circuit<T>::processMono()
{
    const double y = queue.stepMono (monoLowPass, this->in (0).left, [this] (T mean) { return excite (mean, 0); });
    this->writeBoth (static_cast<float> (y));
}

template <typename T>
void exciter_circuit<T>::processStereo()
{
    const auto y = queue.stepStereo (stereoLowPass, this->in (0), [this] (T meanLeft, T meanRight) {
        const T left = excite (meanLeft, 0);
        return std::array<T, 2> { left, excite (meanRight, 1) };
    });
    this->out() = { static_cast<float> (y[0]), static_cast<float> (y[1]) };
}

template class reverb_ambience_a<float>;
template class reverb_ambience_a<double>;
template struct allpassChain<float>;
template struct allpassChain<double>;
template class exciter_circuit<float>;
template class exciter_circuit<double>;
} // namespace fx

void registerAmbienceExciterCircuits (circuitRegistry& registry)
{
    using namespace fx;
    registerFx<reverb_ambience_a, reverbTexts> (registry, "reverb_ambience_a");
    registerFx<exciter_circuit, exciterTexts> (registry, "exciter_circuit");
}
} // namespace tubeforge
