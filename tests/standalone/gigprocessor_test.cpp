// The live-mode processor: gig slots switched by MIDI program changes in the block that carries them, silence (never
// the dry input) while the playing slot is rebuilt or emptied, every engine prepared again at a new rate, the
// equaliser values, gig files and the live preset.

#include "hosts/standalone/gigfile.h"
#include "hosts/standalone/gigprocessor.h"
#include "tests/standalone/gigtestbank.h"
#include "storage/bankstore.h"
#include "tests/engine/enginefixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <functional>
#include <thread>

namespace tubeforge
{
namespace
{
// A prepared live-mode processor with slots 0, 1 and 2 holding "one", "two" and "three".
struct liveRig
{
    liveRig()
    {
        bank = test::makeTestBank();
        processor.prepareToPlay (48000.0, 256);
        processor.getEngine()->paramToCore ("pickup_rms", 0.707, true, true);
        const char* names[] = { "one", "two", "three" };
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE (processor.loadSlot (i, bank, names[i])) << names[i];
        for (int i = 0; i < 3; ++i)
            processor.getSlotEngine (i)->paramToCore ("pickup_rms", 0.707, true, true);
    }

    // One block of a constant 0.4 through the processor as the player runs it (nothing while suspended); the first
    // output sample of the left channel.
    float block (juce::MidiBuffer midi = {}, int n = 256)
    {
        juce::AudioBuffer<float> buffer (2, n);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.4f, n);
        const juce::ScopedLock sl (processor.getCallbackLock());
        if (processor.isSuspended())
            buffer.clear();
        else
            processor.processBlock (buffer, midi);
        last.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        return buffer.getSample (0, n - 1);
    }

    static juce::MidiBuffer programChanges (std::initializer_list<int> programs, int channel = 1)
    {
        juce::MidiBuffer midi;
        int at = 0;
        for (int p : programs)
            midi.addEvent (juce::MidiMessage::programChange (channel, p), at++);
        return midi;
    }

