#pragma once
// The modified Bessel function of the first kind and order zero, by its power series (50 terms): the shape of a
// Kaiser window, I0 (beta sqrt (1 - r^2)) / I0 (beta).

namespace tubeforge
{
inline double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}
} // namespace tubeforge
