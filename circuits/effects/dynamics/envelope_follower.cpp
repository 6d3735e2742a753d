// "envelope_follower": a rectifier into a fourth-order Butterworth low-pass; its output is a control level in the
// linear scale of the audio.

#include "circuits/effects/dynamics/butterworthlowpass.h"
#include "circuits/effects/dynamics/dynamicscircuit.h"

#include <cmath>

namespace tubeforge::dynamics
{
namespace
{
// Rectifier into a fourth-order Butterworth low-pass (unity at DC), in double in both precisions.
template <typename T>
class envelope_follower : public dynamicsCircuit<T>
{
public:
    static constexpr const char* keywords = "simplified envelope follower";
    static constexpr const char* description = "An envelope follower.";
    static constexpr const char* version = "140618";

    using dynamicsCircuit<T>::dynamicsCircuit;

    void declareParameters() override
    {
        this->declare ("f4thOrderLowpassHz", 50.0);
    }

    void prepare() override
    {
        filter.setup (4, this->sampleRate, this->readDouble ("f4thOrderLowpassHz"));
        linked = this->readStereoLinked();
    }

    int parameterChanged (const juce::String& name, const juce::var&) override
    {
        bool was = linked, now = linked;
        {
            optionalScopedLock lock (this->circuitLock);
            if (nameMatches (name, "f4thOrderLowpassHz"))
                prepare();
            else if (nameMatches (name, "iStereoLinked"))
                linked = this->readStereoLinked();
            now = linked;
        }
        this->refreshLinked (was, now);
        return 0;
    }

    processFunction getProcessFunction (bool mono) override
    {
        return this->linkedOrMonoProcessFunction (this->readStereoLinked(), mono);
    }

    // Linked: the louder channel, one control level on both outputs.
    void processStereo() override
    {
        const auto v = this->in (0);
        const double x = std::max (std::abs ((double) v.left), std::abs ((double) v.right));
        this->writeBoth (0, (float) filter.process (x <= 1.0e30 ? x : 0.0));
    }

    // A non-finite input counts as silence: the cascade has no flush that would clear it again.
    void processMono() override
    {
        const double x = std::abs ((double) this->in (0).left);
        this->writeBoth (0, (float) filter.process (x <= 1.0e30 ? x : 0.0));
    }

private:
    butterworthLowPassFilter filter;
    bool linked = false;
    pinNames pins { *this, { "In" }, { "Out" } };
};
} // namespace

circuitRegistryEntry envelopeFollowerEntry() { return makeEntry<envelope_follower> ("envelope_follower"); }
} // namespace tubeforge::dynamics
