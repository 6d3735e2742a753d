// "simplified_optical_compressor3": the feedback optical compressor with a little tone, around the core
// simpleOptoCompressor3.

#include "circuits/effects/dynamics/feedbackoptocircuit.h"

namespace tubeforge::dynamics
{
namespace
{
struct toneFeedback
{
    using core = simpleOptoCompressor3;
    static constexpr const char* description =
        "A simplified model of an optical compressor with just a tiny bit of coloration.";
    static constexpr double amount = 0.25, attackMs = 15.0;
    static constexpr int bassHz = 10;
};

template <typename T>
using simplified_optical_compressor3 = feedbackOptoCircuit<T, toneFeedback>;
} // namespace

circuitRegistryEntry simplifiedOpto3Entry()
{
    return makeEntry<simplified_optical_compressor3> ("simplified_optical_compressor3");
}
} // namespace tubeforge::dynamics
