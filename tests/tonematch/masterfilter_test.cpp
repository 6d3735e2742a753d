// The tone-matching master filter: its modes and polls, captures of a source and a target, the transform between
// them, the gain, and the response kept in the module's state.

#include "framework/circuit.h"
#include "platform/datafolder.h"
#include "storage/settings.h"
#include "tests/framework/fakes.h"
#include "tests/support/registrysupport.h"
#include "tests/support/testsupport.h"
#include "framework/realtimeitems.h"
#include "tonematch/circuits/masterfilter.h"
#include "tonematch/profiler/tmxprofilercircuits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace tubeforge::tonematch
{
namespace
{
// Shared by the fixture's default and the signal helpers. A circuit at another rate would see the
// test signals' frequencies shifted.
constexpr double rate = 48000.0;

// A tmx_profiler_v2 circuit driven directly through its pins and parameters. It can be given a
// module to report to; without one it stands alone.
struct masterFilter
{
    explicit masterFilter (double sampleRate = rate, bool doublePrecision = false, II_module* module = nullptr)
        : circuit (createCircuitFrom (test::registryOf<&registerTmxProfilerCircuits>(), doublePrecision,
                                      "tmx_profiler_v2", 4, juce::ValueTree ("parameters"), nullptr, module))
    {
        circuit->declareParameters();
        circuit->sampleRate = sampleRate;
        // A rate of 0 or less stands for a circuit whose audio hasn't started: rebuild() and
        // prepare() are left out, and parameters can still be set and polled.
        if (sampleRate > 0.0)
        {
            circuit->rebuild();
            circuit->prepare();
        }
    }

    void set (const char* name, const juce::var& value)
    {
        circuit->storeParameter (name, value, true);
        circuit->parameterChanged (name, value);
    }
    // Goes through getParameter, which is more than a read: polling "isProfilingMode" is what ends
    // a finished capture. Stored values such as "iMode" are read with getParameterValue instead.
    int poll (const char* name) { return (int) circuit->getParameter (name); }

    pinValue step (float left, float right, bool mono = true)
    {
        circuit->getInputPin (0)->zero = { left, right };
        circuit->getProcessFunction (mono)();
        return circuit->getOutputPin (0)->value;
    }

    // Feeds a signal until the capture's poll switches back to filter mode (or the signal ends).
    void captureUntilDone (const std::vector<float>& x)
    {
        for (size_t i = 0; i < x.size(); ++i)
        {
            step (x[i], x[i]);
            // Polls once every 4096 samples, as a panel would from time to time. The progress is
            // tested first, so the mode is not polled before the capture has reached 100 %.
            if (i % 4096 == 0 && (double) circuit->getParameter ("fProfilingProgress") >= 1.0 && poll ("isProfilingMode") == 0)
                return;
        }
    }

    std::unique_ptr<II_circuit> circuit;
};

// Seeded, so a given seed repeats exactly. The default level has an RMS of about -17 dB, far above
// the -40 dB that the capture rejects. 12 s are 576000 samples, enough for 110 % of a
// 480000-sample capture.
std::vector<float> noise (double seconds, unsigned seed, float level = 0.25f)
{
    std::mt19937 g (seed);
    std::uniform_real_distribution<float> u (-level, level);
    std::vector<float> x ((size_t) (seconds * rate));
    for (auto& v : x)
        v = u (g);
    return x;
}

// +6 dB around 1 kHz (a peaking biquad).
std::vector<float> boostedAt1k (std::vector<float> x)
{
    // a is the square root of the peak gain, since the centre is boosted by a x a: 10^(6/20),
    // about 2, or 6 dB.
    const double a = std::pow (10.0, 6.0 / 40.0), w = 2 * M_PI * 1000.0 / rate, alpha = std::sin (w) / (2 * 1.0);
    // All coefficients are divided by a0, so the loop needs no division. A peaking filter has the
    // same middle term above and below, hence a1 = b1.
    const double a0 = 1 + alpha / a, b0 = (1 + alpha * a) / a0, b1 = -2 * std::cos (w) / a0, b2 = (1 - alpha * a) / a0,
                 a1 = b1, a2 = (1 - alpha / a) / a0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (auto& v : x)
    {
        const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // The older value has to be moved on before the newer one overwrites it. The history stays
        // in double; the output alone is rounded to float.
        x2 = x1, x1 = v, y2 = y1, y1 = y;
        v = (float) y;
    }
    return x;
}

// The steady-state gain (dB) of the filter path for a sine.
double sineGainDb (masterFilter& m, double hz)
{
    double in = 0, out = 0;
    for (int i = 0; i < 48000; ++i)
    {
        const float x = (float) (0.1 * std::sin (2 * M_PI * hz * i / rate));
        const float y = m.step (x, x).left;
        // The first half second lets the filter settle and isn't measured. The second holds whole
        // periods of the tones used here, 500 at 1 kHz and 100 at 200 Hz, so no cut period skews
        // the sums.
        if (i >= 24000)
            in += x * x, out += (double) y * y;
    }
    // The sums are energies, hence the factor 10 instead of 20. A silenced output would give minus
    // infinity.
    return 10 * std::log10 (out / in);
}

TEST (masterFilter, theProfilerCircuitsRegisterWithTheirTexts)
{
    // The profiler's own registration holds two circuits, the same names that registerTmxCircuits
    // has first and last in its list of four.
    const auto& r = test::registryOf<&registerTmxProfilerCircuits>();
    ASSERT_EQ (r.size(), 2u);
    EXPECT_EQ (r[0].name, "tmx_profiler");
    EXPECT_EQ (r[0].searchText, "tmx_profiler tmx profiler");
    EXPECT_EQ (r[0].categories, juce::StringArray ("Misc"));
    EXPECT_EQ (r[0].description, "TMX profiler.");
    EXPECT_EQ (r[0].version, "150106");
    EXPECT_EQ (r[1].name, "tmx_profiler_v2");
    EXPECT_EQ (r[1].searchText, "tmx_profiler_v2 tmx eq matching master filter");
    EXPECT_EQ (r[1].description, "TMX eq matching");
    EXPECT_EQ (r[1].version, "150503");
    for (const auto* name : { "tmx_profiler", "tmx_profiler_v2" })
        for (const bool dbl : { false, true })
        {
            std::unique_ptr<II_circuit> c (createCircuitFrom (r, dbl, name, 1, juce::ValueTree ("p"), nullptr, nullptr));
            ASSERT_NE (c, nullptr) << name;
            EXPECT_EQ (c->bIs64bit, dbl);
            EXPECT_EQ (c->getInputPinName (0), "In");
            EXPECT_EQ (c->getOutputPinName (0), "Out");
        }
}

TEST (masterFilter, aNewCircuitPassesItsInputAndReportsNoProfiles)
{
    masterFilter m;
    EXPECT_EQ (m.poll ("iModeSource"), 0);
    EXPECT_EQ (m.poll ("iModeTarget"), 0);
    EXPECT_EQ (m.poll ("isProfilingMode"), 0);
    // 2 is the answer while no capture is running. During a capture it is 0 until a block is
    // turned down for its level, then 1.
    EXPECT_EQ (m.poll ("iProfilingVolumeRejected"), 2);
    EXPECT_EQ ((double) m.circuit->getParameter ("fProfilingProgress"), 0.0);
    EXPECT_EQ (m.poll ("iHasTransform"), 0);
    EXPECT_EQ (m.poll ("iHasBothProfiles"), 0);
    // With no profile yet the fetch answers with an empty block, not with a void value.
    EXPECT_EQ (m.circuit->getParameter ("FETCH_SOURCE").getBinaryData()->getSize(), 0u);
    const auto v = m.step (0.25f, -0.5f, true);
    // The mono path copies the left input to both outputs, so the -0.5 on the right is ignored.
    // The stereo step below passes it on.
    EXPECT_EQ (v.left, 0.25f);
    EXPECT_EQ (v.right, 0.25f);
    const auto s = m.step (0.25f, -0.5f, false);
    EXPECT_EQ (s.right, -0.5f);
    m.set ("iIsTransformEnabled", 1); // without a loaded filter it stays off
    EXPECT_EQ (m.poll ("iIsTransformEnabled"), 0);
    EXPECT_FALSE (m.circuit->hasStoredData());
}

TEST (masterFilter, captureBeforeAudioRanStaysInFilterMode)
{
    masterFilter m (-1.0);
    m.set ("iModeSource", 1);
    EXPECT_EQ (m.poll ("iModeSource"), 0);
    // The request for a capture is dropped and the stored mode is that of filtering: "iMode" is 1
    // for the filter and 0 for the capture of a source.
    EXPECT_EQ ((int) m.circuit->getParameterValue ("iMode"), 1);
}

TEST (masterFilter, quietOrCancellingCapturesAreRejected)
{
    masterFilter m;
    m.set ("iModeSource", 1);
    ASSERT_EQ (m.poll ("iModeSource"), 1);
    EXPECT_EQ (m.poll ("iProfilingVolumeRejected"), 0);
    for (int i = 0; i < 40000; ++i)
        m.step (0.01f, 0.01f); // -40 dB: below the gate
    EXPECT_EQ (m.poll ("iProfilingVolumeRejected"), 1);
    // The capture takes blocks of 16384 samples. Two full blocks were turned down and don't count,
    // so the progress shows just the 40000 - 32768 = 7232 samples of the open block, about 1.5 %
    // of 480000.
    EXPECT_EQ ((double) m.circuit->getParameter ("fProfilingProgress"), (40000 % 16384) / 480000.0);
    m.set ("iMode", 0); // the same mode: the profile stays
    // Each channel alone is loud, far above the level rejected before, but their sum is zero; what
    // counts is the mix of both.
    for (int i = 0; i < 40000; ++i)
        m.step (0.5f, -0.5f, false); // equal and opposite: the stereo capture records silence
    EXPECT_EQ (m.poll ("iProfilingVolumeRejected"), 1);
    m.set ("fAmountLin01", 0.5); // nothing in a capture mode
    EXPECT_EQ (m.poll ("iModeSource"), 1);
}

TEST (masterFilter, capturesOfSourceAndTargetBuildTheTransformBetweenThem)
{
    masterFilter m;
    m.set ("iModeSource", 1);
    // The source is plain noise. The target below has another seed, so the two share their
    // spectrum but no samples, and the boost is the difference left to find.
    m.captureUntilDone (noise (12, 1));
    ASSERT_EQ (m.poll ("isProfilingMode"), 0) << "the poll at 110 % ends the capture";
    EXPECT_EQ (m.poll ("iHasSourceProfile"), 1);
    m.set ("iModeTarget", 1);
    ASSERT_EQ (m.poll ("iModeTarget"), 1);
    m.captureUntilDone (boostedAt1k (noise (12, 2)));
    ASSERT_EQ (m.poll ("isProfilingMode"), 0);
    EXPECT_EQ (m.poll ("iHasBothProfiles"), 1);
    ASSERT_EQ (m.poll ("iHasTransform"), 1);
    EXPECT_EQ (m.poll ("iIsTransformEnabled"), 0); // built, switched off
    // A transform that is built but switched off must leave the signal as it is.
    EXPECT_NEAR (sineGainDb (m, 1000.0), 0.0, 1e-6);

    m.set ("iIsTransformEnabled", 1);
    ASSERT_EQ (m.poll ("iIsTransformEnabled"), 1);
    // The difference between two tones cancels any overall level change of the transform, so the
    // shape alone is compared with the 6 dB boost.
    const double boost = sineGainDb (m, 1000.0) - sineGainDb (m, 200.0);
    EXPECT_NEAR (boost, 6.0, 1.5);

    // The panel's spectra: a block once per analysis, then nothing new.
    const auto transform = m.circuit->getParameter ("FETCH_TRANSFORM");
    ASSERT_NE (transform.getBinaryData(), nullptr);
    EXPECT_GT (transform.getBinaryData()->getSize(), 0u);
    // The first fetch used up the analysis, so the second answers void until there is a new one. A
    // caller has to keep the block it got.
    EXPECT_TRUE (m.circuit->getParameter ("FETCH_TRANSFORM").isVoid());
    const auto source = m.circuit->getParameter ("FETCH_SOURCE");
    ASSERT_NE (source.getBinaryData(), nullptr);
    EXPECT_GT (source.getBinaryData()->getSize(), 0u);
    EXPECT_TRUE (m.circuit->getParameter ("FETCH_SOURCE").isVoid());

    // The gain applies while the transform is on; the lowest float silences it.
    const double before = sineGainDb (m, 1000.0);
    // The gain is exp (dB / 8.656), so -8.656 gives 1/e, which measures as -8.686 dB. The next
    // value is so low that the exponential becomes exactly 0 and the output is compared for
    // equality.
    m.set ("fGainWhenEnabledDb", -8.656);
    EXPECT_NEAR (sineGainDb (m, 1000.0) - before, -20.0 * std::log10 (std::exp (1.0)), 0.05); // a factor 1/e
    m.set ("fGainWhenEnabledDb", -3.4028234663852886e38);
    EXPECT_EQ (m.step (0.5f, 0.5f).left, 0.0f);
    // Back to no gain, or the measurements below would run on a silenced output.
    m.set ("fGainWhenEnabledDb", 0.0);

    // A new amount rebuilds the transform and keeps it on.
    m.set ("fAmountLin01", 0.5);
    EXPECT_EQ (m.poll ("iIsTransformEnabled"), 1);
    // Half the amount halves the correction in dB: 3 instead of 6.
    EXPECT_NEAR (sineGainDb (m, 1000.0) - sineGainDb (m, 200.0), 3.0, 1.5);

    // The response travels with the module's state; a restored circuit starts with its transform off.
    juce::MemoryBlock stored;
    ASSERT_TRUE (m.circuit->hasStoredData());
    // Has to come before the parameters are copied for the second circuit: "StoredIRSR" is read
    // back right after saving, and the copy must carry it along with the response.
    m.circuit->saveStoredData (stored);
    EXPECT_EQ ((double) m.circuit->getParameterValue ("StoredIRSR"), rate);
    // The restored circuit is the double-precision one, so a response saved by the float circuit
    // has to load in either.
    auto restored = std::unique_ptr<II_circuit> (createCircuitFrom (test::registryOf<&registerTmxProfilerCircuits>(),
                                                                    true, "tmx_profiler_v2", 5,
                                                                    m.circuit->getParameters().createCopy(), nullptr,
                                                                    nullptr));
    restored->declareParameters();
    // The stored response goes in after the parameters are declared and before rebuild() and
    // prepare(), so these already find it.
    restored->restoreStoredData (stored.getData(), stored.getSize());
    restored->sampleRate = rate;
    restored->rebuild();
    restored->prepare();
    EXPECT_TRUE (restored->hasStoredData());
    EXPECT_EQ ((int) restored->getParameter ("iHasTransform"), 1);
    // The transform was on in the copied parameters and still starts switched off.
    EXPECT_EQ ((int) restored->getParameter ("iIsTransformEnabled"), 0);
    EXPECT_EQ ((int) restored->getParameterValue ("iMode"), 1);

    // A saved source profile becomes another circuit's target.
    test::temporaryFolder folder;
    // The fixture makes the float circuit unless told otherwise; a cast to the other precision
    // would throw std::bad_cast.
    auto& filter = dynamic_cast<tmx_profiler_v2<float>&> (*m.circuit);
    // The second argument picks the source (true) or the target (false). The extension given is
    // replaced, so rig.txt is written as rig.tmxprofile.
    ASSERT_TRUE (filter.saveProfileTo (folder.file ("rig.txt"), true).wasOk());
    EXPECT_TRUE (folder.file ("rig.tmxprofile").existsAsFile());
    // AUX is a reserved device name on Windows, with or without an extension, and is refused as a
    // file name.
    EXPECT_TRUE (filter.saveProfileTo (folder.file ("aux.tmxprofile"), true).failed());
    masterFilter other;
    ASSERT_TRUE (dynamic_cast<tmx_profiler_v2<float>&> (*other.circuit).loadProfileFile (folder.file ("rig.tmxprofile"), false));
    EXPECT_EQ (other.poll ("iHasTargetProfile"), 1);

    m.set ("iClearTransform", 1);
    EXPECT_EQ (m.poll ("iHasTransform"), 0);
    EXPECT_EQ (m.poll ("iIsTransformEnabled"), 0);
    EXPECT_EQ (m.poll ("iHasBothProfiles"), 0);
    // Clearing the transform dropped the source as well, so there is nothing to save, and the
    // failed save must not leave an empty file.
    EXPECT_TRUE (filter.saveProfileTo (folder.file ("none.tmxprofile"), true).failed());
    EXPECT_FALSE (folder.file ("none.tmxprofile").existsAsFile());
}

TEST (masterFilter, aProfileFileBecomesTheTarget)
{
    masterFilter m;
    // A file that can't be read is reported by the return value and leaves the filter without a
    // target.
    EXPECT_FALSE (dynamic_cast<tmx_profiler_v2<float>&> (*m.circuit).loadProfileFile (juce::File ("/nonexistent/x.wav"), false));
    EXPECT_EQ (m.poll ("iHasTargetProfile"), 0);
}
// The editor's file chooser as the circuit sees it: each request is answered at once with the next prepared path
// ("" cancels).
struct answeringChooser : tubeforge::realtimeItemHost
{
    // The filter's load and save commands use chooseFile alone; the other calls of the interface
    // do nothing here.
    void openRealtimeItem (II_circuit*, const juce::String&, const juce::String&, const juce::String&,
                           const juce::String&, const juce::String&, const juce::String&) override {}
    void setRealtimeItem (const juce::String&, const juce::String&, double, double, double, const juce::String&) override {}
    void postRealtimeMessage (const juce::String&, const juce::String&) override {}
    void chooseFile (II_circuit* owner, const fileRequest& request) override
    {
        requests.push_back (request);
        // The answer arrives while the filter is still inside its own request, so by the time
        // set() returns the file has been loaded or saved. With no path left the answer is empty,
        // which cancels.
        owner->parameterChanged (request.answerName, answers.isEmpty() ? juce::String() : answers[0]);
        answers.remove (0);
    }
    std::vector<fileRequest> requests;
    juce::StringArray answers;
};

// What the filter tells its module.
struct namingModule : test::fakeModule
{
    using test::fakeModule::fakeModule;
    bool paramToCoreInternal (const juce::String& name, const juce::var& value, bool) override
    {
        // Collects the names in the order they arrive, empty ones included, and accepts every
        // other parameter without keeping it.
        if (name == "MODULE_FRIENDLY_NAME")
            names.add (value.toString());
        return true;
    }
    juce::StringArray names;
};

// The panel's load and save buttons: a captured source saved through the chooser as a ".tmxprofile" file, loaded
// back as another filter's target (naming its module after the file), the chooser starting where it was last used.
TEST (masterFilter, loadAndSaveCommandsRoundTripAProfileThroughTheirFiles)
{
    test::temporaryFolder data, files;
    // Settings and the user's files get separate folders, so the chosen paths can't be mistaken
    // for places in the data folder.
    dataFolderLocation::setOverride (data.path());
    test::fakeEngine engine;
    namingModule module (&engine);
    answeringChooser chooser;
    // The chooser is registered for the engine that the module belongs to, and has to be there
    // before the first load or save command.
    realtimeItemHost::install (&engine, &chooser);

    masterFilter m (rate, false, &module);
    EXPECT_TRUE (module.bHoldsProfiler) << "the panel's alias changes must reach the filter before audio runs";
    m.set ("iSaveSource", 1); // nothing to save yet: no chooser
    EXPECT_TRUE (chooser.requests.empty());
    m.set ("iModeSource", 1);
    m.captureUntilDone (noise (12, 7));
    ASSERT_EQ (m.poll ("iHasSourceProfile"), 1);

    // The path is given without an extension; the filter adds ".tmxprofile" before writing.
    chooser.answers = { files.file ("My rig").getFullPathName() };
    m.set ("iSaveSource", 1);
    ASSERT_EQ (chooser.requests.size(), 1u);
    EXPECT_EQ (chooser.requests[0].title, "Save PROFILE...");
    EXPECT_EQ (chooser.requests[0].patterns, "*.tmxprofile");
    EXPECT_TRUE (chooser.requests[0].save);
    const auto saved = files.file ("My rig.tmxprofile");
    ASSERT_TRUE (saved.existsAsFile());
    // The folder is remembered under a key of its own for saving. Loading has another key, checked
    // further down.
    EXPECT_EQ (loadSettingText ("tmx2_userprofile_folder", {}), files.path().getFullPathName());

    masterFilter other (rate, false, &module);
    chooser.answers = { "" }; // cancelled: nothing changes
    other.set ("iLoadTarget", 1);
    EXPECT_EQ (other.poll ("iHasTargetProfile"), 0);
    chooser.answers = { saved.getFullPathName() };
    other.set ("iLoadTarget", 1);
    // The save, the cancelled load and this load make three; the early save without a profile
    // asked for no file.
    ASSERT_EQ (chooser.requests.size(), 3u);
    EXPECT_EQ (chooser.requests[2].title, "Load a pre-recorded TMX profile, or an audio file (*.wav *.ogg *.opus)...");
    EXPECT_EQ (chooser.requests[2].patterns, "*.wav;*.ogg;*.opus;*.tmxprofile");
    EXPECT_TRUE (chooser.requests[2].audition);
    EXPECT_EQ (other.poll ("iHasTargetProfile"), 1);
    // One entry: neither the capture, the save nor the cancelled load named the module.
    EXPECT_EQ (module.names, juce::StringArray ("My rig"));
    EXPECT_EQ (loadSettingText ("tmx2_userprofile_import_folder", {}), files.path().getFullPathName());
    // The loaded target is the saved source, value for value (the file keeps single precision).
    const auto source = m.circuit->getParameter ("FETCH_SOURCE"), target = other.circuit->getParameter ("FETCH_TARGET");
    ASSERT_NE (source.getBinaryData(), nullptr);
    ASSERT_NE (target.getBinaryData(), nullptr);
    // An empty block on both sides would pass the comparison without comparing anything, and
    // unequal sizes would make the loop read past the shorter one.
    ASSERT_GT (source.getBinaryData()->getSize(), 0u);
    ASSERT_EQ (source.getBinaryData()->getSize(), target.getBinaryData()->getSize());
    const auto* a = static_cast<const float*> (source.getBinaryData()->getData());
    const auto* b = static_cast<const float*> (target.getBinaryData()->getData());
    float largest = 0.0f;
    for (size_t i = 0; i < source.getBinaryData()->getSize() / sizeof (float); ++i)
        largest = std::max (largest, std::abs (a[i] - b[i]));
    EXPECT_LT (largest, 1e-3f) << "dB";

    // A cleared or newly captured target no longer names the module.
    other.set ("iClearTarget", 1);
    EXPECT_EQ (module.names, juce::StringArray ({ "My rig", "" }));
    other.set ("iModeTarget", 1);
    // A new capture sends a name again, even though the last one was already empty, so the list
    // grows to three.
    EXPECT_EQ (module.names.size(), 3);
    // Taken out while the engine and the chooser are both still alive, since they are locals that
    // end with the test. The override is lifted for the same reason, before its folder goes.
    realtimeItemHost::uninstall (&engine, &chooser);
    dataFolderLocation::setOverride ({});
}
} // namespace
} // namespace tubeforge::tonematch
