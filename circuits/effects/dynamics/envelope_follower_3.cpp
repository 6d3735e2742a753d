// "envelope_follower_3": an attack/release envelope follower behind a high-pass; its output is a control level in
// the linear scale of the audio.

#include "circuits/effects/dynamics/dynamicscircuit.h"

#include <cmath>

namespace tubeforge::dynamics
{
namespace
{
// Per channel: first-order high-pass, rectifier, one-pole follower with separate attack and release half-times.
template <typename T>
class envelope_follower_3 : public dynamicsCircuit<T>
{
public:
    static constexpr const char* keywords = "simplified envelope follower";
    static constexpr const char* description =
        "An envelope follower with separate attack and release time and highpass.";
    static constexpr const char* version = "140618";

    using dynamicsCircuit<T>::dynamicsCircuit;

    void declareParameters() override
    {
        this->declare ("fAttackMs", 5.0);
        this->declare ("fReleaseMs", 100.0);
        this->declare ("fHighpassHz", 1.0);
        this->declare ("fSpeedCoeff", 1.0);
    }

    void prepare() override
    {
        computeCoefficients();
        highPass.reset();
        envelope[0] = envelope[1] = T (0);
    }

    // Every name recomputes the coefficients; the envelopes run on.
    int parameterChanged (const juce::String&, const juce::var&) override
    {
        optionalScopedLock lock (this->circuitLock);
        computeCoefficients();
        return 0;
    }

    void processMono() override { this->writeBoth (0, (float) step (this->in (0).left, 0)); }

    void processStereo() override
    {
        const auto x = this->in (0);
        const T l = step (x.left, 0);
        const T r = step (x.right, 1);
        this->out (0) = { (float) l, (float) r };
    }

private:
    void computeCoefficients()
    {
        const double speed = clampValue (this->readDouble ("fSpeedCoeff"), 0.01, 100.0);
        const double fs = this->sampleRate;
        const double hz = clampValue (this->readDouble ("fHighpassHz"), 1.0, 10000.0);
        highPass.setup (fs, "hp", cutoffBelowNyquist (hz, fs), 0.0, 0.5, 0.0);
        const double attackMs = clampValue (this->readDouble ("fAttackMs") * speed, 0.001, 1000.0);
        const double releaseMs = clampValue (this->readDouble ("fReleaseMs") * speed, 0.1, 10000.0);
        attack = (T) std::pow (0.5, 1.0 / (attackMs * 0.001 * fs));
        release = (T) std::pow (0.5, 1.0 / (0.001 * releaseMs * fs));
    }

    T step (float input, int ch) noexcept
    {
        const T r = std::abs (firstOrderStep (highPass, (T) input, ch));
        T& env = envelope[ch];
        const T k = r > env ? attack : release;
        // The release decays towards silence; tiny values are flushed so silence costs no more than signal.
        env = flushResult (T (env * k + r * (T (1) - k)));
        return env;
    }

    genfilter<T> highPass;
    T envelope[2] {};
    T attack = T (0);
    T release = T (0);
    pinNames pins { *this, { "In" }, { "Out" } };
};
} // namespace

circuitRegistryEntry envelopeFollower3Entry() { return makeEntry<envelope_follower_3> ("envelope_follower_3"); }
} // namespace tubeforge::dynamics
