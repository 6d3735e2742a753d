// "frequencymodulator": the amplitude modulator, which multiplies its input by a slow sine with depth and offset.

#include "circuits/effects/dynamics/dynamicscircuit.h"

#include <cmath>

namespace tubeforge::dynamics
{
namespace
{
// y = x (A sin(phase) + O); A and O glide over 50 ms, the frequency changes at once.
template <typename T>
class frequencymodulator : public dynamicsCircuit<T>
{
public:
    static constexpr const char* keywords = "frequency modulator modulation multiplication fm";
    static constexpr const char* description = "Frequency modulator.";
    static constexpr const char* version = "140618";

    using dynamicsCircuit<T>::dynamicsCircuit;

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
    pinNames pins { *this, { "In" }, { "Out" } };
};
} // namespace

circuitRegistryEntry frequencyModulatorEntry() { return makeEntry<frequencymodulator> ("frequencymodulator"); }
} // namespace tubeforge::dynamics
