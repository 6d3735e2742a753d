// The path aligner passes its input as a wire does, as many module samples late as it is told (none, one or two),
// on both channels and in a mono chain alike, at either precision.
#include "tests/digital/circuitrig.h"

#include <gtest/gtest.h>

using namespace tubeforge;
using namespace tubeforge::test;

TEST (pathAligner, playsItsInputAsManySamplesLateAsItIsTold)
{
    const float signal[] = { 0.5f, -0.25f, 0.75f, 0.125f, -1.0f, 0.375f };
    for (const int late : { 0, 1, 2 })
        for (const bool dbl : { false, true })
        {
            circuitRig stereo ("pathaligner", dbl, { { "iSamplesLate", late } });
            circuitRig mono ("pathaligner", dbl, { { "iSamplesLate", late } });
            for (int n = 0; n < (int) std::size (signal); ++n)
            {
                const float expected = n >= late ? signal[n - late] : 0.0f;
                const auto s = stereo.runStereo (signal[n], -2.0f * signal[n]);
                EXPECT_EQ (s.left, expected) << late << " late, sample " << n;
                EXPECT_EQ (s.right, -2.0f * expected) << late << " late, sample " << n;
                const auto m = mono.runMono (signal[n], 99.0f);
                EXPECT_EQ (m.left, expected) << late << " late, sample " << n;
                EXPECT_EQ (m.right, expected) << late << " late, sample " << n;
            }
        }
}
