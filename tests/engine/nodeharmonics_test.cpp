// A node that carries a tube's plate DC, still settling as the tone plays (as in the deck's transient), reads the
// tone's level, H2 and H3 and their phases as the tone has them, and reads alike a render of the same tone that
// carries no DC: what tubeforge-nodetable and tubeforge-nodeprobe print beside each other for the render and its deck.
#include "tests/engine/nodeharmonics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tubeforge::test::outputdeck
{
namespace
{
struct plateCase
{
    double hz;
    double driftVolts;  // how far the plate's DC falls across the read window
    const char* caseName;
};

constexpr double plateVolts = 244.0, swingVolts = 9.6, h2Dbc = -45.0, h3Dbc = -50.0;
constexpr double h2Phase = 0.5, h3Phase = -1.0;  // radians, against the fundamental's

// The tone (its fundamental, H2 and H3) on the plate's DC, which settles exponentially (50 ms) from the start and
// falls by driftVolts across the read window (the last `window` samples).
std::vector<double> plate (const plateCase& c, double dc)
{
    std::vector<double> y ((size_t) (settle + window));
    const double tau = 0.05, from = (double) settle / rate, to = (double) (settle + window) / rate;
    const double step = c.driftVolts / (std::exp (-from / tau) - std::exp (-to / tau));
    for (size_t i = 0; i < y.size(); ++i)
    {
        const double t = (double) i / rate, w = 2.0 * pi * c.hz * t;
        y[i] = dc + step * std::exp (-t / tau)
               + swingVolts * (std::sin (w) + std::pow (10.0, h2Dbc / 20.0) * std::sin (2.0 * w + h2Phase)
                               + std::pow (10.0, h3Dbc / 20.0) * std::sin (3.0 * w + h3Phase));
    }
    return y;
}

class plateHarmonics : public ::testing::TestWithParam<plateCase>
{
};

TEST_P (plateHarmonics, readsTheTonesHarmonicsOnTheSettlingDc)
{
    const auto& c = GetParam();
    const auto deck = plate (c, plateVolts), render = plate ({ c.hz, 0.0, c.caseName }, 0.0);
    const auto read = nodeToneOf (deck, c.hz);
    EXPECT_NEAR (read.level, 20.0 * std::log10 (swingVolts), 0.02);
    EXPECT_NEAR (read.h2, h2Dbc, 0.1);
    EXPECT_NEAR (read.h3, h3Dbc, 0.1);
    for (const auto& [k, phase] : { std::pair { 2, h2Phase }, std::pair { 3, h3Phase } })
    {
        // sin (k w + phase) against sin (w)^k: the harmonic's phase relative to the fundamental's, k times.
        const auto relative = nodeBin (deck, c.hz, k) / std::pow (nodeBin (deck, c.hz, 1) / std::abs (nodeBin (deck, c.hz, 1)), k);
        EXPECT_NEAR (std::arg (relative * std::polar (1.0, -(k - 1) * pi / 2.0)), phase, 0.01) << "H" << k;
    }
    double delay = 1.0;
    const double ets = nodeErrorToSignal (render, deck, c.hz, delay);
    std::cout << c.caseName << ": H2 " << read.h2 << ", H3 " << read.h3 << " dBc; render against deck " << ets << " dB\n";
    EXPECT_LT (ets, -80.0);
    EXPECT_NEAR (delay, 0.0, 0.001);
}

const plateCase plateCases[] = {
    // A drift a sixteenth of the swing, as a driven plate in the deck settles (0.64 V on a 9.6 V swing).
    { 110.0, 0.6, "at110HzDriftingSixTenthsOfAVolt" },
    { 440.0, 0.6, "at440HzDriftingSixTenthsOfAVolt" },
    { 1760.0, 0.6, "at1760HzDriftingSixTenthsOfAVolt" },
    // A drift nearly the swing.
    { 110.0, 8.8, "at110HzDriftingNineVolts" },
};

INSTANTIATE_TEST_SUITE_P (nodeWithPlateDc, plateHarmonics, ::testing::ValuesIn (plateCases),
                          [] (const ::testing::TestParamInfo<plateCase>& info) { return std::string (info.param.caseName); });
} // namespace
} // namespace tubeforge::test::outputdeck
