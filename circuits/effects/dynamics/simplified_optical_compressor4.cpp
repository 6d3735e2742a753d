// "simplified_optical_compressor4": the op-amp optical compressor around flatOptoCompressor, lit by a control
// input.

#include "circuits/effects/dynamics/dynamicscircuit.h"
#include "circuits/effects/dynamics/optocompressor.h"

namespace tubeforge::dynamics
{
namespace
{
// The op-amp optical compressor: "InAudio" through a stage whose LDR is lit by "InControl".
template <typename T>
class simplified_optical_compressor4 : public dynamicsCircuit<T>
{
public:
    static constexpr const char* keywords = "simplified opto compressor feedback";
    static constexpr const char* description =
        "A simplified model of an optical compressor with no coloration. Requires input from rectifier";
    static constexpr const char* version = "141219";

    using dynamicsCircuit<T>::dynamicsCircuit;

    // All seven names are read back by string in prepare, so a renamed parameter has to be changed
    // there too, and in parameterChanged where it has a branch.
    void declareParameters() override
    {
        this->declare ("fCompressorLin01", 0.5);
        this->declare ("fGainLin01", 0.5);
        // The core multiplies this by 3, so the default of 1.0 gives a recovery speed of 3.0, the
        // value the core also starts with.
        this->declare ("fLDRSpeedCoeff", 1.0);
        this->declare ("fLDROhmCoeff", 10.0);
        this->declare ("fLDRLuminosityCoeff", 1.0);
        this->declare ("fOpampGainOhm", 500000.0);
        this->declare ("fOpampCompressorOhm", 110000.0);
    }

    void prepare() override
    {
        // The arguments after the enabled flag are all floats, so the compiler cannot catch two
        // that are swapped; their order has to follow the core's declaration.
        core.prepare ((float) this->sampleRate, true, value ("fCompressorLin01"), value ("fGainLin01"),
                      value ("fLDRSpeedCoeff"), value ("fLDROhmCoeff"), value ("fLDRLuminosityCoeff"),
                      value ("fOpampGainOhm"), value ("fOpampCompressorOhm"));
    }

    // The ohm coefficient and the two op-amp resistances take effect at the next prepare.
    int parameterChanged (const juce::String& name, const juce::var&) override
    {
        optionalScopedLock lock (this->circuitLock);
        // The value argument is left unnamed and unused. Each branch reads the parameter again
        // through value(), as prepare does, so both routes hand the core the same figure.
        if (nameMatches (name, "fCompressorLin01"))
            core.setCompressorLin01 (value ("fCompressorLin01"));
        if (nameMatches (name, "fGainLin01"))
            core.setGainLin01 (value ("fGainLin01"));
        if (nameMatches (name, "fLDRSpeedCoeff"))
            core.setLDRSpeedCoeff (value ("fLDRSpeedCoeff"));
        if (nameMatches (name, "fLDRLuminosityCoeff"))
            core.setLDRLuminosityCoeff (value ("fLDRLuminosityCoeff"));
        return 0;
    }

    // Mono uses channel 0 because only calls on that channel advance the core's ramps; on channel
    // 1 a changed setting would never glide to its target.
    void processMono() override
    {
        this->writeBoth (0, core.processSample (this->in (0).left, this->in (1).left, 0));
    }

    // Channel 0 first: the core's shared ramps advance once per frame.
    void processStereo() override
    {
        // Both frames are copied first and the output is written last, so neither channel can read
        // something this frame has already written.
        const auto audio = this->in (0);
        const auto control = this->in (1);
        const float l = core.processSample (audio.left, control.left, 0);
        // The right side is lit by its own control sample and has its own LDR resistance, so the
        // two sides compress independently and share just the settings.
        const float r = core.processSample (audio.right, control.right, 1);
        this->out (0) = { l, r };
    }

private:
    float value (const char* name) { return (float) this->readDouble (name); }

    // Single precision for either T, which is why value() narrows to float.
    flatOptoCompressor core;
    pinNames pins { *this, { "InAudio", "InControl" }, { "Out" } };
};
} // namespace

circuitRegistryEntry simplifiedOpto4Entry()
{
    return makeEntry<simplified_optical_compressor4> ("simplified_optical_compressor4");
}
} // namespace tubeforge::dynamics
