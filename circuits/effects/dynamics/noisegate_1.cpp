// "noisegate_1": a gain gate that follows an envelope input against a threshold.

#include "circuits/effects/dynamics/gatecircuit.h"

#include <cmath>

namespace tubeforge::dynamics
{
namespace
{
// Multiplies the audio by a gate gain that follows an envelope input against a threshold.
template <typename T>
class noisegate_1 : public gateCircuit<T>
{
public:
    // The gain never releases slower than this half-time, so a gate also closes when the envelope stops dead.
    static constexpr double minimumReleaseSeconds = 0.1;

    noisegate_1 (const juce::String& t, int s, juce::ValueTree p, jSimpleArchive* a, II_module* m)
        : gateCircuit<T> (t, s, std::move (p), a, m, "InEnvelope")
    {
    }

    void declareParameters() override
    {
        this->declare ("fThresoldDB", -71.0);
        this->declare ("bLink", 0);
    }

    void prepare() override
    {
        readSettings();
        gain[0] = gain[1] = T (0);
        this->amount.set (T (0));
    }

    int parameterChanged (const juce::String&, const juce::var&) override
    {
        optionalScopedLock lock (this->circuitLock);
        readSettings();
        return 0;
    }

    void processMono() override
    {
        const T g = law (gain[0], gateRatio (this->in (1).left, inverseThreshold));
        this->amount.set (T (1) - g);
        this->writeBoth (0, (float) (this->in (0).left * g));
    }

    void processStereo() override
    {
        const auto envelope = this->in (1);
        T rl = gateRatio (envelope.left, inverseThreshold);
        T rr = gateRatio (envelope.right, inverseThreshold);
        if (link)
            rl = rr = (rl + rr) * T (0.5);
        const T gl = law (gain[0], rl);
        const T gr = law (gain[1], rr);
        this->amount.set (T (1) - (gl + gr) * T (0.5));
        const auto x = this->in (0);
        this->out (0) = { (float) (x.left * gl), (float) (x.right * gr) };
    }

private:
    void readSettings()
    {
        const double threshold = gateThreshold (this->readDouble ("fThresoldDB"));
        inverseThreshold = (T) (1.0 / threshold);
        link = this->readInt ("bLink") == 1;
        const double fs = this->sampleRate;
        releaseFloor = fs > 0.0 ? (T) std::pow (0.5, 1.0 / (minimumReleaseSeconds * fs)) : T (1);
    }

    // g moves towards r by the factor (1 - r) per sample: at the threshold the gate opens within one sample, below
    // it the gain settles at envelope / threshold. Closing is at least as fast as the minimum release.
    T law (T& g, T r) noexcept
    {
        const T previous = g;
        T next = (T) ((double) previous * (1.0 - (double) r) + (double) r * (double) r);
        if (previous > r)
            next = std::min (next, T (r + (previous - r) * releaseFloor));
        next = flushResult (next < T (0) ? T (0) : (next > T (1) ? T (1) : next));
        g = next;
        return next;
    }

    T inverseThreshold = T (1);
    T gain[2] {};
    bool link = false;
    T releaseFloor = T (1);
};
} // namespace

circuitRegistryEntry noiseGateEntry() { return makeEntry<noisegate_1> ("noisegate_1"); }
} // namespace tubeforge::dynamics
