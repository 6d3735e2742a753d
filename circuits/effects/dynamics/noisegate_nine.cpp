// "noisegate_nine": the low-pass gate driven by a control, with an envelope output derived from that control.

#include "circuits/effects/dynamics/lowpassgate.h"

#include <cmath>

namespace tubeforge::dynamics
{
namespace
{
// The low-pass gate driven by a control, with "OutEnvelope": the length of (low-passed control, weighted rate of
// change of the low-passed control per second).
template <typename T>
class noisegate_nine : public gateCircuit<T>
{
public:
    static constexpr const char* version = "141114";

    noisegate_nine (const juce::String& t, int s, juce::ValueTree p, jSimpleArchive* a, II_module* m)
        : gateCircuit<T> (t, s, std::move (p), a, m, "InControl")
    {
        this->nameOutput (1, "OutEnvelope");
    }

    void declareParameters() override
    {
        declareLowPassGate (*this);
        this->declare ("fDiffComponent", 1.0);
    }

    void prepare() override
    {
        readSettings();
        this->amount.set (T (0));
        previousControl = T (0);
        gate.clearMemory();
        controlLowPass.setup (this->sampleRate, "lp", 100.0, 0.0, 0.7, 0.0);
        controlLowPass.reset();
    }

    int parameterChanged (const juce::String&, const juce::var&) override
    {
        optionalScopedLock lock (this->circuitLock);
        readSettings();
        return 0;
    }

    void processMono() override
    {
        const float u = this->in (1).left;
        const T w = biquadStep (controlLowPass, (T) u, 0);
        const T d = (w - previousControl) * derivativeWeight;
        previousControl = w;
        this->writeBoth (1, (float) std::sqrt (w * w + d * d));

        const T r = gate.ratio (u);
        const T y = gate.filter (this->in (0).left, gate.entryFor (r), 0);
        this->amount.set (T (1) - r);
        this->writeBoth (0, (float) y);
    }

    // No envelope in stereo: "OutEnvelope" keeps its last value.
    void processStereo() override { this->amount.set (gate.stereo (this->in (0), this->in (1), this->out (0))); }

private:
    void readSettings()
    {
        derivativeWeight = (T) (this->sampleRate * this->readDouble ("fDiffComponent"));
        gate.readSettings (parameterReader<noisegate_nine> { *this }, this->sampleRate);
    }

    lowPassGate<T> gate;
    genfilter<T> controlLowPass;
    T previousControl = T (0);
    T derivativeWeight = T (0);
};
} // namespace

circuitRegistryEntry noiseGateNineEntry() { return makeEntry<noisegate_nine> ("noisegate_nine"); }
} // namespace tubeforge::dynamics
