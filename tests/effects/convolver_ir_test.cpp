#include "circuits/effects/convolution/irconvolver.h"
#include "tests/effects/convolver_reference.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Counts the allocations of this program while a test asks for it, to show that the audio path allocates nothing.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace
{
std::atomic<bool> countingAllocations { false };
std::atomic<int> allocationCount { 0 };
} // namespace

void* operator new (std::size_t size)
{
    if (countingAllocations.load (std::memory_order_relaxed))
        allocationCount.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }

void* operator new (std::size_t size, std::align_val_t alignment)
{
    if (countingAllocations.load (std::memory_order_relaxed))
        allocationCount.fetch_add (1, std::memory_order_relaxed);
    const std::size_t a = (std::size_t) alignment;
    if (void* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace tubeforge
{
namespace
{
struct scopedAllocationCount
{
    scopedAllocationCount()
    {
        allocationCount = 0;
        countingAllocations = true;
    }
    ~scopedAllocationCount() { countingAllocations = false; }
    int count() const { return allocationCount.load(); }
};

std::vector<float> runChannel (irConvolver& convolver, const std::vector<float>& x, int channel)
{
    std::vector<float> y (x.size());
    for (size_t n = 0; n < x.size(); ++n)
        y[n] = convolver.processSample (x[n], channel);
    return y;
}

irConvolver::loadOptions plain()
{
    return {};
}

// The head and the tail add up to the direct convolution from the very first sample, with nothing missing or
// doubled at the seam, for responses around the head length and its multiples.
TEST (irConvolver, equalsDirectConvolutionFromTheFirstSample)
{
    for (int length : { 1, 2, 255, 256, 257, 511, 512, 513, 767, 768, 769, 1024, 1025, 1536, 5000 })
    {
        SCOPED_TRACE (length);
        const auto h = test::decayingResponse ((size_t) length, (unsigned) length, length / 4.0 + 1.0);
        irConvolver convolver;
        convolver.headLength = 256;
        ASSERT_TRUE (convolver.setImpulse (h.data(), nullptr, length, plain(), true));
        EXPECT_EQ (convolver.getFirLength(), length <= 512 ? length : 256);
        EXPECT_EQ (convolver.getHasTail(), length > 512);

        const auto x = test::noise ((size_t) length + 2000, 99);
        const auto expected = test::directConvolution (x, h);
        for (int channel : { 0, 1 })
        {
            const auto y = runChannel (convolver, x, channel);
            const double tol = 3e-6 * (test::peak (expected) + 1.0) * std::sqrt ((double) length);
            for (size_t n = 0; n < x.size(); ++n)
                ASSERT_NEAR (y[n], expected[n], tol) << "channel " << channel << " sample " << n;
        }
    }
}

// A unit impulse through a response of several seconds gives the response back sample for sample, starting with no
// delay; a sparse signal through it gives the direct convolution.
TEST (irConvolver, multiSecondResponses)
{
    const int length = 3 * 48000;
    const auto h = test::decayingResponse ((size_t) length, 11, 30000.0);
    irConvolver convolver;
    convolver.headLength = 256;
    ASSERT_TRUE (convolver.setImpulse (h.data(), nullptr, length, plain(), true));
    ASSERT_TRUE (convolver.getHasTail());

    std::vector<float> impulse ((size_t) length + 600, 0.0f);
    impulse[0] = 1.0f;
    const auto y = runChannel (convolver, impulse, 0);
    for (size_t n = 0; n < y.size(); ++n)
    {
        const float expected = n < (size_t) length ? h[n] : 0.0f;
        ASSERT_NEAR (y[n], expected, 2e-6) << "sample " << n;
    }

    convolver.reset();
    const auto x = test::sparseInput ((size_t) length + 48000, 40, 12);
    const auto expected = test::directConvolution (x, h);
    const auto z = runChannel (convolver, x, 1);
    EXPECT_LT (test::maxDifference (z, expected), 2e-5 * test::peak (expected));
}

TEST (irConvolver, headLengthChoices)
{
    const auto h = test::decayingResponse (3000, 13, 700.0);
    const auto x = test::noise (6000, 14);
    const auto expected = test::directConvolution (x, h);

    // Negative: everything runs as FIR.
    irConvolver fir;
    fir.headLength = -1;
    ASSERT_TRUE (fir.setImpulse (h.data(), nullptr, 3000, plain(), true));
    EXPECT_EQ (fir.getFirLength(), 3000);
    EXPECT_FALSE (fir.getHasTail());
    EXPECT_LT (test::maxDifference (runChannel (fir, x, 0), expected), 1e-4);

    // 0 with a block size: no head, the whole response delayed by the tail's partition.
    irConvolver tailOnly;
    tailOnly.headLength = 0;
    auto options = plain();
    options.blockSize = 1024;
    ASSERT_TRUE (tailOnly.setImpulse (h.data(), nullptr, 3000, options, true));
    EXPECT_EQ (tailOnly.getFirLength(), 0);
    const auto y = runChannel (tailOnly, x, 0);
    for (size_t n = 0; n < 1024; ++n)
        ASSERT_EQ (y[n], 0.0f);
    for (size_t n = 1024; n < x.size(); ++n)
        ASSERT_NEAR (y[n], expected[n - 1024], 1e-4) << n;

    // 0 without a block size: no tail can be set up; the output is silence.
    irConvolver nothing;
    nothing.headLength = 0;
    ASSERT_TRUE (nothing.setImpulse (h.data(), nullptr, 3000, plain(), true));
    EXPECT_FALSE (nothing.getHasTail());
    EXPECT_EQ (nothing.processSample (1.0f, 0), 0.0f);

    // A head that is not a power of two is rounded up to the tail's partition: still no gap and no latency.
    irConvolver odd;
    odd.headLength = 300;
    ASSERT_TRUE (odd.setImpulse (h.data(), nullptr, 3000, plain(), true));
    EXPECT_EQ (odd.getFirLength(), 512);
    EXPECT_LT (test::maxDifference (runChannel (odd, x, 0), expected), 1e-4);
}

TEST (irConvolver, stereoAndMonoMix)
{
    const auto left = test::decayingResponse (2000, 15, 400.0);
    const auto right = test::decayingResponse (2000, 16, 400.0);
    const auto x = test::noise (4000, 17);

    irConvolver stereo;
    ASSERT_TRUE (stereo.setImpulse (left.data(), right.data(), 2000, plain(), true));
    EXPECT_LT (test::maxDifference (runChannel (stereo, x, 0), test::directConvolution (x, left)), 1e-4);
    EXPECT_LT (test::maxDifference (runChannel (stereo, x, 1), test::directConvolution (x, right)), 1e-4);

    std::vector<float> mix (2000);
    for (size_t i = 0; i < mix.size(); ++i)
        mix[i] = (left[i] + right[i]) * 0.5f;
    auto options = plain();
    options.monoMix = true;
    irConvolver mixed;
    ASSERT_TRUE (mixed.setImpulse (left.data(), right.data(), 2000, options, true));
    const auto l = runChannel (mixed, x, 0);
    const auto r = runChannel (mixed, x, 1);
    EXPECT_EQ (l, r);
    EXPECT_LT (test::maxDifference (l, test::directConvolution (x, mix)), 1e-4);

    // One channel feeds both.
    irConvolver mono;
    ASSERT_TRUE (mono.setImpulse (left.data(), nullptr, 2000, plain(), true));
    EXPECT_EQ (runChannel (mono, x, 0), runChannel (mono, x, 1));
}

TEST (irConvolver, levelNormalisation)
{
    auto options = plain();
    options.normalizeRms = true;

    // The RMS of the first half (both channels together) becomes -61 dB.
    const std::vector<float> left = { 0.5f, -0.5f, 0.5f, 9.0f, 9.0f, 9.0f };
    const std::vector<float> right = { 0.25f, 0.25f, -0.25f, 9.0f, 9.0f, 9.0f };
    const double rms = std::sqrt ((3 * 0.25 + 3 * 0.0625) / 6.0);
    EXPECT_FLOAT_EQ (irConvolver::responseGain (left.data(), right.data(), 6, options),
                     (float) (0.0008698977035938525 / (double) (float) rms));
    EXPECT_FLOAT_EQ (irConvolver::responseGain (left.data(), nullptr, 6, options), (float) (0.0008698977035938525 / 0.5));

    irConvolver convolver;
    ASSERT_TRUE (convolver.setImpulse (left.data(), nullptr, 6, options, true));
    EXPECT_FLOAT_EQ (convolver.processSample (1.0f, 0), 0.5f * convolver.getGain());

    // One sample is not scaled; a silent first half keeps gain 1.
    EXPECT_EQ (irConvolver::responseGain (left.data(), nullptr, 1, options), 1.0f);
    const std::vector<float> lateOnly = { 0.0f, 0.0f, 1.0f, 1.0f };
    EXPECT_EQ (irConvolver::responseGain (lateOnly.data(), nullptr, 4, options), 1.0f);

    // The rate option: 44100 / rate, with or without RMS normalisation.
    auto rate = plain();
    rate.rateNormalization = true;
    rate.sampleRate = 88200.0;
    EXPECT_FLOAT_EQ (irConvolver::responseGain (left.data(), nullptr, 6, rate), 0.5f);
    rate.sampleRate = 44100.0;
    EXPECT_FLOAT_EQ (irConvolver::responseGain (left.data(), nullptr, 6, rate), 1.0f);
    rate.sampleRate = 0.0;
    EXPECT_FLOAT_EQ (irConvolver::responseGain (left.data(), nullptr, 6, rate), 1.0f);
}

TEST (irConvolver, clearAndUnusableInputGivePassThrough)
{
    irConvolver convolver;
    const auto h = test::decayingResponse (1000, 18, 100.0);
    ASSERT_TRUE (convolver.setImpulse (h.data(), nullptr, 1000, plain(), true));
    ASSERT_TRUE (convolver.isLoaded());

    EXPECT_FALSE (convolver.setImpulse (nullptr, nullptr, 1000, plain(), true));
    EXPECT_FALSE (convolver.isLoaded());
    for (float v : { 0.5f, -1.0f, 0.25f })
        EXPECT_EQ (convolver.processSample (v, 0), v);

    ASSERT_TRUE (convolver.setImpulse (h.data(), nullptr, 1000, plain(), true));
    EXPECT_FALSE (convolver.setImpulse (h.data(), nullptr, 0, plain(), true));
    EXPECT_EQ (convolver.processSample (0.75f, 1), 0.75f);

    irConvolver fresh;
    fresh.clear();
    EXPECT_FALSE (fresh.isLoaded());
    EXPECT_EQ (fresh.processSample (0.125f, 0), 0.125f);
}

// Replacing a response of the same size while audio runs leaves no gap: the head uses the new taps from the next
// sample, each tail block uses the response installed when it is computed (see the partitioned convolver), and the
// input history carries on.
TEST (irConvolver, swappingAResponseOfTheSameSizeLeavesNoGap)
{
    const int length = 3000, head = 256;
    const auto oldH = test::decayingResponse ((size_t) length, 19, 900.0);
    const auto newH = test::decayingResponse ((size_t) length, 20, 500.0);
    const auto x = test::noise (8000, 21);

    for (size_t swapAt : { 2560u, 2600u, 2815u })
    {
        SCOPED_TRACE (swapAt);
        irConvolver convolver;
        convolver.headLength = head;
        ASSERT_TRUE (convolver.setImpulse (oldH.data(), nullptr, length, plain(), true));
        irConvolver::prepared next;
        ASSERT_TRUE (irConvolver::prepare (next, head, newH.data(), nullptr, length, plain()));

        std::vector<float> y (x.size());
        for (size_t n = 0; n < x.size(); ++n)
        {
            if (n == swapAt)
            {
                scopedAllocationCount allocations;
                convolver.install (next, false);
                EXPECT_EQ (allocations.count(), 0);
            }
            y[n] = convolver.processSample (x[n], 0);
        }
        EXPECT_FALSE (next.valid); // it holds the old response now, to be freed by the caller

        // Reference: input j times response sample k, heard at j + k.
        std::vector<double> expected (x.size(), 0.0);
        for (size_t j = 0; j < x.size(); ++j)
            for (size_t k = 0; k < (size_t) length && j + k < x.size(); ++k)
            {
                bool useNew;
                if (k < (size_t) head)
                    useNew = j + k >= swapAt;
                else
                {
                    const size_t completionCall = (j / head + (k - head) / head + 1) * head - 1;
                    useNew = completionCall >= swapAt;
                }
                expected[j + k] += (double) x[j] * (double) (useNew ? newH[k] : oldH[k]);
            }
        for (size_t n = 0; n < x.size(); ++n)
            ASSERT_NEAR (y[n], expected[n], 2e-4) << "sample " << n;
    }
}

// A load with reallocation, and reset, start from silence: the output is the convolution of the new input alone.
TEST (irConvolver, resetAndReallocationForgetTheEarlierSignal)
{
    const auto h = test::decayingResponse (2000, 22, 600.0);
    const auto x = test::noise (5000, 23);
    const auto expected = test::directConvolution (x, h);
    const auto loud = test::noise (3000, 24);

    irConvolver convolver;
    ASSERT_TRUE (convolver.setImpulse (h.data(), nullptr, 2000, plain(), true));
    for (float v : loud)
        convolver.processSample (v * 100.0f, 0);
    convolver.reset();
    EXPECT_LT (test::maxDifference (runChannel (convolver, x, 0), expected), 1e-4);

    for (float v : loud)
        convolver.processSample (v * 100.0f, 0);
    ASSERT_TRUE (convolver.setImpulse (h.data(), nullptr, 2000, plain(), true));
    EXPECT_LT (test::maxDifference (runChannel (convolver, x, 0), expected), 1e-4);
}

// The per-sample path never allocates, nor does installing a prepared response of another layout.
TEST (irConvolver, audioPathAndInstallDoNotAllocate)
{
    const auto longH = test::decayingResponse (48000, 25, 9000.0);
    const auto shortH = test::decayingResponse (700, 26, 200.0);
    irConvolver convolver;
    ASSERT_TRUE (convolver.setImpulse (longH.data(), longH.data(), 48000, plain(), true));
    irConvolver::prepared next;
    {
        scopedAllocationCount preparing; // the counter does see the convolvers' allocations
        ASSERT_TRUE (irConvolver::prepare (next, 256, shortH.data(), nullptr, 700, plain()));
        EXPECT_GT (preparing.count(), 4);
    }

    scopedAllocationCount allocations;
    float sum = 0.0f;
    for (int n = 0; n < 5000; ++n)
    {
        sum += convolver.processSample (0.1f, 0) + convolver.processSample (-0.1f, 1);
        if (n == 2000)
            convolver.install (next, false);
    }
    convolver.reset();
    EXPECT_EQ (allocations.count(), 0);
    EXPECT_TRUE (std::isfinite (sum));
}
} // namespace
} // namespace tubeforge
