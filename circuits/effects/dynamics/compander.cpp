// Gain computers and the amplitude modulator: the compander (gain from a control level), the limiter (gain from its
// own peak envelope) and "frequencymodulator", which multiplies its input by a slow sine with depth and offset.

#include "circuits/effects/dynamics/dynamicscircuit.h"

#include <atomic>
#include <cfloat>
#include <cmath>

namespace tubeforge::dynamics
{
namespace
{
// The largest gain the gain law gives (+128 dB): an expanding ratio against a loud level stays finite.
constexpr double maxLawGainDb = 128.0;

// Above the threshold: G = (1/ratio - 1) (L - T) dB with L the level of x; returns the linear gain and G.
template <typename T>
T lawGain (T x, T thresholdDb, T inverseRatio, T& gainDb) noexcept
{
    const T factor = (T) dbFactor;
    const T excess = factor * std::log (x) - thresholdDb;
    T g = inverseRatio * excess - excess;
    if (g != g) // an infinite level: inf - inf
    {
        g = (inverseRatio - T (1)) * excess;
        if (g != g)
            g = T (0);
    }
    if (g > (T) maxLawGainDb)
        g = (T) maxLawGainDb;
    gainDb = g;
    return g == (T) -FLT_MAX ? T (0) : std::exp (g / factor);
}

// Threshold from dB limited to -128..128.
template <typename T>
void readThreshold (double db, T& thresholdDb, T& thresholdLinear)
{
    thresholdDb = (T) clampValue (db, -128.0, 128.0);
    thresholdLinear = std::exp (thresholdDb / (T) dbFactor);
}

//==============================================================================
// Multiplies "InAudio" by the gain the gain law gives for the level of "InControl"; no time constants.
template <typename T>
class compander : public dynamicsCircuit<T>
{
public:
    static constexpr const char* keywords = "simplified compander";
    static constexpr const char* description = "A simple compander.";
    static constexpr const char* version = "141218";

    compander (const juce::String& t, int s, juce::ValueTree p, jSimpleArchive* a, II_module* m)
        : dynamicsCircuit<T> (t, s, std::move (p), a, m)
    {
        this->nameInput (0, "InAudio");
        this->nameInput (1, "InControl");
        this->nameOutput (0, "Out");
    }

    void declareParameters() override
    {
        this->declare ("fThresholdDB", -80.0);
        this->declare ("fRatio", 2.0);
    }

    void prepare() override
    {
        readThreshold (this->readDouble ("fThresholdDB"), thresholdDb, thresholdLinear);
        inverseRatio = (T) (1.0 / clampValue (this->readDouble ("fRatio"), 0.01, 100.0));
        compansionDb.store (0.0, std::memory_order_relaxed);
    }

    int parameterChanged (const juce::String&, const juce::var&) override
    {
        optionalScopedLock lock (this->circuitLock);
        prepare();
        return 0;
    }

    juce::var getParameter (const juce::String& path) override
    {
        if (path.equalsIgnoreCase ("fCurrentCompansionDb"))
            return compansionDb.load (std::memory_order_relaxed);
        return dynamicsCircuit<T>::getParameter (path);
    }

    processFunction getProcessFunction (bool) override { return this->monoOnlyProcessFunction(); }

    void processMono() override
    {
        T a = (T) this->in (0).left;
        const T k = std::abs ((T) this->in (1).left);
        if (k > thresholdLinear)
        {
            T g;
            a *= lawGain (k, thresholdDb, inverseRatio, g);
            compansionDb.store ((double) g, std::memory_order_relaxed);
        }
        this->writeBoth (0, (float) a);
    }

private:
    T thresholdLinear = T (0);
    T thresholdDb = T (0);
    T inverseRatio = T (1);
    std::atomic<double> compansionDb { 0.0 };
};

//==============================================================================
// A peak envelope of the input (attack and release as frequencies) drives the gain law above the threshold.
template <typename T>
class limiter : public dynamicsCircuit<T>
{
public:
    static constexpr const char* keywords = "simplified limiter compressor";
    static constexpr const char* description = "A simple limiter.";
    static constexpr const char* version = "150204";

    limiter (const juce::String& t, int s, juce::ValueTree p, jSimpleArchive* a, II_module* m)
        : dynamicsCircuit<T> (t, s, std::move (p), a, m)
    {
        this->nameInput (0, "In");
        this->nameOutput (0, "Out");
    }

    void declareParameters() override
    {
        this->declare ("fThresholdDb", -20.0);
        this->declare ("fAttackHz", 5000.0);
        this->declare ("fReleaseHz", 1.0);
        this->declare ("fRatio", 100.0);
        this->declare ("iEnable", 1);
    }

    void prepare() override
    {
        readSettings();
        envelope.store (T (0), std::memory_order_relaxed);
    }

    // Settings change at once and keep the running envelope; disabling clears it.
    int parameterChanged (const juce::String&, const juce::var&) override
    {
        optionalScopedLock lock (this->circuitLock);
        readSettings();
        if (! enabled)
            envelope.store (T (0), std::memory_order_relaxed);
        return 0;
    }

