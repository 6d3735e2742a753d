// "super_pan": its registry entry.

#include "circuits/effects/fx/super_pan.h"

namespace tubeforge::fx
{
namespace
{
constexpr describeTexts panTexts { "pan haas delay filter", "Misc", "Tripple panning.", "150512" };
} // namespace

// Explicit instantiation compiles every member of the header's template for both sample types,
// even members that nothing here calls.
template class super_pan<float>;
template class super_pan<double>;

circuitRegistryEntry superPanEntry() { return fxEntry<super_pan, panTexts> ("super_pan"); }
} // namespace tubeforge::fx
