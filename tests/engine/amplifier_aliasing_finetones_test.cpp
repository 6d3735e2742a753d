// Aliasing on a fine grid: amplifiers whose stages run at the least rate that keeps them clear of the goal, on 200
// tones evenly spaced from 1 to 12 kHz, so that a fold one stage makes between the coarser tables' tones shows. The
// goal is -60 dBc at -12 dBFS and -50 dBc at -6 dBFS, at either quality; the Ironhill II as it loads holds its rows
// of the denser tables. Measured (worst of the 200, -12 and -6 dBFS as it loads, then highest), with what one stage
// a step lower gives beside it: 8808 -69.9 -64.2, -73.9 -68.3 (its first two gain stages at twice the rate -70.9
// -57.9, its third -50.9 -44.4, its fourth -55.1 -52.8, its power section at the module rate -22.6 -21.2); Ironhill
// II -77.2 -68.1 with its lead stages at twice the rate (at four times -77.0 -67.9), -78.3 -68.8; Utility 80 -78.4
// -73.6, -81.6 -73.3 (its merging stage at twice the rate -78.4 -71.9, at the module rate read through its
// antiderivative -66.7 -49.0; its loop at twice the rate too -52.0 -35.3); Quill Profiler 30, whose cabinet lifts a low
// line 40 dB against a note near 12 kHz, -66.5 -61.9 (a 480 Hz line of its supply's ripple, the same for every note),
// -67.9 -57.5 (an 11.72 kHz note's 33rd harmonic about four times the doubled rate, at 2.8 kHz); with its input stage
// at the module rate an 11.94 kHz note left a 223 Hz line at -46.9 -31.5 (48 kHz less four times the note: its input
// stage's second harmonic beside its image, mixed in the next stage). Every figure is printed.
#include "tests/engine/sineplay.h"
#include "tests/engine/spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace tubeforge
{
namespace
{
constexpr int analysed = 16384;
// The supplies' ripple (twice the 60 Hz mains), whose sidebands around each harmonic are hum, not aliases.
constexpr double supplyRippleHz = 120.0;

struct fineRow
{
    const char* amplifier;
    const char* caseName;
    int quality;  // as playSine takes it: -1 as it loads, 1 the highest quality
    double dbfs;
    double bound;
};

std::ostream& operator<< (std::ostream& s, const fineRow& r) { return s << r.caseName; }

std::vector<double> fineTones()
{
    std::vector<double> tones;
    for (int k = 0; k < 200; ++k)
    {
        const double hz = test::onBin (1000.0 + k * 11000.0 / 199.0, test::rate, analysed);
        if (tones.empty() || hz != tones.back())
            tones.push_back (hz);
    }
    return tones;
}

class amplifierAliasingOnFineTones : public ::testing::TestWithParam<fineRow>
{
};

TEST_P (amplifierAliasingOnFineTones, keepsEveryToneWithinItsRow)
{
    const auto& row = GetParam();
    test::nonHarmonicPeak worst;
    double worstTone = 0.0;
    for (const double hz : fineTones())
    {
        const auto out = test::playSine (row.amplifier, hz, std::pow (10.0, row.dbfs / 20.0), row.quality);
        ASSERT_GT ((int) out.size(), analysed) << row.amplifier;
        const auto alias = test::strongestAudibleAlias (out, test::rate, hz, supplyRippleHz, 3, 20000.0, analysed);
        if (worstTone == 0.0 || alias.dbc > worst.dbc)
        {
            worst = alias;
            worstTone = hz;
        }
    }
    std::printf ("%-20s %-11s %3.0f dBFS: %6.1f dBc (%5.0f -> %5.0f Hz; bound %6.1f)\n", row.amplifier,
                 row.quality == -1 ? "as it loads" : "highest", row.dbfs, worst.dbc, worstTone, worst.hz, row.bound);
    std::fflush (stdout);
    EXPECT_LE (worst.dbc, row.bound) << row.amplifier << (row.quality == -1 ? " as it loads" : " at its highest quality")
                                     << " at " << row.dbfs << " dBFS: " << worstTone << " Hz folds to " << worst.hz << " Hz";
}

const fineRow fineRows[] = {
    { "Korvane 8808", "korvane8808AtMinus12dBFS", -1, -12.0, -60.0 },
    { "Korvane 8808", "korvane8808AtMinus6dBFS", -1, -6.0, -50.0 },
    { "Korvane 8808", "korvane8808AtMinus12dBFSAtItsHighestQuality", 1, -12.0, -60.0 },
    { "Korvane 8808", "korvane8808AtMinus6dBFSAtItsHighestQuality", 1, -6.0, -50.0 },
    { "Korvane Ironhill II", "korvaneIronhill2AtMinus12dBFS", -1, -12.0, -75.0 },
    { "Korvane Ironhill II", "korvaneIronhill2AtMinus6dBFS", -1, -6.0, -65.5 },
    { "Korvane Ironhill II", "korvaneIronhill2AtMinus12dBFSAtItsHighestQuality", 1, -12.0, -60.0 },
    { "Korvane Ironhill II", "korvaneIronhill2AtMinus6dBFSAtItsHighestQuality", 1, -6.0, -50.0 },
    { "Utility 80", "utility80AtMinus12dBFS", -1, -12.0, -60.0 },
    { "Utility 80", "utility80AtMinus6dBFS", -1, -6.0, -50.0 },
    { "Utility 80", "utility80AtMinus12dBFSAtItsHighestQuality", 1, -12.0, -60.0 },
    { "Utility 80", "utility80AtMinus6dBFSAtItsHighestQuality", 1, -6.0, -50.0 },
    { "Quill Profiler 30", "quillProfiler30AtMinus12dBFS", -1, -12.0, -65.5 },
    { "Quill Profiler 30", "quillProfiler30AtMinus6dBFS", -1, -6.0, -60.5 },
    { "Quill Profiler 30", "quillProfiler30AtMinus12dBFSAtItsHighestQuality", 1, -12.0, -66.5 },
    { "Quill Profiler 30", "quillProfiler30AtMinus6dBFSAtItsHighestQuality", 1, -6.0, -56.5 },
};

INSTANTIATE_TEST_SUITE_P (factoryAmplifiers, amplifierAliasingOnFineTones, ::testing::ValuesIn (fineRows),
                          [] (const ::testing::TestParamInfo<fineRow>& info) { return std::string (info.param.caseName); });
} // namespace
} // namespace tubeforge
