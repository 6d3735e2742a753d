// Aliasing. A single tube stage run at the module rate folds the upper harmonics of a loud treble sine back into the
// audio band; the factory amplifiers run their stages oversampled (the splitter, the power stage and its feedback as
// one group, framework/oversampledgroup.h), so a sine from 1 to 7 kHz at a hard playing level leaves every
// component that is no harmonic of it below -60 dBc.
#include "tests/engine/amplifierrig.h"
#include "tests/engine/spectrum.h"

#include <gtest/gtest.h>

#include <string>

namespace tubeforge
{
namespace
{
constexpr int analysed = 16384;

// A single stage without oversampling, from the command line: `tubeforge-cli circuit NAME --sine HZ --level DBFS`.
struct stageCase
{
    const char* circuit;
    double hz, dbfs;
    double aliasHz, aliasDbc;  // the alias the sine's harmonics fold into, and its level
    const char* caseName;
};

class singleStageAliasing : public ::testing::TestWithParam<stageCase>
{
};

TEST_P (singleStageAliasing, foldsTheSinesHarmonicsIntoTheAudioBand)
{
    const auto& c = GetParam();
    ASSERT_TRUE (test::cliBinary().existsAsFile()) << "tubeforge-cli not built at " << test::cliBinary().getFullPathName();
    test::temporaryFolder tmp;
    int code = -1;
    const auto report = test::runTool ({ "circuit", c.circuit, "--sine", juce::String (c.hz), "--level", juce::String (c.dbfs),
                                         "--seconds", "1", "--out", tmp.path().getFullPathName() },
                                       code);
    ASSERT_EQ (0, code) << report;
    const auto out = test::readWav (tmp.file ("OutA.wav"));
    ASSERT_GT ((int) out.size(), analysed);
    const auto worst = test::strongestNonHarmonic (out, 48000.0, c.hz, analysed);
    std::cout << c.circuit << ", " << c.hz << " Hz at " << c.dbfs << " dBFS: strongest non-harmonic " << worst.dbc
              << " dBc at " << worst.hz << " Hz\n";
    const double alias = test::componentAt (out, 48000.0, c.aliasHz, c.hz, analysed);
    std::cout << "  at " << c.aliasHz << " Hz: " << alias << " dBc\n";
    EXPECT_NEAR (alias, c.aliasDbc, 2.0);
    EXPECT_GE (worst.dbc, alias - 0.01);
}

const stageCase stageCases[] = {
    { "tubecircuit_standard_23", 7000.0, 12.0, 1000.0, -33.8, "stage23At7kHzAndPlus12dBFS" },
};

INSTANTIATE_TEST_SUITE_P (atTheModuleRate, singleStageAliasing, ::testing::ValuesIn (stageCases),
                          [] (const ::testing::TestParamInfo<stageCase>& info) { return info.param.caseName; });

// Each factory amplifier alone (no cabinet), as it loads, at 48 kHz: a sine on an odd FFT bin near each frequency,
// so that no harmonic's alias lands on a harmonic.
struct amplifierCase
{
    const char* amplifier;
    double hz;
    std::string caseName;
};

class amplifierAliasing : public ::testing::TestWithParam<amplifierCase>
{
};

// A hard playing level: a sine whose RMS is that of the example DI (0.09), 0.127 peak (-18 dBFS), at the engine's
// default input calibration. The 8808 runs its three hardest-clipping stages at twice the rate, reading their tables
// through their antiderivatives, and its power section at twice, the AC30 its second stage and its power section at
// twice.
constexpr double hardPlaying = 0.127;

std::vector<float> playSine (const juce::String& amplifier, double hz, double amplitude)
{
    test::amplifierDataFolder();
    std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
    auto* engine = processor->getEngine();
    processor->setPlayConfigDetails (2, 2, test::rate, 512);
    processor->prepareToPlay (test::rate, 512);
    if (engine->insertModule (nullptr, getModuleUuidByName (amplifier), 0, 0, {}, {}, -1, false) == nullptr)
        return {};
    engine->getParamThread().deliverQueued();
    std::vector<float> recorded;
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    long sample = 0;
    for (int b = 0; b < 80; ++b)
    {
        for (int i = 0; i < 512; ++i, ++sample)
        {
            const auto x = (float) (amplitude * std::sin (2.0 * test::pi * hz * (double) sample / test::rate));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        processor->processBlock (buffer, midi);
        recorded.insert (recorded.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
    }
    processor->releaseResources();
    return recorded;
}

TEST_P (amplifierAliasing, keepsEveryNonHarmonicComponentBelowMinus60dBcAtAHardPlayingLevel)
{
    const auto& c = GetParam();
    const double hz = test::onBin (c.hz, test::rate, analysed);
    const auto out = playSine (c.amplifier, hz, hardPlaying);
    ASSERT_GT ((int) out.size(), analysed) << c.amplifier;
    const auto worst = test::strongestNonHarmonic (out, test::rate, hz, analysed);
    std::cout << c.amplifier << ", " << hz << " Hz: strongest non-harmonic " << worst.dbc << " dBc at " << worst.hz << " Hz\n";
    EXPECT_LT (worst.dbc, -60.0) << "at " << worst.hz << " Hz";
}

std::vector<amplifierCase> amplifierCases()
{
    static const char* names[][2] = { { "Korvane 8808", "korvane8808" },
                                      { "Quill AC30", "quillAc30" },
                                      { "Quill Profiler 30", "quillProfiler30" },
                                      { "Ashgrove Dual", "ashgroveDual" },
                                      { "Kelmar M36", "kelmarM36" },
                                      { "Ember TC30", "emberTc30" },
                                      { "Utility 80", "utility80" },
                                      { "Sundowner", "sundowner" },
                                      { "Korvane Parlour 40", "korvaneParlour40" },
                                      { "Korvane Ironhill II", "korvaneIronhill2" } };
    std::vector<amplifierCase> cases;
    for (auto& n : names)
        for (int k = 1; k <= 7; ++k)
            cases.push_back ({ n[0], 1000.0 * k, std::string (n[1]) + "At" + std::to_string (k) + "kHz" });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (factoryAmplifiers, amplifierAliasing, ::testing::ValuesIn (amplifierCases()),
                          [] (const ::testing::TestParamInfo<amplifierCase>& info) { return info.param.caseName; });
} // namespace
} // namespace tubeforge
