/*
 * Runs a feedback compressor core, chosen by a traits type, as a circuit with one input and one
 * output pin. Settings live in the circuit's parameters: prepare hands all of them to the core at
 * once, and a later change passes on just the settings whose name matches, under the circuit lock.
 * Audio then goes through the core sample by sample, one channel index per side. Small overloads
 * chosen by core type add the extra effects of threshold and attack.
 */
#pragma once
// The frame of the feedback optical compressors "simplified_optical_compressor", "...2" and "...3".

#include "circuits/effects/dynamics/dynamicscircuit.h"
#include "circuits/effects/dynamics/optocompressor.h"

namespace tubeforge::dynamics
{
// What the threshold and attack settings drive beyond the shared core, per core.
inline void applyThreshold (simpleOptoCompressor&, float) {}
inline void applyThreshold (simpleOptoCompressor2& core, float t) { core.setThresholdMakeup (t); }
inline void applyThreshold (simpleOptoCompressor3& core, float t) { core.setThresholdTone (t); }
inline void applyAttack (simpleOptoCompressor&, float) {}
// The overload is picked at compile time from the core's type, so a new core needs a viable match
// for both helpers even where it has nothing extra to drive.
inline void applyAttack (simpleOptoCompressor2& core, float ms) { core.setFollowerAttackMs (ms); }

// One feedback compressor core between "In" and "Out"; the core is single precision in both instances. Traits
// give the core class, the registry texts and the defaults of amount, bass and attack.
template <typename T, typename Traits>
class feedbackOptoCircuit : public dynamicsCircuit<T>
{
public:
    static constexpr const char* keywords = "simplified opto compressor feedback";
    static constexpr const char* description = Traits::description;
    static constexpr const char* version = "140618";

    using dynamicsCircuit<T>::dynamicsCircuit;

    void declareParameters() override
    {
        this->declare ("fThresholdLin01", 0.08);
        this->declare ("fGainDb", 4.0);
        this->declare ("fAmountLin01", Traits::amount);
        this->declare ("fBassHz", Traits::bassHz);
        this->declare ("fAttackMs", Traits::attackMs);
    }

    void prepare() override
    {
        const auto fs = (float) this->sampleRate;
        // The five settings are all floats passed by position, so a swapped pair would still
        // compile.
        core.prepare (fs, true, value ("fThresholdLin01"), value ("fGainDb"), value ("fAmountLin01"),
                      value ("fBassHz"), value ("fAttackMs"));
    }

    // The new value is read back through the parameter store, not taken from the unnamed argument,
    // so the core gets the same transformed number as in prepare.
    int parameterChanged (const juce::String& name, const juce::var&) override
    {
        optionalScopedLock lock (this->circuitLock);
        if (nameMatches (name, "fThresholdLin01"))
        {
            core.setThresholdLin01 (value ("fThresholdLin01"));
            applyThreshold (core, value ("fThresholdLin01"));
        }
        if (nameMatches (name, "fGainDb"))
            core.setGainDb (value ("fGainDb"));
        if (nameMatches (name, "fAmountLin01"))
            core.setAmountLin01 (value ("fAmountLin01"));
        if (nameMatches (name, "fBassHz"))
            core.setBassHz (value ("fBassHz"));
        if (nameMatches (name, "fAttackMs"))
        {
            core.setAttackMs (value ("fAttackMs"));
            applyAttack (core, value ("fAttackMs"));
        }
        return 0;
    }

    void processMono() override { this->writeBoth (0, core.processSample (this->in (0).left, 0)); }

    void processStereo() override
    {
        // Copies the input, so both channels are read before the output is written.
        const auto x = this->in (0);
        const float l = core.processSample (x.left, 0);
        const float r = core.processSample (x.right, 1);
        this->out (0) = { l, r };
    }

private:
    float value (const char* name) { return (float) this->readDouble (name); }

    typename Traits::core core;
    pinNames pins { *this, { "In" }, { "Out" } };
};
} // namespace tubeforge::dynamics
