#pragma once
// s_filter_1st<T,N>: a chain of N first-order IIR sections (N = 1, 2, 4, 6, 8) as a circuit; each section runs the
// first-order companion of its genfilter.
#include "circuits/digital/filterchain.h"
