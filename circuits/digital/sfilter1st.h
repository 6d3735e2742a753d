#pragma once
// s_filter_1st<T,N>: a chain of N first-order IIR sections (N = 1, 2, 4, 6, 8) as a circuit, with an "ENABLE"
// bypass. Section k is typed and tuned by "filter_kk-cType", "-freq", "-db", "-q" and "-gaindb" and runs the
// first-order companion of its genfilter; an older stored integer type under "filter_kk-config" is converted at
// every rebuild.

#include "circuits/digital/digitalcommon.h"
#include "circuits/digital/genfilter.h"

#include <array>
#include <initializer_list>

namespace tubeforge
{
template <typename T, int N>
class s_filter_1st : public standard_digital<T>
{
public:
    s_filter_1st (const juce::String& typeName, int suid, juce::ValueTree parameters, jSimpleArchive* archive,
                  II_module* module);

    int parameterChanged (const juce::String& name, const juce::var& value) override;
    void rebuild() override;
    void prepare() override;
    processFunction getProcessFunction (bool mono) override;
    void declareParameters() override;
    void processMono() override;
    void processStereo() override;
    void processBypass() noexcept { copyInputToOutput (*this); }

    // Turns an integer "filter_<nn>-config" into the type text "filter_<nn>-cType" and removes it.
    void convertConfigToType (const juce::String& nn);

    static void getCircuitInfo (juce::String& keywords, juce::String& categories, juce::String& description,
                                juce::String& version);

    std::array<genfilter<T>, N> m_filters;
};

// The type code of a legacy first-order "-config" number: 0 "ls", 1 "hp", 2 "hs", 3 "lp", else "none".
const char* firstOrderConfigType (int number);

// Matches a parameter name "filter_" + index + suffix, letter case ignored, without allocating. The index has
// exactly `digits` decimal digits (so "filter_00" for digits 2, "filter_0" for digits 1) and must be below count;
// the suffix must equal one of suffixes. Gives the index and the suffix's position in the list.
bool matchFilterParameter (const juce::String& name, int digits, int count, std::initializer_list<const char*> suffixes,
                           int& index, int& suffix) noexcept;

// Rows 6-10 of the filter registration list: "s_filter_1st_1", _2, _4, _6, _8.
void registerFirstOrderChains (circuitRegistry& registry);

extern template class s_filter_1st<float, 1>;
extern template class s_filter_1st<float, 2>;
extern template class s_filter_1st<float, 4>;
extern template class s_filter_1st<float, 6>;
extern template class s_filter_1st<float, 8>;
extern template class s_filter_1st<double, 1>;
extern template class s_filter_1st<double, 2>;
extern template class s_filter_1st<double, 4>;
extern template class s_filter_1st<double, 6>;
extern template class s_filter_1st<double, 8>;
} // namespace tubeforge
