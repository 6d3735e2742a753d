// "chorus_circuit": its registry entry.

#include "circuits/effects/fx/chorus_circuit.h"

namespace tubeforge::fx
{
namespace
{
// Instantiates the chorus for single and double precision and builds its registry entry from these
// texts.
constexpr describeTexts chorusTexts { "chorus", "Misc", "A chorus delay line.", "150521" };
} // namespace

template class chorus_circuit<float>;
template class chorus_circuit<double>;

circuitRegistryEntry chorusEntry() { return fxEntry<chorus_circuit, chorusTexts> ("chorus_circuit"); }
} // namespace tubeforge::fx
