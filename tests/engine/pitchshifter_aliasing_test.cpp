// The Pitch Shifter in a session at 96 kHz, as it loads: its octave of a tone anywhere from 1 to 12 kHz leaves nothing
// beside the tone and its octave (and their harmonics) up to 20 kHz above -60 dBc at -12 dBFS, -50 dBc at -6 dBFS. There it runs its
// phase vocoder at a sixth of the rate on frames a quarter of the nominal length, whose hop's lines either side of
// the octave (a 1.15 kHz note, 500 Hz below its octave: -42.9 dBc at a hop of an eighth of a frame) move out to
// 1 kHz and down the window's spectrum at a sixteenth.
#include "tests/engine/sineplay.h"
#include "tests/engine/spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <utility>

namespace tubeforge
{
namespace
{
TEST (pitchShifterAtNinetySixKilohertz, leavesNoLineBesideTheToneAndItsOctaveAboveTheGoal)
{
    constexpr double sessionRate = 96000.0;
    constexpr int analysed = 16384;
    for (const auto& [levelDb, goalDbc] : { std::pair { -12.0, -60.0 }, std::pair { -6.0, -50.0 } })
    {
        test::nonHarmonicPeak worst;
        double worstTone = 0.0;
        for (int k = 0; k < 48; ++k)
        {
            const double hz = test::onBin (1037.0 * std::pow (11990.0 / 1037.0, k / 47.0), sessionRate, analysed);
            test::wantedSpread spread;
            // 160 blocks of 512 samples: 0.85 s, as the tests at 48 kHz play.
            const auto out = test::playSine ("Pitch Shifter", hz, std::pow (10.0, levelDb / 20.0), -1, 0.0, &spread, 160, sessionRate);
            ASSERT_GT ((int) out.size(), analysed);
            ASSERT_EQ (2u, spread.ratios.size()) << "the Pitch Shifter plays the tone and one voice";
            const auto line = test::strongestOutsideSpread (out, sessionRate, hz, spread, 120.0, 3, 0.0, 20000.0, analysed);
            if (worstTone == 0.0 || line.dbc > worst.dbc)
                worst = line, worstTone = hz;
        }
        std::printf ("Pitch Shifter at 96 kHz as it loads, %.0f dBFS: %.1f dBc (%.0f -> %.0f Hz)\n", levelDb, worst.dbc, worstTone, worst.hz);
        EXPECT_LE (worst.dbc, goalDbc) << "at " << levelDb << " dBFS " << worstTone << " Hz leaves a line at " << worst.hz << " Hz";
    }
}
} // namespace
} // namespace tubeforge
