// "limiter": a gain computer driven by its own peak envelope.

#include "circuits/effects/dynamics/dynamicscircuit.h"
#include "circuits/effects/dynamics/gainlaw.h"
#include "framework/truepeak.h"

#include <array>
#include <cmath>

namespace tubeforge::dynamics
{
namespace
{
// A peak envelope of the input (attack and release as frequencies) drives the gain law above the threshold.
//
// A treble tone's sampled peaks vary with where the samples fall on it, so an envelope of the samples alone beats
// with the rate (a 12 kHz sine at -6 dBFS left lines 35 Hz either side at -37 dBc). A second envelope runs the same
// law a few samples behind on the true peaks (the band-limited signal's largest magnitude between the samples) of
// the band up to 0.6 of half the rate (14.4 kHz at 48 kHz), and the gain follows the larger of the two, the late one
// decayed by the release it would have had meanwhile. Where the true peaks are the sampled ones (every note below
// the top octaves) the late envelope is the first one's past decayed, never above it (but for rounding), so the gain
// is the sampled envelope's; only where a peak falls between the samples does the late one hold the gain at the peak
// the tone really has. What lies above that band (a pick's edge, string noise) is left out of the late envelope: its
// peaks between the samples would limit a bright guitar's attacks harder than the samples did (with the whole band a
// raw DI played 0.8 LU quieter, with this band 0.14).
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
        truePeak::prepare();
        lateEnvelope = T (0);
        lateShown.store (T (0), std::memory_order_relaxed);
        rings = {};
        newest = 0;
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
            {
                envelope.store (T (0), std::memory_order_relaxed);
                lateShown.store (T (0), std::memory_order_relaxed);
                lateEnvelope = T (0);
            }
        }
        this->refreshLinked (was, now);
        return 0;
    }

    juce::var getParameter (const juce::String& path) override
    {
        if (path.equalsIgnoreCase ("iIsLimiting"))
            return std::max (envelope.load (std::memory_order_relaxed), lateShown.load (std::memory_order_relaxed)) > thresholdLinear
                       ? 1
                       : 0;
        return dynamicsCircuit<T>::getParameter (path);
    }

    processFunction getProcessFunction (bool mono) override
    {
        return this->linkedOrMonoProcessFunction (readStereoLinkedSetting(), mono);
    }

    void processMono() override
    {
        T a = (T) this->in (0).left;
        remember (0, a);
        a *= gainFor (std::abs (a), truePeakBehind (0));
        this->writeBoth (0, (float) a);
    }

    // Linked: the louder channel drives one gain for both.
    void processStereo() override
    {
        const auto x = this->in (0);
        const T l = (T) x.left, r = (T) x.right;
        remember (0, l);
        remember (1, r);
        const T g = gainFor (std::max (std::abs (l), std::abs (r)), std::max (truePeakBehind (0), truePeakBehind (1)));
        this->out (0) = { (float) (l * g), (float) (r * g) };
    }

private:
    bool readStereoLinkedSetting() { return this->readStereoLinked(); }

    // Channel 0 moves the ring on; channel 1 writes beside it. Each sample is written twice, a ring's length apart,
    // so that the last samples always lie side by side.
    void remember (int channel, T x) noexcept
    {
        if (channel == 0)
            newest = (newest + 1) & (truePeak::bandRingSize - 1);
        const float v = std::isfinite (x) ? (float) x : 0.0f;
        rings[(size_t) channel][(size_t) newest] = v;
        rings[(size_t) channel][(size_t) (newest + truePeak::bandRingSize)] = v;
    }

    // The level of the channel's sample bandLookBehind back: the true peak of its lower band where it is a peak
    // that could reach the threshold and lift the late envelope, its magnitude otherwise. A peak under half the late
    // envelope would need its band's peak 6 dB above its samples to lift it: it is not measured (which keeps a loud
    // passage's cost to its peaks near the envelope).
    T truePeakBehind (int channel) const noexcept
    {
        const auto* ring = rings[(size_t) channel].data();
        constexpr int back = truePeak::bandLookBehind, size = truePeak::bandRingSize;
        const double lowest = std::max (candidateShare * (double) thresholdLinear, 0.5 * (double) lateEnvelope);
        if (enabled && truePeak::isPeakAt (ring, newest, (float) lowest, back, size))
            return (T) truePeak::bandAround (ring + newest + size - 2 * back);
        return (T) std::abs (ring[(size_t) ((newest - back) & (size - 1))]);
    }

    // One step of the envelope law.
    T follow (T e, T level) const noexcept
    {
        if (level > e)
            e = (T) ((double) (e * attack) + (double) level * (1.0 - (double) attack));
        // The release decays towards silence; tiny values are flushed so silence costs no more than signal.
        return flushResult (T (e * release));
    }

    T gainFor (T level, T lateLevel) noexcept
    {
        if (! enabled)
            return T (1);
        T e = follow (envelope.load (std::memory_order_relaxed), level);
        envelope.store (e, std::memory_order_relaxed);
        lateEnvelope = follow (lateEnvelope, lateLevel);
        const T late = lateEnvelope * releaseOverLookBehind;
        lateShown.store (late, std::memory_order_relaxed);
        e = std::max (e, late);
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
        // The release over bandLookBehind samples, as the envelope multiplies it in sample by sample.
        releaseOverLookBehind = T (1);
        for (int i = 0; i < truePeak::bandLookBehind; ++i)
            releaseOverLookBehind *= release;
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
    T releaseOverLookBehind = T (1);
    std::atomic<T> envelope { T (0) }; // read by "iIsLimiting" queries from other threads
    std::atomic<T> lateShown { T (0) }; // the late envelope, decayed to now, for the same queries
    T lateEnvelope = T (0);
    // Only a sample this close to the threshold can lie beside a peak above it.
    static constexpr double candidateShare = 0.3;
    std::array<std::array<float, 2 * truePeak::bandRingSize>, 2> rings {};
    int newest = 0;
    bool enabled = false;
    bool linked = false;
    pinNames pins { *this, { "In" }, { "Out" } };
};
} // namespace

circuitRegistryEntry limiterEntry() { return makeEntry<limiter> ("limiter"); }
} // namespace tubeforge::dynamics
