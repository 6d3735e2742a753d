// "parameter_matrix": a circuit that only holds parameters. Modules place it in their networks to carry values that
// belong to no processing circuit; everything done to its parameters is the common behaviour of every circuit.

#include "circuits/effects/fx/fxcircuit.h"
#include "tonematch/circuits/tmxcircuits.h"

namespace tubeforge::tonematch
{
namespace
{
template <typename T>
class parameter_matrix : public fx::fxCircuit<T>
{
public:
    using fx::fxCircuit<T>::fxCircuit;

    // Changes stay in the parameter tree; nothing is passed on, not even the output-impedance notification.
    int parameterChanged (const juce::String&, const juce::var&) override { return 0; }
    void prepare() override {}
    void declareParameters() override {}
    void processMono() override {}
    void processStereo() override {}
};

constexpr fx::describeTexts matrixTexts { "internal parameter matrix transform", "Misc", "Parameter matrix.", "150106" };
} // namespace

circuitRegistryEntry parameterMatrixEntry() { return fx::fxEntry<parameter_matrix, matrixTexts> ("parameter_matrix"); }
} // namespace tubeforge::tonematch
