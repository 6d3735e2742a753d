// "limiter": a gain computer driven by its own peak envelope.

#include "circuits/effects/dynamics/dynamicscircuit.h"
#include "circuits/effects/dynamics/gainlaw.h"

#include <cmath>

namespace tubeforge::dynamics
{
namespace
{
// A peak envelope of the input (attack and release as frequencies) drives the gain law above the threshold.
template <typename T>
class limiter : public dynamicsCircuit<T>
{
public:
    static constexpr const char* keywords = "simplified limiter compressor";
    static constexpr const char* description = "A simple limiter.";
    static constexpr const char* version = "150204";

    using dynamicsCircuit<T>::dynamicsCircuit;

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
        bool was, now;
        {
            optionalScopedLock lock (this->circuitLock);
            was = linked;
            readSettings();
            now = linked;
            if (! enabled)
                envelope.store (T (0), std::memory_order_relaxed);
        }
        this->refreshLinked (was, now);
        return 0;
    }

    juce::var getParameter (const juce::String& path) override
    {
        if (path.equalsIgnoreCase ("iIsLimiting"))
            return envelope.load (std::memory_order_relaxed) > thresholdLinear ? 1 : 0;
        return dynamicsCircuit<T>::getParameter (path);
    }

    processFunction getProcessFunction (bool mono) override
    {
        return this->linkedOrMonoProcessFunction (readStereoLinkedSetting(), mono);
    }

    void processMono() override
    {
        T a = (T) this->in (0).left;
        a *= gainFor (std::abs (a));
        this->writeBoth (0, (float) a);
    }

    // Linked: the louder channel drives one gain for both.
    void processStereo() override
    {
        const auto x = this->in (0);
        const T l = (T) x.left, r = (T) x.right;
        const T g = gainFor (std::max (std::abs (l), std::abs (r)));
        this->out (0) = { (float) (l * g), (float) (r * g) };
    }

private:
    bool readStereoLinkedSetting() { return this->readStereoLinked(); }

    T gainFor (T level) noexcept
    {
        if (! enabled)
            return T (1);
        T e = envelope.load (std::memory_order_relaxed);
        if (level > e)
            e = (T) ((double) (e * attack) + (double) level * (1.0 - (double) attack));
        // The release decays towards silence; tiny values are flushed so silence costs no more than signal.
        e = flushResult (T (e * release));
        envelope.store (e, std::memory_order_relaxed);
        if (e > thresholdLinear)
        {
            T g;
            return lawGain (e, thresholdDb, inverseRatio, g);
        }
        return T (1);
    }

    void readSettings()
    {
        enabled = this->readInt ("iEnable") == 1;
        linked = this->readStereoLinked();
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
    bool linked = false;
    pinNames pins { *this, { "In" }, { "Out" } };
};
} // namespace

circuitRegistryEntry limiterEntry() { return makeEntry<limiter> ("limiter"); }
} // namespace tubeforge::dynamics
