// A pot turned while a factory amplifier plays: its stage's filter glides to the new setting and its level glides
// with it, so the turn is heard as a smooth change with no step anywhere, neither where it starts nor where the glide
// ends.

#include "tests/engine/amplifierrig.h"

#include <iostream>

namespace tubeforge::test
{
namespace
{
struct glideCase
{
    const char* name;
    const char* module;
    const char* control;
    double from, to;
    double hz; // a whole number of samples per period
};

std::ostream& operator<< (std::ostream& s, const glideCase& c) { return s << c.module << " " << c.control; }

class potGlide : public ::testing::TestWithParam<glideCase>
{
};

// The level of the tone over one period starting at `from` (a single-bin DFT).
double periodLevel (const std::vector<float>& y, size_t from, size_t period, double hz)
{
    double re = 0.0, im = 0.0;
    for (size_t i = from; i < from + period; ++i)
    {
        const double phase = 2.0 * pi * hz * (double) i / rate;
        re += (double) y[i] * std::cos (phase);
        im += (double) y[i] * std::sin (phase);
    }
    return 20.0 * std::log10 (std::max (2.0 * std::sqrt (re * re + im * im) / (double) period, 1e-12));
}

// A quiet sine (the stages near linear) through the amplifier; the pot turns between two blocks. Period by period
// the level moves from where it was to where it goes, the largest change from one period to the next a small part
// of the whole: a level that stays behind and catches up at once is a step.
TEST_P (potGlide, movesTheLevelSmoothlyWithNoStepAtTheGlidesEnd)
{
    const auto& c = GetParam();
    amplifierRun run (c.module);
    ASSERT_NE (run.module, nullptr) << c.module;
    run.module->paramToCoreInternal (c.control, c.from, false);
    run.engine->getParamThread().drainQueue();
    const auto period = (size_t) std::llround (rate / c.hz);
    const int settleBlocks = (int) (0.5 * rate) / block, turnedBlocks = (int) (0.25 * rate) / block;
    std::vector<float> y;
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    long sample = 0;
    for (int b = 0; b < settleBlocks + turnedBlocks; ++b)
    {
        if (b == settleBlocks)
        {
            run.module->paramToCoreInternal (c.control, c.to, false);
            run.engine->getParamThread().drainQueue();
        }
        for (int i = 0; i < block; ++i, ++sample)
        {
            const auto x = (float) (0.003 * std::sin (2.0 * pi * c.hz * (double) sample / rate));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        run.processor->processBlock (buffer, midi);
        y.insert (y.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }
    const size_t turn = (size_t) (settleBlocks * block);
    const double before = periodLevel (y, turn - 4 * period, period, c.hz);
    const double after = periodLevel (y, y.size() - 2 * period, period, c.hz);
    double largest = 0.0;
    size_t where = 0;
    for (size_t at = turn - 4 * period; at + 2 * period <= y.size(); at += period)
    {
        const double step = std::abs (periodLevel (y, at + period, period, c.hz) - periodLevel (y, at, period, c.hz));
        if (step > largest)
            largest = step, where = at + period - turn;
    }
    std::cout << c << ": " << before << " dB before the turn, " << after << " dB after, the largest change "
              << largest << " dB from one period to the next (" << where << " samples after the turn)\n";
    EXPECT_GE (std::abs (after - before), 3.0) << "the turn is not heard";
    EXPECT_LE (largest, 0.25 * std::abs (after - before)) << where << " samples after the turn";
}

INSTANTIATE_TEST_SUITE_P (
    Content, potGlide,
    ::testing::Values (glideCase { "korvaneVolumeUp", "Korvane 8808", "fVolume", 0.2, 1.0, 600.0 },
                       glideCase { "korvaneVolumeDown", "Korvane 8808", "fVolume", 1.0, 0.2, 600.0 },
                       glideCase { "korvaneTrebleUp", "Korvane 8808", "fTreble", 0.0, 1.0, 3000.0 },
                       glideCase { "korvaneMiddleDown", "Korvane 8808", "fMiddle", 1.0, 0.0, 600.0 },
                       glideCase { "ashgroveVolumeUp", "Ashgrove Dual", "fVolume", 0.2, 1.0, 600.0 },
                       glideCase { "kelmarTrebleUp", "Kelmar M36", "fTreble", 0.0, 1.0, 3000.0 }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace tubeforge::test