    recordingNotifier notifications;
    scopedNotifier installed { notifications };
    jAudioProcessorGigEnabled processor;
    juce::String bank;
    std::vector<float> last;
};

TEST (liveMode, programChangesSwitchSlotsInTheBlockThatCarriesThem)
{
    liveRig rig;
    const float main = rig.block();
    ASSERT_GT (std::abs (main), 0.01f);
    EXPECT_FALSE (rig.processor.isPlayingGigSlot());
    rig.processor.takeSlotChange();

    // Program change 1: slot 1 ("two", x0.25) plays this very block, with the equaliser (flat) in its path.
    EXPECT_NEAR (rig.block (liveRig::programChanges ({ 1 })), main * 0.25f, 1e-3f);
    EXPECT_EQ (rig.processor.getActiveSlot(), 1);
    EXPECT_TRUE (rig.processor.isPlayingGigSlot());
    EXPECT_TRUE (rig.processor.takeSlotChange());
    // Two in one block: the last one wins.
    EXPECT_NEAR (rig.block (liveRig::programChanges ({ 0, 2 })), main * 0.125f, 1e-3f);
    EXPECT_EQ (rig.processor.getActiveSlot(), 2);
    // An empty slot and a program above 7 change nothing.
    rig.block (liveRig::programChanges ({ 5, 9 }));
    EXPECT_EQ (rig.processor.getActiveSlot(), 2);
    // A foot controller sends on whichever channel it is set to: every channel switches alike.
    for (int channel : { 2, 10, 16 })
    {
        EXPECT_NEAR (rig.block (liveRig::programChanges ({ 0 }, channel)), main * 0.5f, 1e-3f) << "channel " << channel;
        EXPECT_EQ (rig.processor.getActiveSlot(), 0) << "channel " << channel;
        rig.block (liveRig::programChanges ({ 2 }, channel));
        EXPECT_EQ (rig.processor.getActiveSlot(), 2) << "channel " << channel;
    }
    // A click (from the message thread) switches from the next block on; the main engine returns.
    rig.processor.selectSlot (0);
    EXPECT_NEAR (rig.block(), main * 0.5f, 1e-3f);
    rig.processor.selectMainEngine();
    EXPECT_NEAR (rig.block(), main, 1e-4f);
    EXPECT_FALSE (rig.processor.isPlayingGigSlot());
}

// A pedal learnt in two slots moves while the other one plays: the slot that comes back plays with its bound
// parameter at the pedal's position from its first block, as it would had it played all along.
TEST (liveMode, aSlotComesBackWithTheBoundParameterAtTheControllersPosition)
{
    liveRig rig;
    const float main = rig.block();
    ASSERT_GT (std::abs (main), 0.01f);
    std::array<jcModule*, 2> gains {};
    for (int i = 0; i < 2; ++i)
    {
        gains[(size_t) i] = rig.processor.getSlotEngine (i)->getModuleAt (0, 0, 0);
        ASSERT_NE (gains[(size_t) i], nullptr);
        gains[(size_t) i]->addMidiMapping ("fGain", juce::MidiMessage::controllerEvent (1, 7, 0),
                                           test::continuousRange (0.0f, 2.0f, 0.0f));
    }
    const auto waitFor = [] (jcModule* m, double value) {
        for (int attempt = 0; attempt < 6000 && (double) m->getParameterValue ("fGain") != value; ++attempt)
            juce::Thread::sleep (5);
        return (double) m->getParameterValue ("fGain");
    };
    const auto pedal = [] (int value) {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, value), 17);
        return midi;
    };

    // Slot 0 ("one", a gain of 0.5 at fGain 1) plays; then slot 1, while the pedal goes to its top.
    EXPECT_NEAR (rig.block (liveRig::programChanges ({ 0 })), main * 0.5f, 1e-3f);
    EXPECT_NEAR (rig.block (liveRig::programChanges ({ 1 })), main * 0.25f, 1e-3f);
    rig.block (pedal (127));
    EXPECT_EQ (waitFor (gains[1], 2.0), 2.0);
    EXPECT_NEAR (rig.block(), main * 0.5f, 1e-3f) << "slot 1's first stage now doubles";
    // Back on slot 0: its gain is where the pedal is.
    EXPECT_EQ (waitFor (gains[0], 2.0), 2.0) << "slot 0 kept its old value";
    EXPECT_NEAR (rig.block (liveRig::programChanges ({ 0 })), main, 1e-3f);
    // The pedal down while the main engine plays: both slots follow.
    rig.processor.selectMainEngine();
    rig.block (pedal (0));
    for (auto* m : gains)
        EXPECT_EQ (waitFor (m, 0.0), 0.0);
    EXPECT_NEAR (rig.block (liveRig::programChanges ({ 1 })), 0.0f, 1e-4f);
}

TEST (liveMode, rebuildingOrEmptyingThePlayingSlotNeverOutputsTheDryInput)
{
    liveRig rig;
    // The main engine gets a stage of its own, so that nothing legitimately plays the input unchanged.
    rig.processor.getEngine()->insertModule (nullptr, test::gainUuid, 0, 0, {}, {}, -1, false);
    rig.block (liveRig::programChanges ({ 1 }));
    std::atomic<bool> stop { false };
    std::atomic<int> dryBlocks { 0 }, blocks { 0 };
    std::thread audio ([&] {
        while (! stop.load())
        {
            rig.block();
            bool dry = true;
            for (float v : rig.last)
                dry = dry && v == 0.4f;
            dryBlocks += dry ? 1 : 0;
            ++blocks;
        }
    });
    for (int round = 0; round < 3; ++round)
    {
        rig.processor.selectSlot (1);
        juce::Thread::sleep (5);
        EXPECT_TRUE (rig.processor.loadSlot (1, rig.bank, "three"));
        rig.processor.selectSlot (1);
        juce::Thread::sleep (5);
        rig.processor.clearSlot (1);
        juce::Thread::sleep (5);
        EXPECT_FALSE (rig.processor.loadSlot (1, rig.bank, "no such preset"));
        EXPECT_TRUE (rig.processor.loadSlot (1, rig.bank, "two"));
    }
    stop = true;
    audio.join();
    EXPECT_GT (blocks.load(), 10);
    EXPECT_EQ (dryBlocks.load(), 0);
}