    juce::var getParameter (const juce::String& path) override
    {
        if (path.equalsIgnoreCase ("iIsLimiting"))
            return envelope.load (std::memory_order_relaxed) > thresholdLinear ? 1 : 0;
        return dynamicsCircuit<T>::getParameter (path);
    }

    processFunction getProcessFunction (bool) override { return this->monoOnlyProcessFunction(); }

    void processMono() override
    {
        T a = (T) this->in (0).left;
        if (enabled)
        {
            T e = envelope.load (std::memory_order_relaxed);
            const T level = std::abs (a);
            if (level > e)
                e = (T) ((double) (e * attack) + (double) level * (1.0 - (double) attack));
            // The release decays towards silence; tiny values are flushed so silence costs no more than signal.
            e = flushResult (T (e * release));
            envelope.store (e, std::memory_order_relaxed);
            if (e > thresholdLinear)
            {
                T g;
                a *= lawGain (e, thresholdDb, inverseRatio, g);
            }
        }
        this->writeBoth (0, (float) a);
    }

private:
    void readSettings()
    {
        enabled = this->readInt ("iEnable") == 1;
        readThreshold (this->readDouble ("fThresholdDb"), thresholdDb, thresholdLinear);
        inverseRatio = (T) (1.0 / clampValue (this->readDouble ("fRatio"), 0.01, 1000.0));
        attack = coefficient (this->readDouble ("fAttackHz"));
        release = coefficient (this->readDouble ("fReleaseHz"));
    }

    // The factor per sample that halves a distance in 1/hz seconds; a negative rate counts as 0 (factor 1).
    T coefficient (double hz) const
    {
        if (! (this->sampleRate > 0.0))
            return T (1);
        const double rate = std::max (0.0, (double) (T) hz);
        return (T) std::pow (0.5, 1.0 / (this->sampleRate / rate));
    }

    T thresholdLinear = T (0);
    T thresholdDb = T (0);
    T inverseRatio = T (1);
    T attack = T (1);
    T release = T (1);
    std::atomic<T> envelope { T (0) }; // read by "iIsLimiting" queries from other threads
    bool enabled = false;
};

//==============================================================================
// y = x (A sin(phase) + O); A and O glide over 50 ms, the frequency changes at once.
template <typename T>
class frequencymodulator : public dynamicsCircuit<T>
{
public:
    static constexpr const char* keywords = "frequency modulator modulation multiplication fm";
    static constexpr const char* description = "Frequency modulator.";
    static constexpr const char* version = "140618";

    frequencymodulator (const juce::String& t, int s, juce::ValueTree p, jSimpleArchive* a, II_module* m)
        : dynamicsCircuit<T> (t, s, std::move (p), a, m)
    {
        this->nameInput (0, "In");
        this->nameOutput (0, "Out");
    }

    void declareParameters() override
    {
        this->declare ("fFrequency", 10.0);
        this->declare ("fAmplitude", 1.0);
        this->declare ("fOffset", 0.0);
    }

    void prepare() override
    {
        phase = 0.0;
        increment = 6.28318 * this->readDouble ("fFrequency") / this->sampleRate;
        amplitude.jump ((float) this->readDouble ("fAmplitude"));
        offset.jump ((float) this->readDouble ("fOffset"));
    }

    // Any name: new increment, both ramps restarted towards the present values; then "outz" notices go on.
    int parameterChanged (const juce::String& name, const juce::var& value) override
    {
        {
            optionalScopedLock lock (this->circuitLock);
            const auto fs = (float) this->sampleRate;
            increment = 6.28318 * this->readDouble ("fFrequency") / this->sampleRate;
            amplitude.start ((float) this->readDouble ("fAmplitude"), fs);
            offset.start ((float) this->readDouble ("fOffset"), fs);
        }
        dynamicsCircuit<T>::parameterChanged (name, value);
        return 0;
    }

    void processMono() override
    {
        const double g = gain();
        const float x = this->in (0).left;
        this->writeBoth (0, scale (x, g));
    }

    void processStereo() override
    {
        const double g = gain();
        const auto x = this->in (0);
        this->out (0) = { scale (x.left, g), scale (x.right, g) };
    }

private:
    double gain() noexcept
    {
        const float a = amplitude.advance();
        const double s = std::sin (phase);
        const float o = offset.advance();
        phase += increment;
        return (double) a * s + (double) o;
    }

    static float scale (float x, double g) noexcept
    {
        if constexpr (std::is_same_v<T, float>)
            return x * (float) g;
        else
            return (float) ((double) x * g);
    }

    double phase = 0.0;
    double increment = 0.0;
    linearRamp amplitude;
    linearRamp offset;
};
} // namespace

circuitRegistryEntry companderEntry() { return makeEntry<compander> ("compander"); }
circuitRegistryEntry limiterEntry() { return makeEntry<limiter> ("limiter"); }
circuitRegistryEntry frequencyModulatorEntry() { return makeEntry<frequencymodulator> ("frequencymodulator"); }
} // namespace tubeforge::dynamics
