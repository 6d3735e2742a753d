// "envelope_follower4": a rectifier into one second-order low-pass; its output is a control level in the linear
// scale of the audio.

#include "circuits/effects/dynamics/dynamicscircuit.h"

#include <cmath>

namespace tubeforge::dynamics
{
namespace
{
// Rectifier into one second-order low-pass (q 0.5, unity at DC).
template <typename T>
class envelope_follower4 : public dynamicsCircuit<T>
{
public:
    static constexpr const char* keywords = "simplified envelope follower";
    static constexpr const char* description = "A simple rectifier with lpf envelope follower.";
    static constexpr const char* version = "141218";

    using dynamicsCircuit<T>::dynamicsCircuit;

    void declareParameters() override { this->declare ("fLowpassHz", 33.0); }

    // Designs the low-pass and starts the envelope from 0.
    void prepare() override
    {
        design();
        lowPass.reset();
    }

    // A cut-off change redesigns and keeps the running envelope.
    int parameterChanged (const juce::String& name, const juce::var&) override
    {
        optionalScopedLock lock (this->circuitLock);
        if (nameMatches (name, "fLowpassHz"))
            design();
        return 0;
    }

    processFunction getProcessFunction (bool) override { return this->monoOnlyProcessFunction(); }

    void processMono() override
    {
        this->writeBoth (0, (float) biquadStep (lowPass, std::abs ((T) this->in (0).left), 0));
    }

private:
    void design()
    {
        const double fs = this->sampleRate;
        lowPass.setup (fs, "lp", cutoffBelowNyquist (this->readDouble ("fLowpassHz"), fs), 0.0, 0.5, 0.0);
    }

    genfilter<T> lowPass;
    pinNames pins { *this, { "In" }, { "Out" } };
};
} // namespace

circuitRegistryEntry envelopeFollower4Entry() { return makeEntry<envelope_follower4> ("envelope_follower4"); }
} // namespace tubeforge::dynamics
