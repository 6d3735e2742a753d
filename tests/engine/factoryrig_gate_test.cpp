// "Gated Distortion" keeps the pauses silent and the notes whole: a phrase of the example DI with a pause of guitar
// hiss (-70 dBFS, and -60 dBFS as a noisy single-coil gives it) between its notes comes out below -60 dBFS in the
// pause at every DISTORTION setting of its pedal, while every 50 ms of its notes stays within 1 dB of the same rig
// with the gate switched off.
#include "tests/engine/moduleplay.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

namespace tubeforge
{
namespace
{
using namespace test;
using namespace test::play;

constexpr double pauseFrom = 1.5, pauseTo = 3.0, secondNote = 3.0, phraseEnd = 4.0;

// The example DI's first 1.5 s, a pause of 1.5 s and its first second again, with white hiss at the level (dBFS rms)
// throughout (as a guitar's pickups and cable give it).
std::vector<float> phraseWithPause (double hissDb)
{
    const auto& di = exampleDi();
    std::vector<float> x ((size_t) (phraseEnd * rate), 0.0f);
    for (size_t i = 0; i < (size_t) (pauseFrom * rate) && i < di.size(); ++i)
        x[i] = di[i];
    for (size_t i = 0; i < (size_t) ((phraseEnd - secondNote) * rate) && i < di.size(); ++i)
        x[(size_t) (secondNote * rate) + i] = di[i];
    std::uint32_t seed = 12345;
    const double amplitude = std::pow (10.0, hissDb / 20.0) * std::sqrt (3.0);
    for (auto& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v += (float) (amplitude * ((double) seed / 4294967296.0 * 2.0 - 1.0));
    }
    return x;
}

struct gateCase
{
    double distortion;  // the pedal's DISTORTION
    double hissDb;
};

std::ostream& operator<< (std::ostream& s, const gateCase& c)
{
    return s << "DISTORTION " << c.distortion << ", hiss " << c.hissDb << " dBFS";
}

class gatedDistortion : public ::testing::TestWithParam<gateCase>
{
};

// The rig with its gate switched off.
const juce::StringArray gatesOpen { "Diode Noise Gate:iOn=0" };

TEST_P (gatedDistortion, pausesSilentNotesWhole)
{
    const auto state = presetState ({ "factory_rigs", "gated_distortion" });
    ASSERT_GT (state.getSize(), 0u);
    const auto drive = "Ratchet Distortion:fDistortion=" + juce::String (GetParam().distortion);
    const auto phrase = phraseWithPause (GetParam().hissDb);
    const auto gated = renderState (state, phrase, { drive });
    auto openSettings = gatesOpen;
    openSettings.insert (0, drive);
    const auto open = renderState (state, phrase, openSettings);
    ASSERT_GE (gated.size(), phrase.size());
    ASSERT_GE (open.size(), phrase.size());

    // The last second of the pause (the notes' own decay and the gate's release before it).
    const double pause = dB (rms (gated, (size_t) ((pauseTo - 1.0) * rate), (size_t) (pauseTo * rate)));
    const double pauseOpen = dB (rms (open, (size_t) ((pauseTo - 1.0) * rate), (size_t) (pauseTo * rate)));
    double worstCut = 0.0;
    for (const auto& [from, to] : { std::pair { 0.05, pauseFrom }, std::pair { secondNote, phraseEnd } })
        for (double t = from; t + 0.05 <= to + 1e-9; t += 0.05)
        {
            const auto a = (size_t) (t * rate), b = (size_t) ((t + 0.05) * rate);
            worstCut = std::min (worstCut, dB (rms (gated, a, b)) - dB (rms (open, a, b)));
        }
    std::cout << drive << ", hiss " << GetParam().hissDb << " dBFS: pause " << pause << " dBFS (gate off " << pauseOpen << "), notes at most " << -worstCut
              << " dB below the gate off\n";
    EXPECT_LT (pause, -60.0);
    EXPECT_GT (worstCut, -1.0);
}

INSTANTIATE_TEST_SUITE_P (factoryRig, gatedDistortion,
                          ::testing::Values (gateCase { 0.0, -70.0 }, gateCase { 0.3, -70.0 }, gateCase { 0.6, -70.0 },
                                             gateCase { 1.0, -70.0 }, gateCase { 0.6, -60.0 }, gateCase { 1.0, -60.0 }),
                          [] (const ::testing::TestParamInfo<gateCase>& info) {
                              return "distortion_" + juce::String (info.param.distortion).replaceCharacter ('.', 'p').toStdString()
                                     + "_hiss" + std::to_string ((int) -info.param.hissDb);
                          });
} // namespace
} // namespace tubeforge
