#include "circuits/spice/tables/allpasssweep.h"
#include "circuits/spice/tables/slewlimiter.h"

namespace tubeforge
{
// The instances the netlist circuits use, compiled once here.
template class slewlimiter<float>;
template class slewlimiter<double>;
template class allpass_sweep<float>;
template class allpass_sweep<double>;
} // namespace tubeforge
