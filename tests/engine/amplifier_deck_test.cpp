// Each factory amplifier built of netlist circuits against the transient of its whole deck (tubeforge-cli
// module-deck): a 1 kHz sine at -30, -20 and -12 dBFS played through the amplifier at its defaults at 48 kHz, read at
// the input of its phase splitter and, where the power stage is a push-pull pair (every amplifier but the
// single-ended Sundowner, read at the module's output in amplifier_outputdeck_test.cpp), at the power stage's output,
// against the same node of the deck (there the plate-to-plate voltage of a centre-tapped transformer, the loop closed through
// the splitter's feedback input). Level, H2 and H3 (each compared where either side is above -80 dBc) and the error-to-signal of the
// harmonics (after the delay that lines up the fundamentals, which the figures print) per level; each amplifier's
// bounds are its measured figures with 0.5 dB of room, their causes beside them where they are known.
#include "hosts/plugin/processor.h"
#include "platform/datafolder.h"
#include "storage/catalogue.h"
#include "tests/engine/clitool.h"
#include "tests/engine/datafolderuse.h"
#include "tests/engine/decktransient.h"
#include "tests/engine/outputcomparison.h"
#include "tests/engine/phraseerror.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace tubeforge
{
namespace
{
constexpr double rate = 48000.0, hz = 1000.0, seconds = 0.06;
constexpr double levels[] = { -30.0, -20.0, -12.0 };
constexpr int window = 960;  // the last 20 ms

struct deckComparison
{
    const char* module;
    const char* node;  // the network node read in both
    // Per level: the most the level (dB), H2 and H3 (dB, each against its own fundamental) may differ, and the
    // highest error-to-signal (dB).
    double level[3], harmonics[3], errorToSignal[3];
    int quality = -1;  // the module's resample preference as its quality menu sets it (-1 as it loads, 1 upsample)
};

struct tone
{
    double level = 0, h2 = 0, h3 = 0;
};

std::complex<double> bin (const std::vector<double>& y, int k) { return test::outputdeck::bin (y, hz, k, window); }

tone toneOf (const std::vector<double>& y)
{
    const double a1 = std::abs (bin (y, 1));
    return { 20.0 * std::log10 (a1 + 1e-30), 20.0 * std::log10 (std::abs (bin (y, 2)) / a1 + 1e-30),
             20.0 * std::log10 (std::abs (bin (y, 3)) / a1 + 1e-30) };
}

// Error over signal energy (dB) of the tone's harmonics up to 20 kHz over the last 20 ms, with the module's signal
// moved earlier by the delay that lines up the fundamentals (a constant latency is not heard); `delay` gets it in
// samples.
double errorToSignal (const std::vector<double>& module, const std::vector<double>& deck, double& delay)
{
    const double phi = std::arg (bin (module, 1) / bin (deck, 1));
    delay = -phi / (2.0 * juce::MathConstants<double>::pi) * rate / hz;
    double e = 0.0, p = 0.0;
    for (int k = 1; k <= 20; ++k)
    {
        const auto d = bin (deck, k), m = bin (module, k) * std::polar (1.0, -k * phi);
        e += std::norm (m - d);
        p += std::norm (d);
    }
    return 10.0 * std::log10 (e / p + 1e-30);
}

// The node's voltage in the transient of the amplifier's whole deck, sampled at 48 kHz; empty with a message on failure.
// With an input file the deck plays it (for its length) instead of the sine.
std::vector<double> simulatedNode (const deckComparison& c, double levelDb, juce::String& error,
                                   const juce::File& input = {}, size_t samples = (size_t) (seconds * rate))
{
    juce::ChildProcess tool;
    juce::StringArray command { test::cliBinary().getFullPathName(), "module-deck", c.module };
    if (input == juce::File())
        command.addArray ({ "--level", juce::String (levelDb), "--seconds", juce::String (seconds) });
    else
        command.addArray ({ "--input", input.getFullPathName() });
    if (! tool.start (command, juce::ChildProcess::wantStdOut))
        return error = "tubeforge-cli did not start", std::vector<double>();
    auto lines = juce::StringArray::fromLines (tool.readAllProcessOutput().trimEnd());
    tool.waitForProcessToFinish (120000);
    if (tool.getExitCode() != 0 || lines[lines.size() - 1] != ".end")
        return error = "module-deck failed:\n" + lines.joinIntoString ("\n"), std::vector<double>();
    test::temporaryFolder folder;
    const auto probe = "v(n_" + juce::String (c.node) + ")";
    juce::String log;
    const auto y = test::transientOfDeck (lines, probe, folder, log);
    if (y.size() < samples)
        error = "no transient result:\n" + log.getLastCharacters (3000);
    return y;
}

// The same node in the amplifier as it plays in the engine at 48 kHz, one sample a block, from its rest state.
// With an input signal the amplifier plays it instead of the sine.
std::vector<double> playedNode (const deckComparison& c, double levelDb, juce::String& error,
                                const std::vector<double>& input = {})
{
    test::useDataFolder (dataFolderLocation::factory());
    std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
    auto* engine = processor->getEngine();
    processor->prepareToPlay (rate, 1);
    // A pickup level of 0.707 gives the engine's input a gain of exactly 1.
    engine->paramToCore ("pickup_rms", 0.707, true, true);
    auto* module = engine->insertModule (nullptr, getModuleUuidByName (c.module), 0, 0, {}, {}, -1, false);
    if (module == nullptr)
        return error = juce::String ("no module ") + c.module, std::vector<double>();
    if (c.quality != -1)
    {
        module->setPreferedResampling (c.quality);
        engine->getParamThread().deliverQueued();
    }
    II_circuit* source = nullptr;
    int pin = 0;
    for (auto* circuit : module->getCircuits())
        for (int k = 0; k < jcCircuitCommon::numPins; ++k)
            if (circuit->getOutputPinNode (k) == c.node)
                source = circuit, pin = k;
    if (source == nullptr)
        return error = juce::String ("no node ") + c.node, std::vector<double>();
    juce::AudioBuffer<float> buffer (2, 1);
    juce::MidiBuffer midi;
    const double amplitude = std::pow (10.0, levelDb / 20.0);
    std::vector<double> y;
    const int n = input.empty() ? (int) (seconds * rate) : (int) input.size();
    for (int i = 0; i < n; ++i)
    {
        const auto x = (float) (input.empty() ? amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate)
                                              : input[(size_t) i]);
        buffer.setSample (0, 0, x);
        buffer.setSample (1, 0, x);
        processor->processBlock (buffer, midi);
        y.push_back (source->getOutputPin (pin)->value.left);
    }
    return y;
}

class wholeAmplifierDeck : public ::testing::TestWithParam<deckComparison>
{
};

TEST_P (wholeAmplifierDeck, playsTheSinesLikeTheTransientOfItsJoinedCircuit)
{
    const auto& c = GetParam();
    ASSERT_TRUE (test::cliBinary().existsAsFile()) << "tubeforge-cli not built at " << test::cliBinary().getFullPathName();
    ASSERT_TRUE (juce::File ("/usr/bin/ngspice").existsAsFile()) << "the ngspice program is not installed (scripts/setup installs it)";
    for (int l = 0; l < 3; ++l)
    {
        juce::String error;
        const auto deck = simulatedNode (c, levels[l], error);
        ASSERT_TRUE (error.isEmpty()) << error;
        const auto played = playedNode (c, levels[l], error);
        ASSERT_TRUE (error.isEmpty()) << error;
        const auto d = toneOf (deck), m = toneOf (played);
        double delay = 0;
        const double ets = errorToSignal (played, deck, delay);
        std::cout << c.module << (c.quality == 1 ? " upsampled" : "") << " at " << c.node << ", " << levels[l] << " dBFS: level " << juce::String (m.level, 1)
                  << " against " << juce::String (d.level, 1) << " dB, H2 " << juce::String (m.h2, 1) << " against "
                  << juce::String (d.h2, 1) << " dBc, H3 " << juce::String (m.h3, 1) << " against " << juce::String (d.h3, 1)
                  << " dBc, error-to-signal " << juce::String (ets, 1) << " dB (" << juce::String (delay, 2) << " samples late)\n";
        EXPECT_LE (std::abs (m.level - d.level), c.level[l]) << levels[l] << " dBFS";
        if (std::max (m.h2, d.h2) > -80.0)
            EXPECT_LE (std::abs (m.h2 - d.h2), c.harmonics[l]) << "H2 at " << levels[l] << " dBFS";
        if (std::max (m.h3, d.h3) > -80.0)
            EXPECT_LE (std::abs (m.h3 - d.h3), c.harmonics[l]) << "H3 at " << levels[l] << " dBFS";
        EXPECT_LE (ets, c.errorToSignal[l]) << levels[l] << " dBFS";
    }
}

// Bounds: the measured figures (printed by the test) with 0.5 dB of room, at -30, -20 and -12 dBFS; the goal is
// H2 and H3 within 2 dB and an error-to-signal under -30 dB at -20 dBFS. Met by the Kelmar M36 (-36 dB, the level
// within 0.1 dB; its H2 -58 against -63 dBc) and the Sundowner (-43 dB, the level within 0.1 dB; H2 -65 against -54
// dBc), the Utility 80 (-33 dB, the level within 0.2 dB; H2 10 dB under its deck's) and the Ironhill II at -30
// dBFS only (-36 dB). The decks' triodes conduct one way (module-deck): with a plate current that turned back
// positive below the cathode, or negative far past cut-off, an overdriven stage's plate in the deck came to rest
// hundreds to thousands of volts off its supply, and the rows that clip read the deck, not the kernel (before, at
// -30/-20/-12 dBFS: the 8808's v3a 0.3 to 5.6 dB apart, -16/-8/-4.5 dB; the Parlour 40 -19/-4/-7.5 dB with 21 to 28
// dB between the harmonics; the AC30 and TC30 -0.5 and -4.5 dB at -12 dBFS). Where the stages clip now (the AC30,
// TC30 and Ironhill II from -20 dBFS) the harmonics part by up to 22 dB and the error-to-signal is -5 to -18 dB:
// the second stages of the AC30 and TC30 drive their tone stacks straight from the plate, and the deck's plate
// swings on the load line of its plate resistor and the stack together (H2 -11 and -11 dBc at -20 dBFS), where the
// kernel's curve is swept on the plate resistor alone (H2 -17 and -21 dBc). The Korvane 8808's v3a is within 0.6
// dB of its deck, H3 within 0.1 dB; what is left is H2, 3.4 to 6.8 dB above the deck's from its v5a on (the deck's
// clipped stages more symmetric). Its V5A's curve read inside its plate-to-grid loop (the stage alone then within
// 4.3 dB of its circuit's H2, 15.4 dB above before) costs the amplifier 1 to 1.7 dB of error-to-signal and 0.2 dB
// of level where the stage is driven far past its grid's swing (the deck's grids drawing no current). The
// Ashgrove Dual's red channel drives its third stage's grid from -200 to +150 V (its triodes' curve draws no grid
// current): the stage swings from its floor (5 V) to cut-off at every level, within 1.5 dB of its deck (15 to 25
// dB apart, error-to-signal 0 dB, while the deck's plates could come to rest thousands of volts below ground). Its
// H2 is 18 to 36 dB under the deck's (-21 dBc): the deck's plate drives the tone stack from a few kohm while the
// tube conducts and from its 110 kohm load while it is cut off, so the stack's capacitors charge more slowly than
// they discharge; the kernel drives the stack from one output impedance, that of the stage at rest.
// The Utility 80's first plate drives both channels' tone stacks: each stack's class carries the other's input as a
// load (module-deck leaves those stand-ins out where both stacks are in the deck); without them the module was 2.6
// dB above its deck at every level (-9.3 dB). Its H2 (-52 against -42 dBc at -20 dBFS) is its first stage's, swept
// on its plate resistor where the deck's plate also carries the two stacks.
const deckComparison comparisons[] = {
    { "Korvane 8808", "v3a", { 1.0, 1.5, 1.0 }, { 7.5, 4.5, 4.5 }, { -22.5, -20.5, -14.0 } },
    { "Quill AC30", "master", { 1.0, 2.0, 0.5 }, { 5.5, 7.0, 11.5 }, { -27.0, -10.0, -5.0 } },
    { "Ashgrove Dual", "master", { 2.0, 1.5, 2.0 }, { 18.5, 27.5, 37.0 }, { -13.0, -12.0, -11.5 } },
    { "Kelmar M36", "master", { 1.0, 1.0, 1.0 }, { 6.0, 6.0, 13.0 }, { -35.0, -35.5, -35.0 } },
    { "Ember TC30", "master", { 0.5, 2.5, 1.0 }, { 9.0, 11.0, 22.0 }, { -26.5, -9.5, -5.0 } },
    { "Utility 80", "master", { 1.0, 1.0, 1.0 }, { 11.5, 11.5, 11.5 }, { -33.0, -32.5, -30.5 } },
    { "Sundowner", "master", { 0.5, 0.5, 0.5 }, { 11.5, 11.5, 11.5 }, { -41.5, -42.0, -39.0 } },
    // The Parlour 40's gain path runs its two cascaded stages (8x), the second driven far past its grid's swing
    // from -20 dBFS: within 2 dB of its deck's harmonics to -20 dBFS, H2 -50 against -41 dBc at -12 dBFS.
    { "Korvane Parlour 40", "master", { 1.5, 1.5, 1.0 }, { 4.0, 2.5, 9.0 }, { -19.0, -20.0, -26.5 } },
    { "Korvane Ironhill II", "master", { 1.0, 1.5, 1.5 }, { 5.5, 14.5, 15.0 }, { -35.0, -17.5, -8.0 } },
};

INSTANTIATE_TEST_SUITE_P (factoryAmplifiers, wholeAmplifierDeck, ::testing::ValuesIn (comparisons),
                          [] (const ::testing::TestParamInfo<deckComparison>& info) { return test::readableName (info.param.module); });

// To the power stage's output: the kernel's transformer saturation, speaker filters and post low-pass are not in the
// deck. Each half of the stage's kernel takes the curve of its own plate in the push-pull pair (the second grid
// driven the opposite way, a quarter of the plate-to-plate impedance for the difference of the two plate currents,
// the plates idling at the supply), and the pair's grids see half the impedance between the splitter's two outputs.
// Error-to-signal at -30/-20/-12 dBFS (before these, with each tube on the whole impedance in parallel and each grid
// on the splitter's single-ended output impedance): Kelmar M36 -27/-28/-20 (-5/-5/-6), Ember TC30 -26/-11/-5
// (-5/-1/-2), Utility 80 -10/-10/-9 (-2.5), Parlour 40 -19/-13/-20 (-4/-1/-8), Ironhill II -42/-21/-14 (-17/-16/-13),
// Quill AC30 -27/-12/-2.3 (-26/-11/-2.4). The Korvane 8808 is -16/-8/-5 (-15/-13/-7). With the decks' triodes
// conducting one way (above) the 8808 is -21/-18/-13 and within 0.6 dB of its deck's level (its v3a stage was 4 to
// 6 dB under the deck's), the AC30 -27/-12/-6.8, the TC30 -26/-11/-5.7, the Parlour 40 -19/-20/-18. The Ashgrove
// Dual's third stage drives its tone stack (above): -14 dB, its level 1.5 dB apart. The Utility 80 with its stacks
// loading their shared plate (above) -38/-36/-31 (-10/-10/-9 before), its bass channel silent at the default bass
// volume and its power section at 4x (H2 about 10 dB under its deck's, its first stage's).
const deckComparison toTheOutput[] = {
    { "Korvane 8808", "speaker", { 1.5, 1.5, 1.5 }, { 7.0, 5.0, 3.5 }, { -20.0, -16.0, -12.0 } },
    { "Quill AC30", "speaker", { 1.0, 2.0, 1.0 }, { 5.5, 7.0, 11.0 }, { -26.5, -11.5, -6.0 } },
    { "Ashgrove Dual", "speaker", { 2.0, 2.0, 2.0 }, { 18.0, 26.5, 35.0 }, { -13.5, -13.5, -13.5 } },
    { "Kelmar M36", "speaker", { 1.0, 1.0, 1.5 }, { 7.0, 6.5, 4.0 }, { -26.0, -27.5, -19.0 } },
    { "Ember TC30", "speaker", { 1.0, 2.5, 1.0 }, { 9.0, 11.0, 23.0 }, { -25.5, -10.0, -5.0 } },
    { "Utility 80", "speaker", { 1.0, 1.0, 1.0 }, { 10.5, 10.5, 10.0 }, { -37.5, -36.0, -30.5 } },
    // The Parlour 40: its gain path's second stage (above), then the power stage: at -20 dBFS H2 -46 against -22 dBc
    // and H3 -26 against -48 dBc.
    { "Korvane Parlour 40", "speaker", { 1.5, 1.5, 1.0 }, { 6.5, 5.5, 15.5 }, { -18.0, -19.5, -17.5 } },
    { "Korvane Ironhill II", "speaker", { 1.0, 1.5, 1.5 }, { 5.5, 5.0, 6.5 }, { -42.3, -20.5, -14.8 } },
};

INSTANTIATE_TEST_SUITE_P (factoryAmplifiersToTheOutput, wholeAmplifierDeck, ::testing::ValuesIn (toTheOutput),
                          [] (const ::testing::TestParamInfo<deckComparison>& info) { return test::readableName (info.param.module); });

// At the highest quality (the whole module at twice the rate, the node read at every second of its samples): the
// figures within 1.2 dB of the default quality's at -20 and -12 dBFS; at -30 dBFS the Kelmar M36, Ember TC30, Quill
// AC30 and Ironhill II lose 2.5 to 9.6 dB of error-to-signal (-23 to -32 dB) to the resampling filters' phase over the
// harmonics, as the Sundowner's -33 dB (-42 dB as it loads).
const deckComparison upsampled[] = {
    { "Korvane 8808", "speaker", { 1.5, 1.5, 1.5 }, { 7.0, 4.5, 3.0 }, { -20.5, -19.5, -18.0 }, 1 },
    { "Quill AC30", "speaker", { 1.0, 1.5, 1.0 }, { 6.0, 7.5, 11.0 }, { -23.0, -11.5, -6.5 }, 1 },
    { "Ashgrove Dual", "speaker", { 2.0, 2.0, 2.0 }, { 18.0, 26.0, 24.5 }, { -13.5, -14.0, -14.0 }, 1 },
    { "Kelmar M36", "speaker", { 1.5, 1.5, 1.5 }, { 6.5, 6.5, 3.5 }, { -22.0, -23.0, -21.0 }, 1 },
    { "Ember TC30", "speaker", { 1.0, 2.0, 1.0 }, { 9.0, 11.5, 22.5 }, { -22.5, -10.0, -5.0 }, 1 },
    { "Utility 80", "speaker", { 1.0, 1.0, 0.5 }, { 11.0, 10.5, 10.5 }, { -35.0, -35.5, -36.0 }, 1 },
    { "Sundowner", "master", { 1.0, 1.0, 1.0 }, { 12.0, 12.0, 12.0 }, { -32.5, -32.0, -33.0 }, 1 },
    { "Korvane Parlour 40", "speaker", { 1.5, 1.0, 1.0 }, { 5.0, 5.0, 15.0 }, { -22.0, -22.0, -17.5 }, 1 },
    { "Korvane Ironhill II", "speaker", { 1.0, 1.5, 1.5 }, { 5.5, 5.5, 6.5 }, { -31.5, -21.5, -14.0 }, 1 },
};

INSTANTIATE_TEST_SUITE_P (factoryAmplifiersUpsampled, wholeAmplifierDeck, ::testing::ValuesIn (upsampled),
                          [] (const ::testing::TestParamInfo<deckComparison>& info) { return test::readableName (info.param.module); });

// The DI phrase peaking at -12 dBFS.
std::vector<double> diPhrase() { return test::outputdeck::diPhraseAtPeak (0.25); }

double phraseErrorToSignal (const std::vector<double>& module, const std::vector<double>& deck, double& delay)
{
    return test::phraseErrorToSignal (module, deck, rate, delay);
}

struct phraseComparison
{
    const char* module;
    const char* node;
    double errorToSignal;  // the highest (dB)
};

class wholeAmplifierPhrase : public ::testing::TestWithParam<phraseComparison>
{
};

TEST_P (wholeAmplifierPhrase, playsADiPhraseLikeTheTransientOfItsJoinedCircuit)
{
    const auto& p = GetParam();
    ASSERT_TRUE (test::cliBinary().existsAsFile()) << "tubeforge-cli not built at " << test::cliBinary().getFullPathName();
    ASSERT_TRUE (juce::File ("/usr/bin/ngspice").existsAsFile()) << "the ngspice program is not installed (scripts/setup installs it)";
    const auto phrase = diPhrase();
    test::temporaryFolder folder;
    const auto wav = folder.file ("phrase.wav");
    {
        std::vector<float> samples (phrase.begin(), phrase.end());
        const float* channels[] = { samples.data() };
        juce::AudioBuffer<float> buffer (const_cast<float**> (channels), 1, (int) samples.size());
        std::unique_ptr<juce::OutputStream> stream (wav.createOutputStream().release());
        ASSERT_TRUE (stream != nullptr);
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), rate, 1, 32, {}, 0));
        ASSERT_TRUE (writer != nullptr);
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
    }
    const deckComparison c { p.module, p.node, {}, {}, {} };
    juce::String error;
    const auto deck = simulatedNode (c, 0.0, error, wav, phrase.size());
    ASSERT_TRUE (error.isEmpty()) << error;
    const auto played = playedNode (c, 0.0, error, phrase);
    ASSERT_TRUE (error.isEmpty()) << error;
    double delay = 0.0;
    const double ets = phraseErrorToSignal (played, deck, delay);
    std::cout << p.module << " at " << p.node << ", DI phrase peaking at -12 dBFS: error-to-signal " << juce::String (ets, 1)
              << " dB (" << juce::String (delay, 2) << " samples late)\n";
    EXPECT_LE (ets, p.errorToSignal);
}

