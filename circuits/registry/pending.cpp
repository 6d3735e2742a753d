// Register functions of circuit files that are not built yet and are not netlist families (those register the
// order lists of circuits/models). Each is removed here when its file arrives.

#include "circuits/registry/registerall.h"

namespace tubeforge
{
void registerTmxCircuits (circuitRegistry&) {}
} // namespace tubeforge