// Emptying the slot that plays while the audio thread runs: the sound passes from the slot's level (x0.125) to the
// main engine's (x1) as a fade does, never faster and never beyond either level; the emptied slot's engine is not cut
// off before the fade has taken it down.
TEST (liveMode, emptyingThePlayingSlotFadesToTheNextSoundWithNoJumpAboveAFades)
{
    liveRig rig;
    rig.block (liveRig::programChanges ({ 2 }));
    ASSERT_EQ (rig.processor.getActiveSlot(), 2);
    constexpr int blockSize = 32;
    std::vector<float> heard (1 << 20, 0.0f);
    std::atomic<size_t> written { 0 }, clearedAt { 0 };
    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        while (! stop.load() && written.load() + blockSize <= heard.size())
        {
            rig.block ({}, blockSize);
            std::copy (rig.last.begin(), rig.last.end(), heard.begin() + (long) written.load());
            written += blockSize;
        }
    });
    auto waitFor = [&] (size_t samples) {
        const auto until = written.load() + samples;
        for (int waited = 0; waited < 20000 && written.load() < until && written.load() + blockSize <= heard.size();
             ++waited)
            juce::Thread::sleep (1);
    };
    waitFor (4096);
    clearedAt = written.load();
    rig.processor.clearSlot (2);
    waitFor (4096);
    stop = true;
    audio.join();

    const size_t from = clearedAt.load(), to = written.load();
    ASSERT_GT (from, 1024u);
    ASSERT_GT (to, from + 2048);
    const float slot = heard[from - 1], next = heard[to - 1];
    EXPECT_NEAR (slot, 0.4f * 0.125f, 1e-3f) << "the slot played before it was emptied";
    EXPECT_NEAR (next, 0.4f, 1e-3f) << "the main engine plays after";
    // A fade moves the level by at most the difference over its length per sample.
    const int fadeLength = (int) std::lround (jAudioProcessorGigEnabled::switchFadeSeconds * 48000.0);
    const float fadeStep = std::abs (next - slot) / (float) fadeLength;
    float steepest = 0.0f, lowest = slot, highest = slot;
    for (size_t i = from; i < to; ++i)
    {
        steepest = std::max (steepest, std::abs (heard[i] - heard[i - 1]));
        lowest = std::min (lowest, heard[i]);
        highest = std::max (highest, heard[i]);
    }
    EXPECT_LE (steepest, fadeStep * 1.01f + 1e-6f) << "a step of " << steepest << " where a fade moves " << fadeStep;
    EXPECT_GE (lowest, std::min (slot, next) - 1e-4f) << "the sound dipped below both levels";
    EXPECT_LE (highest, std::max (slot, next) + 1e-4f) << "the sound jumped above both levels";
    EXPECT_FALSE (rig.processor.isSlotLoaded (2));
}

