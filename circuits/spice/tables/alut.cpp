#include "circuits/spice/tables/alut.h"

namespace tubeforge
{
// The instances the system uses, compiled once here.
template class alut<double, 42>;
template class alut<float, 50>;
template class alut<double, 50>;
template class alut<float, 256>;
template class alut<double, 256>;
template class alut<float, 512>;
template class alut<double, 512>;
template class irontransformer<float>;
template class irontransformer<double>;
} // namespace tubeforge
