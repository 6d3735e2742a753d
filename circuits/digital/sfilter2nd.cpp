#include "circuits/digital/sfilter2nd.h"

#include "circuits/digital/crossover.h"

namespace tubeforge
{
// The IIR filter and crossover types, in their fixed registry order.
void registerFilterCircuits (circuitRegistry& registry)
{
    // 1-5: second-order filter chains "s_filter_2nd_1", _2, _4, _6, _8 (s_filter_2nd<T,N>).
    registerSecondOrderChains (registry);
    // 6-10: first-order filter chains "s_filter_1st_1", _2, _4, _6, _8 (s_filter_1st<T,N>).
    registerFirstOrderChains (registry);
    // 11-17: first-order crossovers "crossover_2" .. "crossover_8" (crossover<T,N-1,1>);
    // 18-24: second-order crossovers "crossover_2_2nd" .. "crossover_8_2nd" (crossover<T,N-1,2>).
    registerCrossovers (registry);
    // 25-31: "crossover_v2_2_2nd" .. "crossover_v2_8_2nd" (crossover_v2<T,N-1,2>).
    registerCrossoversV2 (registry);
}
} // namespace tubeforge
