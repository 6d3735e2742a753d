#include "circuits/effects/convolution/flipconvolver.h"
#include "tests/effects/convolver_reference.h"

#include <gtest/gtest.h>

namespace tubeforge
{
namespace
{
using flipconvolver::Convolver;

std::vector<float> run (Convolver& convolver, const std::vector<float>& x)
{
    std::vector<float> y (x.size());
    for (size_t n = 0; n < x.size(); ++n)
        y[n] = convolver.process (x[n]);
    return y;
}

TEST (flipConvolver, partitionAndSegmentCounts)
{
    struct
    {
        size_t blockSize, partition;
    } cases[] = { { 1, 1 }, { 2, 2 }, { 3, 4 }, { 100, 128 }, { 256, 256 }, { 257, 512 } };
    for (const auto& c : cases)
    {
        Convolver convolver;
        const std::vector<float> ir (1000, 0.5f);
        ASSERT_TRUE (convolver.init (c.blockSize, ir.data(), ir.size(), 1.0f, true));
        EXPECT_EQ (convolver.partitionSize(), c.partition) << c.blockSize;
        EXPECT_EQ (convolver.latency(), c.partition);
        EXPECT_EQ (convolver.segmentCount(), (1000 + c.partition - 1) / c.partition);
    }
    Convolver convolver;
    const std::vector<float> ir (257, 1.0f);
    convolver.init (256, ir.data(), 256, 1.0f, true);
    EXPECT_EQ (convolver.segmentCount(), 1u);
    convolver.init (256, ir.data(), 257, 1.0f, true);
    EXPECT_EQ (convolver.segmentCount(), 2u);
}

// The output is the direct convolution delayed by exactly one partition, across block boundaries, for responses of
// one to many partitions; the first P outputs are exactly zero.
TEST (flipConvolver, equalsDirectConvolutionDelayedByOnePartition)
{
    struct
    {
        size_t blockSize, irLength;
    } cases[] = { { 1, 5 }, { 4, 4 }, { 64, 1 }, { 100, 300 }, { 256, 256 }, { 256, 257 }, { 64, 5000 }, { 512, 9000 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "block " << c.blockSize << " ir " << c.irLength);
        const auto h = test::decayingResponse (c.irLength, 1, (double) c.irLength / 3.0 + 1.0);
        Convolver convolver;
        ASSERT_TRUE (convolver.init (c.blockSize, h.data(), h.size(), 0.5f, true));
        const size_t p = convolver.partitionSize();
        const auto x = test::noise (c.irLength + 5 * p + 17, 2);
        const auto y = run (convolver, x);
        const auto expected = test::directConvolution (x, h, 0.5);

        for (size_t n = 0; n < p; ++n)
            ASSERT_EQ (y[n], 0.0f) << n;
        const double tol = 2e-6 * (test::peak (expected) + 1.0) * std::sqrt ((double) c.irLength + 1.0);
        for (size_t n = p; n < x.size(); ++n)
            ASSERT_NEAR (y[n], expected[n - p], tol) << "sample " << n;
    }
}

TEST (flipConvolver, unitImpulseComesOutAfterOnePartition)
{
    const std::vector<float> h = { 1.0f, -0.5f, 0.25f, 2.0f, 0.0f, 3.0f };
    Convolver convolver;
    ASSERT_TRUE (convolver.init (4, h.data(), h.size(), 2.0f, true));
    std::vector<float> x (20, 0.0f);
    x[0] = 1.0f;
    const auto y = run (convolver, x);
    for (size_t n = 0; n < y.size(); ++n)
    {
        const float expected = (n >= 4 && n - 4 < h.size()) ? 2.0f * h[n - 4] : 0.0f;
        EXPECT_NEAR (y[n], expected, 1e-6f) << n;
    }
}

// Exchanging a response of the same layout while a signal runs leaves no gap: every block computation uses the
// response installed when it runs. The product of input sample j and response sample k (segment k / P) is computed
// when input block j / P + k / P completes and is heard P samples after j + k; overlap-add makes the first new
// output block a blend of the old response's overlap and the new response.
std::vector<double> exchangedReference (const std::vector<float>& x, const std::vector<float>& oldH,
                                        const std::vector<float>& newH, size_t p, size_t swapAt)
{
    std::vector<double> y (x.size(), 0.0);
    for (size_t j = 0; j < x.size(); ++j)
        for (size_t k = 0; k < oldH.size() && j + k + p < x.size(); ++k)
        {
            const size_t completionCall = (j / p + k / p + 1) * p - 1;
            const auto& h = completionCall >= swapAt ? newH : oldH;
            y[j + k + p] += (double) x[j] * (double) h[k];
        }
    return y;
}

TEST (flipConvolver, exchangingAResponseOfTheSameLayoutLeavesNoGap)
{
    const size_t block = 64, length = 1000;
    const auto oldH = test::decayingResponse (length, 3, 300.0);
    const auto newH = test::decayingResponse (length, 4, 200.0);
    const auto x = test::noise (3000, 5);
    for (size_t swapAt : { 640u, 650u, 703u })
    {
        SCOPED_TRACE (swapAt);
        Convolver convolver;
        convolver.init (block, oldH.data(), length, 1.0f, true);
        auto prepared = Convolver::prepareResponse (block, newH.data(), length, 1.0f);
        std::vector<float> y (x.size());
        for (size_t n = 0; n < x.size(); ++n)
        {
            if (n == swapAt)
            {
                ASSERT_TRUE (convolver.exchangeResponse (prepared));
                EXPECT_EQ (prepared.segments, convolver.segmentCount()); // the old response came back
            }
            y[n] = convolver.process (x[n]);
        }
        const auto expected = exchangedReference (x, oldH, newH, block, swapAt);
        for (size_t n = 0; n < x.size(); ++n)
            ASSERT_NEAR (y[n], expected[n], 2e-4) << "sample " << n;
        // After the blend the output is the new convolution alone.
        const auto newY = test::directConvolution (x, newH);
        for (size_t n = swapAt + length + 3 * block; n < x.size(); ++n)
            ASSERT_NEAR (y[n], newY[n - block], 2e-4) << "sample " << n;
    }
}

TEST (flipConvolver, initWithoutReallocationKeepsOrRestartsTheRunningState)
{
    const auto h = test::decayingResponse (500, 6, 100.0);
    const auto x = test::noise (2000, 7);
    const auto expected = test::directConvolution (x, h);

    // Same layout: carries on as if nothing had happened (here with the same response).
    Convolver same;
    same.init (128, h.data(), h.size(), 1.0f, true);
    std::vector<float> y (x.size());
    for (size_t n = 0; n < x.size(); ++n)
    {
        if (n == 1000)
        {
            ASSERT_TRUE (same.init (128, h.data(), h.size(), 1.0f, false));
        }
        y[n] = same.process (x[n]);
    }
    for (size_t n = 128; n < x.size(); ++n)
        ASSERT_NEAR (y[n], expected[n - 128], 1e-4) << n;

    // Another segment count forces a restart from silence.
    Convolver other;
    other.init (128, h.data(), h.size(), 1.0f, true);
    for (size_t n = 0; n < 1000; ++n)
        other.process (x[n]);
    ASSERT_TRUE (other.init (128, h.data(), 300, 1.0f, false));
    EXPECT_EQ (other.segmentCount(), 3u);
    for (size_t n = 0; n < 128; ++n)
        ASSERT_EQ (other.process (1.0f), 0.0f) << n;
}

TEST (flipConvolver, resetStateForgetsTheEarlierSignal)
{
    const auto h = test::decayingResponse (700, 8, 300.0);
    Convolver convolver;
    convolver.init (64, h.data(), h.size(), 1.0f, true);
    const auto loud = test::noise (1000, 9);
    for (float v : loud)
        convolver.process (v * 100.0f);
    convolver.resetState();

    const auto x = test::noise (1500, 10);
    const auto y = run (convolver, x);
    const auto expected = test::directConvolution (x, h);
    for (size_t n = 0; n < 64; ++n)
        ASSERT_EQ (y[n], 0.0f);
    for (size_t n = 64; n < x.size(); ++n)
        ASSERT_NEAR (y[n], expected[n - 64], 1e-4) << n;
}

TEST (flipConvolver, emptyCases)
{
    const std::vector<float> h (10, 1.0f);
    Convolver convolver;
    EXPECT_FALSE (convolver.isLoaded());
    EXPECT_FALSE (convolver.init (0, h.data(), h.size(), 1.0f, true));
    EXPECT_FALSE (convolver.isLoaded());
    EXPECT_TRUE (convolver.init (16, h.data(), 0, 1.0f, true));
    EXPECT_EQ (convolver.segmentCount(), 0u);
    EXPECT_FALSE (convolver.isLoaded());

    auto prepared = Convolver::prepareResponse (16, h.data(), h.size(), 1.0f);
    EXPECT_FALSE (convolver.exchangeResponse (prepared)); // nothing to exchange with
    EXPECT_EQ (prepared.segments, 1u);
    ASSERT_TRUE (convolver.init (32, h.data(), h.size(), 1.0f, true));
    EXPECT_FALSE (convolver.exchangeResponse (prepared)); // other partition size
    convolver.clear (true);
    EXPECT_FALSE (convolver.isLoaded());
}
} // namespace
} // namespace tubeforge
