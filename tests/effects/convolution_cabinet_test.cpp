// The cabinet-and-microphone circuit (convolution_circuit_ext): slots, archive loader, microphone position,
// archive stepping, fade and processing variants.

#include "platform/notifier.h"
#include "storage/archive.h"
#include "storage/options.h"
#include "circuits/irloader/impulsefiles.h"
#include "tests/effects/convolution_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tubeforge
{
namespace
{
using namespace test;
using cabinet = convolution_circuit_ext<float>;

// The rate of nearly every test here. The expected numbers below rest on it: 500 ms is 24000
// samples and 10 ms is 480.
constexpr double rate = 48000.0;

// Encodes the samples as a mono WAV in memory, so that tests feed the real decoding path without a
// file. At 32 bits the WAV holds floats, which lets results be compared closely with the source
// vector.
std::unique_ptr<juce::InputStream> wavStream (const std::vector<float>& samples, double sampleRate)
{
    // Declared outside the inner scope because the writer must be gone before the bytes are read:
    // its destructor completes the header, and the stream it deletes trims the block to the
    // written size.
    juce::MemoryBlock bytes;
    {
        juce::WavAudioFormat wav;
        // The writer owns (and deletes) the stream; the bytes stay in the block.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), sampleRate, 1, 32, {}, 0));
        const float* data[] = { samples.data() };
        writer->writeFromFloatArrays (data, 1, (int) samples.size());
    }
    // The stream takes its own copy (the true), since the block ends with this function.
    return std::make_unique<juce::MemoryInputStream> (bytes, true);
}

// A recording as the loader hands it to a slot: decoded from its stream; null when it cannot be read.
std::unique_ptr<impulseAudio> decode (std::unique_ptr<juce::InputStream> stream)
{
    // readFirstChannel fills both the samples and the rate. The rate has to travel with the
    // samples because makeSlot resamples from it to the rate of the circuit.
    auto audio = std::make_unique<impulseAudio>();
    if (! readFirstChannel (std::move (stream), audio->left, audio->sampleRate))
        return nullptr;
    return audio;
}

// A data folder with one cabinet ("Test 2x12", a folder archive) and one microphone ("Dyn", directional).
struct rig
{
    // Comes first, so the temporary data folder exists before the constructor body writes into it
    // and is removed only after the other members are gone.
    scopedDataFolder data;
    // The four lengths differ on purpose: a slot is as long as its recording plus the microphone,
    // so the length alone tells what was loaded. It is 1540 for the plain recording, 1240 for the
    // on-axis one and 840 for the horn.
    std::vector<float> recording = decayingNoise (1500, 11);
    std::vector<float> onAxis = decayingNoise (1200, 12);
    std::vector<float> horn = decayingNoise (800, 13);
    std::vector<float> mike = decayingNoise (40, 14, 8.0);

    rig()
    {
        const auto cab = data.file ("composite ir/cabs/Test 2x12");
        writeWav (cab.getChildFile ("0.wav"), recording, rate);
        writeWav (cab.getChildFile ("0 onaxis.opus"), onAxis, rate); // entries are recognised by content
        writeWav (cab.getChildFile ("horn.opus"), horn, rate);
        // The entries are out of order and number 0 appears twice, so a lookup by position or one
        // that takes the last match would give a different distance. The two impedance texts
        // differ only in f (100 plain, 200 horn), which shows which one is in use.
        cab.getChildFile ("meta.xml").replaceWithText (
            "<cab SpeakerImpedanceGen2=\"t=eq f=100 db=3 q=2\" SpeakerImpedanceGen2_horn=\"t=eq f=200 db=3 q=2\" "
            "postfilters=\"t=hs f=3000 db=-3 q=0.7, t=lp f=9000\">"
            "<recording number=\"1\" pos=\"0, 0\"/><recording number=\"0\" pos=\"50, 50\" distance=\"1\"/>"
            "<recording number=\"0\" pos=\"20, 90\"/></cab>");
        const auto mic = data.file ("composite ir/mikes/Dyn");
        writeWav (mic.getChildFile ("mike.wav"), mike, rate);
        mic.getChildFile ("meta.xml").replaceWithText ("<mike type=\"Directional\"/>");
    }

    // Names the cabinet and microphone but does not call prepare, so a test can set more
    // parameters first. The rig must outlive the runner, whose circuit reads the files in the
    // rig's folder.
    std::unique_ptr<offlineRunner> runner (bool dbl = false)
    {
        auto r = std::make_unique<offlineRunner> (convolutionRegistry(), "convolution_circuit_ext", dbl, rate);
        juce::String error;
        r->setParameter ("cab_name", "Test 2x12", error);
        r->setParameter ("mike_name", "Dyn", error);
        return r;
    }
};

// T has to match the precision the runner was made with: cab<double> goes with runner (true), the
// default with runner().
template <typename T = float>
convolution_circuit_ext<T>& cab (offlineRunner& r)
{
    auto* c = dynamic_cast<convolution_circuit_ext<T>*> (&r.getCircuit());
    EXPECT_NE (c, nullptr);
    return *c;
}

TEST (convolutionSlotsTest, SlotIsRecordingConvolvedWithMicrophoneAndNormalised)
{
    const auto r = decayingNoise (300, 1), m = decayingNoise (20, 2, 5.0);
    // The last two arguments are the microphone distance in inches and the gain in dB; they end up
    // in the slot's offset and gain and leave its samples alone.
    const auto slot = irslotconvolver::makeSlot (decode (wavStream (r, rate)).get(), decode (wavStream (m, rate)).get(), (float) rate,
                                                 10.0f, 0.0f);
    // 300 + 20 = 320 samples, one more than the 319 of a full convolution, so the last one is a
    // zero.
    ASSERT_EQ (slot.samples.size(), r.size() + m.size());
    EXPECT_EQ (slot.samples.back(), 0.0f);
    const auto direct = directConvolution (std::vector<double> (r.begin(), r.end()), std::vector<double> (m.begin(), m.end()),
                                           r.size() + m.size() - 1);
    double squares = 0.0;
    for (size_t i = 0; i < direct.size(); ++i)
    {
        ASSERT_NEAR (slot.samples[i], direct[i], 1e-5) << i;
        squares += (double) slot.samples[i] * slot.samples[i];
    }
    EXPECT_EQ (slot.offset, 36); // 2.54 x 10 x 48000 x 0.01 / 330 = 36.9
    EXPECT_EQ (slot.gain, 1.0f);
    const double rms = std::sqrt (squares / (double) slot.samples.size());
    // Normalisation is a fixed target level divided by the RMS, taken over all 320 samples
    // including the closing zero. The tolerance is divided by the RMS too, so the check is equally
    // strict for loud and quiet slots.
    EXPECT_NEAR (slot.normalisation, 0.0017398191 / rms, 1e-6 / rms);
}

TEST (convolutionSlotsTest, EdgeCasesOfFillingASlot)
{
    // Raising the rate doubles the length and halves each sample (the 6-point interpolator is exact on a constant).
    const std::vector<float> constant (100, 0.5f);
    // From 44100 to 88200 Hz, 100 samples become 200 and 0.5 becomes 0.5 x 44100 / 88200 = 0.25.
    // Scaling by the rate ratio keeps the sum of the response, and so its loudness, the same. The
    // middle sample is checked because the interpolator has neighbours on both sides there.
    const auto up = irslotconvolver::makeSlot (decode (wavStream (constant, 44100.0)).get(), nullptr, 88200.0f, 0.0f, 0.0f);
    ASSERT_EQ (up.samples.size(), 200u);
    EXPECT_NEAR (up.samples[100], 0.25f, 1e-6);
    // No recording: empty, with gain and offset from the arguments.
    const auto none = irslotconvolver::makeSlot (nullptr, decode (wavStream (constant, rate)).get(), (float) rate, 10.0f, -6.0f);
    EXPECT_TRUE (none.samples.empty());
    EXPECT_EQ (none.offset, 36);
    // Decibels become a factor through exp (dB / 8.656), so -6 dB gives about 0.5. The tests use
    // the same constant as the circuit, not the exact 20 / ln 10.
    EXPECT_FLOAT_EQ (none.gain, std::exp (-6.0f / 8.656f));
    EXPECT_EQ (none.normalisation, 1.0f);
    // Corrupt recording bytes decode to nothing, which makes an empty slot as well.
    const auto junk = decode (std::make_unique<juce::MemoryInputStream> ("RIFFjunkjunkjunk", 16, true));
    EXPECT_EQ (junk, nullptr);
    EXPECT_TRUE (irslotconvolver::makeSlot (junk.get(), nullptr, (float) rate, 0.0f, 0.0f).samples.empty());
    // A silent recording keeps normalisation 1 (no division by a zero RMS).
    const auto silent = irslotconvolver::makeSlot (decode (wavStream (std::vector<float> (64, 0.0f), rate)).get(), nullptr,
                                                   (float) rate, 0.0f, 0.0f);
    EXPECT_EQ (silent.normalisation, 1.0f);
    // Minus infinity must give exactly zero, a silent slot, not just a very small factor.
    EXPECT_EQ (irslotconvolver::gainFor ((float) minusInfinityDb), 0.0f);
    EXPECT_EQ (irslotconvolver::gainFor (0.0f), 1.0f);
}

TEST (convolutionSlotsTest, SumIsCappedAndNegativeOffsetsEnterAtZero)
{
    irslotconvolver set;
    std::array<ir_slot, irslotconvolver::numSlots> slots;
    // Longer than the cap of 500 ms x 48 samples = 24000, so the sum has to be cut.
    slots[0].samples.assign (30000, 1.0f);
    slots[1].samples.assign (10, 1.0f);
    // A negative offset is raised to 0 and no samples are dropped. All ten samples therefore land
    // on 0 to 9, where the sum is 1 + 2 x 1 = 3; cutting off the first four would end the overlap
    // at sample 5.
    slots[1].offset = -4;
    slots[1].gain = 2.0f;
    slots[2].samples.assign (10, 1.0f);
    slots[2].offset = 40000; // beyond the cap: adds nothing
    set.replaceSlots (std::move (slots), 48000.0f, 500.0f);
    const auto sum = set.sumSamples();
    ASSERT_EQ (sum.size(), 24000u);
    EXPECT_EQ (sum[0], 3.0f);
    EXPECT_EQ (sum[9], 3.0f);
    EXPECT_EQ (sum[10], 1.0f);
    EXPECT_EQ (sum.back(), 1.0f);

    EXPECT_TRUE (set.sumSlots (true, nullptr));
    EXPECT_TRUE (set.convolver.isLoaded());
    // A cap of zero leaves no samples to sum. sumSlots then reports false and the convolver hands
    // its input through unchanged instead of going silent.
    set.setMaxLengthMs (0.0f);
    EXPECT_FALSE (set.sumSlots (true, nullptr)); // an empty sum clears the convolver to a pass-through
    EXPECT_EQ (set.convolver.processSample (0.25f, 0), 0.25f);
    // The cap is 0 at this point and has to stay 0: a NaN must not reach the calculation of a
    // length in samples.
    set.setMaxLengthMs (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (set.getMaxLengthMs(), 0.0f);
}

TEST (convolutionCabinetTest, MissingArchivesBypass)
{
    rig r;
    auto runner = r.runner();
    juce::String error;
    // Replaces the good name set by the rig, while the microphone stays valid. A missing cabinet
    // alone is enough for a bypass, and the output must equal the input bit for bit.
    runner->setParameter ("cab_name", "No Such Cab", error);
    const auto input = decayingNoise (500);
    const auto out = runOffline (*runner, input);
    EXPECT_FALSE (cab (*runner).slots.convolver.isLoaded());
    for (size_t n = 0; n < input.size(); ++n)
        ASSERT_EQ (out.left[n], input[n]);
}

TEST (convolutionCabinetTest, EmptyOrDamagedCabinetArchiveBypasses)
{
    rig r;
    // Two different failures: a folder archive with nothing in it, and a file with the archive
    // extension whose content cannot be parsed.
    r.data.file ("composite ir/cabs/Empty").createDirectory();
    r.data.file ("composite ir/cabs/Broken.sa").replaceWithText ("not an archive");
    for (auto name : { "Empty", "Broken" })
    {
        // Installed before the runner is made, so that messages raised by the failing load are
        // collected here. The recorder is declared first because it has to outlive its
        // installation.
        recordingNotifier notes;
        scopedNotifier installed (notes);
        auto runner = r.runner();
        juce::String error;
        runner->setParameter ("cab_name", name, error);
        const auto input = decayingNoise (300);
        const auto out = runOffline (*runner, input);
        EXPECT_FALSE (cab (*runner).slots.convolver.isLoaded()) << name;
        for (size_t n = 0; n < input.size(); ++n)
            ASSERT_EQ (out.left[n], input[n]) << name;
    }
}

TEST (convolutionCabinetTest, LoadPicksTheMicrophonesRecordingAndBuildsTheSum)
{
    rig r;
    recordingModule module;
    // Built by hand with a module, not through a runner, so the test can see what the circuit
    // reports to its module. The order matters: parameters are declared before values are stored,
    // and the rate is set before rebuild loads and resamples.
    cabinet c ("convolution_circuit_ext", 1, juce::ValueTree ("circuit"), nullptr, &module);
    c.declareParameters();
    // The next values carry stray slashes of both kinds around the microphone name and the
    // contents root; the load must find the same folders as without them.
    c.storeParameter ("cab_name", "Test 2x12", true);
    c.storeParameter ("mike_name", "/Dyn", true);
    c.storeParameter ("cContentsRoot", "\\composite ir/", true);
    c.sampleRate = rate;
    c.rebuild();
    ASSERT_TRUE (c.slots.convolver.isLoaded());
    EXPECT_EQ (c.getMicrophoneSuffix(), " onaxis");
    EXPECT_EQ ((int) c.getParameter ("HAS_DIRECTIONAL_MIKE"), 1);
    EXPECT_EQ ((int) c.getParameter ("iHornIsAvailable"), 1);
    EXPECT_EQ ((int) c.getParameter ("iHornIsEnabled"), 1);
    EXPECT_EQ ((int) c.getParameter ("iPortIsAvailable"), 0);
    // The on-axis recording wins over the plain one; slot 0 = it convolved with the microphone.
    EXPECT_EQ (c.slots.getSlotLength (0), (int) (r.onAxis.size() + r.mike.size()));
    EXPECT_EQ (c.slots.getSlotLength (1), (int) (r.horn.size() + r.mike.size()));
    // The test sets no horn gain, so -10 dB is the default, a factor of about 0.31.
    EXPECT_FLOAT_EQ (c.slots.getSlotGain (1), std::exp (-10.0f / 8.656f));
    EXPECT_EQ (module.metaNames.indexOf ("SpeakerImpedanceGen2"), 0);
    EXPECT_EQ (module.metaValues[0], "t=eq f=200 db=3 q=2"); // the horn's text while the horn is enabled
    EXPECT_GE (module.refreshes, 1);
    // pos 50, 50 gives 3.2 inches, plus distance 1, on axis; the later "recording 0" is not looked at.
    EXPECT_NEAR (c.getRecordingDistance(), 4.2, 1e-12);
    EXPECT_EQ (c.recordingShelf.type, "ls");
    // The gain follows from the distance in centimetres: 4.2 x 2.54 = 10.67, 162 / 10.67 + 1 =
    // 16.19, and -8.656 x ln 16.19 is about -24.1 dB. The nearer the recording was made, the
    // deeper the cut of this low shelf.
    EXPECT_NEAR (c.recordingShelf.gainDb, -8.656 * std::log (162.0 / (4.2 * 2.54) + 1.0), 1e-9);
    EXPECT_EQ (c.postFilters[0].type, "hs");
    EXPECT_EQ (c.postFilters[1].type, "lp");
    EXPECT_NEAR (c.postFilters[0].q, 0.7, 1e-6);

    // Off axis: no " offaxis" recording, so the plain one; the distance grows by 1.41.
    c.storeParameter ("mike_offaxis", 1, true);
    // storeParameter sets the value and parameterChanged makes the circuit act on it, so the tests
    // that change a stored setting call both, in this order.
    c.parameterChanged ("mike_offaxis", 1);
    EXPECT_EQ (c.getMicrophoneSuffix(), " offaxis");
    EXPECT_EQ (c.slots.getSlotLength (0), (int) (r.recording.size() + r.mike.size()));
    EXPECT_NEAR (c.getRecordingDistance(), 4.2 * 1.41, 1e-12);

    // iDoEnableHorn 2: no horn, the plain speaker text.
    c.storeParameter ("iDoEnableHorn", 2, true);
    c.parameterChanged ("iDoEnableHorn", 2);
    // Switching the horn off empties its slot, and the impedance text goes back from the horn's
    // f=200 to the plain f=100.
    EXPECT_EQ (c.slots.getSlotLength (1), 0);
    EXPECT_EQ ((int) c.getParameter ("iHornIsEnabled"), 0);
    EXPECT_EQ (c.getSpeakerImpedance(), "t=eq f=100 db=3 q=2");

    // An omni microphone makes the recording distance 1000000 and the proximity nearly nothing.
    r.data.file ("composite ir/mikes/Dyn/meta.xml").replaceWithText ("<mike type=\"omni\"/>");
    // The name is the same as before; the call is there to read the changed description from disk
    // again.
    c.parameterChanged ("mike_name", "Dyn");
    EXPECT_EQ (c.getMicrophoneSuffix(), " omni");
    EXPECT_EQ ((int) c.getParameter ("HAS_DIRECTIONAL_MIKE"), 0);
    EXPECT_DOUBLE_EQ (c.getRecordingDistance(), 1000000.0);
    EXPECT_LT (c.proximityAmount, 1e-4f);
}

TEST (convolutionCabinetTest, OutputIsTheSummedResponseThroughItsFilters)
{
    rig r;
    // Neutral filters: no post filters, no recording entry in the description, no horn; only proximity remains,
    // which an omni microphone makes negligible.
    r.data.file ("composite ir/cabs/Test 2x12/meta.xml").replaceWithText ("<cab postfilters=\"\"/>");
    // Both descriptions are rewritten before the runner exists, so the circuit never sees the
    // rig's own filters.
    r.data.file ("composite ir/mikes/Dyn/meta.xml").replaceWithText ("<mike type=\"omni\"/>");
    auto runner = r.runner (true);
    juce::String error;
    runner->setParameter ("iDoEnableHorn", "0", error);
    runner->setParameter ("mike_inches", "0", error);
    // Loads the files, so that the slots hold the final response when sumSamples is read below.
    runner->prepare();
    auto& c = cab<double> (*runner);
    const auto sum = c.slots.sumSamples();
    ASSERT_FALSE (sum.empty());
    // A stereo input is mixed to (L + R) / 2 and both outputs are equal.
    const auto left = impulse (3000);
    const std::vector<float> right (3000, 0.0f);
    const auto out = runOffline (*runner, left, false, right);
    // The circuit scales its output by 44100 / rate, here 0.91875, so the expected value for
    // sample n is 0.5 x sum[n] x 0.91875.
    const double gain = 44100.0 / rate;
    for (size_t n = 0; n < out.left.size(); ++n)
    {
        const double expected = n < sum.size() ? 0.5 * sum[n] * gain : 0.0;
        ASSERT_NEAR (out.left[n], expected, 1e-4 * 0.5 * gain + 1e-7) << n;
        ASSERT_EQ (out.left[n], out.right[n]);
    }
}

TEST (convolutionCabinetTest, ReloadFadesInAndTheFadeStopsAtOne)
{
    rig r;
    auto runner = r.runner();
    runner->prepare();
    auto& c = cab (*runner);
    EXPECT_EQ (c.outputFadeGain, 1.0f);
    c.parameterChanged ("cab_recording", 0);
    EXPECT_EQ (c.outputFadeGain, 0.0f);
    // 0.001 for each sample brings the output from silence to full level in 1000 samples, about 21
    // ms at this rate.
    EXPECT_FLOAT_EQ (c.outputFadeStep, 0.001f);
    const auto step = c.getProcessFunction (false);
    step();
    EXPECT_FLOAT_EQ (c.outputFadeGain, 0.001f);
    // 1200 more steps would reach 1.201 without a limit, so the exact 1 below shows that the fade
    // is clamped.
    for (int i = 0; i < 1200; ++i)
        step();
    EXPECT_EQ (c.outputFadeGain, 1.0f);
    // A gain change restarts the fade even when the gain stays; a horn gain change does not.
    c.parameterChanged ("mike_gain_db", 0.0);
    EXPECT_EQ (c.outputFadeGain, 0.0f);
    // Puts the fade back to 1. Without this the horn check below would still see the 0 left by the
    // microphone gain.
    c.prepare();
    c.parameterChanged ("fHornGainDb", -3.0);
    EXPECT_EQ (c.outputFadeGain, 1.0f);
    EXPECT_FLOAT_EQ (c.slots.getSlotGain (1), std::exp (-3.0f / 8.656f));
}

TEST (convolutionCabinetTest, ThresholdCapsTheSumUntilTheNextLoad)
{
    rig r;
    auto runner = r.runner();
    runner->prepare();
    auto& c = cab (*runner);
    // 10 ms x 48 samples = 480.
    c.parameterChanged ("threshold_ms", 10.0);
    EXPECT_EQ (c.slots.sumSamples().size(), 480u);
    c.parameterChanged ("threshold_ms", 0.0);
    EXPECT_FALSE (c.slots.convolver.isLoaded());
    // Loading a cabinet puts the cap back to its 500 ms, so a threshold of zero does not keep
    // later cabinets bypassed.
    c.parameterChanged ("cab_name", "Test 2x12");
    EXPECT_TRUE (c.slots.convolver.isLoaded());
    EXPECT_EQ (c.slots.getMaxLengthMs(), 500.0f);
}

TEST (convolutionCabinetTest, LegacyNamesFallBack)
{
    rig r;
    auto runner = r.runner();
    juce::String error;
    // The data folder holds only "Dyn", no microphone of this longer name; the response has to
    // load all the same.
    runner->setParameter ("mike_name", "Shure Dyn", error);
    runner->prepare();
    EXPECT_TRUE (cab (*runner).slots.convolver.isLoaded());
}

TEST (convolutionCabinetTest, ArchiveSteppingIsSortedAndStopsAtTheEnds)
{
    rig r;
    // Written out of order and in mixed case. Sorted without regard to case they are Alpha, beta,
    // delta.v2, gamma.
    for (auto name : { "gamma.sa", "Alpha.sa", "beta.sa", "delta.v2.sa" })
    {
        jSimpleArchiveCreate archive (r.data.file (juce::String ("composite ir/cabs/") + name).getFullPathName());
        archive.add ("meta.xml", juce::String ("<cab/>"));
        ASSERT_TRUE (archive.write().wasOk());
    }
    // Not the rig's runner, which would already have set a cabinet and a microphone.
    offlineRunner runner (convolutionRegistry(), "convolution_circuit_ext", false, rate);
    auto& c = cab (runner);
    juce::String error;
    runner.setParameter ("cContentsRoot", "/composite ir\\", error);
    struct row
    {
        const char* current;
        int step;
        const char* expected;
    };
    // "Beta" finds beta.sa despite its capital, and "delta.v2" loses only its last extension.
    // Steps of 5 and -9 stop at the ends without wrapping. The rig's folder "Test 2x12" would sort
    // after gamma but is never reached, so only archive files are stepped through. A name not in
    // the list gives an empty result.
    const row rows[] = { { "Beta", 1, "delta.v2" }, { "beta", 5, "gamma" }, { "beta", -1, "Alpha" },
                         { "beta", -9, "Alpha" }, { "gamma", 1, "gamma" }, { "unknown", 1, "" } };
    for (const auto& row : rows)
    {
        c.storeParameter ("cab_name", row.current, true);
        EXPECT_EQ (c.stepArchiveName ("cab_name", "/cabs", row.step), row.expected) << row.current << row.step;
    }
    c.storeParameter ("cab_name", "Alpha", true);
    c.storeParameter ("cab_recording", 3, true);
    c.sampleRate = rate;
    // The same stepping through its parameter: Alpha moves on to beta, and the recording number
    // goes from 3 to 0, as it belonged to the previous cabinet.
    c.parameterChanged ("iCabStep", 1);
    EXPECT_EQ (c.getParameterValue ("cab_name").toString(), "beta");
    EXPECT_EQ ((int) c.getParameterValue ("cab_recording"), 0);
    c.storeParameter ("cab_name", "unknown", true);
    // With no neighbour to step to, the stored name must stay as it is and not be overwritten by
    // the empty result.
    c.parameterChanged ("iCabStep", 1);
    EXPECT_EQ (c.getParameterValue ("cab_name").toString(), "unknown");
}

TEST (convolutionCabinetTest, ProximityLaw)
{
    rig r;
    auto runner = r.runner();
    juce::String error;
    runner->setParameter ("mike_inches", "1", error);
    r.data.file ("composite ir/cabs/Test 2x12/meta.xml").replaceWithText ("<cab/>");
    runner->prepare();
    auto& c = cab (*runner);
    // The amount is 162 divided by the distance in centimetres, so one inch gives 162 / 2.54 =
    // 63.8.
    EXPECT_NEAR (c.proximityAmount, 162.0 / 2.54, 1e-3);
    EXPECT_NEAR (c.proximityPreGain, 0.5009, 1e-4);
    c.storeParameter ("mike_inches", 0.0, true);
    c.parameterChanged ("mike_inches", 0.0);
    // At zero inches the division must stay finite: 1620 is 162 / 0.1, the value for a distance of
    // one millimetre.
    EXPECT_NEAR (c.proximityAmount, 1620.0, 1e-2);
    EXPECT_EQ (c.proximityFilter.type, "lp");
}
} // namespace
} // namespace tubeforge

namespace tubeforge
{
namespace
{
// The factory content: the synthetic cabinet and microphone load with the circuit's defaults, every recording of
// both axes is found, and the cabinet module names the circuit.
TEST (convolutionFactoryContentTest, DefaultCabinetAndMicrophoneLoad)
{
    const auto data = dataFolderLocation::factory();
    dataFolderLocation::setOverride (data);
    for (int offAxis : { 0, 1 })
        for (int recording : { 0, 1, 2 })
        {
            // A fresh circuit for each of the six combinations, so nothing carries over from the
            // previous load. It has no module, which loading must cope with.
            convolution_circuit_ext<float> c ("convolution_circuit_ext", 1, juce::ValueTree ("circuit"), nullptr, nullptr);
            c.declareParameters();
            c.storeParameter ("mike_offaxis", offAxis, true);
            c.storeParameter ("cab_recording", recording, true);
            c.sampleRate = 44100.0;
            c.rebuild();
            EXPECT_TRUE (c.slots.convolver.isLoaded()) << recording;
            EXPECT_EQ (c.getMicrophoneSuffix(), offAxis ? " offaxis" : " onaxis");
            EXPECT_GT (c.slots.getSlotLength (0), 8000);
            EXPECT_GT (c.getRecordingDistance(), 0.0);
            EXPECT_EQ (c.postFilters[0].type, "hs");
        }
    // The override is shared by the whole process; left in place, it would send later tests to the
    // factory folder.
    dataFolderLocation::setOverride ({});
    const auto network = test::sourceTree().getChildFile ("content/modules/Cabinet/circuitnetwork.xml").loadFileAsString();
    EXPECT_TRUE (network.contains ("stockname=\"convolution_circuit_ext\""));
}
} // namespace
} // namespace tubeforge

namespace tubeforge
{
namespace
{
// Loads on one thread while another processes blocks under the chain lock: the audio side never sees a half-built
// response (every output finite, bounded) and the last load wins.
TEST (convolutionCabinetTest, LoadsWhileAudioRuns)
{
    rig r;
    // Declared before the circuit, which keeps a pointer to it, and it owns the lock that the
    // audio thread takes below.
    recordingModule module;
    convolution_circuit_ext<float> c ("convolution_circuit_ext", 1, juce::ValueTree ("circuit"), nullptr, &module);
    c.declareParameters();
    c.storeParameter ("cab_name", "Test 2x12", true);
    c.storeParameter ("mike_name", "Dyn", true);
    c.sampleRate = rate;
    // The first load and prepare happen before the thread starts, so it has a complete response
    // from its first block.
    c.rebuild();
    c.prepare();
    std::atomic<bool> done { false };
    std::atomic<int> bad { 0 };
    std::thread audio ([&] {
        float x = 1.0f;
        while (! done.load())
        {
            // Held for a whole block of 64 samples, so a load can put its result in place only
            // between blocks. The step function is fetched again under the lock each time and is
            // not kept across a load.
            const juce::ScopedLock sl (module.chainLock);
            const auto step = c.getProcessFunction (true);
            for (int i = 0; i < 64; ++i)
            {
                c.getInputPin (0)->zero = { x, x };
                // The input flips its sign and slowly decays, so it stays within -1 to 1. An
                // output that is not finite or exceeds 100 then points to the response and not to
                // the input.
                x = -x * 0.999f;
                step();
                const float y = c.getOutputPin (0)->value.left;
                if (! std::isfinite (y) || std::abs (y) > 100.0f)
                    ++bad;
            }
        }
    });
    // Each round mixes a reload, a gain change and a new cap of 5 to 16 ms, so the audio thread
    // meets responses of changing length. Odd rounds ask for recording 1, for which the rig has no
    // file.
    for (int i = 0; i < 12; ++i)
    {
        c.storeParameter ("cab_recording", i % 2, true);
        c.parameterChanged ("cab_recording", i % 2);
        c.parameterChanged ("mike_gain_db", -0.5 * i);
        c.parameterChanged ("threshold_ms", 5.0 + i);
    }
    // The rounds end with a cap of 16 ms and only a cabinet load restores 500, so the last check
    // below shows that this load took effect.
    c.parameterChanged ("cab_name", "Test 2x12");
    done = true;
    // The thread uses the circuit, the module and the counters by reference, so it must have ended
    // before they are read or destroyed.
    audio.join();
    EXPECT_EQ (bad.load(), 0);
    EXPECT_TRUE (c.slots.convolver.isLoaded());
    EXPECT_EQ (c.slots.getMaxLengthMs(), 500.0f);
}
} // namespace
} // namespace tubeforge
