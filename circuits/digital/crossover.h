#pragma once
// Crossover splitters: one input "In" split into N+1 bands "Out0" .. "Out<N>" (N = 1 to 7 band boundaries).
// Output k (k < N) is the low-pass of band filter k applied to what outputs 0 .. k-1 left of the input; output N
// is what remains after all N bands, so the outputs of one sample add up to the input (in float exactly: the last
// output is the input minus the other outputs, subtracted in band order).
//
// - crossover<T,N,1>: first-order bands ("crossover_2" .. "crossover_8");
// - crossover<T,N,2>: second-order bands with Q 0.5 ("crossover_2_2nd" .. "crossover_8_2nd");
// - crossover_v2<T,N,2>: second-order bands with a Q per band ("crossover_v2_2_2nd" .. "crossover_v2_8_2nd").
// The second-order kinds run the very same kernels (crossoverBands<T,N,2>).

#include "circuits/digital/digitalcommon.h"
#include "circuits/digital/genfilter.h"

#include <array>

namespace tubeforge
{
// The band filters, the pins, the prepare step and the per-sample kernels every crossover kind shares.
template <typename T, int N, int ORDER>
class crossoverBands : public standard_digital<T>
{
    static_assert (N >= 1 && N <= 7, "a crossover has 1 to 7 band boundaries");
    static_assert (ORDER == 1 || ORDER == 2, "band filters are of first or second order");

public:
    crossoverBands (const juce::String& typeName, int suid, juce::ValueTree parameters, jSimpleArchive* archive,
                    II_module* module);

    // Puts every band filter on the circuit's rate (designing it from its stored settings) and clears its history.
    void prepare() override;
    void processMono() override;
    void processStereo() override;
    // Its rebuild designs the band filters in place.
    bool analysesWhilePlaying() override { return false; }
    bool hasPassesOfItsOwn() override { return true; }

    std::array<genfilter<T>, N> bandFilters;
};

template <typename T, int N, int ORDER>
class crossover : public crossoverBands<T, N, ORDER>
{
public:
    using crossoverBands<T, N, ORDER>::crossoverBands;

    // "filter_<k>-freq" for every band, with the default texts of crossoverDefaultFrequency.
    void declareParameters() override;
    // Every band filter becomes "lp" at its parameter's frequency, Q 0.5, gain 0.7 dB, output gain 0 dB.
    void rebuild() override;
    // A band frequency redesigns that band and keeps every history; always 0, nothing passed on.
    int parameterChanged (const juce::String& name, const juce::var& value) override;

    static void getCircuitInfo (juce::String& keywords, juce::String& categories, juce::String& description,
                                juce::String& version);
};

template <typename T, int N, int ORDER>
class crossover_v2 : public crossoverBands<T, N, 2>
{
    static_assert (ORDER == 2, "the second version exists with second-order bands only");

public:
    using crossoverBands<T, N, 2>::crossoverBands;

    // "filter_<k>-freq" (default text) and "filter_<k>-q" (0.7) for every band.
    void declareParameters() override;
    // Every band filter becomes "lp" at its parameters' frequency and Q, gains 0 dB.
    void rebuild() override;
    // A band frequency or Q redesigns that band and keeps every history; always 0, nothing passed on.
    int parameterChanged (const juce::String& name, const juce::var& value) override;

    static void getCircuitInfo (juce::String& keywords, juce::String& categories, juce::String& description,
                                juce::String& version);
};

// The default frequency text of band k: 200 * 1.75^k in single precision, printed with six significant digits
// ("200", "350", "612.5", "1071.88", "1875.78", "3282.62", "5744.58").
juce::String crossoverDefaultFrequency (int band);
// "filter_<band>" + suffix.
juce::String crossoverParameter (int band, const char* suffix);

// Rows 11-24 of the filter registration list: "crossover_2" .. "crossover_8", then "crossover_2_2nd" ..
// "crossover_8_2nd".
void registerCrossovers (circuitRegistry& registry);
// Rows 25-31: "crossover_v2_2_2nd" .. "crossover_v2_8_2nd".
void registerCrossoversV2 (circuitRegistry& registry);

#define TF_CROSSOVER_WIDTHS(X, T, ORDER) \
    X (T, 1, ORDER) X (T, 2, ORDER) X (T, 3, ORDER) X (T, 4, ORDER) X (T, 5, ORDER) X (T, 6, ORDER) X (T, 7, ORDER)
#define TF_EXTERN_CROSSOVER_BANDS(T, N, ORDER) extern template class crossoverBands<T, N, ORDER>;
#define TF_EXTERN_CROSSOVER(T, N, ORDER) extern template class crossover<T, N, ORDER>;
#define TF_EXTERN_CROSSOVER_V2(T, N, ORDER) extern template class crossover_v2<T, N, ORDER>;
TF_CROSSOVER_WIDTHS (TF_EXTERN_CROSSOVER_BANDS, float, 1)
TF_CROSSOVER_WIDTHS (TF_EXTERN_CROSSOVER_BANDS, float, 2)
TF_CROSSOVER_WIDTHS (TF_EXTERN_CROSSOVER_BANDS, double, 1)
TF_CROSSOVER_WIDTHS (TF_EXTERN_CROSSOVER_BANDS, double, 2)
TF_CROSSOVER_WIDTHS (TF_EXTERN_CROSSOVER, float, 1)
TF_CROSSOVER_WIDTHS (TF_EXTERN_CROSSOVER, float, 2)
TF_CROSSOVER_WIDTHS (TF_EXTERN_CROSSOVER, double, 1)
TF_CROSSOVER_WIDTHS (TF_EXTERN_CROSSOVER, double, 2)
TF_CROSSOVER_WIDTHS (TF_EXTERN_CROSSOVER_V2, float, 2)
TF_CROSSOVER_WIDTHS (TF_EXTERN_CROSSOVER_V2, double, 2)
#undef TF_EXTERN_CROSSOVER_BANDS
#undef TF_EXTERN_CROSSOVER
#undef TF_EXTERN_CROSSOVER_V2
} // namespace tubeforge
