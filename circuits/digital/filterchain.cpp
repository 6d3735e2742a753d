/*
 * Runs a signal through N IIR sections in series and keeps their designs in step with the
 * circuit's named parameters. rebuild first converts old integer types, then designs each section
 * from its stored values; prepare applies the sample rate and clears the histories before playing.
 * parameterChanged parses a name into a section and a suffix and updates that one section under
 * the circuit lock. ENABLE acts earlier, in getProcessFunction, which picks either the filters or
 * a plain copy. The end of the file registers both orders in five lengths.
 */
#include "circuits/digital/filterchain.h"

namespace tubeforge
{
namespace
{
// Changes A to Z only, by adding 32 ('A' 65 becomes 'a' 97), so the result depends on no locale
// and other characters pass unchanged.
inline juce::juce_wchar lowerAscii (juce::juce_wchar c) noexcept
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// Section parameter suffixes in the order parameterChanged tests them.
enum { sFreq, sDb, sQ, sGainDb, sType };
} // namespace

juce::String sectionParameter (int section, const char* suffix)
{
    // Two digits with a leading zero: section 3 with "-freq" gives "filter_03-freq", the form
    // parameterChanged matches with digits set to 2.
    return juce::String::formatted ("filter_%02d", section) + suffix;
}

const char* oldConfigType (int number)
{
    static const char* const types[] = { "eq", "ls", "hp", "hs", "lp", "bp", "n" };
    // The bounds must follow the table's length; a number outside them, negative ones included,
    // becomes "none".
    return number >= 0 && number <= 6 ? types[number] : "none";
}

const char* firstOrderConfigType (int number)
{
    static const char* const types[] = { "ls", "hp", "hs", "lp" };
    return number >= 0 && number <= 3 ? types[number] : "none";
}

bool matchFilterParameter (const juce::String& name, int digits, int count, std::initializer_list<const char*> suffixes,
                           int& index, int& suffix) noexcept
{
    auto p = name.getCharPointer();
    // A name shorter than the prefix stops here too, because its terminating zero differs from the
    // expected letter, so p never moves past the end.
    for (const char* s = "filter_"; *s != 0; ++s, ++p)
        if (lowerAscii (*p) != (juce::juce_wchar) *s)
            return false;
    int value = 0;
    for (int d = 0; d < digits; ++d, ++p)
    {
        const auto c = *p;
        if (c < '0' || c > '9')
            return false;
        // Builds the index digit by digit: "03" gives 0, then 0 * 10 + 3 = 3.
        value = value * 10 + (int) (c - '0');
    }
    // With a count of 4, "filter_04-q" is refused, so callers can index their arrays with the
    // result directly.
    if (value >= count)
        return false;
    int position = 0;
    for (const char* s : suffixes)
    {
        // Each candidate starts again at the first character after the digits.
        auto q = p;
        const char* t = s;
        while (*t != 0 && lowerAscii (*q) == lowerAscii ((juce::juce_wchar) *t))
        {
            ++q;
            ++t;
        }
        // Both texts must end together, so "-q" matches neither "-qx" nor a bare "-". index and
        // suffix are written only on a match.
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

template <typename T, int N, int ORDER>
void iirFilterChain<T, N, ORDER>::getCircuitInfo (juce::String& keywords, juce::String& categories,
                                                  juce::String& description, juce::String& version)
{
    const juce::String order = ORDER == 1 ? "1st" : "2nd";
    describeCircuit (keywords, categories, description, version, "iir filter order", "IIR filters\nFilters",
                     N == 1 ? "One " + order + " order IIR filter."
                            : order + " order IIR filters (" + juce::String (N) + " in series).",
                     "140618");
}

template <typename T, int N, int ORDER>
void iirFilterChain<T, N, ORDER>::declareParameters()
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

template <typename T, int N, int ORDER>
void iirFilterChain<T, N, ORDER>::convertOldConfig (const juce::String& nn)
{
    const juce::String path = "filter_" + nn + "-config";
    juce::String property;
    auto node = this->resolveParameterPath (path, property);
    if (! node.isValid())
        return;
    const juce::var stored = node.getProperty (property);
    // A missing or non-integer value ends the conversion, so a later rebuild finds nothing to do
    // once the property has been removed.
    if (! stored.isInt())
        return;
    const int number = (int) stored;
    // The same number means different types in the two orders: 3 becomes "lp" in a first-order
    // chain but "hs" in a second-order one.
    this->storeParameter ("filter_" + nn + "-cType",
                          juce::String (ORDER == 1 ? firstOrderConfigType (number) : oldConfigType (number)), true);
    node = this->resolveParameterPath (path, property);
    node.removeProperty (property, nullptr);
}

template <typename T, int N, int ORDER>
void iirFilterChain<T, N, ORDER>::rebuild()
{
    // Covers indices 00 to 07 whatever N is, and must come before the loop below, which reads the
    // "-cType" values written here.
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

template <typename T, int N, int ORDER>
void iirFilterChain<T, N, ORDER>::prepare()
{
    for (auto& f : m_filters)
    {
        if constexpr (ORDER == 1)
        {
            // setSampleRate clears a section's history on a new rate and designs it (nothing while the rate is <= 0).
            f.setSampleRate (this->sampleRate);
        }
        else
        {
            // The rate is assigned directly here, so update has to follow to redesign the section
            // for it.
            f.sampleRate = this->sampleRate;
            f.update();
        }
        // Clears the history in both orders, so no section starts with state from an earlier run.
        f.reset();
    }
}

template <typename T, int N, int ORDER>
processFunction iirFilterChain<T, N, ORDER>::getProcessFunction (bool mono)
{
    // Only the integer 1 selects filtering; 0, 2 or any other value copies the input.
    if (paramInt (*this, "ENABLE") != 1)
        return { static_cast<jcCircuitCommon*> (this), &passThroughStep };
    return standard_digital<T>::getProcessFunction (mono);
}

template <typename T, int N, int ORDER>
void iirFilterChain<T, N, ORDER>::processMono()
{
    // Reads the left input alone, uses the channel 0 history, and writes the result to both
    // outputs.
    T x = static_cast<T> (this->inputs[0].value->left);
    for (auto& f : m_filters)
        x = step (f, x, 0);
    this->outputs[0].value.left = this->outputs[0].value.right = static_cast<float> (x);
}

template <typename T, int N, int ORDER>
void iirFilterChain<T, N, ORDER>::processStereo()
{
    const pinValue in = *this->inputs[0].value;
    T l = static_cast<T> (in.left), r = static_cast<T> (in.right);
    // The channels are independent: stepping them side by side lets the two recursions overlap.
    for (auto& f : m_filters)
    {
        l = step (f, l, 0);
        r = step (f, r, 1);
    }
    this->outputs[0].value.left = static_cast<float> (l);
    this->outputs[0].value.right = static_cast<float> (r);
}

template <typename T, int N, int ORDER>
int iirFilterChain<T, N, ORDER>::parameterChanged (const juce::String& name, const juce::var& value)
{
    // Held until return, so the refresh and the section updates below both run under the circuit
    // lock.
    const optionalScopedLock guard (this->circuitLock);
    if (name.equalsIgnoreCase ("ENABLE"))
    {
        // The choice between filtering and copying is made in getProcessFunction, so a new ENABLE
        // value needs the step functions fetched again.
        refreshStepFunctions (*this);
        return 0;
    }
    // Other names, "-config" and "<meta>" included, change nothing; no notification is passed on.
    int section = 0, suffix = 0;
    // The order of this list must equal that of the suffix enum, because the position found is
    // used as the switch value: "filter_02-gaindb" gives section 2 and suffix 3, sGainDb. "-cType"
    // falls to the default case.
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

// The empty first argument turns the header's extern declarations into the actual instantiations.
TUBEFORGE_FILTER_CHAIN_INSTANCES (, 1)
TUBEFORGE_FILTER_CHAIN_INSTANCES (, 2)

namespace
{
// Appends the length to the prefix, so "s_filter_1st_" with N = 4 registers "s_filter_1st_4". The
// float variant's description serves both sample types, since its text depends only on N and
// ORDER.
template <template <typename, int> class Chain, int N>
void registerChain (circuitRegistry& registry, const char* prefix)
{
    addCircuitRegistryEntry (registry, circuitRegistryEntry (prefix + juce::String (N), &makeCircuit<Chain<float, N>>,
                                                             &makeCircuit<Chain<double, N>>,
                                                             &Chain<float, N>::getCircuitInfo));
}

template <template <typename, int> class Chain>
void registerChains (circuitRegistry& registry, const char* prefix)
{
    // These lengths are the ones the instance macro lists; keep the two in step.
    registerChain<Chain, 1> (registry, prefix);
    registerChain<Chain, 2> (registry, prefix);
    registerChain<Chain, 4> (registry, prefix);
    registerChain<Chain, 6> (registry, prefix);
    registerChain<Chain, 8> (registry, prefix);
}
} // namespace

void registerSecondOrderChains (circuitRegistry& registry)
{
    registerChains<s_filter_2nd> (registry, "s_filter_2nd_");
}

void registerFirstOrderChains (circuitRegistry& registry)
{
    registerChains<s_filter_1st> (registry, "s_filter_1st_");
}
} // namespace tubeforge
