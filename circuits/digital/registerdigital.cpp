#include "circuits/digital/registerdigital.h"

#include "circuits/digital/sfilter2nd.h"
#include "circuits/digital/standardcircuits.h"
#include "circuits/digital/summation.h"

namespace tubeforge
{
void registerDigitalCircuits (circuitRegistry& registry)
{
    registerStandardCircuits (registry);
    registerFilterCircuits (registry);
    registerSummationCircuits (registry);
}
} // namespace tubeforge
