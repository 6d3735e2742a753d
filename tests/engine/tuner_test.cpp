// The tuner as a player reads it: a string plucked a little flat and then tuned up a few cents reads its new pitch
// within a second of the turn, and keeps reading it.
#include "tests/engine/enginefixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <string>

namespace tubeforge::test
{
namespace
{
struct turnCase
{
    const char* note;
    double hz;         // the string's pitch in tune
    double fromCents;  // before the turn
    double toCents;    // after it
};

std::ostream& operator<< (std::ostream& s, const turnCase& c)
{
    return s << c.note << " from " << c.fromCents << " to " << c.toCents << " cents";
}

class tunerTurn : public ::testing::TestWithParam<turnCase>
{
};

// A steady string tone (the fundamental and its harmonics 2 to 5 at 1/k) for 2.5 s at the first pitch, then, with
// its phase running on, at the second for 3 s. The reading counts as settled from the first block after which
// every reading stays within 1 cent of the new pitch.
TEST_P (tunerTurn, readsTheNewPitchWithinASecond)
{
    const auto& c = GetParam();
    constexpr double rate = 48000.0, pi = 3.14159265358979323846;
    constexpr int block = 256;
    engineWorld w (rate, block);
    w.engine->setTunerActive (true);
    const double before = c.hz * std::pow (2.0, c.fromCents / 1200.0), after = c.hz * std::pow (2.0, c.toCents / 1200.0);
    const int turnBlock = (int) (2.5 * rate / block), blocks = (int) (5.5 * rate / block);
    double phase = 0.0;
    double settledAt = -1.0;  // seconds after the turn
    double worstAfterSecond = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        const double hz = b < turnBlock ? before : after;
        juce::AudioBuffer<float> buffer (1, block);
        for (int i = 0; i < block; ++i)
        {
            double v = 0.0;
            for (int k = 1; k <= 5; ++k)
                v += std::sin (k * phase) / k;
            buffer.setSample (0, i, (float) (0.15 * v));
            phase = std::fmod (phase + 2.0 * pi * hz / rate, 2.0 * pi);
        }
        juce::MidiBuffer midi;
        w.processor->processBlock (buffer, midi);
        if (b < turnBlock)
            continue;
        const double t = (double) (b + 1 - turnBlock) * block / rate;
        const double read = 1200.0 * std::log2 ((double) w.engine->getParameterValue ("tuner_frequency") / after);
        if (std::abs (read) > 1.0)
            settledAt = -1.0;
        else if (settledAt < 0.0)
            settledAt = t;
        if (t > 1.0)
            worstAfterSecond = std::max (worstAfterSecond, std::abs (read));
    }
    std::cout << c << ": settled " << settledAt << " s after the turn, at most " << worstAfterSecond
              << " cents off after the first second\n";
    EXPECT_GE (settledAt, 0.0) << "never settled";
    EXPECT_LE (settledAt, 1.0);
    EXPECT_EQ (w.engine->getParameterValue ("tuner_note").toString(), c.note);
}

INSTANTIATE_TEST_SUITE_P (strings, tunerTurn,
                          ::testing::Values (turnCase { "E 2", 82.4069, -8.0, 3.0 }, turnCase { "A 2", 110.0, -8.0, 3.0 },
                                             turnCase { "D 3", 146.832, -8.0, 3.0 }, turnCase { "G 3", 195.998, -8.0, 3.0 },
                                             turnCase { "B 3", 246.942, -8.0, 3.0 }, turnCase { "E 4", 329.628, -8.0, 3.0 },
                                             turnCase { "A 2", 110.0, 5.0, -2.0 }, turnCase { "E 4", 329.628, 12.0, 1.0 }),
                          [] (const ::testing::TestParamInfo<turnCase>& info) {
                              return juce::String (info.param.note).removeCharacters (" ").toStdString() + "_"
                                     + std::to_string (info.index);
                          });
} // namespace
} // namespace tubeforge::test
