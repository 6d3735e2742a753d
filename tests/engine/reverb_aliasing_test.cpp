// The Ambience Reverb runs its room at a reduced rate (16 kHz at 48 and 96 kHz, 14.7 kHz at 44.1 kHz). A treble
// note played into it comes back as the note and its room, nothing else: no component of the room folds about the
// reduced rate into the band (a 9.1 kHz note once came back with a 6.9 kHz line at -15.8 dBc, -1.8 dBc at LEVEL 30).
#include "tests/engine/amplifierrig.h"
#include "tests/engine/spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <string>
#include <vector>

namespace tubeforge
{
namespace
{
constexpr int analysed = 16384;

struct reverbCase
{
    double rate, hz, level;
};

std::string caseName (const reverbCase& c)
{
    return std::to_string ((int) c.rate) + "Hz_" + std::to_string ((int) std::lround (c.hz)) + "HzNote_level"
           + std::to_string ((int) c.level);
}

// A sine at -20 dBFS into the module for two seconds at the case's rate; the left output.
std::vector<float> playReverb (const reverbCase& c, double hz)
{
    test::amplifierDataFolder();
    std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
    auto* engine = processor->getEngine();
    processor->setPlayConfigDetails (2, 2, c.rate, 512);
    processor->prepareToPlay (c.rate, 512);
    auto* module = engine->insertModule (nullptr, getModuleUuidByName ("Ambience Reverb"), 0, 0, {}, {}, -1, false);
    if (module == nullptr)
        return {};
    module->paramToCore ("fLevel", c.level);
    engine->getParamThread().deliverQueued();
    const double amplitude = std::pow (10.0, -20.0 / 20.0);
    std::vector<float> recorded;
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    const long total = (long) (2.0 * c.rate);
    for (long sample = 0; sample < total;)
    {
        for (int i = 0; i < 512; ++i, ++sample)
        {
            const auto x = (float) (amplitude * std::sin (2.0 * test::pi * hz * (double) sample / c.rate));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        processor->processBlock (buffer, midi);
        recorded.insert (recorded.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
    }
    processor->releaseResources();
    return recorded;
}

class reverbAliasing : public ::testing::TestWithParam<reverbCase>
{
};

// Nothing but the note up to 20 kHz: every other component at or below -85 dBc at the default LEVEL (16), and -65
// dBc at its top (30), where the room plays 14 dB louder against the note and what is left is the image of the
// reduced rate that the room's output low-pass takes some 78 dB down (measured -97.4 and -68.1 dBc, a 6186 Hz note
// at 48 kHz beside its image at 9814 Hz).
double boundAt (double level) { return level >= 30.0 ? -65.0 : -85.0; }

TEST_P (reverbAliasing, givesBackTheNoteWithNothingFoldedIntoTheBand)
{
    const auto& c = GetParam();
    const double hz = test::onBin (c.hz, c.rate, analysed);
    const auto out = playReverb (c, hz);
    ASSERT_GT (out.size(), (size_t) analysed) << "no Ambience Reverb in the factory modules";
    const auto worst = test::strongestAudibleAlias (out, c.rate, hz, 0.0, 0, 20000.0, analysed);
    std::cout << caseName (c) << ": strongest component besides the note " << worst.dbc << " dBc at " << worst.hz << " Hz\n";
    EXPECT_LE (worst.dbc, boundAt (c.level)) << "at " << worst.hz << " Hz";
}

std::vector<reverbCase> reverbCases()
{
    std::vector<double> tones;
    // Spread over the band, denser about half the reduced rate, and the notes that showed the fold.
    for (int k = 0; k < 16; ++k)
        tones.push_back (1000.0 * std::pow (12.0, k / 15.0));
    for (double hz = 6000.0; hz <= 9500.0; hz += 500.0)
        tones.push_back (hz + 37.0);
    for (double hz : { 1300.0, 9100.0 })
        tones.push_back (hz);
    std::vector<reverbCase> cases;
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (double level : { 16.0, 30.0 })
            for (double hz : tones)
                cases.push_back ({ rate, hz, level });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (notesOverTheBand, reverbAliasing, ::testing::ValuesIn (reverbCases()),
                          [] (const ::testing::TestParamInfo<reverbCase>& info) { return caseName (info.param); });
} // namespace
} // namespace tubeforge
