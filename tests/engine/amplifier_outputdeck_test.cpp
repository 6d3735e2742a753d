// Each factory amplifier built of netlist circuits as a user hears it, against the transient of its whole deck
// (tubeforge-cli module-deck), both read at the module's output: sines of 110, 440 and 1760 Hz and a plucked DI phrase
// at -30, -20 and -12 dBFS through the engine's input gain at its default pickup level (0.5; the deck is driven by
// half the signal), at 48 kHz. The deck holds what the render plays after the power stage (its transformer's core as
// its corner, its post low-pass, the module's output gain) and the feedback loops, so the two sides hold the same
// circuit. Per amplifier the test prints its table: for each sine the level, H2 and H3 of both and the
// error-to-signal of the harmonics up to 20 kHz (after the delay that lines up the fundamentals), for the phrase the
// error-to-signal after the best delay. Each amplifier's bounds are its measured figures with 0.5 dB of room. An
// amplifier whose output comes from a digital part the deck leaves out (the profiler) is read on both sides at the
// node where its circuit ends.
#include "tests/engine/outputcomparison.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tubeforge
{
namespace
{
using namespace test::outputdeck;

struct outputComparison
{
    const char* module;
    // Where both are read: the network's node, or nullptr for the module's output.
    const char* node;
    // The speaker its power stage plays into in the render (its "SpeakerImpedanceGen2" text), or nullptr for the one
    // the module gives it.
    const char* speaker;
    // Per level (-30, -20, -12 dBFS): the most the sines' levels (dB) and their H2 and H3 (dB, each against its own
    // fundamental, compared where either side is above -60 dBc) may differ, and the highest error-to-signal (dB) of
    // the sines (110, 440, 1760 Hz) and of the phrase.
    double level[3], harmonics[3], sines[3][3], phrase[3];
};

std::ostream& operator<< (std::ostream& s, const outputComparison& c) { return s << c.module; }

class wholeAmplifierAtItsOutput : public ::testing::TestWithParam<outputComparison>
{
};

TEST_P (wholeAmplifierAtItsOutput, playsSinesAndAPhraseLikeTheTransientOfItsWholeCircuit)
{
    const auto& c = GetParam();
    ASSERT_TRUE (test::cliBinary().existsAsFile()) << "tubeforge-cli not built at " << test::cliBinary().getFullPathName();
    ASSERT_TRUE (juce::File ("/usr/bin/ngspice").existsAsFile()) << "the ngspice program is not installed (scripts/setup installs it)";
    juce::String table;
    table << c.module << (c.node != nullptr ? juce::String (" at ") + c.node : juce::String (" at its output")) << " (error-to-signal in dB; level, H2, H3 of the render against its deck's)\n";
    for (int l = 0; l < 3; ++l)
    {
        for (int f = 0; f < 3; ++f)
        {
            const auto x = sine (levels[l], tones[f]);
            juce::String error;
            const auto deck = deckOutput (c.module, c.node, x, error);
            ASSERT_TRUE (error.isEmpty()) << tones[f] << " Hz at " << levels[l] << " dBFS: " << error;
            const auto played = playedOutput (c.module, c.node, c.speaker, x, error);
            ASSERT_TRUE (error.isEmpty()) << error;
            const auto d = toneOf (deck, tones[f]), m = toneOf (played, tones[f]);
            double delay = 0.0;
            const double ets = toneErrorToSignal (played, deck, tones[f], delay);
            table << "  " << juce::String (levels[l], 0) << " dBFS " << juce::String (tones[f], 0) << " Hz: " << juce::String (ets, 1)
                  << " dB; level " << juce::String (m.level, 1) << "/" << juce::String (d.level, 1) << " dB, H2 "
                  << juce::String (m.h2, 1) << "/" << juce::String (d.h2, 1) << ", H3 " << juce::String (m.h3, 1) << "/"
                  << juce::String (d.h3, 1) << " dBc (" << juce::String (delay, 2) << " samples late)\n";
            EXPECT_LE (std::abs (m.level - d.level), c.level[l]) << tones[f] << " Hz at " << levels[l] << " dBFS";
            if (std::max (m.h2, d.h2) > -60.0)
            {
                EXPECT_LE (std::abs (m.h2 - d.h2), c.harmonics[l]) << "H2 of " << tones[f] << " Hz at " << levels[l] << " dBFS";
            }
            if (std::max (m.h3, d.h3) > -60.0)
            {
                EXPECT_LE (std::abs (m.h3 - d.h3), c.harmonics[l]) << "H3 of " << tones[f] << " Hz at " << levels[l] << " dBFS";
            }
            EXPECT_LE (ets, c.sines[l][f]) << tones[f] << " Hz at " << levels[l] << " dBFS";
        }
        const auto x = diPhrase (levels[l]);
        juce::String error;
        const auto deck = deckOutput (c.module, c.node, x, error);
        ASSERT_TRUE (error.isEmpty()) << "the phrase at " << levels[l] << " dBFS: " << error;
        const auto played = playedOutput (c.module, c.node, c.speaker, x, error);
        ASSERT_TRUE (error.isEmpty()) << error;
        double delay = 0.0;
        const double ets = phraseErrorToSignal (played, deck, delay);
        table << "  " << juce::String (levels[l], 0) << " dBFS phrase: " << juce::String (ets, 1) << " dB (" << juce::String (delay, 2)
              << " samples late)\n";
        EXPECT_LE (ets, c.phrase[l]) << "the phrase at " << levels[l] << " dBFS";
    }
    std::cout << table;
}

// Bounds: the measured figures with 0.5 dB of room; the goal is -30 dB at -20 dBFS and -25 dB at -12 dBFS, H2 and H3
// within 2 dB. Met by the Sundowner (below). Elsewhere the largest part of the error is linear and low: the render
// plays 110 Hz 1 to 2 dB above its deck (the Utility 80 +1.7 dB, 1.8 dB of it already at its guitar tone stack's output,
// +1.0 at 440 Hz; the Kelmar M36 +1.0 dB, the Korvane 8808 +1.4 dB) and leads it by a few degrees there: each stage's
// kernel hands the next its output through one source impedance, where the deck's plate drives the stack through
// one that rises towards the bass; then the clipped stages' harmonics (the Ashgrove Dual's H2 15 to 42 dB under its
// deck's, the Quill AC30's and Ember TC30's 1760 Hz H3 at -12 dBFS) and the Parlour 40's treble (3.8 dB under its deck
// at 1760 Hz at -30 dBFS). The Korvane 8808's plates now hand the stages and the stack they feed their impedance over
// the band (each a shelf: its part-bypassed cathode's degeneration raises it below the bypass's corner): its 110 Hz
// came to its circuit's level (-15.6 to -35.5 dB at -20 dBFS, the phrase -14.0 to -22.3 dB). The other amplifiers'
// classes take the 1 kHz resistance still, where the band's impedance moved a cell past its bound (their class files
// say which and why; the Utility 80's 110 Hz would come from -13 to -44 dB).
// Where the Ashgrove Dual's H2 comes from, measured in its deck (440 Hz at -20 dBFS, at the master): -21.8 dBc with its
// third stage's plate driving the tone stack, -54.8 dBc and 5.4 dB louder with the stack fed from an ideal copy of that
// plate: the stack's own load on the plate makes it. The plate as a source of the stage's unloaded curve behind its
// output impedance at each grid voltage (swept with 0.1 mA drawn from the plate) gives the deck's H2 and H3 within 0.1
// dB (0.5 dB under its level); the same source behind its impedance at rest (65 kohm, the kernel's form) gives -47.9
// dBc, as the render's -47.2. The Ember TC30's second stage likewise (1760 Hz at -20 dBFS): its deck's H2 -8.5 dBc,
// -21.4 behind its impedance at rest, -12.5 behind its impedance at each grid voltage (its cathode held where its
// bypass capacitor holds it; its level then within 0.5 dB). A series resistor and capacitor in place of the stack's
// input (46 kohm and 10 to 40 nF) gives the Ashgrove's H2 anywhere from -15 to -24 dBc: the stage needs the stack's
// whole input admittance.
const outputComparison comparisons[] = {
    // The Kelmar M36 with its splitter's grid networks, its pair's paths on their cathode held, its supply's taps where
    // its circuit has them and its pair's cathode climbing under a loud note, each tube on its own half's drive (its
    // splitter's unequal halves make its H2): -75.6 / -32.4 / -67.4 dB at -30 dBFS, -55.2 / -31.8 / -51.9 at -20,
    // -49.2 / -30.9 / -42.6 at -12 (-18.1 to -30.2 before), its phrase -28.8 / -28.7 / -28.4 (-21.6 to -21.9), every
    // level within 0.3 dB and every H2 and H3 above -60 dBc within 1.7 dB (H2 at 110 Hz 17 dB under its circuit's
    // before).
    { "Kelmar M36", nullptr, nullptr, { 0.5, 0.5, 0.5 }, { 1.5, 1.5, 2.2 }, { { -75, -31.9, -66.9 }, { -54.7, -31.3, -51.4 }, { -48.7, -30.4, -42.1 } }, { -28.3, -28.2, -27.9 } },
    { "Korvane 8808", nullptr, nullptr, { 1.5, 2, 2 }, { 5, 18.5, 14 }, { { -35.5, -26, -21 }, { -35, -17.5, -13 }, { -17.5, -16.5, -8 } }, { -25.5, -21.5, -23.5 } },
    { "Ember TC30", nullptr, nullptr, { 1.5, 1, 2.5 }, { 9, 10, 22.5 }, { { -23, -37.5, -25.5 }, { -23, -26, -21 }, { -23, -10.5, -8.5 } }, { -13.5, -13, -11.5 } },
    { "Quill AC30", nullptr, nullptr, { 1.5, 1.5, 1.5 }, { 6, 8, 17 }, { { -21.5, -27, -27.5 }, { -21.5, -27.5, -21 }, { -21.5, -16, -7.5 } }, { -17.5, -17.5, -16 } },
    // The Ashgrove Dual against its deck with its feedback taken from the speaker's winding through the winding's own
    // 8 ohm (the deck tied that resistor's far end to ground, loading the feedback with it behind the input's coupling,
    // so its loop played 110 Hz 1 dB louder than the amplifier's and hid the preamp's excess of as much there):
    // 110/440/1760 Hz -20.2/-10.7/-13.5, -13.3/-11.8/-14.0, -12.7/-12.0/-13.9 dB, the phrase -10.8/-10.1/-10.2
    // (against the deck as it was -28.8/-10.5/-13.1/-10.5, -11.2/-12.5/-13.4/-9.4, -11.0/-13.9/-13.4/-9.1); levels
    // within 1.5 dB, H2 up to 15.7 / 18.8 / 41.9 dB off (its third stage's plate into its stack).
    { "Ashgrove Dual", nullptr, nullptr, { 2, 1.8, 1.7 }, { 16.2, 19.3, 42.4 }, { { -19.7, -10.2, -13 }, { -12.7, -11.3, -13.4 }, { -12.2, -11.5, -13.4 } }, { -10.3, -9.6, -9.7 } },
    // The Utility 80 with its tone stacks on their source's impedance over the band, its first stage's curve and its
    // splitter's plates swept on the loads they drive, its supply's sag settling as its circuit's and drawn as a
    // class-AB pair draws, and its first stage with both stacks in its oversampled group: 110/440/1760 Hz
    // -35.2/-41.3/-53.2, -35.1/-41.1/-56.8, -33.8/-40.0/-44.0 dB, the phrase -35.2/-35.1/-34.8 (before them
    // -13.1/-19.3/-38.1/-13.3 at -30 dBFS); the levels within 0.2 dB, H2 within 3.9 dB (110 Hz at -12 dBFS), H3 1.1.
    { "Utility 80", nullptr, nullptr, { 0.5, 0.5, 0.5 }, { 0.5, 2.3, 4.4 }, { { -34.7, -40.8, -52.7 }, { -34.6, -40.6, -56.3 }, { -33.3, -39.5, -43.5 } }, { -34.7, -34.6, -34.3 } },
    // The Sundowner with its supply's taps at its circuit's (its power stage reporting the load its tube puts on it),
    // its power stage's curve through even points, its second stage and its tone stack on their sources' impedance
    // over the band, its supply's sag settling as its circuit's, its screens' tap dropping on its own, and its sagged
    // curve swept with its plate resting where its supply puts it: 110/440/1760
    // Hz -50.7/-54.6/-51.0, -48.8/-52.5/-52.1, -44.6/-45.7/-35.3 dB, the phrase -48.9/-49.2/-41.5 (before them
    // -33.3/-38.7/-31.2/-33.3, -33.6/-38.6/-29.4/-33.0, -41.6/-41.7/-28.9/-34.0); levels within 0.1 dB, H2 within 0.5
    // dB, H3 within 0.3 dB.
    { "Sundowner", nullptr, nullptr, { 0.5, 0.5, 0.6 }, { 0.9, 0.8, 1 }, { { -50.2, -54.1, -50.5 }, { -48.4, -52.2, -51.6 }, { -44.1, -45.2, -34.8 } }, { -48.4, -48.7, -41 } },
    // The Parlour 40 at its master of 5 (its power stage clean), its volume network, mixer and inverter handing
    // on their impedance over the band: 110 Hz -26.8/-26.5/-26.8 dB, 440 Hz -33.5/-33.4/-33.0, the phrase
    // -21.5/-21.4/-21.0. Its 1760 Hz is its mixer's two paths adding out of phase: the gain pair comes out of its
    // oversampled group 6 samples late (its resamplers and a sample of step order), the clean path at once; its
    // network's path aligner, run as the pair's group runs, brings 1760 Hz to -35.2/-29.2/-29.1 dB alone and to
    // -50.5/-33.0/-32.0 with the stack on its source over the band and the power stage reporting its tubes' load
    // (level within 0.1 dB), and moves the 1760 Hz H2 rows past their bounds (see the network's comment). Its
    // second gain stage's cathode shifting its bias as it clips: 440 Hz at -20 dBFS -34.8 dB, H2 and H3 within 2.5 /
    // 4.3 dB at -20 / -12 dBFS (4.2 / 7.9 with the cathode held at rest).
    { "Korvane Parlour 40", nullptr, nullptr, { 4.5, 3.5, 2 }, { 6, 3, 4.8 }, { { -26.3, -33, -8 }, { -26, -34.3, -10.5 }, { -26.3, -32.5, -16 } }, { -21, -20.9, -20.5 } },
    // The Quill Profiler 30 read where its circuit ends, at the profiler's input ("amp"): the profiler's cabinet is a
    // digital filter the deck leaves out, the same on both sides. The profiler hands its power stage the speaker it
    // measured (an impedance peak of 12 dB at 115 Hz and a shelf of 10 dB from 1.6 kHz), which the deck's 8 ohm load
    // does not hold: with it the render plays 110 Hz 4.5 dB and 3 to 9 kHz 4.7 to 6.1 dB above its deck (-3.3, -29.8,
    // -6.5 dB, the phrase -6.4 at -30 dBFS), so both are read with the power stage told of no speaker. Its tone
    // stack's output is then close to its deck's (-30 dBFS: 110 Hz -53.6, 440 Hz -39.7, 1760 Hz -33.5, the phrase
    // -40.3 dB; H2 4-5 dB under the deck's, the stage's plate taken unloaded). Its stages from the input to the power
    // stage's feedback step in one group at eight times the rate: every cell at -30 dBFS came 0.2 to 1.1 dB closer
    // (440 Hz -27.2 -> -28.3), at -20 and -12 dBFS within 0.2 dB either way (440 Hz at -12 dBFS -18.6 -> -18.4).
    // Measured: 110/440/1760 Hz -22.7/-28.3/-28.8, -22.6/-29.1/-24.0, -22.7/-18.4/-10.0 dB, the phrase -18.3/-18.4/-17.4;
    // levels within 0.9 dB, H2 and H3 within 4.9 / 6.3 / 9.9 dB.
    { "Quill Profiler 30", "amp", "t=none,t=none,t=none", { 1.2, 1.2, 1.4 }, { 5.3, 6.6, 10.4 }, { { -22.2, -27.8, -28.3 }, { -22.1, -28.6, -23.6 }, { -22.2, -18.1, -9.5 } }, { -17.8, -17.9, -16.9 } },
    // The Korvane Ironhill II with its lead channel's third stage swept on a load for its plate's: H2 0.8 to 3.5 dB
    // closer to its circuit's in every sine cell but 1760 Hz at -12 dBFS (110 Hz at -30 dBFS -62.8 -> -61.8 against
    // -56.4 dBc, at -12 dBFS -44.4 -> -43.6 against -24.7).
    { "Korvane Ironhill II", nullptr, nullptr, { 2, 1.5, 1.5 }, { 6, 13, 19.4 }, { { -17, -21.5, -34 }, { -19.5, -22, -36.5 }, { -15.5, -14.5, -15.5 } }, { -17, -17.5, -14.5 } },
};

INSTANTIATE_TEST_SUITE_P (factoryAmplifiers, wholeAmplifierAtItsOutput, ::testing::ValuesIn (comparisons),
                          [] (const ::testing::TestParamInfo<outputComparison>& info) { return test::readableName (info.param.module); });

// A factory preset's amplifier on the example DI (its first half second, as `tubeforge-cli di` writes it, the
// engine's input gain on it), against its deck set as the preset sets the module: the DI's top octave is what an
// amplifier whose first stage runs at the module rate folds into the band, which the plucked phrase above (eight
// harmonics of its notes) does not reach. Read where the amplifier's circuit ends, as its row above.
struct presetComparison
{
    const char* module;
    const char* node;
    const char* speaker;
    const char* parameters;  // "PARAM=VALUE;..." as the preset sets them
    double bound;            // the highest error-to-signal (dB) after the best delay
    const char* caseName;
};

std::ostream& operator<< (std::ostream& s, const presetComparison& c) { return s << c.caseName; }

class presetAmplifierOnTheDi : public ::testing::TestWithParam<presetComparison>
{
};

TEST_P (presetAmplifierOnTheDi, playsTheDiLikeTheTransientOfItsWholeCircuit)
{
    const auto& c = GetParam();
    ASSERT_TRUE (test::cliBinary().existsAsFile()) << "tubeforge-cli not built at " << test::cliBinary().getFullPathName();
    ASSERT_TRUE (juce::File ("/usr/bin/ngspice").existsAsFile()) << "the ngspice program is not installed (scripts/setup installs it)";
    test::temporaryFolder tmp;
    int code = -1;
    const auto said = test::runTool ({ "di", "--seconds", "0.5", "--rate", "48000", tmp.file ("di.wav").getFullPathName() }, code);
    ASSERT_EQ (0, code) << said;
    const auto di = test::readWav (tmp.file ("di.wav"));
    const std::vector<double> x (di.begin(), di.end());
    const auto parameters = juce::StringArray::fromTokens (c.parameters, ";", "");
    juce::String error;
    const auto deck = deckOutput (c.module, c.node, x, error, parameters);
    ASSERT_TRUE (error.isEmpty()) << error;
    const auto played = playedOutput (c.module, c.node, c.speaker, x, error, {}, parameters);
    ASSERT_TRUE (error.isEmpty()) << error;
    double delay = 0.0;
    const double ets = phraseErrorToSignal (played, deck, delay);
    std::cout << c.caseName << ": " << juce::String (ets, 1) << " dB (" << juce::String (delay, 2) << " samples late)\n";
    EXPECT_LE (ets, c.bound);
}

// The Quill Profiler 30 at its three factory presets' settings, its power stage told of no speaker as in its row
// above: -11.3 / -9.7 / -10.5 dB (Crunch / Lead / Clean) with its input stage at the module rate and its tone stack
// between two oversampled groups, -13.7 / -10.8 / -14.2 dB with its stages from the input to the power section's
// feedback in one group at eight times the rate (above 4 kHz -8.6 / -7.2 / -8.3 -> -11.1 / -8.7 / -11.9 dB).
const presetComparison presetComparisons[] = {
    { "Quill Profiler 30", "amp", "t=none,t=none,t=none", "", -13.2, "quillProfiler30Crunch" },
    { "Quill Profiler 30", "amp", "t=none,t=none,t=none", "GAIN_PRIMARY=1;MASTER=0.6", -10.3, "quillProfiler30Lead" },
    { "Quill Profiler 30", "amp", "t=none,t=none,t=none", "GAIN_PRIMARY=0.35;MASTER=0.25", -13.7, "quillProfiler30Clean" },
    // The Kelmar M36 at its three factory presets' settings, at its output: -22.4 / -24.8 / -10.6 dB (Clean / Crunch /
    // Lead) with its splitter's grids' networks left out of its design, its pair's cathode held at rest and its
    // drain reported twice; -26.0 / -24.8 / -19.6 dB with them in and the cathode climbing under a loud note.
    { "Kelmar M36", nullptr, nullptr, "fGain=0.3;fDrive=0.2;fMaster=25", -25.5, "kelmarM36Clean" },
    { "Kelmar M36", nullptr, nullptr, "fGain=0.9;fDrive=0.8", -24.3, "kelmarM36Crunch" },
    { "Kelmar M36", nullptr, nullptr, "fGain=0.9;fDrive=1;fMaster=70;fMiddle=0.7", -19.1, "kelmarM36Lead" },
};

INSTANTIATE_TEST_SUITE_P (factoryPresets, presetAmplifierOnTheDi, ::testing::ValuesIn (presetComparisons),
                          [] (const ::testing::TestParamInfo<presetComparison>& info) { return std::string (info.param.caseName); });
} // namespace
} // namespace tubeforge
