// A loud treble note through an amplifier comes back as the note and its harmonics: on 200 tones evenly spaced from 1
// to 12 kHz (each on an odd FFT bin), so that a fold which only a narrow range of notes makes (a harmonic landing
// just beside half a kernel's rate, an image beside its harmonic) cannot pass between the tones the other rows use,
// the strongest component up to 20 kHz that is neither a harmonic nor the supply's ripple stays within the row.
#include "tests/engine/sineplay.h"
#include "tests/engine/spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace tubeforge
{
namespace
{
constexpr int analysed = 16384;
constexpr double supplyRippleHz = 120.0;
constexpr int toneCount = 200;

struct evenRow
{
    const char* amplifier;
    double dbfs;
    int quality;  // as playSine takes it: -1 as it loads, 1 its highest quality
    double bound; // dBc
    const char* caseName;
};

class amplifierAliasingOnEvenlySpacedTones : public ::testing::TestWithParam<evenRow>
{
};

TEST_P (amplifierAliasingOnEvenlySpacedTones, foldsNoToneIntoTheBand)
{
    const auto& row = GetParam();
    test::nonHarmonicPeak worst;
    double worstTone = 0.0;
    for (int k = 0; k < toneCount; ++k)
    {
        const double hz = test::onBin (1000.0 + 11000.0 * k / (toneCount - 1), test::rate, analysed);
        const auto out = test::playSine (row.amplifier, hz, std::pow (10.0, row.dbfs / 20.0), row.quality);
        ASSERT_GT ((int) out.size(), analysed) << row.amplifier << " is not among the factory modules";
        const auto alias = test::strongestAudibleAlias (out, test::rate, hz, supplyRippleHz, 3, 20000.0, analysed);
        if (worstTone == 0.0 || alias.dbc > worst.dbc)
        {
            worst = alias;
            worstTone = hz;
        }
    }
    std::printf ("%-20s %-11s %3.0f dBFS: %6.1f dBc (%5.0f -> %5.0f Hz)\n", row.amplifier,
                 row.quality == -1 ? "as it loads" : "highest", row.dbfs, worst.dbc, worstTone, worst.hz);
    std::fflush (stdout);
    EXPECT_LE (worst.dbc, row.bound) << row.amplifier << " at " << row.dbfs << " dBFS: " << worstTone << " Hz folds to "
                                     << worst.hz << " Hz";
}

// The Quill Profiler 30, whose cabinet lifts a low line 40 dB against a note near 12 kHz: measured -66.5 / -61.9 dBc
// as it loads at -12 / -6 dBFS (a 480 Hz line of its supply's ripple, the same for every note), -67.9 / -57.5 at its
// highest quality (an 11.72 kHz note's 33rd harmonic about four times the doubled rate, at 2.8 kHz). With its input
// stage at the module rate an 11.94 kHz note left a 223 Hz line at -46.9 / -31.5 dBc (48 kHz less four times the
// note: its input stage's second harmonic beside its image, mixed in the next stage).
const evenRow evenRows[] = {
    { "Quill Profiler 30", -12.0, -1, -65.5, "quillProfiler30AsItLoadsAtMinus12dBFS" },
    { "Quill Profiler 30", -6.0, -1, -60.5, "quillProfiler30AsItLoadsAtMinus6dBFS" },
    { "Quill Profiler 30", -12.0, 1, -66.5, "quillProfiler30AtItsHighestQualityAtMinus12dBFS" },
    { "Quill Profiler 30", -6.0, 1, -56.5, "quillProfiler30AtItsHighestQualityAtMinus6dBFS" },
};

INSTANTIATE_TEST_SUITE_P (factoryAmplifiers, amplifierAliasingOnEvenlySpacedTones, ::testing::ValuesIn (evenRows),
                          [] (const ::testing::TestParamInfo<evenRow>& info) { return std::string (info.param.caseName); });
} // namespace
} // namespace tubeforge
