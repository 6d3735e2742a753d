/*
 * Splits each sample into bands by repeated subtraction: a low-pass takes its share, and what is
 * left goes on to the next filter. prepare sets the rate and clears the histories, rebuild designs
 * the filters from the stored parameters, and the two process functions then run them once per
 * sample. The filters' histories carry over from sample to sample, so samples must arrive in
 * order. The end of the file instantiates the templates for both precisions and enters them in the
 * circuit registry.
 */
#include "circuits/digital/crossover.h"

#include "circuits/digital/sfilter1st.h"

#include <cmath>

namespace tubeforge
{
namespace
{
// One step of a band filter on channel ch: the first-order companion or the biquad (both flush their result).
template <int ORDER, typename T>
inline T bandStep (genfilter<T>& f, T x, int ch) noexcept
{
    // Chosen at compile time, so the sample loop carries no test. The class admits only orders 1
    // and 2, hence the other branch means second order.
    if constexpr (ORDER == 1)
        return f.processFirstOrder (x, ch);
    else
        return f.processBiquad (x, ch);
}
} // namespace

juce::String crossoverDefaultFrequency (int band)
{
    // Band 3 gives 200 * 5.359375 = 1071.875, which six digits print as "1071.88". That rounded
    // text is what gets stored as the default, so the filter starts from it and not from the exact
    // product.
    const float hz = 200.0f * std::pow (1.75f, (float) band);
    return juce::String::formatted ("%g", (double) hz);
}

juce::String crossoverParameter (int band, const char* suffix)
{
    // Band 2 with "-freq" gives "filter_2-freq". Declaring and reading both build the name here,
    // which keeps the two in step.
    return "filter_" + juce::String (band) + suffix;
}

template <typename T, int N, int ORDER>
crossoverBands<T, N, ORDER>::crossoverBands (const juce::String& typeName, int suid, juce::ValueTree parameters,
                                             jSimpleArchive* archive, II_module* module)
    : standard_digital<T> (typeName, suid, std::move (parameters), archive, module)
{
    // The base class depends on T, so its members are found only through this->.
    this->inputs[0].name = "In";
    // Runs up to and including N, because the remainder after the last filter has a pin of its
    // own.
    for (int k = 0; k <= N; ++k)
        this->outputs[(size_t) k].name = "Out" + juce::String (k);
}

template <typename T, int N, int ORDER>
void crossoverBands<T, N, ORDER>::prepare()
{
    for (auto& f : bandFilters)
    {
        f.setSampleRate (this->sampleRate); // a new rate clears the history first; designs when the rate is > 0
        // Needed as well as the rate call: when the rate has not changed, this is what clears the
        // history.
        f.reset();
    }
}

// Reads the left input only and writes the same value to both sides of each output. With N = 2 and
// an input of 1.0, a first band of 0.25 leaves 0.75; a second band of 0.5 leaves 0.25 for the last
// output, and the three add up to 1.0.
template <typename T, int N, int ORDER>
void crossoverBands<T, N, ORDER>::processMono()
{
    T rest = static_cast<T> (this->inputs[0].value->left);
    for (int k = 0; k < N; ++k)
    {
        const T y = bandStep<ORDER> (bandFilters[(size_t) k], rest, 0);
        const float out = static_cast<float> (y);
        this->outputs[(size_t) k].value = { out, out };
        // Subtracts y in full precision and not the rounded out, so in double the rounding of one
        // output does not travel into the following bands.
        rest = rest - y;
    }
    const float out = static_cast<float> (rest);
    this->outputs[(size_t) N].value = { out, out };
}

// Left and right share each filter's design but use channels 0 and 1 for their histories. Mono
// also runs on channel 0, so it continues the left history.
template <typename T, int N, int ORDER>
void crossoverBands<T, N, ORDER>::processStereo()
{
    const pinValue in = *this->inputs[0].value;
    T restL = static_cast<T> (in.left), restR = static_cast<T> (in.right);
    // The channels are independent: stepping them side by side lets the two recursions overlap.
    for (int k = 0; k < N; ++k)
    {
        auto& f = bandFilters[(size_t) k];
        const T yl = bandStep<ORDER> (f, restL, 0);
        const T yr = bandStep<ORDER> (f, restR, 1);
        this->outputs[(size_t) k].value = { static_cast<float> (yl), static_cast<float> (yr) };
        restL = restL - yl;
        restR = restR - yr;
    }
    this->outputs[(size_t) N].value = { static_cast<float> (restL), static_cast<float> (restR) };
}

template <typename T, int N, int ORDER>
void crossover<T, N, ORDER>::getCircuitInfo (juce::String& keywords, juce::String& categories,
                                             juce::String& description, juce::String& version)
{
    // For N = 3 and second order the description reads "2nd order crossover splitter with 4
    // outputs."
    describeCircuit (keywords, categories, description, version, "iir filter order crossover split",
                     "IIR filters\nFilters",
                     juce::String (ORDER == 1 ? "1st" : "2nd") + " order crossover splitter with " + juce::String (N + 1)
                         + " outputs.",
                     "140618");
}

template <typename T, int N, int ORDER>
void crossover<T, N, ORDER>::declareParameters()
{
    // Each name declared here is read back by rebuild, so a change to one loop needs the same
    // change in the other.
    for (int k = 0; k < N; ++k)
        this->storeParameter (crossoverParameter (k, "-freq"), crossoverDefaultFrequency (k), false);
}

template <typename T, int N, int ORDER>
void crossover<T, N, ORDER>::rebuild()
{
    for (int k = 0; k < N; ++k)
        this->bandFilters[(size_t) k].setup (this->sampleRate, "lp", paramDouble (*this, crossoverParameter (k, "-freq")),
                                             0.7, 0.5, 0.0);
}

template <typename T, int N, int ORDER>
int crossover<T, N, ORDER>::parameterChanged (const juce::String& name, const juce::var& value)
{
    const optionalScopedLock guard (this->circuitLock);
    int band = 0, suffix = 0;
    if (matchFilterParameter (name, 1, N, { "-freq" }, band, suffix))
        this->bandFilters[(size_t) band].setFrequency (static_cast<double> (value));
    // The result is 0 whether or not the name matched; a name that does not match changes nothing.
    return 0;
}

// The template bodies live in this file and the header declares these instances extern, so a
// width, order or precision not instantiated here would fail to link. The second-order
// crossoverBands instances also serve as the base of crossover_v2.
#define TF_CROSSOVER_BANDS(T, N, ORDER) template class crossoverBands<T, N, ORDER>;
#define TF_CROSSOVER(T, N, ORDER) template class crossover<T, N, ORDER>;
TF_CROSSOVER_WIDTHS (TF_CROSSOVER_BANDS, float, 1)
TF_CROSSOVER_WIDTHS (TF_CROSSOVER_BANDS, float, 2)
TF_CROSSOVER_WIDTHS (TF_CROSSOVER_BANDS, double, 1)
TF_CROSSOVER_WIDTHS (TF_CROSSOVER_BANDS, double, 2)
TF_CROSSOVER_WIDTHS (TF_CROSSOVER, float, 1)
TF_CROSSOVER_WIDTHS (TF_CROSSOVER, float, 2)
TF_CROSSOVER_WIDTHS (TF_CROSSOVER, double, 1)
TF_CROSSOVER_WIDTHS (TF_CROSSOVER, double, 2)
#undef TF_CROSSOVER_BANDS
#undef TF_CROSSOVER

namespace
{
// One registry row: "<prefix><N+1><suffix>" with the float and double class C<T,N,ORDER>.
template <template <typename, int, int> class C, int N, int ORDER>
void registerWidth (circuitRegistry& registry, const char* prefix, const char* suffix)
{
    // The name counts outputs, not boundaries: N = 1 with "crossover_" and "_2nd" registers
    // "crossover_2_2nd". The float class supplies the description for both precisions.
    addCircuitRegistryEntry (registry, circuitRegistryEntry (prefix + juce::String (N + 1) + suffix,
                                                             &makeCircuit<C<float, N, ORDER>>,
                                                             &makeCircuit<C<double, N, ORDER>>,
                                                             &C<float, N, ORDER>::getCircuitInfo));
}

// The seven rows of one family, in ascending width.
template <template <typename, int, int> class C, int ORDER>
void registerFamily (circuitRegistry& registry, const char* prefix, const char* suffix)
{
    // Written out one by one because N is a template argument and must be a constant, which a loop
    // variable is not.
    registerWidth<C, 1, ORDER> (registry, prefix, suffix);
    registerWidth<C, 2, ORDER> (registry, prefix, suffix);
    registerWidth<C, 3, ORDER> (registry, prefix, suffix);
    registerWidth<C, 4, ORDER> (registry, prefix, suffix);
    registerWidth<C, 5, ORDER> (registry, prefix, suffix);
    registerWidth<C, 6, ORDER> (registry, prefix, suffix);
    registerWidth<C, 7, ORDER> (registry, prefix, suffix);
}
} // namespace

void registerCrossovers (circuitRegistry& registry)
{
    // Both families share the prefix, so the suffix alone keeps "crossover_2" and
    // "crossover_2_2nd" apart. The order of the two calls sets the order of the rows.
    registerFamily<crossover, 1> (registry, "crossover_", "");
    registerFamily<crossover, 2> (registry, "crossover_", "_2nd");
}

void registerCrossoversV2 (circuitRegistry& registry)
{
    // There is no first-order call here, because crossover_v2 refuses any order but 2 at compile
    // time.
    registerFamily<crossover_v2, 2> (registry, "crossover_v2_", "_2nd");
}
} // namespace tubeforge
