/*
 * Checks a real-input FFT in float and double, first against a directly summed DFT in long double
 * and then through properties that need no reference: round trip, single bins, an impulse,
 * in-place use and changes of size. A slow reference, a seeded random source and an error limit
 * are shared by the tests. Neither direction is scaled, so a forward transform followed by an
 * inverse one returns n times the input.
 */
#include "circuits/digital/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <stdexcept>
#include <vector>

namespace tubeforge
{
namespace
{
using cplx = std::complex<long double>;

// Returns bins 0 to n / 2 only, since the other bins of a real signal are the complex conjugates
// of these.
std::vector<cplx> naiveDft (const std::vector<long double>& x)
{
    const size_t n = x.size();
    const long double twoPi = 6.283185307179586476925286766559L;
    std::vector<cplx> roots (n);
    // One table of n roots serves every bin because the exponential repeats every n steps. With n
    // = 8, k = 3 and j = 5 the product 15 wraps to root 7, so no angle exceeds one turn and loses
    // precision.
    for (size_t j = 0; j < n; ++j)
        roots[j] = cplx (std::cos (-twoPi * (long double) j / (long double) n), std::sin (-twoPi * (long double) j / (long double) n));
    std::vector<cplx> result (n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k)
    {
        cplx sum = 0;
        for (size_t j = 0; j < n; ++j)
            sum += x[j] * roots[(k * j) % n];
        result[k] = sum;
    }
    return result;
}

// The seed fixes the block, so a failure can be repeated. Values are drawn as double and then
// cast, which gives float and double tests the same samples up to rounding.
template <typename T>
std::vector<T> randomBlock (int n, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    std::vector<T> x ((size_t) n);
    for (auto& v : x)
        v = (T) uniform (generator);
    return x;
}

// Error allowed relative to the largest magnitude of a transform of random samples in [-1, 1).
template <typename T>
double tolerance (int n)
{
    // The two constants sit just above the machine epsilon of each type. For float and n = 1024
    // the result is 8 * 1.2e-7 * 10 * 32, about 3.1e-4. A size of 1 would give 0, as its logarithm
    // is 0.
    const double eps = std::is_same<T, float>::value ? 1.2e-7 : 2.3e-16;
    return 8.0 * eps * std::log2 ((double) n) * std::sqrt ((double) n);
}

template <typename T>
class realFftTest : public ::testing::Test
{
};
using sampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE (realFftTest, sampleTypes);

// The reference costs about n * n / 2 complex products, some 8.4 million at 4096, which keeps this
// list short of the sizes used in the round trip.
const int sizesAgainstDft[] = { 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096 };

TYPED_TEST (realFftTest, forwardMatchesNaiveDftInBothLayouts)
{
    using T = TypeParam;
    for (int n : sizesAgainstDft)
    {
        SCOPED_TRACE (n);
        const auto x = randomBlock<T> (n, (unsigned) n);
        const auto expected = naiveDft (std::vector<long double> (x.begin(), x.end()));

        realFft<T> fft (n);
        ASSERT_EQ (fft.size(), n);
        ASSERT_EQ (fft.bins(), n / 2 + 1);
        // The filler 99 exposes a bin that forward leaves unwritten, above all the two imaginary
        // parts that must come out as zero.
        std::vector<T> re ((size_t) fft.bins(), (T) 99), im ((size_t) fft.bins(), (T) 99), packed ((size_t) n);
        fft.forward (x.data(), re.data(), im.data());
        fft.forwardPacked (x.data(), packed.data());

        const double tol = tolerance<T> (n) * (double) n;
        for (int k = 0; k <= n / 2; ++k)
        {
            EXPECT_NEAR ((double) re[k], (double) expected[k].real(), tol) << "bin " << k;
            EXPECT_NEAR ((double) im[k], (double) expected[k].imag(), tol) << "bin " << k;
            EXPECT_EQ (packed[k], re[k]) << "bin " << k;
            // The packed layout holds re[0] to re[n / 2], then im[1] to im[n / 2 - 1], which is
            // exactly n values. For n = 8, slots 0 to 4 are real parts and slots 5 to 7 are im[1]
            // to im[3].
            if (k > 0 && k < n / 2)
            {
                EXPECT_EQ (packed[n / 2 + k], im[k]) << "bin " << k;
            }
        }
        // These two are exactly zero for real input, so the packed layout can drop them without
        // loss.
        EXPECT_EQ (im[0], (T) 0);
        EXPECT_EQ (im[n / 2], (T) 0);
    }
}

TYPED_TEST (realFftTest, inverseOfForwardIsNTimesTheInput)
{
    using T = TypeParam;
    for (int n : { 2, 4, 8, 32, 128, 512, 2048, 65536 })
    {
        SCOPED_TRACE (n);
        const auto x = randomBlock<T> (n, 7u + (unsigned) n);
        realFft<T> fft (n);
        std::vector<T> re ((size_t) fft.bins()), im ((size_t) fft.bins()), y ((size_t) n), packed ((size_t) n), z ((size_t) n);
        fft.forward (x.data(), re.data(), im.data());
        fft.inverse (re.data(), im.data(), y.data());
        fft.forwardPacked (x.data(), packed.data());
        fft.inversePacked (packed.data(), z.data());
        // Scaled by n because the values compared below are n times the samples.
        const double tol = tolerance<T> (n) * (double) n;
        for (int j = 0; j < n; ++j)
        {
            ASSERT_NEAR ((double) y[j], (double) n * x[j], tol) << "sample " << j;
            ASSERT_NEAR ((double) z[j], (double) n * x[j], tol) << "sample " << j;
        }
    }
}

// The inverse is the unscaled inverse DFT of a Hermitian spectrum, checked directly rather than only as a round trip:
// a single cosine bin k with value a + ib gives 2 (a cos - b sin) (2 pi k n / N).
TYPED_TEST (realFftTest, inverseOfOneBinIsACosine)
{
    using T = TypeParam;
    const int n = 64;
    realFft<T> fft (n);
    // With n = 64, bins 0 and 32 are DC and Nyquist, while 1 and 31 are the outermost bins that
    // have a conjugate partner.
    for (int k : { 0, 1, 5, 31, 32 })
    {
        SCOPED_TRACE (k);
        std::vector<T> re ((size_t) fft.bins(), 0), im ((size_t) fft.bins(), 0), y ((size_t) n);
        re[k] = (T) 0.75;
        // A negative b turns the - b sin term into + 0.5 sin below. At k = 0 it must have no
        // effect, leaving 0.75 in every sample.
        im[k] = (T) -0.5;
        fft.inverse (re.data(), im.data(), y.data());
        for (int j = 0; j < n; ++j)
        {
            const double angle = 6.283185307179586 * k * j / n;
            // DC and Nyquist are real bins of their own: their imaginary part is ignored and they count once.
            const double expected = (k == 0 || k == n / 2) ? 0.75 * std::cos (angle)
                                                          : 2.0 * (0.75 * std::cos (angle) + 0.5 * std::sin (angle));
            ASSERT_NEAR ((double) y[j], expected, 1e-5) << "sample " << j;
        }
    }
}

TYPED_TEST (realFftTest, unitImpulseHasAFlatSpectrum)
{
    using T = TypeParam;
    const int n = 256;
    realFft<T> fft (n);
    std::vector<T> x ((size_t) n, 0), re ((size_t) fft.bins()), im ((size_t) fft.bins());
    // Only the term j = 0 survives in each sum, and its root is 1, so every bin is 1 + 0i.
    x[0] = 1;
    fft.forward (x.data(), re.data(), im.data());
    for (int k = 0; k <= n / 2; ++k)
    {
        EXPECT_NEAR ((double) re[k], 1.0, 1e-6);
        EXPECT_NEAR ((double) im[k], 0.0, 1e-6);
    }
}

TYPED_TEST (realFftTest, transformsMayRunInPlace)
{
    using T = TypeParam;
    const int n = 128;
    realFft<T> fft (n);
    const auto x = randomBlock<T> (n, 3u);
    std::vector<T> packed ((size_t) n);
    fft.forwardPacked (x.data(), packed.data());

    auto buffer = x;
    fft.forwardPacked (buffer.data(), buffer.data());
    // Exact equality is meant: writing over the input must not change even the last bit of a
    // result.
    EXPECT_EQ (buffer, packed);
    fft.inversePacked (buffer.data(), buffer.data());
    for (int j = 0; j < n; ++j)
        EXPECT_NEAR ((double) buffer[j], (double) n * x[j], 1e-4);

    // Split layout written over the input: re over the first half, im over the second.
    std::vector<T> wide ((size_t) n + 2, 0);
    // The n + 2 values hold two runs of fft.bins(), here 130 = 2 * 65. Both outputs overlap the
    // 128 input samples, so forward may not read a sample after writing over it.
    std::copy (x.begin(), x.end(), wide.begin());
    std::vector<T> re ((size_t) fft.bins()), im ((size_t) fft.bins());
    fft.forward (x.data(), re.data(), im.data());
    fft.forward (wide.data(), wide.data(), wide.data() + fft.bins());
    for (int k = 0; k < fft.bins(); ++k)
    {
        EXPECT_EQ (wide[k], re[k]);
        EXPECT_EQ (wide[fft.bins() + k], im[k]);
    }
}

TYPED_TEST (realFftTest, refusesSizesThatAreNotPowersOfTwo)
{
    using T = TypeParam;
    realFft<T> fft;
    EXPECT_FALSE (fft.isSetUp());
    // Being a power of two is not enough: 1 is refused as too small and 2^27, the last entry, as
    // too large.
    for (int bad : { -4, 0, 1, 3, 6, 1000, (1 << 26) * 2 })
        EXPECT_THROW (fft.setup (bad), std::invalid_argument) << bad;
    EXPECT_FALSE (fft.isSetUp());

    fft.setup (16);
    EXPECT_THROW (fft.setup (24), std::invalid_argument);
    EXPECT_EQ (fft.size(), 16); // a refused size leaves the last set-up working
    // The shifts work from left to right: 2^26 / 2^10 = 2^16 = 65536.
    fft.setup (1 << 26 >> 10);
    EXPECT_EQ (fft.size(), 65536);
}

// Changing the size of an object in use gives the same transforms as a new object of that size.
TYPED_TEST (realFftTest, setupToAnotherSizeReplacesTheTables)
{
    using T = TypeParam;
    // Going from large to small would show entries left over from the 1024-point tables.
    realFft<T> reused (1024);
    reused.setup (32);
    realFft<T> fresh (32);
    const auto x = randomBlock<T> (32, 11u);
    std::vector<T> a (32), b (32);
    reused.forwardPacked (x.data(), a.data());
    fresh.forwardPacked (x.data(), b.data());
    EXPECT_EQ (a, b);
}
} // namespace
} // namespace tubeforge
