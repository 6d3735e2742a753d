// "simplified_optical_compressor2": the feedback optical compressor with colouring, around the core
// simpleOptoCompressor2.

#include "circuits/effects/dynamics/feedbackoptocircuit.h"

namespace tubeforge::dynamics
{
namespace
{
// Pairs the colouring core with its settings and registers the result. The core's processSample
// hides the base class's non-virtual one, so the colouring runs only when the call is made on this
// exact type.
struct colouringFeedback
{
    using core = simpleOptoCompressor2;
    static constexpr const char* description = "A simplified model of an optical compressor with colouring.";
    static constexpr double amount = 0.0, attackMs = 20.0;
    static constexpr int bassHz = 80;
};

template <typename T>
using simplified_optical_compressor2 = feedbackOptoCircuit<T, colouringFeedback>;
} // namespace

circuitRegistryEntry simplifiedOpto2Entry()
{
    return makeEntry<simplified_optical_compressor2> ("simplified_optical_compressor2");
}
} // namespace tubeforge::dynamics
