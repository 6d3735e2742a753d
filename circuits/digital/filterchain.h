#pragma once
// iirFilterChain<T,N,ORDER>: a chain of N IIR sections of one order (1 or 2) as a circuit, with an "ENABLE" bypass.
// Section k is configured by "filter_kk-cType", "-freq", "-db", "-q" and "-gaindb"; an older stored integer type
// under "filter_kk-config" is converted at every rebuild. s_filter_1st and s_filter_2nd are its two orders.

#include "circuits/digital/digitalcommon.h"
#include "circuits/digital/genfilter.h"
#include "framework/pinnames.h"

#include <array>
#include <initializer_list>

namespace tubeforge
{
template <typename T, int N, int ORDER>
class iirFilterChain : public standard_digital<T>
{
    static_assert (ORDER == 1 || ORDER == 2, "sections are first or second order");

public:
    using standard_digital<T>::standard_digital;

    int parameterChanged (const juce::String& name, const juce::var& value) override;
    void rebuild() override;
    bool analysesWhilePlaying() override { return false; }
    bool hasPassesOfItsOwn() override { return true; }
    void prepare() override;
    processFunction getProcessFunction (bool mono) override;
    void declareParameters() override;
    void processMono() override;
    void processStereo() override;
    void processBypass() noexcept { copyInputToOutput (*this); }

    // Turns an integer "filter_<nn>-config" into the type text "filter_<nn>-cType" and removes it.
    void convertOldConfig (const juce::String& nn);

    static void getCircuitInfo (juce::String& keywords, juce::String& categories, juce::String& description,
                                juce::String& version);

    std::array<genfilter<T>, N> m_filters;

private:
    static T step (genfilter<T>& f, T x, int channel) noexcept
    {
        if constexpr (ORDER == 1)
            return f.processFirstOrder (x, channel);
        else
            return f.processBiquad (x, channel);
    }
    pinNames pins { *this, { "In" }, { "Out" } };
};

template <typename T, int N>
class s_filter_1st : public iirFilterChain<T, N, 1>
{
public:
    using iirFilterChain<T, N, 1>::iirFilterChain;
};

template <typename T, int N>
class s_filter_2nd : public iirFilterChain<T, N, 2>
{
public:
    using iirFilterChain<T, N, 2>::iirFilterChain;
};

// The section parameter name "filter_kk" + suffix.
juce::String sectionParameter (int section, const char* suffix);
// The type text of an old second-order "-config" number: 0 "eq", 1 "ls", 2 "hp", 3 "hs", 4 "lp", 5 "bp", 6 "n".
const char* oldConfigType (int number);
// The type text of an old first-order "-config" number: 0 "ls", 1 "hp", 2 "hs", 3 "lp", else "none".
const char* firstOrderConfigType (int number);

// Matches a parameter name "filter_" + index + suffix, letter case ignored, without allocating. The index has
// exactly `digits` decimal digits (so "filter_00" for digits 2, "filter_0" for digits 1) and must be below count;
// the suffix must equal one of suffixes. Gives the index and the suffix's position in the list.
bool matchFilterParameter (const juce::String& name, int digits, int count, std::initializer_list<const char*> suffixes,
                           int& index, int& suffix) noexcept;

// Rows 1-5 of the filter registration list: "s_filter_2nd_1", _2, _4, _6, _8.
void registerSecondOrderChains (circuitRegistry& registry);
// Rows 6-10: "s_filter_1st_1", _2, _4, _6, _8.
void registerFirstOrderChains (circuitRegistry& registry);

#define TUBEFORGE_FILTER_CHAIN_INSTANCES(prefix, order)                                                              \
    prefix template class iirFilterChain<float, 1, order>;                                                           \
    prefix template class iirFilterChain<float, 2, order>;                                                           \
    prefix template class iirFilterChain<float, 4, order>;                                                           \
    prefix template class iirFilterChain<float, 6, order>;                                                           \
    prefix template class iirFilterChain<float, 8, order>;                                                           \
    prefix template class iirFilterChain<double, 1, order>;                                                          \
    prefix template class iirFilterChain<double, 2, order>;                                                          \
    prefix template class iirFilterChain<double, 4, order>;                                                          \
    prefix template class iirFilterChain<double, 6, order>;                                                          \
    prefix template class iirFilterChain<double, 8, order>;

TUBEFORGE_FILTER_CHAIN_INSTANCES (extern, 1)
TUBEFORGE_FILTER_CHAIN_INSTANCES (extern, 2)
} // namespace tubeforge
