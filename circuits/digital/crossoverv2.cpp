/*
 * Designs N lowpass filters from numbered frequency and q parameters and keeps them current as
 * those parameters change. declareParameters stores the defaults, rebuild designs every filter
 * from the stored values, and parameterChanged retunes just the one filter a name points to. Both
 * paths write the same bandFilters array.
 */
#include "circuits/digital/crossover.h"

#include "circuits/digital/sfilter1st.h"

namespace tubeforge
{
template <typename T, int N, int ORDER>
void crossover_v2<T, N, ORDER>::getCircuitInfo (juce::String& keywords, juce::String& categories,
                                                juce::String& description, juce::String& version)
{
    // N split points give N + 1 bands, so N = 3 is described with 4 outputs.
    describeCircuit (keywords, categories, description, version, "iir filter order crossover split",
                     "IIR filters\nFilters",
                     "2nd order crossover splitter with " + juce::String (N + 1) + " outputs.", "140903");
}

template <typename T, int N, int ORDER>
void crossover_v2<T, N, ORDER>::declareParameters()
{
    for (int k = 0; k < N; ++k)
    {
        this->storeParameter (crossoverParameter (k, "-freq"), crossoverDefaultFrequency (k), false);
        this->storeParameter (crossoverParameter (k, "-q"), 0.7, false);
    }
}

template <typename T, int N, int ORDER>
void crossover_v2<T, N, ORDER>::rebuild()
{
    for (int k = 0; k < N; ++k)
    {
        const double hz = paramDouble (*this, crossoverParameter (k, "-freq"));
        const double q = paramDouble (*this, crossoverParameter (k, "-q"));
        // The two zeros fill the gain arguments, which have no parameter here.
        this->bandFilters[(size_t) k].setup (this->sampleRate, "lp", hz, 0.0, q, 0.0);
    }
}

template <typename T, int N, int ORDER>
int crossover_v2<T, N, ORDER>::parameterChanged (const juce::String& name, const juce::var& value)
{
    const optionalScopedLock guard (this->circuitLock);
    int band = 0, suffix = 0;
    // One index digit is expected: with N = 2, "filter_1-q" gives band 1 and suffix 1, while
    // "filter_2-q" fails the range check and leaves the filters alone.
    if (matchFilterParameter (name, 1, N, { "-freq", "-q" }, band, suffix))
    {
        auto& f = this->bandFilters[(size_t) band];
        if (suffix == 0)
            f.setFrequency (static_cast<double> (value));
        else
            f.setQ (static_cast<double> (value));
    }
    return 0;
}

#define TF_CROSSOVER_V2(T, N, ORDER) template class crossover_v2<T, N, ORDER>;
TF_CROSSOVER_WIDTHS (TF_CROSSOVER_V2, float, 2)
TF_CROSSOVER_WIDTHS (TF_CROSSOVER_V2, double, 2)
#undef TF_CROSSOVER_V2
} // namespace tubeforge
