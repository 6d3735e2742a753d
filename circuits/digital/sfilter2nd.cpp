#include "circuits/digital/sfilter2nd.h"

#include "circuits/digital/crossover.h"
#include "circuits/digital/sfilter1st.h"

namespace tubeforge
{
namespace
{
const char* const sectionSuffixes[] = { "-freq", "-db", "-q", "-gaindb", "-cType" };

// The section number of a name "filter_kk-<suffix>" (any case) with kk two digits below n, and the suffix's
// index in sectionSuffixes; false for every other name.
bool parseSectionName (const juce::String& name, int n, int& section, int& suffix)
{
    if (name.length() < 11 || ! name.startsWithIgnoreCase ("filter_") || name[9] != '-')
        return false;
    const auto d1 = name[7], d2 = name[8];
    if (d1 < '0' || d1 > '9' || d2 < '0' || d2 > '9')
        return false;
    section = (int) (d1 - '0') * 10 + (int) (d2 - '0');
    if (section >= n)
        return false;
    const auto rest = name.substring (9);
    for (int i = 0; i < 5; ++i)
        if (rest.equalsIgnoreCase (sectionSuffixes[i]))
        {
            suffix = i;
            return true;
        }
    return false;
}
} // namespace

juce::String sectionParameter (int section, const char* suffix)
{
    return juce::String::formatted ("filter_%02d", section) + suffix;
}

const char* oldConfigType (int number)
{
    static const char* const types[] = { "eq", "ls", "hp", "hs", "lp", "bp", "n" };
    return number >= 0 && number <= 6 ? types[number] : "none";
}

template <typename T, int N>
s_filter_2nd<T, N>::s_filter_2nd (const juce::String& typeName, int suid, juce::ValueTree parameters,
                                  jSimpleArchive* archive, II_module* module)
    : standard_digital<T> (typeName, suid, std::move (parameters), archive, module)
{
    this->inputs[0].name = "In";
    this->outputs[0].name = "Out";
}

template <typename T, int N>
void s_filter_2nd<T, N>::getCircuitInfo (juce::String& keywords, juce::String& categories, juce::String& description,
                                         juce::String& version)
{
    describeCircuit (keywords, categories, description, version, "iir filter order", "IIR filters\nFilters",
                     N == 1 ? juce::String ("One 2nd order IIR filter.")
                            : "2nd order IIR filters (" + juce::String (N) + " in series).",
                     "140618");
}

template <typename T, int N>
void s_filter_2nd<T, N>::declareParameters()
{
    for (int k = 0; k < N; ++k)
    {
        this->storeParameter (sectionParameter (k, "-cType"), "none", false);
        this->storeParameter (sectionParameter (k, "-freq"), 1000.0, false);
        this->storeParameter (sectionParameter (k, "-db"), 0.0, false);
        this->storeParameter (sectionParameter (k, "-q"), 0.5, false);
        this->storeParameter (sectionParameter (k, "-gaindb"), 0.0, false);
    }
    this->storeParameter ("ENABLE", 1, false);
}

template <typename T, int N>
void s_filter_2nd<T, N>::convertOldConfig (const juce::String& index)
{
    const juce::String path = "filter_" + index + "-config";
    juce::String property;
    auto node = this->resolveParameterPath (path, property);
    const juce::var stored = node.getProperty (property);
    if (stored.isVoid() || ! stored.isInt())
        return;
    this->storeParameter ("filter_" + index + "-cType", juce::String (oldConfigType ((int) stored)), true);
    node = this->resolveParameterPath (path, property);
    node.removeProperty (property, nullptr);
}

template <typename T, int N>
void s_filter_2nd<T, N>::rebuild()
{
    for (int i = 0; i < 8; ++i)
        convertOldConfig (juce::String::formatted ("%02d", i));
    for (int k = 0; k < N; ++k)
    {
        const auto type = this->getParameterValue (sectionParameter (k, "-cType")).toString();
        const double freq = paramDouble (*this, sectionParameter (k, "-freq"));
        const double db = paramDouble (*this, sectionParameter (k, "-db"));
        const double q = paramDouble (*this, sectionParameter (k, "-q"));
        const double gaindb = paramDouble (*this, sectionParameter (k, "-gaindb"));
        m_filters[(size_t) k].setup (this->sampleRate, type, freq, db, q, gaindb);
    }
}

template <typename T, int N>
void s_filter_2nd<T, N>::prepare()
{
    for (auto& f : m_filters)
    {
        f.sampleRate = this->sampleRate;
        f.update();
        f.reset();
    }
}

template <typename T, int N>
processFunction s_filter_2nd<T, N>::getProcessFunction (bool mono)
{
    if (paramInt (*this, "ENABLE") != 1)
        return { static_cast<jcCircuitCommon*> (this), &passThroughStep };
    return standard_digital<T>::getProcessFunction (mono);
}

template <typename T, int N>
void s_filter_2nd<T, N>::processMono()
{
    T x = static_cast<T> (this->inputs[0].value->left);
    for (auto& f : m_filters)
        x = f.processBiquad (x, 0);
    this->outputs[0].value.left = this->outputs[0].value.right = static_cast<float> (x);
}

template <typename T, int N>
void s_filter_2nd<T, N>::processStereo()
{
    const pinValue in = *this->inputs[0].value;
    T l = static_cast<T> (in.left), r = static_cast<T> (in.right);
    // The channels are independent: stepping them side by side lets the two recursions overlap.
    for (auto& f : m_filters)
    {
        l = f.processBiquad (l, 0);
        r = f.processBiquad (r, 1);
    }
    this->outputs[0].value.left = static_cast<float> (l);
    this->outputs[0].value.right = static_cast<float> (r);
}

template <typename T, int N>
int s_filter_2nd<T, N>::parameterChanged (const juce::String& name, const juce::var& value)
{
    const optionalScopedLock guard (this->circuitLock);
    if (name.equalsIgnoreCase ("ENABLE"))
    {
        refreshStepFunctions (*this);
        return 0;
    }
    int section = 0, suffix = 0;
    if (! parseSectionName (name, N, section, suffix))
        return 0;
    auto& f = m_filters[(size_t) section];
    switch (suffix)
    {
        case 0: f.setFrequency (static_cast<double> (value)); break;
        case 1: f.setGainDb (static_cast<double> (value)); break;
        case 2: f.setQ (static_cast<double> (value)); break;
        case 3: f.setOutputGainDb (static_cast<double> (value)); break;
        default: f.setType (value.toString()); break;
    }
    return 0;
}

template class s_filter_2nd<float, 1>;
template class s_filter_2nd<float, 2>;
template class s_filter_2nd<float, 4>;
template class s_filter_2nd<float, 6>;
template class s_filter_2nd<float, 8>;
template class s_filter_2nd<double, 1>;
template class s_filter_2nd<double, 2>;
template class s_filter_2nd<double, 4>;
template class s_filter_2nd<double, 6>;
template class s_filter_2nd<double, 8>;

namespace
{
template <int N>
void registerChain (circuitRegistry& registry)
{
    addCircuitRegistryEntry (registry,
                             circuitRegistryEntry ("s_filter_2nd_" + juce::String (N),
                                                   &makeCircuit<s_filter_2nd<float, N>>,
                                                   &makeCircuit<s_filter_2nd<double, N>>,
                                                   &s_filter_2nd<float, N>::getCircuitInfo));
}
} // namespace

// The IIR filter and crossover types, in their fixed registry order.
void registerFilterCircuits (circuitRegistry& registry)
{
    // 1-5: second-order filter chains.
    registerChain<1> (registry);
    registerChain<2> (registry);
    registerChain<4> (registry);
    registerChain<6> (registry);
    registerChain<8> (registry);
    // 6-10: first-order filter chains "s_filter_1st_1", _2, _4, _6, _8 (s_filter_1st<T,N>).
    registerFirstOrderChains (registry);
    // 11-17: first-order crossovers "crossover_2" .. "crossover_8" (crossover<T,N-1,1>);
    // 18-24: second-order crossovers "crossover_2_2nd" .. "crossover_8_2nd" (crossover<T,N-1,2>).
    registerCrossovers (registry);
    // 25-31: "crossover_v2_2_2nd" .. "crossover_v2_8_2nd" (crossover_v2<T,N-1,2>).
    registerCrossoversV2 (registry);
}
} // namespace tubeforge
