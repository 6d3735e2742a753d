// "envelope_follower": a rectifier into a fourth-order Butterworth low-pass; its output is a control level in the
// linear scale of the audio. Rectified at the module rate, a treble tone's harmonics of the rectifier fold: a tone
// just off a quarter of the rate puts its fourth harmonic's fold a few hertz from DC, inside the low-pass, and a
// gain that follows the level beats with it. With "iRectifyOversampled" the rectifier takes the signal at eight
// times the rate (half-band interpolation) and averages the eight magnitudes of each sample, which keeps those folds
// some 60 dB further down.

#include "circuits/effects/dynamics/butterworthlowpass.h"
#include "circuits/effects/dynamics/dynamicscircuit.h"
#include "framework/halfband.h"

#include <array>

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
        this->declare ("iRectifyOversampled", 0);
    }

    void prepare() override
    {
        filter.setup (4, this->sampleRate, this->readDouble ("f4thOrderLowpassHz"));
        linked = this->readStereoLinked();
        oversampled = this->readInt ("iRectifyOversampled") == 1 && this->sampleRate > 0.0;
        if (oversampled)
            up.design (factor, this->sampleRate, 0.46 * this->sampleRate, halfBandResampler::direction::up);
    }

    int parameterChanged (const juce::String& name, const juce::var&) override
    {
        bool was = linked, now = linked;
        {
            optionalScopedLock lock (this->circuitLock);
            if (nameMatches (name, "f4thOrderLowpassHz") || nameMatches (name, "iRectifyOversampled"))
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
        double x = std::max (std::abs ((double) v.left), std::abs ((double) v.right));
        if (oversampled && x <= 1.0e30)
        {
            std::array<float, factor> l {}, r {};
            up.upsampleStereo (v.left, v.right, l.data(), r.data());
            x = 0.0;
            for (int i = 0; i < factor; ++i)
                x += std::max (std::abs ((double) l[(size_t) i]), std::abs ((double) r[(size_t) i]));
            x /= factor;
        }
        this->writeBoth (0, (float) filter.process (x <= 1.0e30 ? x : 0.0));
    }

    // A non-finite input counts as silence: the cascade has no flush that would clear it again.
    void processMono() override
    {
        const float v = this->in (0).left;
        double x = std::abs ((double) v);
        if (oversampled && x <= 1.0e30)
        {
            std::array<float, factor> sub {};
            up.upsample (0, v, sub.data());
            x = 0.0;
            for (float s : sub)
                x += std::abs ((double) s);
            x /= factor;
        }
        this->writeBoth (0, (float) filter.process (x <= 1.0e30 ? x : 0.0));
    }

private:
    static constexpr int factor = 8;
    butterworthLowPassFilter filter;
    halfBandResampler up;
    bool oversampled = false;
    bool linked = false;
    pinNames pins { *this, { "In" }, { "Out" } };
};
} // namespace

circuitRegistryEntry envelopeFollowerEntry() { return makeEntry<envelope_follower> ("envelope_follower"); }
} // namespace tubeforge::dynamics
