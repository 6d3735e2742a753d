// "noisegate_lp": a gate that closes by lowering the cut-off of a low-pass as the envelope falls.

#include "circuits/effects/dynamics/lowpassgate.h"

namespace tubeforge::dynamics
{
namespace
{
// Gates by lowering the cut-off of a low-pass as the envelope falls.
template <typename T>
class noisegate_lp : public gateCircuit<T>
{
public:
    static constexpr const char* description =
        "Noise gate component that require an envelope follower to drive it. Uses a variable LP to for gating.";

    noisegate_lp (const juce::String& t, int s, juce::ValueTree p, jSimpleArchive* a, II_module* m)
        : gateCircuit<T> (t, s, std::move (p), a, m, "InEnvelope")
    {
    }

    void declareParameters() override { declareLowPassGate (*this); }

    void prepare() override
    {
        // The memory is cleared so that nothing from an earlier run rings on. The first sample
        // needs the table and threshold read here.
        gate.readSettings (parameterReader<noisegate_lp> { *this }, this->sampleRate);
        this->amount.set (T (0));
        gate.clearMemory();
    }

    int parameterChanged (const juce::String&, const juce::var&) override
    {
        // The whole table is designed anew under the lock. The filter memory stays as it is, so
        // the sound does not restart from silence.
        optionalScopedLock lock (this->circuitLock);
        gate.readSettings (parameterReader<noisegate_lp> { *this }, this->sampleRate);
        return 0;
    }

    void processMono() override
    {
        const T r = gate.ratio (this->in (1).left);
        // With the default 512 steps from 1000 to 15000 Hz, r = 0.5 picks entry 256, a cut-off of
        // about 3873 Hz.
        const T y = gate.filter (this->in (0).left, gate.entryFor (r), 0);
        this->amount.set (T (1) - r);
        this->writeBoth (0, (float) y);
    }

    // Channel 0 shares its filter memory with processMono, and the amount comes from the mean of
    // both ratios.
    void processStereo() override { this->amount.set (gate.stereo (this->in (0), this->in (1), this->out (0))); }

    const lowPassGate<T>& getGate() const noexcept { return gate; }

private:
    lowPassGate<T> gate;
};
} // namespace

circuitRegistryEntry noiseGateLowPassEntry() { return makeEntry<noisegate_lp> ("noisegate_lp"); }
} // namespace tubeforge::dynamics
