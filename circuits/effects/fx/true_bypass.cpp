// "true_bypass": its registry entry.

#include "circuits/effects/fx/true_bypass.h"

namespace tubeforge::fx
{
namespace
{
constexpr describeTexts bypassTexts { "true bypass switch", "Misc", "Smooth dry/effect switch.", "140618" };
} // namespace

// Explicit instantiation compiles the class's members for both sample types here, so an error in
// either precision surfaces when this file is built.
template class true_bypass<float>;
template class true_bypass<double>;

circuitRegistryEntry trueBypassEntry() { return fxEntry<true_bypass, bypassTexts> ("true_bypass"); }
} // namespace tubeforge::fx
