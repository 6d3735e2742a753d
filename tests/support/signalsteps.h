#pragma once
// The largest step of a played signal from one sample to the next: what a click is made of.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace tubeforge::test
{
// The largest step from one sample to the next in y[from .. to-1] (from the second sample at the earliest).
inline double largestStep (const std::vector<float>& y, size_t from, size_t to)
{
    double step = 0.0;
    for (size_t i = std::max<size_t> (from, 1); i < to && i < y.size(); ++i)
        step = std::max (step, (double) std::abs (y[i] - y[i - 1]));
    return step;
}
} // namespace tubeforge::test
