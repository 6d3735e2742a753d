// The synthetic guitar DI sounds as a guitarist playing single notes: each of its eight notes, one every half second,
// is heard at its pitch (a quarter of a semitone at most from the equal-tempered note) right after it is plucked, its
// pluck lifts the level by 5 dB or more, and it rings down by 5 dB or more before the next one; at the rates a
// recording is made at.

#include "framework/guitardi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tubeforge
{
namespace
{
struct noteCase
{
    const char* name;
    int index; // its place in the riff, from 0
    int midi;  // the note it should sound
    double rate;
};

std::string caseName (const testing::TestParamInfo<noteCase>& info)
{
    return std::string (info.param.name) + "_at" + std::to_string ((int) info.param.rate);
}

const noteCase noteCases[] = {
    { "first_E2", 0, 40, 48000.0 },  { "second_A2", 1, 45, 48000.0 }, { "third_D3", 2, 50, 48000.0 },
    { "fourth_G3", 3, 55, 48000.0 }, { "fifth_A2", 4, 45, 48000.0 },  { "sixth_E3", 5, 52, 48000.0 },
    { "seventh_C3", 6, 48, 48000.0 }, { "eighth_G2", 7, 43, 48000.0 }, { "first_E2", 0, 40, 44100.0 },
    { "fourth_G3", 3, 55, 44100.0 }, { "eighth_G2", 7, 43, 44100.0 },  { "sixth_E3", 5, 52, 96000.0 },
};

double rms (const std::vector<float>& x, int from, int length)
{
    double sum = 0.0;
    for (int i = std::max (0, from); i < from + length; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return std::sqrt (sum / length);
}

// The pitch of x[from, from + length) in Hz, from the lag (70 to 400 Hz) of its normalised autocorrelation's peak,
// refined between neighbouring lags.
double pitchOf (const std::vector<float>& x, int from, int length, double rate)
{
    const int shortest = (int) (rate / 400.0), longest = (int) (rate / 70.0) + 1;
    std::vector<double> r ((size_t) longest + 2, 0.0);
    for (int lag = shortest - 1; lag <= longest + 1; ++lag)
    {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (int i = from; i < from + length; ++i)
        {
            const double u = x[(size_t) i], v = x[(size_t) (i + lag)];
            xy += u * v;
            xx += u * u;
            yy += v * v;
        }
        r[(size_t) lag] = xy / std::sqrt (xx * yy + 1e-30);
    }
    // A periodic signal correlates as well at two and three periods, and a string's period is rarely a whole number
    // of samples, so its first peak may stand a little below the one at twice the period: the shortest lag that peaks
    // within 20 % of the highest correlation is the period heard, not one of its multiples.
    const double highest = *std::max_element (r.begin() + shortest, r.begin() + longest + 1);
    int best = shortest;
    for (int lag = shortest; lag <= longest; ++lag)
        if (r[(size_t) lag] >= 0.8 * highest && r[(size_t) lag] >= r[(size_t) lag - 1] && r[(size_t) lag] >= r[(size_t) lag + 1])
        {
            best = lag;
            break;
        }
    const double before = r[(size_t) best - 1], at = r[(size_t) best], after = r[(size_t) best + 1];
    const double curve = before - 2.0 * at + after;
    const double shift = curve < 0.0 ? 0.5 * (before - after) / curve : 0.0;
    return rate / (best + shift);
}

class guitarDiNotes : public testing::TestWithParam<noteCase>
{
};

TEST_P (guitarDiNotes, soundsAtItsPitchLiftsTheLevelAndRingsDown)
{
    const auto& c = GetParam();
    const auto di = syntheticGuitarDi (c.rate, (int) (4.5 * c.rate));
    const int pluck = (int) (c.index * 0.5 * c.rate), window = (int) (0.05 * c.rate);

    const double expected = 440.0 * std::pow (2.0, (c.midi - 69) / 12.0);
    const double heard = pitchOf (di, pluck + window / 5, (int) (0.25 * c.rate), c.rate);
    EXPECT_NEAR (12.0 * std::log2 (heard / expected), 0.0, 0.25) << "heard " << heard << " Hz for " << expected << " Hz";

    const double justBefore = pluck > 0 ? rms (di, pluck - window, window) : 0.0;
    const double attack = rms (di, pluck, window), beforeNext = rms (di, pluck + (int) (0.5 * c.rate) - window, window);
    EXPECT_GT (attack, 0.05) << "the pluck is heard at a playing level";
    EXPECT_GT (20.0 * std::log10 (attack / std::max (justBefore, 1e-9)), 5.0)
        << "the pluck lifts the level: " << justBefore << " before it, " << attack << " after";
    EXPECT_GT (20.0 * std::log10 (attack / beforeNext), 5.0)
        << "the note rings down: " << attack << " after its pluck, " << beforeNext << " before the next";
}

INSTANTIATE_TEST_SUITE_P (riffNotes, guitarDiNotes, testing::ValuesIn (noteCases), caseName);
} // namespace
} // namespace tubeforge
