// Elliptic and Chebyshev type I low-pass design: analog prototypes, bilinear mapping, second-order cascades.
//
// The elliptic prototype follows the classic Jacobi-function construction: zeros at j / (k cd(u_i K)), poles at
// j cd((u_i - j v0) K), with cd, sn and their inverses evaluated through descending Landen transformations, and
// the discrimination k1 of the degree equation from the nome.

#include "framework/filterdesign.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tubeforge
{
namespace
{
constexpr double pi = 3.14159265358979323846;
const complexd j1 (0.0, 1.0);
// Marks a zero at infinity; bilinearPoint recognises it and gives it a finite place on the unit
// circle.
const complexd infinitePoint (std::numeric_limits<double>::infinity(), 0.0);

// Normalised cut-offs are kept strictly inside (0, 1/2): tan(pi c) must stay finite and positive.
double safeNormalisedCutoff (double c) noexcept
{
    // Written as a negated comparison so that NaN is caught along with zero and negative values.
    // At the other end, 30000 Hz at a rate of 48000 Hz is 0.625 and becomes 0.4999.
    if (! (c > 1e-9))
        return 1e-9;
    return std::min (c, 0.4999);
}

bool isInfinite (complexd s) noexcept
{
    return std::isinf (s.real()) || std::isinf (s.imag());
}

// ---- Jacobi elliptic functions in units of K (u = 1 is a quarter period) -------------------------------------

// Complete elliptic integral of the first kind for modulus m, by the arithmetic-geometric mean.
double completeEllipticK (double m) noexcept
{
    double a = 1.0, b = std::sqrt (std::max (0.0, 1.0 - m * m));
    double lastDifference = std::numeric_limits<double>::max();
    for (int i = 0; i < 64; ++i)
    {
        const double difference = 0.5 * std::abs (a - b);
        // The two means close in on each other until rounding stops the progress. For m = 0 they
        // are equal at once and the result is pi / 2; for m = 1 b stays 0, and the 64 rounds keep
        // the result large but finite.
        if (! (difference < lastDifference) || difference == 0.0)
            break;
        lastDifference = difference;
        const double an = 0.5 * (a + b);
        b = std::sqrt (a * b);
        a = an;
    }
    return pi / (2.0 * a);
}

// The falling moduli of the Landen steps, without the starting k itself. A k of 0 gives an empty
// sequence; a k of 1 never shrinks, so the limit of 40 ends the loop.
struct landenSequence
{
    double v[40];
    int count = 0;

    explicit landenSequence (double k) noexcept
    {
        while (k > 1e-15 && count < 40)
        {
            const double kp = std::sqrt (std::max (0.0, 1.0 - k * k));
            // For k = 0.8, kp is 0.6 and 0.8 / 1.6 = 0.5, so the next modulus is 0.25; the one
            // after it is about 0.016.
            k = (k / (1.0 + kp)) * (k / (1.0 + kp));
            v[count++] = k;
        }
    }
};

// Undoes the descending Landen steps: from the function of modulus ~0 (a circular function) to modulus k.
complexd ascendLanden (complexd w, double k) noexcept
{
    const landenSequence landen (k);
    // Runs from the smallest modulus back to the largest, the reverse of the order in which
    // landenSequence stored them.
    for (int n = landen.count - 1; n >= 0; --n)
        w = (1.0 + landen.v[n]) * w / (1.0 + landen.v[n] * w * w);
    return w;
}

// cd(u K, k) and sn(u K, k) for complex u.
complexd cde (complexd u, double k) noexcept
{
    // At modulus 0 cd is the cosine and sn the sine. u counts quarter periods, hence the factor pi
    // / 2.
    return ascendLanden (std::cos (u * (pi / 2.0)), k);
}

complexd sne (complexd u, double k) noexcept
{
    return ascendLanden (std::sin (u * (pi / 2.0)), k);
}

double symmetricRemainder (double x, double y) noexcept
{
    // Brings x to within half a period of 0: with y = 4, 5 becomes 1 and 3 becomes -1.
    return x - y * std::round (x / y);
}

// The inverse of cde: u with cd(u K, k) = w, reduced to the fundamental period rectangle.
complexd acde (complexd w, double k) noexcept
{
    const landenSequence landen (k);
    for (int n = 0; n < landen.count; ++n)
    {
        // Each step solves the matching step of ascendLanden for its input, which takes the
        // modulus before the step as well as the one after it. The order is therefore descending,
        // and k itself serves as the first modulus.
        const double previous = n == 0 ? k : landen.v[n - 1];
        w = w / (1.0 + std::sqrt (1.0 - w * w * previous * previous)) * 2.0 / (1.0 + landen.v[n]);
    }
    const complexd u = 2.0 / pi * std::acos (w);
    const double ratio = completeEllipticK (std::sqrt (std::max (0.0, 1.0 - k * k))) / completeEllipticK (k);
    // In units of K, cd repeats every 4 along the real axis and every 2 K'/K along the imaginary
    // one; ratio is K'/K.
    return { symmetricRemainder (u.real(), 4.0), symmetricRemainder (u.imag(), 2.0 * ratio) };
}

complexd asne (complexd w, double k) noexcept
{
    // sn(u K) equals cd((1 - u) K), so the inverse cosine-like function serves for both.
    return 1.0 - acde (w, k);
}

// The modulus k1 that order n and selectivity modulus k imply (degree equation), from the nome q^n.
double degreeModulus (int n, double k) noexcept
{
    const double K = completeEllipticK (k);
    const double Kp = completeEllipticK (std::sqrt (std::max (0.0, 1.0 - k * k)));
    // This is the nome of k raised to the power n, so a higher order gives a smaller k1 and with
    // it a deeper stop band.
    const double q1 = std::exp (-pi * n * Kp / K);
    double product = 1.0;
    for (int m = 1; m < 64; ++m)
    {
        const double numerator = 1.0 + std::pow (q1, 2.0 * m);
        const double denominator = 1.0 + std::pow (q1, 2.0 * m - 1.0);
        product *= numerator / denominator;
        // Once the odd power is this small, the remaining factors equal 1 in double precision.
        if (std::pow (q1, 2.0 * m - 1.0) < 1e-18)
            break;
    }
    return 4.0 * std::sqrt (q1) * std::pow (product, 4.0);
}

complexd bilinearPoint (complexd s, double f, bool highPass) noexcept
{
    // The formula below would divide infinity by infinity. Its limit is z = -1, half the sample
    // rate, for a low-pass; the mirrored high-pass has the zero at z = 1, DC.
    if (isInfinite (s))
        return highPass ? complexd (1.0, 0.0) : complexd (-1.0, 0.0);
    // Points in the left half-plane land inside the unit circle: f = 1 and s = -0.5 give z = 1/3.
    // Negating z mirrors the frequency axis, so DC and half the sample rate change places.
    const complexd z = (1.0 + f * s) / (1.0 - f * s);
    return highPass ? -z : z;
}

void bilinearMap (double c, poleZeroLayout& digital, const poleZeroLayout& analog, bool highPass) noexcept
{
    // digital and analog must be different layouts, since this resets the pole count that is read
    // from analog below.
    digital.clear();
    const double t = std::tan (pi * safeNormalisedCutoff (c));
    // The pre-warped t puts the prototype's edge, s = j, at 2 pi c radians per sample. For a
    // high-pass, 1 / t is the tangent for 0.5 - c: with c = 0.1 a low-pass is placed at 0.4, and
    // mirroring moves its edge to 0.1.
    const double f = highPass ? 1.0 / t : t;
    const int conjugatePairs = analog.poleCount / 2;
    for (int i = 0; i < conjugatePairs; ++i)
        digital.addConjugatePairs (bilinearPoint (analog.pairs[i].pole1, f, highPass),
                                   bilinearPoint (analog.pairs[i].zero1, f, highPass));
    if (analog.poleCount % 2 != 0)
    {
        // An odd layout keeps its real pole after all the conjugate pairs, so it is the entry just
        // past them.
        const auto& single = analog.pairs[conjugatePairs];
        digital.addSingle (bilinearPoint (single.pole1, f, highPass), bilinearPoint (single.zero1, f, highPass));
    }
    // The frequency is carried over without warping, which is exact for the 0 that both prototypes
    // set.
    digital.normalFrequency = highPass ? pi - analog.normalFrequency : analog.normalFrequency;
    digital.normalGain = analog.normalGain;
}
} // namespace

// ---- stages and layouts ----------------------------------------------------------------------------------------

void biquadStage::applyScale (double scale) noexcept
{
    b0 *= scale;
    b1 *= scale;
    b2 *= scale;
}

void biquadStage::setOnePole (complexd pole, complexd zero) noexcept
{
    a0 = 1.0;
    a1 = -pole.real();
    a2 = 0.0;
    b0 = 1.0;
    b1 = -zero.real();
    b2 = 0.0;
}

void biquadStage::setTwoPole (complexd pole1, complexd zero1, complexd pole2, complexd zero2) noexcept
{
    a0 = 1.0;
    b0 = 1.0;
    // A complex pole is taken to have its conjugate as partner, so pole2 is not read: 0.5 + 0.5j
    // gives a1 = -1 and a2 = 0.5. Real poles may differ: 0.5 and 0.25 give -0.75 and 0.125.
    if (pole1.imag() != 0.0)
    {
        a1 = -2.0 * pole1.real();
        a2 = std::norm (pole1);
    }
    else
    {
        a1 = -(pole1 + pole2).real();
        a2 = (pole1 * pole2).real();
    }
    // Chosen separately from the poles, because complex poles often come with real zeros: two
    // zeros at -1 give b1 = 2 and b2 = 1.
    if (zero1.imag() != 0.0)
    {
        b1 = -2.0 * zero1.real();
        b2 = std::norm (zero1);
    }
    else
    {
        b1 = -(zero1 + zero2).real();
        b2 = (zero1 * zero2).real();
    }
}

complexd biquadStage::response (double w) const noexcept
{
    const complexd z1 = std::polar (1.0, -w);
    const complexd z2 = z1 * z1;
    return (b0 / a0 + b1 / a0 * z1 + b2 / a0 * z2) / (1.0 + a1 / a0 * z1 + a2 / a0 * z2);
}

void poleZeroLayout::attachStorage (int capacityPoles, poleZeroPair* storage) noexcept
{
    // Only the pointer is kept, so the array must outlive the layout and hold at least
    // (capacityPoles + 1) / 2 pairs.
    capacity = capacityPoles;
    pairs = storage;
    poleCount = 0;
}

void poleZeroLayout::addConjugatePairs (complexd pole, complexd zero) noexcept
{
    if (poleCount + 2 > capacity)
        return;
    // The index relies on an even pole count. Add the single pole last: after it the count is odd,
    // and another pair would overwrite it. A pair that does not fit is dropped without notice.
    pairs[poleCount / 2] = { pole, std::conj (pole), zero, std::conj (zero) };
    poleCount += 2;
}

void poleZeroLayout::addSingle (complexd pole, complexd zero) noexcept
{
    if (poleCount + 1 > capacity)
        return;
    // The second pole and zero stay 0, which is what isSingle tests when setLayout picks the stage
    // form.
    pairs[poleCount / 2] = { pole, complexd(), zero, complexd() };
    poleCount += 1;
}

void iirCascade::attachStorage (int capacityStages, biquadStage* storage) noexcept
{
    stageCount = 0;
    capacity = capacityStages;
    stages = storage;
}

complexd iirCascade::response (double w) const noexcept
{
    complexd h (1.0, 0.0);
    for (int i = 0; i < stageCount; ++i)
        h *= stages[i].response (w);
    return h;
}

void iirCascade::setLayout (const poleZeroLayout& digital) noexcept
{
    // Rounds up, so 5 poles take 3 stages; stages beyond the capacity are left out.
    stageCount = std::min ((digital.poleCount + 1) / 2, capacity);
    for (int i = 0; i < stageCount; ++i)
    {
        const auto& pair = digital.pairs[i];
        if (pair.isSingle())
            stages[i].setOnePole (pair.pole1, pair.zero1);
        else
            stages[i].setTwoPole (pair.pole1, pair.zero1, pair.pole2, pair.zero2);
    }
    if (stageCount > 0)
    {
        // Measured while the stages still have the unscaled numerators written above, so repeated
        // calls do not accumulate gain. A zero or non-finite magnitude leaves the cascade
        // unscaled.
        const double magnitude = std::abs (response (digital.normalFrequency));
        if (magnitude > 0.0 && std::isfinite (magnitude))
            stages[0].applyScale (digital.normalGain / magnitude);
    }
}

void bilinearLowPass (double normalisedCutoff, poleZeroLayout& digital, const poleZeroLayout& analog) noexcept
{
    bilinearMap (normalisedCutoff, digital, analog, false);
}

void bilinearHighPass (double normalisedCutoff, poleZeroLayout& digital, const poleZeroLayout& analog) noexcept
{
    bilinearMap (normalisedCutoff, digital, analog, true);
}

// ---- prototypes ------------------------------------------------------------------------------------------------

double ellipticSelectivity (double rolloff) noexcept
{
    // A rolloff of 1 gives 6, so the stop band starts at six times the pass-band edge; larger
    // values move it further out.
    return 5.0 * std::exp (rolloff - 1.0) + 1.0;
}

void ellipticPrototype::design (int n, double ripple, double roll)
{
    // The cache keeps the order as requested, before clamping, so that the same request matches
    // next time even when it exceeds maxPoles.
    order = n;
    rippleDb = ripple;
    rolloff = roll;
    ++designCount;
    analog.clear();
    n = std::clamp (n, 1, maxPoles);

    // Ripple must be above 0 dB, because epsilon is a divisor below; 3 dB gives an epsilon of
    // about 0.998.
    const double epsilon = std::sqrt (std::pow (10.0, ripple / 10.0) - 1.0);
    const double k = 1.0 / ellipticSelectivity (roll);
    const double k1 = degreeModulus (n, k);  // the stop band lies at 1 / sqrt(1 + (epsilon / k1)^2)
    const int half = n / 2;

    // The pole line's offset: sn^-1(j / epsilon, k1) / n, in units of K.
    const complexd v0 = -j1 * asne (j1 / epsilon, k1) / (double) n;

    // Conjugate pole pairs from the one closest to the pass-band edge outwards, each with the nearest zero pair.
    for (int i = 1; i <= half; ++i)
    {
        // For n = 5 u takes the values 0.2 and 0.6. The remaining value, 1, belongs to the real
        // pole of odd orders, where cd is 0 and the zero therefore lies at infinity.
        const double u = (2.0 * i - 1.0) / n;
        const complexd pole = j1 * cde (u - j1 * v0, k);
        const double zeroFrequency = 1.0 / (k * cde (u, k).real());
        // Takes the upper pole of the pair; addConjugatePairs supplies the lower one.
        analog.addConjugatePairs (complexd (pole.real(), std::abs (pole.imag())), complexd (0.0, zeroFrequency));
    }
    if (n % 2 != 0)
    {
        const complexd pole = j1 * sne (j1 * v0, k);
        analog.addSingle (complexd (pole.real(), 0.0), infinitePoint);
    }
    analog.normalFrequency = 0.0;
    // Odd orders have a ripple peak at DC and even orders a trough: 1 dB of ripple gives an even
    // order a DC gain of about 0.891.
    analog.normalGain = n % 2 != 0 ? 1.0 : std::pow (10.0, -ripple / 20.0);
}

void chebyshevPrototype::design (int n, double ripple)
{
    order = n;
    rippleDb = ripple;
    ++designCount;
    analog.clear();
    n = std::clamp (n, 1, maxPoles);

    const double epsilon = std::sqrt (1.0 / std::exp (-ripple * std::log (10.0) / 10.0) - 1.0);
    const double g = std::asinh (1.0 / epsilon) / n;
    for (int i = 0; i < n / 2; ++i)
    {
        // For n = 4 m is -3, then -1; for n = 5 it is -4, then -2, leaving 0 for the real pole.
        // The angle stays within a quarter turn of 0, so the cosine is positive and the poles lie
        // in the left half-plane.
        const int m = 2 * i + 1 - n;
        const double a = m * pi / (2.0 * n);
        analog.addConjugatePairs (complexd (-std::sinh (g) * std::cos (a), std::cosh (g) * std::sin (a)),
                                  infinitePoint);
    }
    if (n % 2 != 0)
        analog.addSingle (complexd (-std::sinh (g), 0.0), infinitePoint);
    analog.normalFrequency = 0.0;
    analog.normalGain = n % 2 != 0 ? 1.0 : std::pow (10.0, -ripple / 20.0);
}

// ---- filters ---------------------------------------------------------------------------------------------------

ellipticLowPassFilter::ellipticLowPassFilter (int channelCount) noexcept : numChannels (std::clamp (channelCount, 1, 2))
{
    // Both point into arrays of this same object, so a memberwise copy would refer to the storage
    // of its source.
    cascade.attachStorage (maxStages, stageStorage.data());
    digital.attachStorage (2 * maxStages, digitalStorage.data());
}

// Clears both channel states whatever the channel count; the coefficients stay as designed.
void ellipticLowPassFilter::reset() noexcept
{
    for (auto& c : channels)
        c.clear();
}

// The arrays belong to the derived object and are not constructed yet at this point, so only their
// addresses may be stored here.
chebyshevFilterBase::chebyshevFilterBase (biquadStage* stages, int stageCapacity, poleZeroPair* pairs,
                                          int poleCapacity, channelState* states, int channels) noexcept
    : channelStates (states), numChannels (channels)
{
    cascade.attachStorage (stageCapacity, stages);
    digital.attachStorage (poleCapacity, pairs);
}

void chebyshevFilterBase::reset() noexcept
{
    for (int i = 0; i < numChannels; ++i)
        channelStates[i].clear();
}

void designEllipticLowPass (ellipticLowPassFilter& filter, int order, double sampleRate, double cutoffHz,
                            double rippleDb, double rolloff)
{
    auto& prototype = filter.prototype;
    // A change of cut-off or sample rate alone skips this and repeats only the mapping and the
    // stage coefficients, which must follow in that order.
    if (! (order == prototype.order && rippleDb == prototype.rippleDb && rolloff == prototype.rolloff))
        prototype.design (order, rippleDb, rolloff);
    bilinearLowPass (cutoffHz / sampleRate, filter.digital, prototype.analog);
    filter.cascade.setLayout (filter.digital);
}

static void designChebyshev (chebyshevFilterBase& filter, int order, double sampleRate, double cutoffHz,
                             double rippleDb, bool highPass)
{
    auto& prototype = filter.prototype;
    // Limited before the design, not after: an order of 10 on 4 stages becomes a true order 8
    // filter, whereas dropping a pair from an order 10 layout would change its response. The cache
    // compares the limited order too.
    const int limitedOrder = std::min (order, 2 * filter.cascade.capacity);
    if (! (limitedOrder == prototype.order && rippleDb == prototype.rippleDb))
        prototype.design (limitedOrder, rippleDb);
    // Both directions map the same cached prototype, so switching between low-pass and high-pass
    // does not recompute it.
    if (highPass)
        bilinearHighPass (cutoffHz / sampleRate, filter.digital, prototype.analog);
    else
        bilinearLowPass (cutoffHz / sampleRate, filter.digital, prototype.analog);
    filter.cascade.setLayout (filter.digital);
}

void designChebyshevLowPass (chebyshevFilterBase& filter, int order, double sampleRate, double cutoffHz,
                             double rippleDb)
{
    designChebyshev (filter, order, sampleRate, cutoffHz, rippleDb, false);
}

void designChebyshevHighPass (chebyshevFilterBase& filter, int order, double sampleRate, double cutoffHz,
                              double rippleDb)
{
    designChebyshev (filter, order, sampleRate, cutoffHz, rippleDb, true);
}
} // namespace tubeforge
