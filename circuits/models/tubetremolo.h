#pragma once
// tube_tremolo<T>: a triode whose grid bias a sine oscillator sweeps, so that its gain (and the loudness of what
// passes) rises and falls at the oscillator's rate. Its definition is its class file (tube_tremolo.circuit); the
// engine builds the stage's transfer curve from it as for every tube stage. From there the class runs its own
// kernel: the input (times a pregain) plus the oscillating bias goes through the curve, and what the bias alone
// produces is taken away again, exactly (noise reduction: the curve's answer to the bias alone is subtracted) or
// by a one-pole high-pass. No pole-zero filter takes part.

#include "circuits/models/tubestage_pattern.h"

namespace tubeforge
{
template <typename T>
class tube_tremolo : public netlist_stage<T>
{
public:
    tube_tremolo (const netlistClass& cls, const juce::String& typeName, int suid, juce::ValueTree parameters,
                  jSimpleArchive* archive, II_module* module);

    void declareParameters() override;
    void rebuild() override;
    bool analysesWhilePlaying() override { return false; }
    int parameterChanged (const juce::String& name, const juce::var& value) override;
    processFunction getProcessFunction (bool mono) override;
    juce::String kernelName (bool) override { return "tubeTremoloKernel"; }
    resetFunction getNonFiniteReset() override { return {}; }

    // One sample: InA's left value in, both values of OutA out.
    static void processSample (void* object) noexcept;

    // Oscillator and gains, as rebuild and the change handler set them.
    double m_fPhase = 0.0;      // radians, kept in [0, 2 pi)
    double m_fPhaseStep = 0.0;  // radians per sample
    double m_fFixedOffset = 0.0;
    double m_fSineAmplitude = 0.0;
    double m_fPregain = 1.0;
    double m_fOutputGain = 1.0;
    bool m_bNoiseReduction = true;
    genfilter<T> m_highpass;

private:
    // Applies one of the tremolo's own parameters; false for any other name.
    bool applyOwnParameter (const juce::String& name, const juce::var& value);
    void setRate (double hz);
    void setPregain (double gain);
};

// The tremolo's own parameters with their defaults, in declaration order.
struct tremoloParameter
{
    const char* name;
    double defaultValue;
    bool integer;
};
extern const tremoloParameter tremoloParameters[6];

template <typename T>
II_circuit* createTubeTremolo (const juce::String& typeName, int suid, juce::ValueTree parameters,
                               jSimpleArchive* archive, II_module* module);

extern template class tube_tremolo<float>;
extern template class tube_tremolo<double>;
} // namespace tubeforge
