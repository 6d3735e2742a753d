/*
 * Mixes N inputs into one output as a weighted sum. weightedMixer names the pins and does the
 * arithmetic from m_weights, and weightedMixerFamily fills those weights from parameters, read
 * either as multipliers or as decibels. prepare loads all the weights from the stored parameters,
 * and parameterChanged then replaces single ones. The registration at the end offers both families
 * for two to eight inputs.
 */
#include "circuits/digital/summation.h"

#include <utility>

namespace tubeforge
{
template <typename T, int N>
weightedMixer<T, N>::weightedMixer (const juce::String& typeName, int suid, juce::ValueTree parameters,
                                    jSimpleArchive* archive, II_module* module)
    : standard_digital<T> (typeName, suid, std::move (parameters), archive, module)
{
    for (int k = 0; k < N; ++k)
        this->inputs[(size_t) k].name = "In" + juce::String (k);
    this->outputs[0].name = "Out";
}

// Compares the whole name, ignoring case, and returns -1 when no input matches, so callers must
// test the result before using it as an index.
template <typename T, int N>
int weightedMixer<T, N>::weightIndex (const juce::String& name, const char* prefix)
{
    for (int k = 0; k < N; ++k)
        if (name.equalsIgnoreCase (prefix + juce::String (k)))
            return k;
    return -1;
}

template <typename T, int N>
void weightedMixer<T, N>::processMono()
{
    // Starting from input 0 instead of zero requires N to be at least 1. Each value pointer must
    // be non-null. The sum stays in T and is narrowed to float once, at the end: inputs 0.2 and
    // 0.4 with weights 1 and 0.5 give 0.2 + 0.2 = 0.4.
    T sum = static_cast<T> (this->inputs[0].value->left) * m_weights[0];
    for (int k = 1; k < N; ++k)
        sum = sum + static_cast<T> (this->inputs[(size_t) k].value->left) * m_weights[(size_t) k];
    // Both channels are written, so a stereo reader finds the mono sum on the right as well.
    this->outputs[0].value.left = this->outputs[0].value.right = static_cast<float> (sum);
}

template <typename T, int N>
void weightedMixer<T, N>::processStereo()
{
    T l = static_cast<T> (this->inputs[0].value->left) * m_weights[0];
    T r = static_cast<T> (this->inputs[0].value->right) * m_weights[0];
    for (int k = 1; k < N; ++k)
    {
        const pinValue in = *this->inputs[(size_t) k].value;
        l = l + static_cast<T> (in.left) * m_weights[(size_t) k];
        r = r + static_cast<T> (in.right) * m_weights[(size_t) k];
    }
    this->outputs[0].value.left = static_cast<float> (l);
    this->outputs[0].value.right = static_cast<float> (r);
}

// A plain multiplier passes through unlimited, so a weight of -1 inverts its input and 0 mutes it.
template <typename T, int N, bool InDecibels>
T weightedMixerFamily<T, N, InDecibels>::factorOf (double v)
{
    return static_cast<T> (InDecibels ? decibelWeight (v) : v);
}

template <typename T, int N, bool InDecibels>
void weightedMixerFamily<T, N, InDecibels>::declareParameters()
{
    // Both defaults mean unity, as 0 dB is a factor of 1. Nothing is divided by N: three inputs at
    // 0.5 sum to 1.5.
    for (int k = 0; k < N; ++k)
        this->storeParameter (prefix + juce::String (k), InDecibels ? 0.0 : 1.0, false);
}

template <typename T, int N, bool InDecibels>
void weightedMixerFamily<T, N, InDecibels>::prepare()
{
    for (int k = 0; k < N; ++k)
        this->m_weights[(size_t) k] = factorOf (paramDouble (*this, prefix + juce::String (k)));
}

template <typename T, int N, bool InDecibels>
int weightedMixerFamily<T, N, InDecibels>::parameterChanged (const juce::String& name, const juce::var& value)
{
    // Held while the weight is replaced. The new value comes from the argument, not from the
    // parameter store, and a name that matches no weight changes nothing and still returns 0.
    const optionalScopedLock guard (this->circuitLock);
    const int k = this->weightIndex (name, prefix);
    if (k >= 0)
        this->m_weights[(size_t) k] = factorOf (static_cast<double> (value));
    return 0;
}

template <typename T, int N, bool InDecibels>
void weightedMixerFamily<T, N, InDecibels>::getCircuitInfo (juce::String& keywords, juce::String& categories,
                                                            juce::String& description, juce::String& version)
{
    describeCircuit (keywords, categories, description, version, "sum add weight merge", "Misc",
                     "A " + juce::String (N) + " merging input. Input coefficients are "
                         + (InDecibels ? "dB units." : "multipliers."),
                     "140618");
}

namespace
{
// The fold over the comma operator adds one entry per count, in order. Each entry pairs a float
// and a double factory; the texts come from the float class alone, since they depend on N and the
// unit but not on T.
template <template <typename, int> class C, int... Ns>
void registerFamily (circuitRegistry& registry, const char* prefix, std::integer_sequence<int, Ns...>)
{
    (addCircuitRegistryEntry (registry, circuitRegistryEntry (prefix + juce::String (Ns), &makeCircuit<C<float, Ns>>,
                                                              &makeCircuit<C<double, Ns>>,
                                                              &C<float, Ns>::getCircuitInfo)),
     ...);
}
} // namespace

void registerSummationCircuits (circuitRegistry& registry)
{
    using counts = std::integer_sequence<int, 2, 3, 4, 5, 6, 7, 8>;
    // Seven counts in two families make 14 entries, from summation_2 to summation_db_8.
    registerFamily<summation_circuit> (registry, "summation_", counts {});
    registerFamily<summation_db_circuit> (registry, "summation_db_", counts {});
}
} // namespace tubeforge
