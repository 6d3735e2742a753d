#include "circuits/digital/registerdigital.h"

#include "circuits/digital/pathaligner.h"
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
    registerPathAligner (registry);
}
} // namespace tubeforge
