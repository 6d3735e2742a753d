// "simplified_optical_compressor": the feedback optical compressor around the core simpleOptoCompressor.

#include "circuits/effects/dynamics/feedbackoptocircuit.h"

namespace tubeforge::dynamics
{
namespace
{
// Binds the plain core and its fixed settings to the shared feedback circuit template, and makes
// the registry entry through which that circuit is created.
struct plainFeedback
{
    using core = simpleOptoCompressor;
    static constexpr const char* description = "A simplified model of an optical compressor.";
    static constexpr double amount = 0.0, attackMs = 20.0;
    static constexpr int bassHz = 80;
};

// One type parameter stays open because makeEntry is given the template itself, not an instance.
template <typename T>
using simplified_optical_compressor = feedbackOptoCircuit<T, plainFeedback>;
} // namespace

circuitRegistryEntry simplifiedOptoEntry()
{
    return makeEntry<simplified_optical_compressor> ("simplified_optical_compressor");
}
} // namespace tubeforge::dynamics
