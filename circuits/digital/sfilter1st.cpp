#include "circuits/digital/sfilter1st.h"

#include "circuits/digital/sfilter2nd.h"

namespace tubeforge
{
namespace
{
inline juce::juce_wchar lowerAscii (juce::juce_wchar c) noexcept
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// Section parameter suffixes in the order parameterChanged tests them.
enum { sFreq, sDb, sQ, sGainDb, sType };
} // namespace

const char* firstOrderConfigType (int number)
{
    static const char* const types[] = { "ls", "hp", "hs", "lp" };
    return number >= 0 && number <= 3 ? types[number] : "none";
}

bool matchFilterParameter (const juce::String& name, int digits, int count, std::initializer_list<const char*> suffixes,
                           int& index, int& suffix) noexcept
{
    auto p = name.getCharPointer();
    for (const char* s = "filter_"; *s != 0; ++s, ++p)
        if (lowerAscii (*p) != (juce::juce_wchar) *s)
            return false;
    int value = 0;
    for (int d = 0; d < digits; ++d, ++p)
    {
        const auto c = *p;
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (int) (c - '0');
    }
    if (value >= count)
        return false;
    int position = 0;
    for (const char* s : suffixes)
    {
        auto q = p;
        const char* t = s;
        while (*t != 0 && lowerAscii (*q) == lowerAscii ((juce::juce_wchar) *t))
        {
            ++q;
            ++t;
        }
        if (*t == 0 && *q == 0)
        {
            index = value;
            suffix = position;
            return true;
        }
        ++position;
    }
    return false;
}

template <typename T, int N>
s_filter_1st<T, N>::s_filter_1st (const juce::String& typeName, int suid, juce::ValueTree parameters,
                                  jSimpleArchive* archive, II_module* module)
    : standard_digital<T> (typeName, suid, std::move (parameters), archive, module)
{
    this->inputs[0].name = "In";
    this->outputs[0].name = "Out";
}

template <typename T, int N>
void s_filter_1st<T, N>::getCircuitInfo (juce::String& keywords, juce::String& categories, juce::String& description,
                                         juce::String& version)
{
    describeCircuit (keywords, categories, description, version, "iir filter order", "IIR filters\nFilters",
                     N == 1 ? juce::String ("One 1st order IIR filter.")
                            : "1st order IIR filters (" + juce::String (N) + " in series).",
                     "140618");
}

template <typename T, int N>
void s_filter_1st<T, N>::declareParameters()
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
void s_filter_1st<T, N>::convertConfigToType (const juce::String& nn)
{
    juce::String property;
    auto node = this->resolveParameterPath ("filter_" + nn + "-config", property);
    if (! node.isValid())
        return;
    const juce::var stored = node.getProperty (property);
    if (! stored.isInt())
        return;
    this->storeParameter ("filter_" + nn + "-cType", juce::String (firstOrderConfigType ((int) stored)), true);
    node.removeProperty (property, nullptr);
}

template <typename T, int N>
void s_filter_1st<T, N>::rebuild()
{
    for (int i = 0; i < 8; ++i)
        convertConfigToType (juce::String::formatted ("%02d", i));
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
void s_filter_1st<T, N>::prepare()
{
    // setSampleRate clears a section's history on a new rate and designs it (nothing while the rate is <= 0).
    for (auto& f : m_filters)
    {
        f.setSampleRate (this->sampleRate);
        f.reset();
    }
}

template <typename T, int N>
processFunction s_filter_1st<T, N>::getProcessFunction (bool mono)
{
    if (paramInt (*this, "ENABLE") != 1)
        return { static_cast<jcCircuitCommon*> (this), &passThroughStep };
    return standard_digital<T>::getProcessFunction (mono);
}

template <typename T, int N>
void s_filter_1st<T, N>::processMono()
{
    T x = static_cast<T> (this->inputs[0].value->left);
    for (auto& f : m_filters)
        x = f.processFirstOrder (x, 0);
    this->outputs[0].value.left = this->outputs[0].value.right = static_cast<float> (x);
}

template <typename T, int N>
void s_filter_1st<T, N>::processStereo()
{
    const pinValue in = *this->inputs[0].value;
    T l = static_cast<T> (in.left), r = static_cast<T> (in.right);
    for (auto& f : m_filters)
    {
        l = f.processFirstOrder (l, 0);
        r = f.processFirstOrder (r, 1);
    }
    this->outputs[0].value.left = static_cast<float> (l);
    this->outputs[0].value.right = static_cast<float> (r);
}

template <typename T, int N>
int s_filter_1st<T, N>::parameterChanged (const juce::String& name, const juce::var& value)
{
    const optionalScopedLock guard (this->circuitLock);
    if (name.equalsIgnoreCase ("ENABLE"))
    {
        refreshStepFunctions (*this);
        return 0;
    }
    // Other names, "-config" and "<meta>" included, change nothing; no notification is passed on.
    int section = 0, suffix = 0;
    if (! matchFilterParameter (name, 2, N, { "-freq", "-db", "-q", "-gaindb", "-cType" }, section, suffix))
        return 0;
    auto& f = m_filters[(size_t) section];
    switch (suffix)
    {
        case sFreq: f.setFrequency (static_cast<double> (value)); break;
        case sDb: f.setGainDb (static_cast<double> (value)); break;
        case sQ: f.setQ (static_cast<double> (value)); break;
        case sGainDb: f.setOutputGainDb (static_cast<double> (value)); break;
        default: f.setType (value.toString()); break;
    }
    return 0;
}

template class s_filter_1st<float, 1>;
template class s_filter_1st<float, 2>;
template class s_filter_1st<float, 4>;
template class s_filter_1st<float, 6>;
template class s_filter_1st<float, 8>;
template class s_filter_1st<double, 1>;
template class s_filter_1st<double, 2>;
template class s_filter_1st<double, 4>;
template class s_filter_1st<double, 6>;
template class s_filter_1st<double, 8>;

namespace
{
template <int N>
void registerChain (circuitRegistry& registry)
{
    addCircuitRegistryEntry (registry,
                             circuitRegistryEntry ("s_filter_1st_" + juce::String (N),
                                                   &makeCircuit<s_filter_1st<float, N>>,
                                                   &makeCircuit<s_filter_1st<double, N>>,
                                                   &s_filter_1st<float, N>::getCircuitInfo));
}
} // namespace

void registerFirstOrderChains (circuitRegistry& registry)
{
    registerChain<1> (registry);
    registerChain<2> (registry);
    registerChain<4> (registry);
    registerChain<6> (registry);
    registerChain<8> (registry);
}
} // namespace tubeforge
