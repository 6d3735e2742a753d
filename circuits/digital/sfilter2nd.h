#pragma once
// s_filter_2nd<T,N>: a chain of N second-order IIR sections (N = 1, 2, 4, 6, 8) as a circuit, with an "ENABLE"
// bypass. Section k is configured by "filter_kk-cType", "-freq", "-db", "-q" and "-gaindb"; an older stored integer
// type under "filter_kk-config" is converted at every rebuild.

#include "circuits/digital/digitalcommon.h"
#include "circuits/digital/genfilter.h"

#include <array>

namespace tubeforge
{
template <typename T, int N>
class s_filter_2nd : public standard_digital<T>
{
public:
    s_filter_2nd (const juce::String& typeName, int suid, juce::ValueTree parameters, jSimpleArchive* archive,
                  II_module* module);

    int parameterChanged (const juce::String& name, const juce::var& value) override;
    void rebuild() override;
    void prepare() override;
    processFunction getProcessFunction (bool mono) override;
    void declareParameters() override;
    void processMono() override;
    void processStereo() override;
    void processBypass() noexcept { copyInputToOutput (*this); }

    // Converts "filter_<index>-config" (a 32-bit integer) into "-cType" and removes it.
    void convertOldConfig (const juce::String& index);

    static void getCircuitInfo (juce::String& keywords, juce::String& categories, juce::String& description,
                                juce::String& version);

    std::array<genfilter<T>, N> m_filters;
};

// The section parameter name "filter_kk" + suffix.
juce::String sectionParameter (int section, const char* suffix);
// The type text of an old "-config" number.
const char* oldConfigType (int number);

// Registers the IIR filter and crossover circuit types.
void registerFilterCircuits (circuitRegistry& registry);

extern template class s_filter_2nd<float, 1>;
extern template class s_filter_2nd<float, 2>;
extern template class s_filter_2nd<float, 4>;
extern template class s_filter_2nd<float, 6>;
extern template class s_filter_2nd<float, 8>;
extern template class s_filter_2nd<double, 1>;
extern template class s_filter_2nd<double, 2>;
extern template class s_filter_2nd<double, 4>;
extern template class s_filter_2nd<double, 6>;
extern template class s_filter_2nd<double, 8>;
} // namespace tubeforge
