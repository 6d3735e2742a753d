/*
 * Places analog poles for the requested order, maps them to digital pole pairs and loads those
 * into the biquad cascade that filters the signal.
 */
#include "circuits/effects/dynamics/butterworthlowpass.h"

#include "circuits/effects/dynamics/kernels.h"

#include <cmath>
#include <limits>

namespace tubeforge
{
using namespace dynamics;

void butterworthPrototype::design (int n)
{
    constexpr double pi = 3.14159265358979323846;
    const complexd infinity (std::numeric_limits<double>::infinity(), 0.0);
    order = n;
    analog.clear();
    for (int i = 0; i < n / 2; ++i)
    {
        // These angles lie in the left half-plane, as stability requires: order 4 gives 112.5 and
        // 157.5 degrees, each with its conjugate. An odd order adds the real pole at -1.
        const double angle = pi / 2.0 + (2.0 * i + 1.0) * pi / (2.0 * n);
        analog.addConjugatePairs (complexd (std::cos (angle), std::sin (angle)), infinity);
    }
    if (n % 2 != 0)
        analog.addSingle (complexd (-1.0, 0.0), infinity);
    analog.normalFrequency = 0.0;
    analog.normalGain = 1.0;
}

butterworthLowPassFilter::butterworthLowPassFilter() noexcept
{
    cascade.attachStorage (maxOrder / 2, stageStorage);
    digital.attachStorage (maxOrder, digitalStorage);
}

void butterworthLowPassFilter::setup (int order, double sampleRate, double cutoffHz) noexcept
{
    // Written as a negation so that NaN is rejected too; the previous design then stays.
    if (! (sampleRate > 0.0))
        return;
    order = clampValue (order, 1, maxOrder);
    if (order != prototype.order)
        prototype.design (order);
    bilinearLowPass (cutoffBelowNyquist (cutoffHz, sampleRate) / sampleRate, digital, prototype.analog);
    cascade.setLayout (digital);
}
} // namespace tubeforge
