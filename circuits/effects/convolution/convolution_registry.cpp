// Registration of the three convolution circuits.

#include "circuits/effects/convolution/convolution_circuits.h"

namespace tubeforge
{
// Each circuit is passed as a template, while its type name and info function come from the float
// version. For convolution_circuit and composite_convolution that version is supplied by the
// explicit instantiations at the end of their .cpp files.
void registerConvolutionCircuits (circuitRegistry& registry)
{
    registerDigital<convolution_circuit> (registry, convolution_circuit<float>::typeName,
                                          &convolution_circuit<float>::getCircuitInfo);
    registerDigital<convolution_circuit_ext> (registry, convolution_circuit_ext<float>::typeName,
                                              &convolution_circuit_ext<float>::getCircuitInfo);
    registerDigital<composite_convolution> (registry, composite_convolution<float>::typeName,
                                            &composite_convolution<float>::getCircuitInfo);
}
} // namespace tubeforge
