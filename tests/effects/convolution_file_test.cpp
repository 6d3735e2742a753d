// The impulse-response file circuit (convolution_circuit) and the registration of the three convolution circuits.

#include "platform/notifier.h"
#include "storage/filegate.h"
#include "storage/options.h"
#include "tests/effects/convolution_test_support.h"
#include "tests/support/wavfixtures.h"

#include <gtest/gtest.h>

#include <limits>

namespace tubeforge
{
namespace
{
using namespace test;

// The responses written by writeWav are stored at the rate the circuits run at, so outputs can be
// compared with the source arrays sample for sample, with no resampling in between.
constexpr double rate = 48000.0;
// The global option bIRnormalization (on by default) scales every response by 44100 / rate.
constexpr double rateGain = 44100.0 / rate;

// C has to match the sample type the runner was created with: a runner made with dbl false holds
// convolution_circuit<float>, and the cast to the double instance would give null. The reference
// is into the runner's own circuit, so it is used while the runner is alive.
template <typename C>
C& circuitOf (offlineRunner& runner)
{
    auto* c = dynamic_cast<C*> (&runner.getCircuit());
    EXPECT_NE (c, nullptr);
    return *c;
}

TEST (convolutionRegistrationTest, ThreeEntriesInOrderWithTheirTexts)
{
    const auto& r = convolutionRegistry();
    // An ASSERT, since the code below indexes entries 0 to 2 and must not run on a shorter
    // registry.
    ASSERT_EQ (r.size(), 3u);
    const char* names[] = { "convolution_circuit", "convolution_circuit_ext", "composite_convolution" };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (r[i].name, names[i]);
        EXPECT_EQ (r[i].categories, juce::StringArray ("Convolution"));
        EXPECT_EQ (r[i].version, "140618");
        EXPECT_NE (r[i].createFloat, nullptr);
        EXPECT_NE (r[i].createDouble, nullptr);
        // Both factories are run, not just checked for null; bIs64bit then shows that the flag
        // picked the matching one.
        for (bool dbl : { false, true })
        {
            std::unique_ptr<II_circuit> c (createCircuitFrom (r, dbl, names[i], 1, juce::ValueTree ("circuit"), nullptr, nullptr));
            ASSERT_NE (c, nullptr);
            EXPECT_EQ (c->bIs64bit, dbl);
            EXPECT_EQ (c->getInputPinName (0), "In");
            EXPECT_EQ (c->getOutputPinName (0), "Out");
        }
    }
    EXPECT_EQ (r[0].searchText, "convolution_circuit IR convolution sample cab");
    EXPECT_EQ (r[2].searchText, "composite_convolution FIR FFT IR convolution engine delay");
}

// The must-show case: a data folder holding ir.wav, cFileName=ir.wav, an impulse in. The output is the response
// from its first sample on, through the circuit's proximity stage and post filters only.
TEST (convolutionFileTest, ImpulseReproducesTheResponseFromTheFirstSample)
{
    // Declared before the runners, so the folder and the data-folder override outlive the circuits
    // that read from them.
    scopedDataFolder data;
    const auto ir = decayingNoise (3000);
    writeWav (data.file ("ir.wav"), ir, rate);

    for (bool dbl : { false, true })
    {
        offlineRunner runner (convolutionRegistry(), "convolution_circuit", dbl, rate);
        juce::String error;
        ASSERT_TRUE (runner.setParameter ("cFileName", "ir.wav", error)) << error;
        // runOffline prepares the runner itself, so the file name set above is in place before the
        // first sample. The input is 1000 samples longer than the response, which also checks how
        // the filters ring out after its end. Both channels get the same input and the file is
        // mono, so left and right must agree exactly.
        const auto out = runOffline (runner, impulse (4000));

        // The reference: the response times the rate gain, then the proximity shelf (12 Hz low shelf), the
        // pre-gain, the proximity low-pass added back, the neutral first post filter and the -6 dB high shelf.
        genfilter<double> shelf, lowPass, highShelf;
        shelf.setup (rate, "ls", 12.0, -26.857700651810156, 0.5, 0.0);
        lowPass.setup (rate, "lp", 12.5, 0.0, 0.5, 0.0);
        highShelf.setup (rate, "hs", 1600.0, -6.0, 0.5, 0.0);
        // The amount is 216 / 12.7 = 17.0079 and the pre-gain 1 / (0.03125 * 17.0079 + 1) =
        // 0.65296. These are the values for 2 inches (5.08 cm) on axis, the first row of
        // ProximityFollowsDistanceAndAxis; the test itself sets no distance.
        const double amount = 216.0 / (2.5 * 5.08), preGain = 1.0 / (0.03125 * amount + 1.0);
        double worst = 0.0;
        // The reference filters carry state from sample to sample, so each must see the samples
        // once and in order, including the zeros after the response.
        for (size_t n = 0; n < out.left.size(); ++n)
        {
            const double r = n < ir.size() ? ir[n] * rateGain : 0.0;
            const double t = preGain * shelf.processFirstOrder (r, 0);
            const double u = t + amount * lowPass.processFirstOrder (t, 0);
            const double y = highShelf.processBiquadDirect (u, 0);
            // The largest error is collected and checked once after the loop, so a mismatch gives
            // one figure instead of thousands of failures.
            worst = std::max (worst, std::abs (out.left[n] - y));
            EXPECT_EQ (out.left[n], out.right[n]);
            // Checked separately because a late start shows here at once: with a delay of one
            // sample, the filtered first tap would arrive at index 1.
            if (n == 0)
                EXPECT_NEAR (out.left[0], y, 1e-5) << "the first sample carries the response's first tap";
        }
        EXPECT_LT (worst, 2e-5) << (dbl ? "double" : "float");
    }
}

TEST (convolutionFileTest, NeutralChainGivesTheResponseItself)
{
    scopedDataFolder data;
    // The slow decay keeps the end of the response measurable: the envelope is still exp(-3.5),
    // about 0.03, at the last sample, far above the 2e-6 tolerance. With the default decay of 400
    // samples the tail partitions would hold practically nothing, and an error in them would go
    // unseen.
    const auto ir = decayingNoise (70000, 3, 20000.0); // well over a second: head, then many tail partitions
    writeWav (data.file ("cab [Z]/ir.wav"), ir, rate);
    offlineRunner runner (convolutionRegistry(), "convolution_circuit", false, rate);
    juce::String error;
    // The stored name starts with a slash while the file was written without one: such a name
    // still has to resolve inside the data folder, not at the root of the file system.
    ASSERT_TRUE (runner.setParameter ("cFileName", "/cab [Z]/ir.wav", error));
    // With the proximity effect off, the expected output has no shelf, low-pass or high shelf left
    // in it, only the rate gain of 0.91875.
    ASSERT_TRUE (runner.setParameter ("USE_PROXIMITY_EFFECT", "0", error));
    const auto out = runOffline (runner, impulse (71000));
    for (size_t n = 0; n < out.left.size(); ++n)
    {
        const double expected = n < ir.size() ? ir[n] * rateGain : 0.0;
        ASSERT_NEAR (out.left[n], expected, 2e-6) << "sample " << n;
    }
}

// The circuit takes its response from the installed loader only: no file, no data folder of its own. The loader is
// asked for the data-folder path at the circuit's rate, with both channels (a stereo response plays as stereo); its
// finished audio plays as it is (the loader's option turns the rate normalisation off), and its failure text goes
// back to the loader to be shown.
class handingLoader final : public impulseLoader
{
public:
    juce::File getDataFolder() const override { return juce::File ("/nowhere/data"); }
    juce::Result resolveStoredName (const juce::File& base, const juce::String& storedName,
                                    juce::File& file) const override
    {
        // The qualified name is needed: unqualified, the call would find this member function and
        // recurse without end.
        return tubeforge::resolveStoredName (base, storedName, file);
    }
    // An empty return value means success, any other text is the failure message. The right
    // channel stays empty, which makes this a one-channel response even though stereo was asked
    // for.
    juce::String loadAudioFile (const juce::String& path, double targetRate, bool monoMix, int, bool,
                                impulseAudio& out) override
    {
        requests.add (path + " @ " + juce::String (targetRate) + (monoMix ? " mono" : " stereo"));
        // Cleared before the path is checked, so a failed load cannot leave an earlier response in
        // out.
        out = {};
        if (! path.endsWith ("good.wav"))
            return "no response at " + path;
        out.left = { 0.5f, 0.25f, -0.125f };
        // The audio is declared to be at the requested rate already, so the three taps need no
        // conversion and can be compared directly.
        out.sampleRate = targetRate;
        return {};
    }
    std::shared_ptr<impulseArchive> openArchive (const juce::String&) override { return nullptr; }
    bool normalizesRate() const override { return false; }
    void reportLoadFailure (const juce::String& text) override
    {
        // An empty text is no failure. Leaving it out keeps the check for no reports after a good
        // load independent of whether the circuit passes on an empty text.
        if (text.isNotEmpty())
            reports.add (text);
    }

