// "delay_circuit": its registry entry.

#include "circuits/effects/fx/delay_circuit.h"

namespace tubeforge::fx
{
namespace
{
// Instantiates the header-only delay line for float and double and builds the registry entry that
// carries its describe texts.
constexpr describeTexts delayTexts { "delay", "Misc", "A delay line.", "140904" };
} // namespace

template class delay_circuit<float>;
template class delay_circuit<double>;

circuitRegistryEntry delayEntry() { return fxEntry<delay_circuit, delayTexts> ("delay_circuit"); }
} // namespace tubeforge::fx
