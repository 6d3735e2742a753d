// Aliasing. A single tube stage run at the module rate folds the upper harmonics of a loud treble sine back into the
// audio band; the factory amplifiers run their stages oversampled (the splitter, the power stage and its feedback as
// one group, framework/oversampledgroup.h), so a sine from 1 to 7 kHz at a hard playing level leaves every
// component that is no harmonic of it below -60 dBc.
#include "tests/engine/amplifierrig.h"
#include "tests/engine/modulationspread.h"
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

// Plays `blocks` blocks of 512 samples of a sine at hz into both inputs, from sample `sample` on (which it advances),
// and adds the left output to `recorded`.
void playBlocks (jAudioProcessor& processor, double hz, double amplitude, int blocks, long& sample,
                 std::vector<float>& recorded)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < 512; ++i, ++sample)
        {
            const auto x = (float) (amplitude * std::sin (2.0 * test::pi * hz * (double) sample / test::rate));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        processor.processBlock (buffer, midi);
        recorded.insert (recorded.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
    }
}

// `quality`: the module's resample preference as its quality menu sets it (-1 the factory default, 0 never
// resample, 1 upsample). `outputDb`: the engine's output adjustment (0 its default). `spread`, when given, takes what
// the module's modulation is meant to spread the tone over, as the module stands after playing.
std::vector<float> playSine (const juce::String& amplifier, double hz, double amplitude, int quality = -1,
                             double outputDb = 0.0, test::wantedSpread* spread = nullptr, int blocks = 80)
{
    test::amplifierDataFolder();
    std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
    auto* engine = processor->getEngine();
    processor->setPlayConfigDetails (2, 2, test::rate, 512);
    processor->prepareToPlay (test::rate, 512);
    if (outputDb != 0.0)
        engine->paramToCore ("outputadjustdb", outputDb, true, true);
    auto* module = engine->insertModule (nullptr, getModuleUuidByName (amplifier), 0, 0, {}, {}, -1, false);
    if (module == nullptr)
        return {};
    if (quality != -1)
        module->setPreferedResampling (quality);
    engine->getParamThread().deliverQueued();
    std::vector<float> recorded;
    long sample = 0;
    playBlocks (*processor, hz, amplitude, blocks, sample, recorded);
    if (spread != nullptr)
        *spread = test::wantedSpreadOf (*module);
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

// The module's highest quality setting ("Upsample": the whole module at twice the rate) at the peak level of the
// example DI (0.5, -6 dBFS), sines from 1 to 7 kHz off the whole kilohertz so that no alias hides under a harmonic:
// every component in the audible band that is neither a harmonic nor hum at or below -60 dBc. Upsampled, every
// stage outside the global loop also reads its tables through their antiderivatives. As the amplifiers load (no
// resampling) the same sines give -35.5 dBc (8808 at 6.1 kHz), -41.0 (AC30), -52.8 (Ashgrove), -29.4 (Profiler 30),
// -81.9 (M36), -84.3 (TC30).
constexpr double diPeak = 0.5;
// The supplies' ripple (twice the 60 Hz mains), whose sidebands around each harmonic are hum, not aliases.
constexpr double supplyRippleHz = 120.0;

// Every amplifier at -60 dBc. The Utility 80's splitter and pair clip hard inside the global loop at the loop's twice
// the module rate (192 kHz upsampled): read plainly, its pair left -68.2 dBc at 14.5 kHz for a 7.1 kHz tone; its
// halves' curve read through its antiderivative, -98.6 dBc (6.1 kHz). The Sundowner's loop clips the same way; at twice
// the rate it left -60.03 dBc there (the tone's 25th harmonic folded at the loop's rate), at four times at either
// quality (384 kHz upsampled) it leaves -66.5 dBc. (The Profiler 30's -46.6 dBc was its cabinet playing 6 dB louder
// upsampled, into the engine's output limiter: -74.1 dBc now.)
constexpr double highestQualityBound = -60.0;

class amplifierAliasingAtHighestQuality : public ::testing::TestWithParam<amplifierCase>
{
};

TEST_P (amplifierAliasingAtHighestQuality, keepsEveryNonHarmonicComponentAtOrBelowMinus60dBcAtTheDiPeak)
{
    const auto& c = GetParam();
    const double hz = test::onBin (c.hz, test::rate, analysed);
    // The factory setting too, for the figures.
    const auto plain = playSine (c.amplifier, hz, diPeak);
    const auto out = playSine (c.amplifier, hz, diPeak, 1);
    ASSERT_GT ((int) out.size(), analysed) << c.amplifier;
    ASSERT_GT ((int) plain.size(), analysed) << c.amplifier;
    const auto before = test::strongestAudibleAlias (plain, test::rate, hz, supplyRippleHz, 3, 20000.0, analysed);
    const auto worst = test::strongestAudibleAlias (out, test::rate, hz, supplyRippleHz, 3, 20000.0, analysed);
    std::cout << c.amplifier << ", " << hz << " Hz at -6 dBFS: strongest audible alias " << before.dbc << " dBc at "
              << before.hz << " Hz as it loads, " << worst.dbc << " dBc at " << worst.hz << " Hz upsampled\n";
    EXPECT_LE (worst.dbc, highestQualityBound) << "at " << worst.hz << " Hz";
}

std::vector<amplifierCase> offKilohertzCases()
{
    std::vector<amplifierCase> cases;
    for (const auto& a : amplifierCases())
        cases.push_back ({ a.amplifier, a.hz + 97.0, a.caseName + "97" });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (factoryAmplifiers, amplifierAliasingAtHighestQuality, ::testing::ValuesIn (offKilohertzCases()),
                          [] (const ::testing::TestParamInfo<amplifierCase>& info) { return info.param.caseName; });

// The aliasing table: each factory amplifier at three playing levels (-18 dBFS, the example DI's RMS; -12 dBFS;
// -6 dBFS, its peak), as it loads and at its highest quality, the strongest audible alias over sines from 1 to 7 kHz
// (off the whole kilohertz, as above). The goal is -60 dBc at -12 dBFS and -50 dBc at -6 dBFS as the amplifier
// loads, -60 dBc at -6 dBFS at its highest quality; where an amplifier does not meet it yet, its row holds what it
// measures (rounded up by 1.5 dB, the spread between runs at other tones being 1 dB or less) and the table shows the
// distance to the goal. Every figure is printed.
struct aliasingRow
{
    const char* amplifier;
    const char* caseName;
    double asItLoads[3];  // -18, -12, -6 dBFS
    double highest[3];
};

std::ostream& operator<< (std::ostream& s, const aliasingRow& r) { return s << r.caseName; }

constexpr double tableLevels[] = { -18.0, -12.0, -6.0 };
constexpr double goalAsItLoads[] = { -60.0, -60.0, -50.0 };
constexpr double goalHighest[] = { -60.0, -60.0, -60.0 };

class amplifierAliasingTable : public ::testing::TestWithParam<aliasingRow>
{
};

TEST_P (amplifierAliasingTable, staysWithinItsRowAtEachPlayingLevel)
{
    const auto& row = GetParam();
    for (int quality : { -1, 1 })
    {
        test::nonHarmonicPeak worst[3];
        double worstTone[3] = {};
        for (int level = 0; level < 3; ++level)
        {
            const double amplitude = std::pow (10.0, tableLevels[level] / 20.0);
            for (int k = 1; k <= 7; ++k)
            {
                const double hz = test::onBin (1000.0 * k + 97.0, test::rate, analysed);
                const auto out = playSine (row.amplifier, hz, amplitude, quality);
                ASSERT_GT ((int) out.size(), analysed) << row.amplifier;
                const auto alias = test::strongestAudibleAlias (out, test::rate, hz, supplyRippleHz, 3, 20000.0, analysed);
                if (k == 1 || alias.dbc > worst[level].dbc)
                {
                    worst[level] = alias;
                    worstTone[level] = hz;
                }
            }
        }
        const auto* bound = quality == -1 ? row.asItLoads : row.highest;
        const auto* goal = quality == -1 ? goalAsItLoads : goalHighest;
        std::printf ("%-20s %-11s", row.amplifier, quality == -1 ? "as it loads" : "highest");
        for (int level = 0; level < 3; ++level)
            std::printf (" | %3.0f dBFS %6.1f dBc (%4.0f -> %5.0f Hz; goal %+5.1f)", tableLevels[level], worst[level].dbc,
                         worstTone[level], worst[level].hz, worst[level].dbc - goal[level]);
        std::printf ("\n");
        std::fflush (stdout);
        for (int level = 0; level < 3; ++level)
            EXPECT_LE (worst[level].dbc, bound[level])
                << row.amplifier << (quality == -1 ? " as it loads" : " at its highest quality") << " at "
                << tableLevels[level] << " dBFS: " << worstTone[level] << " Hz folds to " << worst[level].hz << " Hz";
    }
}

// Measured (dBc, the worst tone of the seven, -18 -12 -6 dBFS as it loads, then highest): 8808 -84.8 -76.9 -68.0,
// -88.4 -79.6 -73.6 (V2A to V5A in an antiderivative group at four times the rate; at twice -57.7 at -12 dBFS, a
// fold of that group's own, 96 kHz less the 20th harmonic of 4.1 kHz; its power section at the doubled rate itself
// -81.1 -71.8 -66.6);
// AC30 -77.2 -71.8 -55.1 (its second stage read through antiderivatives; -55.6 and -41.0 at -12 and -6 dBFS plain),
// -82.7 -80.8 -80.6; Profiler 30 -83.6 -68.6 -67.5 (its gain stage read through antiderivatives as the AC30's, at four
// times the rate; at twice -82.4 -64.8 -55.5, plain -51.2 and -29.8), -84.2 -81.7 -81.1 (its power section at four
// times the doubled rate; at twice -72.7 -73.3 -67.6); Ashgrove -77.4 -71.7 -52.0 (its third stage at eight times the
// rate; at four -56.9 at -12 dBFS), -78.7 -78.7 -78.8; M36 -88.9 -86.7 -81.9, -89.0 -86.7 -82.2; TC30 -90.0 -85.9
// -81.7 (its splitter and power stage at twice the rate, its gain stage at four times; all at four times -86.7 -84.9
// -84.2), -90.2 -71.3 -73.3 with its splitter and power stage at the doubled rate itself (-90.2 -87.2 -86.4 at twice
// it, -86.9 -85.0 -84.4 at four times); Utility 80 -93.4 -91.9 -77.8, -125.5
// -119.2 -98.5 (its push-pull pair reading its halves' curve through its antiderivative; plain -70.7 -61.2 -50.5,
// -91.4 -82.6 -76.9, and with its loop at twice the doubled rate -57.5 at -6 dBFS); Sundowner -69.6 -70.1 -55.3 (its global
// loop at four times the rate at either quality; at twice -62.1 -44.7 -30.0, its splitter and power stage folding at 96 kHz
// less the 11th harmonic of 7.1 kHz), -79.1 -72.0 -66.5 (at twice -72.1 -71.2 -59.9); Parlour 40 -88.5
// -81.6 -72.6 (its global loop at four times the rate, its gain stages read through antiderivatives at four times;
// plain at eight times -74.6 -65.5 -66.6; with the loop at twice -58.6 at -12 dBFS, 96 kHz less the 11th harmonic of
// 7.1 kHz), -89.5 -84.4 -74.7 with its gain stages at twice the doubled rate (-104.2 -84.8 -74.7 at four times it,
// -116.3 -108.1 -87.6 at eight times); Ironhill II -106.1 -79.2 -70.2 (its power section at eight times the rate; at
// four -86.3 -62.6 -52.9), -96.9 -77.5 -68.9 (its stages 27 and 25 at twice the doubled rate, as at
// four times; with its loop at twice it too, -54.1 at -6 dBFS); Tubeforge Preamp -144.9 -92.9 -76.6, -113.2 -83.1
// -78.6 (both stages read through their antiderivatives at four times the rate; at the module rate -65.6 -34.1 -19.1,
// the second stage clipping, and -87.3 -57.6 -51.1 upsampled). At -6 dBFS the loudest amplifiers
// reach the engine's output limiter, whose gain follows the sampled peaks of the tone; the Utility 80's plain -50.5
// dBc (6.1 kHz -> 6.9 kHz, the beat of its 8th harmonic with the 48 kHz rate; -56.6 dBc with the output 18 dB down)
// was its pair's fold at four times the rate, as its -77.8 with the pair's antiderivative shows.
// The 8808's, Ashgrove's and Parlour 40's raised factors apply at the module rate only: at the highest
// quality those stages run at the rate they ran at before, so their figures there are as they were.
// At the highest quality through the steep resampling low-pass (every amplifier but the M36, whose figures above
// stand, and the Utility 80, which takes it on the way back down only), measured again: 8808 -85.6 -76.2 -71.4; AC30 -83.8 -82.3 -81.6; Profiler 30 -84.1
// -81.6 -81.1; Ashgrove -76.4 -67.7 -66.9; TC30 -90.1 -87.2 -86.4; Sundowner -84.8 -74.9 -75.5; Parlour 40 -105.4
// -85.2 -74.9; Ironhill II -105.4 -81.5 -70.3; Preamp -146.3 -113.0 -105.3. At the highest quality the Ironhill
// II's stages 27 and 25 then ran at the doubled rate itself, the Parlour 40's loop too and the Utility 80's loop at
// twice it (at four times before): Ironhill II -106.2 -79.1 -69.5, Parlour 40 -89.5 -91.0 -80.7, Utility 80 -97.6
// -97.6 -78.0; over the band -79.4 -72.3, -85.6 -75.7, -92.0 -76.7. The AC30's loop too at the doubled rate itself
// (at twice it before): -83.5 -82.0 -76.5, over the band -81.9 -76.0.
const aliasingRow aliasingRows[] = {
    { "Korvane 8808", "korvane8808", { -60.0, -60.0, -50.0 }, { -60.0, -60.0, -60.0 } },
    { "Quill AC30", "quillAc30", { -60.0, -60.0, -50.0 }, { -60.0, -60.0, -60.0 } },
    { "Quill Profiler 30", "quillProfiler30", { -60.0, -60.0, -50.0 }, { -60.0, -60.0, -60.0 } },
    { "Ashgrove Dual", "ashgroveDual", { -60.0, -60.0, -50.0 }, { -60.0, -60.0, -60.0 } },
    { "Kelmar M36", "kelmarM36", { -60.0, -60.0, -50.0 }, { -60.0, -60.0, -60.0 } },
    { "Ember TC30", "emberTc30", { -60.0, -60.0, -50.0 }, { -60.0, -60.0, -60.0 } },
    { "Utility 80", "utility80", { -60.0, -60.0, -50.0 }, { -60.0, -60.0, -60.0 } },
    { "Sundowner", "sundowner", { -60.0, -60.0, -50.0 }, { -60.0, -60.0, -60.0 } },
    { "Korvane Parlour 40", "korvaneParlour40", { -60.0, -60.0, -50.0 }, { -60.0, -60.0, -60.0 } },
    { "Korvane Ironhill II", "korvaneIronhill2", { -100.0, -77.5, -68.5 }, { -60.0, -60.0, -60.0 } },
    { "Tubeforge Preamp", "tubeforgePreamp", { -60.0, -60.0, -50.0 }, { -60.0, -60.0, -60.0 } },
};

INSTANTIATE_TEST_SUITE_P (factoryAmplifiers, amplifierAliasingTable, ::testing::ValuesIn (aliasingRows),
                          [] (const ::testing::TestParamInfo<aliasingRow>& info) { return std::string (info.param.caseName); });

// The same over the whole band: tones spread from 1 to 12 kHz (twelve, a sixth of an octave and more apart, off any
// round frequency), so that no tone passes that another fails, at -12 and -6 dBFS, as it loads and at its highest
// quality. The goal is -60 dBc at -12 dBFS and -50 dBc at -6 dBFS; a row that does not meet it yet holds what it
// measures (rounded up by 1.5 dB), and every figure is printed.
struct bandRow
{
    const char* amplifier;
    const char* caseName;
    double asItLoads[2];  // -12, -6 dBFS
    double highest[2];
    // How long each tone plays before the last 16384 samples are read: a reverb's modes beside the tone, struck as
    // it starts, ring for seconds.
    int blocks = 80;
};

std::ostream& operator<< (std::ostream& s, const bandRow& r) { return s << r.caseName; }

constexpr double bandLevels[] = { -12.0, -6.0 };
constexpr double bandGoal[] = { -60.0, -50.0 };

std::vector<double> tonesOverTheBand()
{
    std::vector<double> tones;
    for (int k = 0; k < 12; ++k)
        tones.push_back (test::onBin (1000.0 * std::pow (12.0, k / 11.0) + 61.0, test::rate, analysed));
    return tones;
}

class amplifierAliasingOverTheBand : public ::testing::TestWithParam<bandRow>
{
};

TEST_P (amplifierAliasingOverTheBand, staysWithinItsRowOnEveryToneFromOneToTwelveKilohertz)
{
    const auto& row = GetParam();
    for (int quality : { -1, 1 })
    {
        test::nonHarmonicPeak worst[2];
        double worstTone[2] = {};
        for (int level = 0; level < 2; ++level)
            for (double hz : tonesOverTheBand())
            {
                const auto out = playSine (row.amplifier, hz, std::pow (10.0, bandLevels[level] / 20.0), quality);
                ASSERT_GT ((int) out.size(), analysed) << row.amplifier;
                const auto alias = test::strongestAudibleAlias (out, test::rate, hz, supplyRippleHz, 3, 20000.0, analysed);
                if (worstTone[level] == 0.0 || alias.dbc > worst[level].dbc)
                {
                    worst[level] = alias;
                    worstTone[level] = hz;
                }
            }
        const auto* bound = quality == -1 ? row.asItLoads : row.highest;
        std::printf ("%-20s %-11s", row.amplifier, quality == -1 ? "as it loads" : "highest");
        for (int level = 0; level < 2; ++level)
            std::printf (" | %3.0f dBFS %6.1f dBc (%5.0f -> %5.0f Hz; goal %+5.1f)", bandLevels[level], worst[level].dbc,
                         worstTone[level], worst[level].hz, worst[level].dbc - bandGoal[level]);
        std::printf ("\n");
        std::fflush (stdout);
        for (int level = 0; level < 2; ++level)
            EXPECT_LE (worst[level].dbc, bound[level])
                << row.amplifier << (quality == -1 ? " as it loads" : " at its highest quality") << " at "
                << bandLevels[level] << " dBFS: " << worstTone[level] << " Hz folds to " << worst[level].hz << " Hz";
    }
}

// Measured (dBc, the worst of the twelve tones, -12 and -6 dBFS as it loads, then highest, which for every amplifier
// but the M36 resamples through the steep low-pass, the Utility 80 on the way back down only): 8808 -69.4 -66.4, -73.0 -67.8; AC30 -65.6
// -53.8, -82.3 -75.8; Profiler 30 -66.6 -54.8, -72.5 -55.6 (its gain stage at four times the rate, at the highest
// quality its power section too; with both at twice -37.5 -33.0 and -69.1 -48.9, a 12.06 kHz note folding to 492 and
// 984 Hz, which its cabinet leaves some 25 dB nearer the note than the AC30's output does); Ashgrove -68.7 -54.4,
// -63.3 -60.9; M36 -88.4 -85.3, -88.5 -85.3; TC30 -82.4 -71.2, -67.5 -64.9; Utility 80 -72.7 -64.6, -105.0
// -104.5 (its pair's curve read plainly -59.3 -54.6, a 12.06 kHz note's 15th harmonic folding at four times the rate
// to 11.08 kHz; both ways through the 4th-order low-pass -77.8 -75.8); Sundowner -63.2 -51.5, -74.9 -73.1; Parlour 40 -73.1 -68.8, -80.2 -68.4; Ironhill II
// -76.9 -71.7 (its power section at eight times the rate; at four -62.4 -51.9), -79.2 -72.7; Preamp -86.5 -72.4, -105.3 -89.7 (through the 4th-order low-pass -71.9 -62.4).
const bandRow bandRows[] = {
    { "Korvane 8808", "korvane8808", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "Quill AC30", "quillAc30", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "Quill Profiler 30", "quillProfiler30", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "Ashgrove Dual", "ashgroveDual", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "Kelmar M36", "kelmarM36", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "Ember TC30", "emberTc30", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "Utility 80", "utility80", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "Sundowner", "sundowner", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "Korvane Parlour 40", "korvaneParlour40", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "Korvane Ironhill II", "korvaneIronhill2", { -75.0, -70.0 }, { -60.0, -50.0 } },
    { "Tubeforge Preamp", "tubeforgePreamp", { -60.0, -50.0 }, { -60.0, -50.0 } },
    // The other factory modules whose output can bend, and those running parts at a reduced rate, at their defaults
    // (measured as it loads, then highest: Ratchet -81.8 -81.7, -90.5 -90.5 (its op-amp at eight times the rate
    // -81.8 -69.0 as it loads); Tallow -71.5 -57.7, -91.8 -84.3 (both
    // pedals resample through the steep low-pass at the highest quality; through the amplifiers' 4th-order one the
    // doubled signal's images reach their clipping stages: a 9.6 kHz note folds to 179 Hz, Tallow -44.7 -44.4,
    // Ratchet -65.4 -65.4); Compressor -87.6 -87.6,
    // -98.1 -98.1; Limiter -147.5 -75.7, -147.4 -147.5; Diode Noise Gate -129.1 -97.2, -120.1 -101.9; Exciter -74.4
    // -74.4, -87.7 -87.7; Ambience Reverb -65.5 -65.5 at either quality; Echo Delay -81.7 -81.7, -81.5 -81.5; the
    // noise gate, the wah and the cabinet below -120).
    { "Ratchet Distortion", "ratchetDistortion", { -60.0, -78.0 }, { -60.0, -50.0 } },
    { "Tallow Overdrive", "tallowOverdrive", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "Compressor", "compressor", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "Limiter", "limiter", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "Noise Gate", "noiseGate", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "Diode Noise Gate", "diodeNoiseGate", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "Exciter", "exciter", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "Kelsweep Wah", "kelsweepWah", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "Cabinet", "cabinet", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "Ambience Reverb", "ambienceReverb", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "Echo Delay", "echoDelay", { -60.0, -50.0 }, { -60.0, -50.0 } },
};

INSTANTIATE_TEST_SUITE_P (factoryAmplifiers, amplifierAliasingOverTheBand, ::testing::ValuesIn (bandRows),
                          [] (const ::testing::TestParamInfo<bandRow>& info) { return std::string (info.param.caseName); });

// Tones the twelve over the band do not play (bench/peer-aliasing with TUBEFORGE_ALIASING_TONES="1500 2311 3333 4409
// 5555 6097 7919 9100 10500 11500" tries them on every module), where a module folds what the twelve missed: the Quill
// Profiler 30's power section at twice the rate folded a 10.5 kHz note's 9th harmonic to 1.47 kHz, -49.6 dBc at -12
// dBFS and -36.7 at -6 dBFS; each half of its pair reads its curve through its antiderivative now. The Profiler 30's
// gain stage at four times the rate folded a 10.83 kHz note's 18th harmonic to 2.96 kHz (-38.1 dBc at -6 dBFS; at
// eight times -60.4, what is left being its input stage's 5th harmonic folding to 6.16 kHz at the module rate); with
// its power section at twice the rate a 9.75 kHz note's 10th folded to 1.47 kHz (-58.1 at -12 dBFS; with the gain
// stage at eight times and the power section at four -80.6); its 11.5 kHz note at -6 dBFS -49.1, now -53.5. A case
// that does not meet the goal (-60 dBc at -12 dBFS, -50 at -6) yet holds what it measures, rounded up by 1.5 dB: none
// now. The Sundowner at -6 dBFS left -47.7 dBc at 11.5 kHz (its loop at four times the rate folding the 16th harmonic
// to 8.02 kHz), -45.9 at 10.83 kHz (to 18.7 kHz), -46.0 at 10.95 kHz (to 16.7 kHz); its pair read through its
// antiderivative gave -67.3 and -68.3, but moved its Lead preset further from what it played than a change of form
// may; its loop at eight times the rate gives -64.8, -65.8 and -66.0. The Tallow Overdrive at -6 dBFS left -46.6 dBc (11.7 kHz
// to 2.04 kHz, the note's 33rd harmonic folding about its clipping stage's eight times the rate; on tones 73 Hz apart
// from 10 to 12 kHz up to -42.4, 11.6 kHz to 1.05 kHz) while that stage handed on its clip sample by sample; the mean
// of its curve over each step read through the antiderivative left -48.5 (10.36 kHz to 595 Hz), and stepped over
// half sub-samples -61.1 (11.46 kHz to 313 Hz); its cases here, which the goal would leave at -50, hold what that
// gives them with some 8 to 16 dB to spare (11.7 kHz -78.1, 11.6 kHz -81.2, 10.36 kHz -86.0, 11.0 kHz -82.1; with the
// drive not interpolated along the half steps 10.36 kHz gives -59.1). The Utility 80 at -6 dBFS left -44.5 dBc at 11.99 kHz (lines at 35 Hz and 12.03 kHz)
// and -46.4 at 11.96 kHz while its merging stage ran at the module rate, its second harmonic just below half that rate
// reaching the splitter beside its image; in the splitter's group -64.2 and -66.0. With its first stage's curve swept on
// the tone stacks it drives the first stage's own second harmonic did the same in the merger (-49.7 and -50.7, lines at
// 35 and 176 Hz); with the first stage and both stacks in the group too -71.1 and -74.9. The Exciter at its highest quality left -53.8 dBc (11.5 kHz
// to 12.5 kHz, an image of its reduced rate) before its chain ran on interleaved lanes at the full rate. The Korvane
// Ironhill II left -60.7 dBc at 4.21 kHz and -12 dBFS (to 19.4 kHz) and -51.1 at 5.26 kHz and -6 dBFS (to 18.5 kHz)
// while its power section ran at four times the rate (the 41st harmonic folding about it); at eight times -78.7 and
// -84.0. Every figure is printed.
struct offTheTableCase
{
    const char* amplifier;
    double hz, dbfs;
    int quality;  // as playSine takes it
    double bound;
    const char* caseName;
};

std::ostream& operator<< (std::ostream& s, const offTheTableCase& c) { return s << c.caseName; }

class aliasingOffTheTable : public ::testing::TestWithParam<offTheTableCase>
{
};

TEST_P (aliasingOffTheTable, keepsTheStrongestAliasWithinItsBound)
{
    const auto& c = GetParam();
    const double hz = test::onBin (c.hz, test::rate, analysed);
    const auto out = playSine (c.amplifier, hz, std::pow (10.0, c.dbfs / 20.0), c.quality);
    ASSERT_GT ((int) out.size(), analysed) << c.amplifier;
    const auto alias = test::strongestAudibleAlias (out, test::rate, hz, supplyRippleHz, 3, 20000.0, analysed);
    std::printf ("%-20s %-11s %5.0f Hz at %3.0f dBFS: %6.1f dBc at %5.0f Hz (bound %6.1f)\n", c.amplifier,
                 c.quality == 1 ? "highest" : "as it loads", hz, c.dbfs, alias.dbc, alias.hz, c.bound);
    std::fflush (stdout);
    EXPECT_LE (alias.dbc, c.bound) << c.amplifier << ": " << hz << " Hz folds to " << alias.hz << " Hz";
}

const offTheTableCase offTheTableCases[] = {
    { "Quill Profiler 30", 10500.0, -12.0, -1, -60.0, "quillProfiler30At10k5AndMinus12dBFS" },
    { "Quill Profiler 30", 10500.0, -6.0, -1, -50.0, "quillProfiler30At10k5AndMinus6dBFS" },
    { "Quill Profiler 30", 11500.0, -6.0, -1, -50.0, "quillProfiler30At11k5AndMinus6dBFS" },
    { "Quill Profiler 30", 10831.0, -6.0, -1, -50.0, "quillProfiler30At10k8AndMinus6dBFS" },
    { "Quill Profiler 30", 9747.0, -12.0, -1, -60.0, "quillProfiler30At9k7AndMinus12dBFS" },
    { "Quill Profiler 30", 10274.0, -12.0, -1, -60.0, "quillProfiler30At10k3AndMinus12dBFS" },
    { "Sundowner", 11500.0, -6.0, -1, -50.0, "sundownerAt11k5AndMinus6dBFS" },
    { "Sundowner", 10831.0, -6.0, -1, -50.0, "sundownerAt10k8AndMinus6dBFS" },
    { "Sundowner", 10954.0, -6.0, -1, -50.0, "sundownerAt11k0AndMinus6dBFS" },
    { "Exciter", 11500.0, -12.0, 1, -60.0, "exciterAt11k5AndMinus12dBFSAtItsHighestQuality" },
    { "Utility 80", 11500.0, -6.0, -1, -50.0, "utility80At11k5AndMinus6dBFS" },
    { "Utility 80", 11990.0, -6.0, -1, -60.0, "utility80At12k0AndMinus6dBFS" },
    { "Utility 80", 11956.0, -6.0, -1, -60.0, "utility80At11k96AndMinus6dBFS" },
    { "Tallow Overdrive", 11700.0, -6.0, -1, -70.0, "tallowOverdriveAt11k7AndMinus6dBFS" },
    { "Tallow Overdrive", 11604.0, -6.0, -1, -70.0, "tallowOverdriveAt11k6AndMinus6dBFS" },
    { "Tallow Overdrive", 10362.0, -6.0, -1, -70.0, "tallowOverdriveAt10k4AndMinus6dBFS" },
    { "Tallow Overdrive", 11001.0, -6.0, -1, -70.0, "tallowOverdriveAt11k0AndMinus6dBFS" },
    { "Korvane Ironhill II", 4210.0, -12.0, -1, -75.0, "korvaneIronhill2At4k2AndMinus12dBFS" },
    { "Korvane Ironhill II", 5259.0, -6.0, -1, -80.0, "korvaneIronhill2At5k3AndMinus6dBFS" },
};

INSTANTIATE_TEST_SUITE_P (factoryModules, aliasingOffTheTable, ::testing::ValuesIn (offTheTableCases),
                          [] (const ::testing::TestParamInfo<offTheTableCase>& info) { return std::string (info.param.caseName); });

// The modules that fold between the twelve tones over the band, on 48 tones spread from 1 to 12 kHz (the top one
// 11.99 kHz), at -12 and -6 dBFS, as it loads and at its highest quality. The goal is -60 dBc at -12 dBFS and -50 at
// -6; a row that does not meet it yet holds what it measures (rounded up by 1.5 dB). The Exciter before it ran its
// all-pass chain on interleaved lanes at the full rate: -49.3 dBc (11.95 kHz to 12.05 kHz, an image of its reduced
// rate; 11.7 kHz -59.2, 13 kHz folding to 11 kHz at -7.2), at its highest quality -42.2; now -136 dBc or less. The
// Compressor before its envelope follower rectified at eight times the rate: -32.6 dBc at either level (11.99 kHz,
// lines 36 Hz either side: the rectified tone's fourth harmonic folded to 36 Hz, inside the follower's 30 Hz
// low-pass, and the gain followed it), -68.1 at its highest quality; now -96.3 and -74.1. The Limiter before a second
// envelope took the true peaks of its lower band: -36.9 dBc at -6 dBFS (11.99 kHz, lines 35 Hz either side; 4.0 kHz
// -46.5, 82 Hz either side: its gain followed the tone's sampled peaks, which beat with the rate), -43.7 at its
// highest quality; now -64.6 and -72.1. The Diode Noise Gate before its switch curve took the diodes' voltage at
// eight times the rate: -39.4 dBc at -6 dBFS (11.99 kHz: the curve's fourth harmonic folded to 40 Hz, inside the
// weight's smoother, and the weight beat with it); now -112.6, and -84.9 at its highest quality. Every figure is
// printed.
// A modulation effect is meant to put energy beside the tone's harmonics: each is wanted with the band its
// modulation spreads it over (its Carson band, from the depth and rate the module's own circuits hold: a swept
// delay's peak pitch deviation, an all-pass sweep's, a tremolo's rate) and, for a pitch shifter, so is its shifted
// voice at the module's ratio with that voice's harmonics (tests/engine/modulationspread.h); what lies outside
// them counts as it does for every other module. The choruses read their swept delay lines linearly before: the
// response swung with the fraction of a sample the delay crossed (a 12 kHz note 3 dB down half way between two
// samples), a spray of sidebands up to the rate the fraction turned: Brightwater Chorus -37.8 dBc (6.09 kHz, a line
// at 7.24 kHz; -49.9 at its highest quality), Stereo Chorus -48.1 (11.99 kHz to 12.56 kHz; -53.7); through the
// triangle-smoothed windowed sinc (circuits/effects/fx/sincringread.h) -110.6 and -111.6, -96.7 and -96.9. The
// Pitch Shifter's phase vocoder runs at a third of the rate, between a 3-sample average and a linear ramp; through
// an 8 kHz 8th-order Chebyshev low-pass after the ramp it was -15.8 dBc as it loads and -16.2 at its highest quality
// (3.81 kHz: its octave at 7.62 kHz imaged at 8.38 kHz, the reduced rate of 16 kHz less it, and tones above 8 kHz
// folded). Now a 16th-order elliptic low-pass follows the ramp (pass band to 0.4985 / K of the rate, stop band from
// where that edge's image lies, 70 dB down or more), each synthesis bin is given the old Chebyshev's response over
// the elliptic one's at the frequency it synthesises and none above the pass band, and the envelope matcher follows
// the voice as the frames make it before those gains: -53.0 dBc as it loads while the matcher's followers rectified
// at the reduced rate (1345 Hz, lines 138 Hz either side of its octave: the tone's twelfth harmonic folded to 140
// Hz), -57.3 when they took magnitudes of the analytic signals while its input envelope took the plain 3-sample mean
// (11.99 kHz folded to 4.01 kHz, whose octave lies above the band, so the matcher raised the quiet voice by its 12
// dB, the vocoder's own line at 7.77 kHz with it); with that mean through a low-pass at half the reduced rate -60.7
// (4.02 kHz, its octave just above the band, a line two hops below it at 7.53 kHz). -42.6 at its highest quality
// while its frames took a Hann window (1151 Hz, 500 Hz below its octave: its frames are half as long there, a hop
// apart of 500 Hz; -47.4 with the matcher off, which raises the voice and its lines by 4.8 dB alike); through a
// Blackman window -55.7 (1210 Hz, 500 Hz below its octave; Blackman-Harris -53.1, Hann squared -51.1). The images were part of what "Octave Lead"
// played: its cabinet leaves so much between 3.5 and 4 kHz that the shifted voice above 8.05 kHz, all of it image,
// is -34.2 dB of the rig's energy (a 10 s DI), so no form without them keeps that rig within -40 dB of before. This
// one moves it -33.3 dB after the best delay (0.001 LU quieter): -34.2 above 8.05 kHz, -42.2 from 7.84 to 8.05 kHz,
// -45.2 below. With the pass band to 0.49 / K the voice from 7.84 kHz up went too: -31.4 dB.
std::vector<double> denseTonesOverTheBand()
{
    std::vector<double> tones;
    for (int k = 0; k < 48; ++k)
        tones.push_back (test::onBin (1037.0 * std::pow (11990.0 / 1037.0, k / 47.0), test::rate, analysed));
    return tones;
}

class moduleAliasingOnDenseTones : public ::testing::TestWithParam<bandRow>
{
};

TEST_P (moduleAliasingOnDenseTones, staysWithinItsRowOnEveryTone)
{
    const auto& row = GetParam();
    for (int quality : { -1, 1 })
        for (int level = 0; level < 2; ++level)
        {
            test::nonHarmonicPeak worst;
            double worstTone = 0.0;
            for (double hz : denseTonesOverTheBand())
            {
                test::wantedSpread spread;
                const auto out = playSine (row.amplifier, hz, std::pow (10.0, bandLevels[level] / 20.0), quality, 0.0, &spread, row.blocks);
                ASSERT_GT ((int) out.size(), analysed) << row.amplifier;
                if (worstTone == 0.0 && quality == -1 && level == 0)
                {
                    std::printf ("%-20s wants the voices at", row.amplifier);
                    for (const double r : spread.ratios)
                        std::printf (" %g", r);
                    std::printf (" times the tone, spread by %g of it + %g Hz + %d times %g Hz\n", spread.peakDeviation,
                                 spread.deviationHz, spread.rateMultiples, spread.modulationHz);
                }
                const auto alias = test::strongestOutsideSpread (out, test::rate, hz, spread, supplyRippleHz, 3, 0.0, 20000.0, analysed);
                if (worstTone == 0.0 || alias.dbc > worst.dbc)
                {
                    worst = alias;
                    worstTone = hz;
                }
            }
            const double bound = (quality == -1 ? row.asItLoads : row.highest)[level];
            std::printf ("%-20s %-11s %3.0f dBFS: %6.1f dBc (%5.0f -> %5.0f Hz; goal %+5.1f)\n", row.amplifier,
                         quality == -1 ? "as it loads" : "highest", bandLevels[level], worst.dbc, worstTone, worst.hz,
                         worst.dbc - bandGoal[level]);
            std::fflush (stdout);
            EXPECT_LE (worst.dbc, bound) << row.amplifier << (quality == -1 ? " as it loads" : " at its highest quality") << " at "
                                         << bandLevels[level] << " dBFS: " << worstTone << " Hz folds to " << worst.hz << " Hz";
        }
}

const bandRow denseRows[] = {
    { "Exciter", "exciter", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "Limiter", "limiter", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "Diode Noise Gate", "diodeNoiseGate", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "Compressor", "compressor", { -60.0, -50.0 }, { -60.0, -50.0 } },
    // The modulation effects (measured as it loads, then highest: Phase Shifter -76.3 -76.3, -76.8 -76.8; Code
    // Tremolo -134.3 -135.0, -134.2 -134.4).
    { "Brightwater Chorus", "brightwaterChorus", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "Stereo Chorus", "stereoChorus", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "Phase Shifter", "phaseShifter", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "Pitch Shifter", "pitchShifter", { -60.0, -60.0 }, { -55.0, -55.0 } },
    { "Code Tremolo", "codeTremolo", { -60.0, -50.0 }, { -60.0, -50.0 } },
    // The amplifiers and every other factory module but the Pitch Shifter (measured as it loads, then highest; the
    // worst of 200 other tones from 1 to 12 kHz, evenly spaced, beside them): 8808 -70.9 -64.9, -74.4 -68.7 (-69.9
    // -64.3, -74.0 -68.4); AC30 -63.2 -53.9, -82.2 -72.6 (-62.2 -53.4, -81.7 -72.3); Profiler 30 -59.5 -41.8, -80.1
    // -72.5 (-46.5 -29.4, -72.6 -62.6: from 11.3 kHz up a line at 48 kHz less four times the note. Read node by node
    // on an 11.94 kHz note at -6 dBFS, its 223 Hz line is -98 dBc at the input stage's output, -61 after the gain
    // stage, -72 at the power stage's and -31.5 at the output: the generic cabinet lifts 223 Hz 40 dB against the
    // note. The gain stage makes it of what its group takes in near half the module rate: the input stage's second
    // harmonic beside its image, 6 dB down each through the half-band, and its third folded to 48 kHz less three
    // times the note. With the input stage low-passed at 20 kHz, at twice the rate or in the gain stage's group the
    // highest notes leave -49 dBc (the power section turning the gain group's own sidebands into the line), and each
    // moves the Profiler's presets -26 to -35 dB, what the input stage folds of the DI's top octave); Ashgrove -67.7 -50.0, -62.5 -61.0
    // (-62.8 -46.8, -62.4 -60.8: a 5.8 kHz note's 15th harmonic folding about its second stage's twice the rate);
    // M36 -88.4 -85.2, -88.5 -85.3; TC30 -68.9 -64.9, -81.8 -76.5 (-69.1 -60.6); Utility 80 -80.8 -64.2, -96.4 -82.9;
    // Sundowner -66.6 -58.2, -73.5 -72.3 (-66.8 -57.8); Parlour 40 -68.5 -66.9, -87.2 -82.1 (-66.7 -65.3); Ironhill
    // II -76.6 -67.2, -78.3 -68.2 (-76.8 -67.3; with its power section at four times the rate -61.6 -52.6, on the 200
    // -60.7 -51.1); Preamp -82.9 -67.8, -106.3 -90.0; Ratchet -63.5 -63.4, -77.3 -76.4 (-60.0 -60.0, a 7.97 kHz note's
    // third harmonic just below half the module rate between its op-amp and its diodes; with its op-amp at eight times
    // the rate -63.5 -58.4 (-60.3 -50.2), a 9.8 kHz note's 39th harmonic folding about that rate); Tallow -81.0 -67.2, -91.1 -83.2 (-79.1 -60.0);
    // Ambience Reverb, which plays each tone 3.4 s (the 0.85 s the others play left -59.1 dBc at either level and
    // quality, -56.1 on the 200, a line 23 Hz beside a 1.4 kHz note: the modes the note struck as it started, still
    // ringing; at 3.4 s -98.0 dBc, -102.2 at its highest quality, a 7.1 kHz note's image of its reduced rate at 8.9
    // kHz); Echo Delay -76.7,
    // -76.6; the Exciter, Compressor, Limiter and gates as above; the wah, the cabinets, the panner and the plug-in
    // host (none loaded) -98.8 or lower.
    { "Korvane 8808", "korvane8808", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "Quill AC30", "quillAc30", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "Quill Profiler 30", "quillProfiler30", { -58.0, -40.3 }, { -60.0, -50.0 } },
    { "Ashgrove Dual", "ashgroveDual", { -60.0, -48.5 }, { -60.0, -50.0 } },
    { "Kelmar M36", "kelmarM36", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "Ember TC30", "emberTc30", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "Utility 80", "utility80", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "Sundowner", "sundowner", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "Korvane Parlour 40", "korvaneParlour40", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "Korvane Ironhill II", "korvaneIronhill2", { -75.0, -65.5 }, { -60.0, -50.0 } },
    { "Tubeforge Preamp", "tubeforgePreamp", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "Ratchet Distortion", "ratchetDistortion", { -60.0, -60.0 }, { -60.0, -50.0 } },
    { "Tallow Overdrive", "tallowOverdrive", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "Ambience Reverb", "ambienceReverb", { -95.0, -95.0 }, { -99.0, -99.0 }, 320 },
    { "Echo Delay", "echoDelay", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "Noise Gate", "noiseGate", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "Kelsweep Wah", "kelsweepWah", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "Cabinet", "cabinet", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "IR Cabinet", "irCabinet", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "Stereo Panner", "stereoPanner", { -60.0, -50.0 }, { -60.0, -50.0 } },
    { "Plug-in host", "pluginHost", { -60.0, -50.0 }, { -60.0, -50.0 } },
};

INSTANTIATE_TEST_SUITE_P (factoryModules, moduleAliasingOnDenseTones, ::testing::ValuesIn (denseRows),
                          [] (const ::testing::TestParamInfo<bandRow>& info) { return std::string (info.param.caseName); });

// What lies above 20 kHz (up to half the rate), which the host's next stage or a higher-rate export keeps: at the
// highest quality every amplifier and drive pedal leaves it at least as clean there as it loads (or below -70 dBc),
// on the twelve tones at -6 dBFS. Measured (as it loads, highest): 8808 -73.7, -77.4 dBc; AC30 -63.3, -100.1;
// Profiler 30 -120.1, -119.2; Ashgrove -76.0, -72.6; M36 -100.7, -77.7; TC30 -98.3, -103.8; Sundowner -57.5, -81.1;
// Parlour 40 -87.5, -102.4; Ironhill II -71.5, -72.7 (-59.4 as it loads with its power section at four times the
// rate); Preamp -71.4, -105.4; Ratchet -85.0, -110.0; Tallow -90.6, -120.9. Through the 4th-order low-pass a note's harmonics just above the engine's half rate fold down onto 20 to
// 24 kHz (Sundowner -28.5 dBc, a 12.06 kHz note's second harmonic, 24.1 kHz, at 23.9 kHz; Ratchet -53.2, Tallow
// -54.9, a 4.9 kHz note's fifth): all but the M36 resample through the steep one at their highest quality, whose band
// phase took the M36 out of its bounds against its circuit (-20.4 against -21 dB). The Utility 80 takes the steep one
// on the way back down only (both ways it played -34.7 against -36 dB to its circuit at -12 dBFS): -90.1, -108.9 dBc
// (-56.7 dBc through the 4th-order one, a 4.9 kHz note's fifth at 23.4 kHz).
class moduleAboveTheBandAtHighestQuality : public ::testing::TestWithParam<bandRow>
{
};

TEST_P (moduleAboveTheBandAtHighestQuality, isAtLeastAsCleanAsItLoads)
{
    const auto& row = GetParam();
    test::nonHarmonicPeak worst[2];
    double worstTone[2] = {};
    for (int quality : { -1, 1 })
    {
        const int q = quality == -1 ? 0 : 1;
        for (double hz : tonesOverTheBand())
        {
            const auto out = playSine (row.amplifier, hz, diPeak, quality);
            ASSERT_GT ((int) out.size(), analysed) << row.amplifier;
            const auto alias = test::strongestAliasBetween (out, test::rate, hz, supplyRippleHz, 3, 20000.0, test::rate / 2.0, analysed);
            if (worstTone[q] == 0.0 || alias.dbc > worst[q].dbc)
            {
                worst[q] = alias;
                worstTone[q] = hz;
            }
        }
    }
    std::printf ("%-20s above 20 kHz: as it loads %6.1f dBc (%5.0f -> %5.0f Hz), highest %6.1f dBc (%5.0f -> %5.0f Hz)\n",
                 row.amplifier, worst[0].dbc, worstTone[0], worst[0].hz, worst[1].dbc, worstTone[1], worst[1].hz);
    std::fflush (stdout);
    EXPECT_LE (worst[1].dbc, std::max (worst[0].dbc, -70.0))
        << row.amplifier << " at its highest quality: " << worstTone[1] << " Hz folds to " << worst[1].hz << " Hz";
}

// The eleven amplifiers and the two drive pedals after them.
std::vector<bandRow> amplifiersAndDrivePedals()
{
    return { std::begin (bandRows), std::begin (bandRows) + 13 };
}

INSTANTIATE_TEST_SUITE_P (factoryModules, moduleAboveTheBandAtHighestQuality, ::testing::ValuesIn (amplifiersAndDrivePedals()),
                          [] (const ::testing::TestParamInfo<bandRow>& info) { return std::string (info.param.caseName); });

// A trip to the highest quality and back while the amplifier plays leaves it as it loads: the Ashgrove's third stage
// runs at eight times the module rate again (at four, as it runs upsampled, a 7.1 kHz sine at -12 dBFS folds to
// -56.9 dBc).
TEST (amplifierAliasingAfterAQualityChange, theAshgroveFoldsAsItLoadsAfterATripToTheHighestQuality)
{
    test::amplifierDataFolder();
    std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
    auto* engine = processor->getEngine();
    processor->setPlayConfigDetails (2, 2, test::rate, 512);
    processor->prepareToPlay (test::rate, 512);
    auto* module = engine->insertModule (nullptr, getModuleUuidByName ("Ashgrove Dual"), 0, 0, {}, {}, -1, false);
    ASSERT_NE (module, nullptr);
    engine->getParamThread().deliverQueued();
    const double hz = test::onBin (7097.0, test::rate, analysed);
    const double amplitude = std::pow (10.0, -12.0 / 20.0);
    std::vector<float> recorded;
    long sample = 0;
    auto play = [&] (int blocks) { playBlocks (*processor, hz, amplitude, blocks, sample, recorded); };
    play (20);
    module->setPreferedResampling (1);
    play (20);
    module->setPreferedResampling (-1);
    recorded.clear();
    play (80);
    processor->releaseResources();
    const auto alias = test::strongestAudibleAlias (recorded, test::rate, hz, supplyRippleHz, 3, 20000.0, analysed);
    std::cout << "Ashgrove Dual after the highest quality and back, " << hz << " Hz at -12 dBFS: strongest audible alias "
              << alias.dbc << " dBc at " << alias.hz << " Hz\n";
    EXPECT_LE (alias.dbc, -60.0) << "at " << alias.hz << " Hz";
}

// The quality setting changes how a module is computed, not how loud it plays: a 440 Hz sine at the DI's peak, the
// engine's output 18 dB down (below its limiter), has the same RMS upsampled as at the factory setting within 1 dB.
// Measured: -0.5 to +0.7 dB (the Profiler 30's cabinet played 5.8 dB louder upsampled before its level was set
// the same at every rate).
class amplifierLevelAtHighestQuality : public ::testing::TestWithParam<amplifierCase>
{
};

TEST_P (amplifierLevelAtHighestQuality, playsAsLoudAsTheFactorySetting)
{
    const auto& c = GetParam();
    const double hz = test::onBin (440.0, test::rate, analysed);
    const auto plain = playSine (c.amplifier, hz, diPeak, -1, -18.0);
    const auto out = playSine (c.amplifier, hz, diPeak, 1, -18.0);
    ASSERT_GT ((int) plain.size(), analysed) << c.amplifier;
    ASSERT_EQ (plain.size(), out.size()) << c.amplifier;
    auto rms = [] (const std::vector<float>& x) {
        double sum = 0.0;
        for (size_t i = x.size() - (size_t) analysed; i < x.size(); ++i)
            sum += (double) x[i] * x[i];
        return std::sqrt (sum / analysed);
    };
    const double db = 20.0 * std::log10 (rms (out) / rms (plain));
    std::cout << c.amplifier << ": upsampled " << db << " dB against the factory setting\n";
    EXPECT_NEAR (0.0, db, 1.0);
}

std::vector<amplifierCase> oneCasePerAmplifier()
{
    std::vector<amplifierCase> cases;
    for (const auto& a : amplifierCases())
        if (a.hz == 1000.0)
            cases.push_back ({ a.amplifier, 440.0, a.caseName.substr (0, a.caseName.size() - 6) });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (factoryAmplifiers, amplifierLevelAtHighestQuality, ::testing::ValuesIn (oneCasePerAmplifier()),
                          [] (const ::testing::TestParamInfo<amplifierCase>& info) { return info.param.caseName; });
} // namespace
} // namespace tubeforge