TEST (liveMode, aNewRatePreparesEveryEngineAgain)
{
    liveRig rig;
    rig.processor.prepareToPlay (44100.0, 256);
    EXPECT_EQ (rig.processor.getEngine()->getSampleRate(), 44100.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (rig.processor.getSlotEngine (i)->getSampleRate(), 44100.0f) << "slot " << i;
    EXPECT_FLOAT_EQ ((float) (double) rig.processor.getGigValue ("m_eq0_q"), 0.7f);
}

TEST (liveMode, equaliserValuesByName)
{
    liveRig rig;
    rig.processor.setGigValue ("m_eq0_q", 2.0);
    rig.processor.setGigValue ("m_hs_db", -3.5);
    rig.processor.setGigValue ("m_bIsPlayingGigSlot", true);
    rig.processor.setGigValue ("m_ls_freq", std::nan (""));
    EXPECT_EQ ((double) rig.processor.getGigValue ("m_eq0_q"), 2.0);
    EXPECT_EQ ((double) rig.processor.getGigValue ("m_hs_db"), -3.5);
    EXPECT_EQ ((double) rig.processor.getGigValue ("m_ls_freq"), 60.0);
    EXPECT_FALSE ((bool) rig.processor.getGigValue ("m_bIsPlayingGigSlot"));
    EXPECT_TRUE (rig.processor.getGigValue ("m_EQ0_Q").isVoid());
    // A boost of the high shelf is heard while a gig slot plays, not on the main engine.
    rig.processor.setGigValue ("m_hs_db", 0.0);
    rig.processor.setGigValue ("m_ls_db", 6.0);
    const float main = rig.block();
    rig.block (liveRig::programChanges ({ 0 }));
    const float boosted = rig.block();
    EXPECT_NEAR (boosted / (main * 0.5f), std::pow (10.0f, 6.0f / 20.0f), 0.05f);
}

TEST (liveMode, gigFilesRoundTrip)
{
    liveRig rig;
    rig.processor.setGigValue ("m_eq0_freq", 1234.5);
    rig.processor.setGigValue ("m_eq0_q", 0.7);
    rig.processor.clearSlot (1);
    ASSERT_TRUE (rig.processor.loadSlot (6, rig.bank, "two"));
    test::temporaryFolder folder;
    const auto file = gigFileFor (folder.file ("set"));
    EXPECT_EQ (file.getFileName(), "set.xml");
    ASSERT_TRUE (saveGigFile (rig.processor, file).wasOk());
    const auto root = juce::parseXML (file);
    ASSERT_NE (root, nullptr);
    ASSERT_EQ (root->getNumChildElements(), 3);
    EXPECT_EQ (root->getChildElement (0)->getIntAttribute ("slot_number"), 0);
    EXPECT_EQ (root->getChildElement (2)->getIntAttribute ("slot_number"), 6);

    jAudioProcessorGigEnabled other;
    other.prepareToPlay (48000.0, 256);
    ASSERT_TRUE (loadGigFile (other, file).wasOk());
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (other.isSlotLoaded (i), rig.processor.isSlotLoaded (i)) << "slot " << i;
        EXPECT_EQ (other.getSlotPresetId (i), rig.processor.getSlotPresetId (i)) << "slot " << i;
    }
    for (auto* name : jAudioProcessorGigEnabled::valueNames)
        EXPECT_EQ ((double) other.getGigValue (name), (double) rig.processor.getGigValue (name)) << name;
    EXPECT_EQ (other.getActiveSlot(), jAudioProcessorGigEnabled::mainSlot);
}

struct badGig
{
    const char* name;
    const char* text;
};

std::ostream& operator<< (std::ostream& os, const badGig& c)
{
    return os << c.name;
}

class liveModeBadGig : public ::testing::TestWithParam<badGig>
{
};

TEST_P (liveModeBadGig, isRefusedAndChangesNothing)
{
    liveRig rig;
    test::temporaryFolder folder;
    const auto file = folder.file ("bad.xml");
    file.replaceWithText (GetParam().text);
    const auto result = loadGigFile (rig.processor, file);
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("bad.xml")) << result.getErrorMessage();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (rig.processor.isSlotLoaded (i)) << "slot " << i;
}

