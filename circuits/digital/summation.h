#pragma once
// The weighted mixers: summation_circuit<T,N> ("summation_2".."summation_8", multiplier weights "weight0"..) and
// summation_db_circuit<T,N> ("summation_db_2".."summation_db_8", decibel weights "weightdb0"..). Both add N inputs,
// each times its weight, into "Out"; they share the per-sample kernels.

#include "circuits/digital/digitalcommon.h"

#include <array>

namespace tubeforge
{
// The kernels and weights shared by both mixer families of one T and N.
template <typename T, int N>
class weightedMixer : public standard_digital<T>
{
public:
    weightedMixer (const juce::String& typeName, int suid, juce::ValueTree parameters, jSimpleArchive* archive,
                   II_module* module);

    void processMono() override;
    void processStereo() override;

    std::array<T, N> m_weights {};  // silent until the first prepare

protected:
    // Index K of a weight name prefix + K (any case), or -1.
    static int weightIndex (const juce::String& name, const char* prefix);
};

// The two families differ only in how a weight parameter becomes a factor: "weight" + K as a multiplier, or
// "weightdb" + K in decibels.
template <typename T, int N, bool InDecibels>
class weightedMixerFamily : public weightedMixer<T, N>
{
public:
    using weightedMixer<T, N>::weightedMixer;

    int parameterChanged (const juce::String& name, const juce::var& value) override;
    void prepare() override;
    void declareParameters() override;

    static void getCircuitInfo (juce::String& keywords, juce::String& categories, juce::String& description,
                                juce::String& version);

private:
    static constexpr const char* prefix = InDecibels ? "weightdb" : "weight";
    static T factorOf (double v);
};

template <typename T, int N> using summation_circuit = weightedMixerFamily<T, N, false>;
template <typename T, int N> using summation_db_circuit = weightedMixerFamily<T, N, true>;

void registerSummationCircuits (circuitRegistry& registry);
} // namespace tubeforge