// Bounds: the measured figures with 0.5 dB of room. Through the power stage the Kelmar M36 -21.8 dB, the Korvane
// 8808 -20.9 (its plates handing their impedance over the band; -18.0 on one resistor), the Parlour 40 -17.2 (-13.2 with the decks' triodes conducting both ways), the Quill AC30 -15.5, the
// Utility 80 -13.8 (-5.7 with its stacks not loading each other's plate), the Ironhill II -13.1 and the Ember TC30
// -11.6 dB (each tube on its share of the pair's load; -2 to -11.5 dB before, +0.3 dB the Utility 80);
// the Sundowner (at its splitter's input) -28.7 dB; the Ashgrove Dual -9.3 dB (its third stage into its tone stack,
// above; -0.5 dB while its deck's plates could run thousands of volts below ground).
const phraseComparison phrases[] = {
    { "Korvane 8808", "speaker", -20.5 }, { "Quill AC30", "speaker", -15.0 },         { "Ashgrove Dual", "speaker", -8.5 },
    { "Kelmar M36", "speaker", -21.0 },   { "Ember TC30", "speaker", -11.0 },         { "Utility 80", "speaker", -13.0 },
    { "Sundowner", "master", -28.0 },     { "Korvane Parlour 40", "speaker", -16.5 }, { "Korvane Ironhill II", "speaker", -12.5 },
};

INSTANTIATE_TEST_SUITE_P (factoryAmplifiers, wholeAmplifierPhrase, ::testing::ValuesIn (phrases),
                          [] (const ::testing::TestParamInfo<phraseComparison>& info) { return test::readableName (info.param.module); });
} // namespace
} // namespace tubeforge