INSTANTIATE_TEST_SUITE_P (files, liveModeBadGig,
                          ::testing::Values (badGig { "not_xml", "this is not a gig" },
                                             badGig { "truncated", "<gig m_ls_freq=\"60\"><slot bank_suid=" },
                                             badGig { "doctype", "<!DOCTYPE gig [<!ENTITY a \"b\">]><gig/>" },
                                             badGig { "lowShelfOf1000Decibels", "<gig m_ls_db=\"1000\"/>" },
                                             badGig { "peakJustAbove40Decibels", "<gig m_eq0_db=\"40.01\"/>" },
                                             badGig { "qOfZero", "<gig m_eq0_q=\"0\"/>" },
                                             badGig { "highShelfAtAGigahertz", "<gig m_hs_freq=\"1e9\"/>" },
                                             badGig { "gainThatIsNoNumber", "<gig m_eq0_db=\"nan\"/>" },
                                             badGig { "gainThatIsText", "<gig m_hs_db=\"loud\"/>" }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (liveMode, equaliserValuesAtTheEndsOfTheirRangesLoad)
{
    liveRig rig;
    test::temporaryFolder folder;
    const auto file = folder.file ("edges.xml");
    file.replaceWithText ("<gig m_ls_db=\"40\" m_eq0_db=\"-40\" m_eq0_q=\"0.1\" m_hs_freq=\"20000\" m_ls_freq=\"20\"/>");
    const auto result = loadGigFile (rig.processor, file);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ ((double) rig.processor.getGigValue ("m_ls_db"), 40.0);
    // A knob turned past the end stops there.
    rig.processor.setGigValue ("m_ls_db", 1000.0);
    EXPECT_EQ ((double) rig.processor.getGigValue ("m_ls_db"), 40.0);
}

TEST (liveMode, aGigFileThatIsAPipeOrADeviceIsRefusedAtOnce)
{
    liveRig rig;
    test::temporaryFolder folder;
    const auto pipe = folder.file ("pipe.xml"), zero = folder.file ("zero.xml");
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (symlink ("/dev/zero", zero.getFullPathName().toRawUTF8()), 0);
    for (const auto& file : { pipe, zero })
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto result = loadGigFile (rig.processor, file);
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (file.getFileName())) << result.getErrorMessage();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
    }
}

TEST (liveMode, gigIdentifiersThatLeaveThePresetFoldersFillNothing)
{
    liveRig rig;
    juce::XmlElement gig ("gig");
    auto* slot = gig.createNewChildElement ("SLOT");
    slot->setAttribute ("bank_suid", "../../etc");
    slot->setAttribute ("preset_suid", "passwd");
    slot->setAttribute ("slot_number", 4);
    auto* good = gig.createNewChildElement ("Slot");
    good->setAttribute ("bank_suid", rig.bank);
    good->setAttribute ("preset_suid", "one");
    auto* far = gig.createNewChildElement ("slot");
    far->setAttribute ("bank_suid", rig.bank);
    far->setAttribute ("preset_suid", "two");
    far->setAttribute ("slot_number", 9);
    EXPECT_TRUE (rig.processor.loadGig (gig));
    EXPECT_FALSE (rig.processor.isSlotLoaded (4));
    EXPECT_TRUE (rig.processor.isSlotLoaded (0));   // no slot number: slot 0
    EXPECT_FALSE (rig.processor.isSlotLoaded (1));  // the gig replaced the whole set-up
    EXPECT_EQ (rig.processor.getSlotPresetId (0), "one");
}

TEST (liveMode, livePresetRoundTripsThroughAnAtomicWrite)
{
    liveRig rig;
    rig.processor.getEngine()->insertModule (nullptr, test::gainUuid, 0, 0, {}, {}, -1, false);
    ASSERT_TRUE (saveLivePreset (rig.processor).wasOk());
    EXPECT_FALSE (livePresetFile().getSiblingFile (livePresetFile().getFileName() + ".tmp").exists());
    jAudioProcessorGigEnabled other;
    other.prepareToPlay (48000.0, 256);
    ASSERT_TRUE (restoreLivePreset (other));
    juce::MemoryBlock a, b;
    rig.processor.getStateInformation (a);
    other.getStateInformation (b);
    EXPECT_EQ (a, b);
}
} // namespace
} // namespace tubeforge