    juce::StringArray requests, reports;
};

TEST (convolutionFileTest, CircuitPlaysWhatItsLoaderHandsIt)
{
    handingLoader loader;
    // This replaces the process-wide loader that the test support header installed. The runner
    // lives in an inner block, so its circuit is gone before the standard loader is put back.
    setImpulseLoader (&loader);
    {
        offlineRunner runner (convolutionRegistry(), "convolution_circuit", false, rate);
        juce::String error;
        ASSERT_TRUE (runner.setParameter ("cFileName", "cab [Z]/good.wav", error));
        ASSERT_TRUE (runner.setParameter ("USE_PROXIMITY_EFFECT", "0", error));
        const auto out = runOffline (runner, impulse (8));
        // Comparing the whole list also proves that the response was asked for once, not again on
        // the way to the first sample.
        EXPECT_EQ (loader.requests, juce::StringArray ("/nowhere/data/cab [Z]/good.wav @ 48000 stereo"));
        // The taps come out unscaled because normalizesRate() is false; with the rate gain the
        // first would be 0.5 * 0.91875 = 0.459. The two zeros show that nothing follows the last
        // tap.
        const float expected[] = { 0.5f, 0.25f, -0.125f, 0.0f, 0.0f };
        for (size_t n = 0; n < 5; ++n)
            EXPECT_NEAR (out.left[n], expected[n], 1e-6) << "sample " << n;
        EXPECT_TRUE (loader.reports.isEmpty());

        // The same runner goes from a good file to a missing one, and runOffline prepares it
        // again, which brings about the second load.
        ASSERT_TRUE (runner.setParameter ("cFileName", "cab [Z]/missing.wav", error));
        runOffline (runner, impulse (8));
        EXPECT_EQ (loader.reports, juce::StringArray ("no response at /nowhere/data/cab [Z]/missing.wav"));
    }
    installStandardImpulseLoader();
}

TEST (convolutionFileTest, LoadFailuresAreReportedAndPassTheInputThrough)
{
    scopedDataFolder data;
    // The folder has to exist before the files below are put into it; unlike writeWav, these calls
    // are not preceded by a createDirectory of their own.
    data.file ("cab [z]/bad.wav").getParentDirectory().createDirectory();
    // The text starts with the WAV marker RIFF, so a check of the first four bytes alone would
    // take it for audio.
    data.file ("cab [z]/bad.wav").replaceWithText ("RIFF this is not audio at all");
    data.file ("cab [z]/empty.wav").create();
    // A response that plays as silence for good (a sample that is not a number) or as a blast (one of +600 dBFS).
    const auto put = [&] (const char* n, const juce::MemoryBlock& b) { data.file (n).replaceWithData (b.getData(), b.getSize()); };
    // Sample 100 at 48000 Hz lies at 0.00208 s, which the message rounds to 0.002 s.
    put ("cab [z]/nan.wav", floatWavWith (4800, 100, std::numeric_limits<float>::quiet_NaN()));
    // Sample 2400 lies at 0.050 s, and 20 * log10 (1e30) is +600 dBFS. The value is negative to
    // show that the magnitude counts, not the sign.
    put ("cab [z]/huge.wav", floatWavWith (4800, 2400, -1.0e30f));

    struct failure
    {
        const char* name;
        juce::String expected;
    };
    // The messages contain the full path, which lies in a temporary folder, so the expected texts
    // have to be built at run time.
    const auto path = [&] (const char* n) { return data.file (n).getFullPathName(); };
    const failure cases[] = {
        { "cab [z]/missing.wav", "Could not load file " + path ("cab [z]/missing.wav") + "\n\nPlease check file permissions or path." },
        { "cab [z]/bad.wav", "Unknown file format " + path ("cab [z]/bad.wav") },
        { "cab [z]/empty.wav", "Unknown file format " + path ("cab [z]/empty.wav") },
        { "cab [z]/nan.wav", path ("cab [z]/nan.wav")
                                 + " was refused: it holds a sample that is not a number (NaN or infinite) at 0.002 s of "
                                   "channel 1." },
        { "cab [z]/huge.wav", path ("cab [z]/huge.wav")
                                  + " was refused: it holds a sample of +600.0 dBFS at 0.050 s of channel 1, beyond the "
                                    "+60 dBFS any recording can hold." },
    };
    for (const auto& c : cases)
    {
        // A new notifier for each case, so that the count of one message below belongs to this
        // file alone. It is declared before the runner and so outlives it.
        recordingNotifier notes;
        scopedNotifier installed (notes);
        offlineRunner runner (convolutionRegistry(), "convolution_circuit", false, rate);
        juce::String error;
        runner.setParameter ("cFileName", c.name, error);
        // Without this the proximity stage would colour the signal, and the output could not be
        // compared with the input directly.
        runner.setParameter ("USE_PROXIMITY_EFFECT", "0", error);
        const auto input = decayingNoise (2000);
        const auto out = runOffline (runner, input);
        ASSERT_EQ (notes.entries().size(), 1u) << c.name;
        EXPECT_EQ (notes.entries()[0].text, c.expected);
        EXPECT_EQ (notes.entries()[0].title, "Notification message");
        EXPECT_FALSE (circuitOf<convolution_circuit<float>> (runner).convolver.isLoaded());
        // An unloaded convolver passes its input on, and the rate gain must not touch it: it
        // belongs to a response, and there is none.
        for (size_t n = 0; n < input.size(); ++n)
            ASSERT_FLOAT_EQ (out.left[n], input[n]) << c.name;
    }
}

TEST (convolutionFileTest, SpeakerImpedanceByCabinetTypeAndPublishedMeta)
{
    using C = convolution_circuit<float>;
    // The cabinet is read from the path text alone; none of these files exist. A path naming both
    // 1x12 and 4x12 gets the f=75 entry, not the f=165 one that the 4x12 default file gets below.
    EXPECT_EQ (C::impedanceFor ("x/1x12 and 4x12/a.wav"), "t=eq f=75 db=14.0 q=9.25, t=hs f=1600 q=0.5 db=6.0");
    // The capital X shows that case does not matter. Open back must win over the plain 2x12 entry,
    // whose text this path contains as well.
    EXPECT_EQ (C::impedanceFor ("x/2X12 Open Back/a.wav"), "t=eq f=90 db=15.0 q=8.4, t=hs f=1600 q=0.5 db=6.0");
    EXPECT_EQ (C::impedanceFor ("x/2x12/a.wav"), "t=eq f=126 db=16.0 q=7.4, t=hs f=1600 q=0.5 db=6.0");
    EXPECT_EQ (C::impedanceFor ("x/8x12/a.wav"), "t=eq f=165 db=5.0 q=2.0, t=hs f=1600 q=0.5 db=6.0");
    // A path that names no known cabinet gets the same text as a plain 2x12.
    EXPECT_EQ (C::impedanceFor ("x/other/a.wav"), "t=eq f=126 db=16.0 q=7.4, t=hs f=1600 q=0.5 db=6.0");

    scopedDataFolder data;
    // This is the path the circuit uses when cFileName is left alone, as the first pass below
    // does. The content is WAV in spite of the .ogg name, so the load expected below cannot depend
    // on the extension.
    writeWav (data.file ("impulses/Korvane Collection [z]/8808 4x12/mdx421 (a).ogg"), decayingNoise (600), rate);
    writeWav (data.file ("impulses/2x12 Open Back/a.wav"), decayingNoise (600), rate);
    recordingModule module;
    for (bool defaultFile : { true, false })
    {
        // Built without a runner so that the recording module can be passed in. The steps up to
        // rebuild() are therefore done by hand: the parameters are declared before one is stored,
        // and the rate is set before the response is loaded.
        C c ("convolution_circuit", 1, juce::ValueTree ("circuit"), nullptr, &module);
        c.declareParameters();
        if (! defaultFile)
            c.storeParameter ("cFileName", "impulses/2x12 Open Back/a.wav", true);
        c.sampleRate = rate;
        // The module is shared by both passes; clearing it right before rebuild() leaves just what
        // that call publishes.
        module.metaNames.clear();
        module.metaValues.clear();
        c.rebuild();
        EXPECT_TRUE (c.convolver.isLoaded());
        ASSERT_EQ (module.metaNames, juce::StringArray ("SpeakerImpedanceGen2"));
        if (defaultFile)
        {
            EXPECT_EQ (module.metaValues[0], "t=eq f=165 db=5.0 q=2.0, t=hs f=1600 q=0.5 db=6.0");
            EXPECT_EQ (c.postFilters[1].type, "none");
        }
        else
        {
            // For a file other than the default, the published text and impedanceSpec differ: the
            // module is told of a flat first band (0 dB), while impedanceSpec keeps the f=90 entry
            // found from the path. The second post filter takes off the 6 dB that the published
            // high shelf adds.
            EXPECT_EQ (module.metaValues[0], "t=eq f=75 db=0.0 q=0.7, t=hs f=1600 q=0.5 db=6.0");
            EXPECT_EQ (c.impedanceSpec, "t=eq f=90 db=15.0 q=8.4, t=hs f=1600 q=0.5 db=6.0");
            EXPECT_EQ (c.postFilters[1].type, "hs");
            EXPECT_DOUBLE_EQ (c.postFilters[1].gainDb, -6.0);
            EXPECT_EQ (c.postFilters[0].type, "none");
        }
    }
}

TEST (convolutionFileTest, ProximityFollowsDistanceAndAxis)
{
    scopedDataFolder data;
    struct row
    {
        double inches;
        bool offAxis;
        double amount, preGain;
    };
    // The amount is 216 / (2.5 * distance in cm), divided by 1.4 off axis: 17.0079 / 1.4 =
    // 12.1485. Distances are limited: 0.1 inches gives the same as 0.28 (216 / (2.5 * 0.7112) =
    // 121.4848), and 100 inches gives the amount of 40 (216 / 254 = 0.85039).
    const row rows[] = { { 2.0, false, 17.0079, 0.65296 }, { 2.0, true, 12.1485, 0.72483 },
                         { 0.1, false, 121.4848, 0.20849 }, { 0.28, false, 121.4848, 0.20849 },
                         { 100.0, false, 0.85039, 0.97411 } };
    for (const auto& r : rows)
    {
        // The axis has no parameter here; the circuit takes it from the words "off axis" in the
        // path.
        const juce::String folder = r.offAxis ? "off axis" : "on";
        writeWav (data.file (folder + "/a.wav"), decayingNoise (100), rate);
        offlineRunner runner (convolutionRegistry(), "convolution_circuit", false, rate);
        juce::String error;
        runner.setParameter ("cFileName", folder + "/a.wav", error);
        runner.setParameter ("mike_inches", juce::String (r.inches), error);
        runner.prepare();
        auto& c = circuitOf<convolution_circuit<float>> (runner);
        EXPECT_NEAR (c.proximityAmount, r.amount, 1e-3) << r.inches;
        EXPECT_NEAR (c.proximityPreGain, r.preGain, 1e-4) << r.inches;

        // Switching the effect off on a prepared circuit has to give the exact neutral values,
        // amount 0 and pre-gain 1, hence the comparisons without a tolerance.
        c.storeParameter ("USE_PROXIMITY_EFFECT", 0, true);
        c.parameterChanged ("USE_PROXIMITY_EFFECT", 0);
        EXPECT_EQ (c.proximityAmount, 0.0f);
        EXPECT_EQ (c.proximityPreGain, 1.0f);
        EXPECT_EQ (c.proximityShelf.type, "none");
    }
}

TEST (convolutionFileTest, ItemStepWalksTheSortedFolderAndStopsAtItsEnds)
{
    scopedDataFolder data;
    // Written out of order, so that the walk below cannot succeed by following the order of
    // creation.
    for (auto name : { "c.wav", "A.wav", "b.wav" })
        writeWav (data.file (juce::String ("irs/") + name), decayingNoise (50), rate);
    offlineRunner runner (convolutionRegistry(), "convolution_circuit", false, rate);
    juce::String error;
    runner.setParameter ("cFileName", "irs/b.wav", error);
    runner.prepare();
    auto& c = circuitOf<convolution_circuit<float>> (runner);
    struct step
    {
        int by;
        const char* expected;
    };
    // The steps start at b.wav, index 1 of A, b, c. The index goes to 2, stays at 2 instead of 3,
    // returns to 1, stops at 0 instead of -8 and at 2 instead of 5: a step too far lands on the
    // end and does not wrap. The stored name keeps its folder.
    for (const auto& s : { step { 1, "irs/c.wav" }, step { 1, "irs/c.wav" }, step { -1, "irs/b.wav" },
                           step { -9, "irs/A.wav" }, step { 5, "irs/c.wav" } })
    {
        c.parameterChanged ("iItemStep", s.by);
        EXPECT_EQ (c.getParameterValue ("cFileName").toString(), s.expected);
        EXPECT_TRUE (c.convolver.isLoaded());
    }
    // A name that is not in the folder has no position to step from, so the step must leave it as
    // it is rather than jump to some file.
    c.storeParameter ("cFileName", "irs/none.wav", true);
    c.parameterChanged ("iItemStep", 1);
    EXPECT_EQ (c.getParameterValue ("cFileName").toString(), "irs/none.wav");
}
} // namespace
} // namespace tubeforge