namespace tubeforge
{
namespace
{
struct damagedLivePreset
{
    const char* name;
    std::function<juce::MemoryBlock (const juce::MemoryBlock& good)> damage;
};

std::ostream& operator<< (std::ostream& os, const damagedLivePreset& c) { return os << c.name; }

class liveModeStart : public ::testing::TestWithParam<damagedLivePreset>
{
};

// The program starts with a live preset that can't be read: it says which file and what it did, keeps the file
// under another name (the session's end never writes over it), and plays the factory default.
TEST_P (liveModeStart, aDamagedLivePresetIsKeptAsideAndTheFactoryDefaultPlays)
{
    juce::File file;
    juce::MemoryBlock damaged;
    {
        liveRig rig; // sets the tests' data folder up
        file = livePresetFile();
        const auto folder = file.getParentDirectory();
        for (auto& old : folder.findChildFiles (juce::File::findFiles, false, "livepreset (damaged*"))
            old.deleteFile();
        rig.processor.getEngine()->insertModule (nullptr, test::gainUuid, 0, 0, {}, {}, -1, false);
        ASSERT_TRUE (saveLivePreset (rig.processor).wasOk());
        juce::MemoryBlock good;
        ASSERT_TRUE (file.loadFileAsData (good));
        damaged = GetParam().damage (good);
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk() && out.setPosition (0) && out.truncate().wasOk());
        out.write (damaged.getData(), damaged.getSize());
    }

    recordingNotifier notes;
    scopedNotifier installed (notes);
    jAudioProcessorGigEnabled program;
    // As the program starts: the last session's preset, else the default preset.
    if (! restoreLivePreset (program))
        program.startWithDefaultPreset();
    program.prepareToPlay (48000.0, 256);

    juce::MemoryBlock state, factoryDefault;
    program.getStateInformation (state);
    ASSERT_TRUE (dataFolderLocation::defaultPreset().loadFileAsData (factoryDefault));
    EXPECT_TRUE (state == factoryDefault) << "the program does not start with the factory default";

    ASSERT_EQ (notes.texts().size(), 1) << notes.texts().joinIntoString (" | ");
    const auto told = notes.texts()[0];
    EXPECT_TRUE (told.contains (file.getFullPathName())) << told;
    EXPECT_TRUE (told.contains ("factory default")) << told;
    auto kept = file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "livepreset (damaged*");
    ASSERT_EQ (kept.size(), 1) << "the damaged file was not kept aside";
    EXPECT_TRUE (told.contains (kept[0].getFileName())) << told;
    juce::MemoryBlock keptBytes;
    kept[0].loadFileAsData (keptBytes);
    EXPECT_TRUE (keptBytes == damaged) << keptBytes.getSize() << " bytes kept of " << damaged.getSize();

    // The session ends: the live preset is written anew, and the kept file stays as it was.
    EXPECT_TRUE (saveLivePreset (program).wasOk());
    keptBytes.reset();
    kept[0].loadFileAsData (keptBytes);
    EXPECT_TRUE (keptBytes == damaged);
    kept[0].deleteFile();
    file.deleteFile();
}

INSTANTIATE_TEST_SUITE_P (
    damages, liveModeStart,
    ::testing::Values (
        damagedLivePreset { "cutShort",
                            [] (const juce::MemoryBlock& good)
                            { return juce::MemoryBlock (good.getData(), good.getSize() / 2); } },
        damagedLivePreset { "randomBytes",
                            [] (const juce::MemoryBlock& good)
                            {
                                juce::Random random (77);
                                juce::MemoryBlock bytes (good.getSize());
                                for (size_t i = 0; i < bytes.getSize(); ++i)
                                    bytes[i] = (char) random.nextInt (256);
                                return bytes;
                            } },
        damagedLivePreset { "empty", [] (const juce::MemoryBlock&) { return juce::MemoryBlock(); } }),
    [] (const ::testing::TestParamInfo<damagedLivePreset>& info) { return std::string (info.param.name); });
} // namespace
} // namespace tubeforge
