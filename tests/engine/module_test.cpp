// Module loading, resampling, the global units and the engine's threads.

#include "tests/engine/enginefixture.h"

#include "engine/buffers.h"
#include "circuits/registry/registerall.h"
#include "framework/registry.h"
#include "storage/staterecord.h"
#include "storage/statetreecheck.h"

#include <cmath>
#include <thread>

namespace tubeforge::test
{
namespace
{
// A module built outside any engine from a folder (messages then go to alerts).
std::unique_ptr<jcModule> moduleFromFolder (const juce::File& folder)
{
    // Comes first because the constructor below already loads the network and looks its stocknames
    // up; tests read isBroken() and getCircuits() straight after construction, before reset() or
    // process().
    registerAllCircuits();
    // A fresh archive object is made for the module and handed over as a raw pointer; no test here
    // shares one between modules or deletes one itself.
    auto* archive = new jSimpleArchiveDirectory();
    archive->open (folder.getFullPathName());
    return std::make_unique<jcModule> (nullptr, archive, juce::ValueTree ("module"), juce::MemoryBlock(),
                                       "00000000000000000000000000000000", 0, 0, false);
}

// Writes the text as it is, with no check, so malformed XML reaches the loader unaltered. The
// tests declare tmp before the module, which keeps the folder's owner in scope for as long as the
// module lives.
juce::File writeNetwork (const temporaryFolder& tmp, const juce::String& name, const juce::String& text)
{
    auto folder = tmp.file (name);
    folder.createDirectory();
    folder.getChildFile ("circuitnetwork.xml").replaceWithText (text);
    return folder;
}

struct loadCase
{
    const char* folder;    // below tests/modules, or a network text when it starts with '<' or is empty
    const char* message;   // the start of the one expected message
    // Circuits still in the module after loading and one processed block. It can be above zero
    // although a message was raised: "duplicate" keeps 3 and "broken" keeps 2.
    int circuits;
};

// Fixture of the parameterised cases, which gtest lists under the prefix "messages/". The plain
// TESTs below share the suite name but do not use this class.
class networkLoading : public ::testing::TestWithParam<loadCase>
{
};

TEST_P (networkLoading, reportsEachDefectWithItsMessage)
{
    testDataFolder();
    // The recorder has to be installed before the module is built, since loading can already raise
    // the message. Destruction runs in reverse, so the scoped installation ends before the
    // recorder it refers to is gone.
    recordingNotifier notifications;
    scopedNotifier installed (notifications);
    temporaryFolder tmp;
    const juce::String source (GetParam().folder);
    // Picks where the network comes from. "bad" becomes a file that stops inside a tag, a text
    // starting with '<' is written out as it stands, and a name such as "duplicate" selects
    // tests/modules/duplicate in the source tree.
    const auto folder = source.startsWith ("<") || source.isEmpty() || source == "bad"
                            ? writeNetwork (tmp, "network", source == "bad" ? "<circuitnetwork><circuit" : source)
                            : sourceTree().getChildFile ("tests/modules").getChildFile (source);
    auto module = moduleFromFolder (folder);
    stereobuffer block;
    block.grow (16);
    // Resetting and running one block belongs to the check: the count below covers loading and
    // first use together, so a defect reported at both moments would give two messages and fail.
    module->reset();
    module->process (&block, nullptr, nullptr, nullptr, nullptr, 16, 1, true);
    const auto texts = notifications.texts();
    ASSERT_EQ (texts.size(), 1) << texts.joinIntoString ("|");
    // Compares the start only, because the rest of a message may vary, for example the parser's
    // own explanation after "Error loading circuitnetwork.xml: ".
    EXPECT_TRUE (texts[0].startsWith (GetParam().message)) << texts[0];
    EXPECT_EQ ((int) module->getCircuits().size(), GetParam().circuits);
}

// The inline network spells its root tag with a capital C, and the expected result is a module
// without circuits instead of a parse error. In "unknown", both missing circuit names must appear
// in one message.
INSTANTIATE_TEST_SUITE_P (
    messages, networkLoading,
    ::testing::Values (
        loadCase { "bad", "Error loading circuitnetwork.xml: ", 0 },
        loadCase { "duplicate", "The module has circuits with non-unique SUID's", 3 },
        loadCase { "unknown", "Failed to load module '' because it refers to circuit(s): no_such_circuit, another_missing not available in this program.", 0 },
        loadCase { "<Circuitnetwork><circuit stockname=\"moduleinput\" SUID=\"1\"/></Circuitnetwork>", "The module has no circuits!", 0 },
        loadCase { "broken", "The module  is broken or incompatible and will be permanently disabled.", 2 }),
    [] (const auto& info) {
        // gtest accepts only letters, digits and underscores in a test name, so the XML text
        // cannot serve as one. A second inline case would get the same name, which gtest rejects;
        // give it a distinct one.
        const juce::String folder (info.param.folder);
        return folder.startsWithChar ('<') ? std::string ("inlineNetwork") : readableName (folder);
    });

// Builds one long valid chain: an input, 130 gains and an output, 132 circuits in total, so the
// number of circuits is the one thing wrong with it.
TEST (networkLoading, aNetworkOfMoreThan128CircuitsIsRefusedAsBroken)
{
    recordingNotifier notifications;
    scopedNotifier installed (notifications);
    temporaryFolder tmp;
    juce::String text = "<circuitnetwork>\n<circuit stockname=\"moduleinput\" SUID=\"1\"><nodemap MODULEINPUT=\"n0\"/></circuit>\n";
    // Gain i reads node n(i) and writes n(i+1), from n0 at the input to n130 at the output, with
    // no gap. SUIDs run from 2 to 131, clear of 1 and 999, so the message about non-unique SUIDs
    // cannot get in first.
    for (int i = 0; i < 130; ++i)
        text << "<circuit stockname=\"simplegain\" SUID=\"" << (i + 2) << "\"><nodemap In=\"n" << i << "\" Out=\"n"
             << (i + 1) << "\"/></circuit>\n";
    text << "<circuit stockname=\"moduleoutput\" SUID=\"999\"><nodemap MODULEOUTPUT=\"n130\"/></circuit>\n</circuitnetwork>";
    auto module = moduleFromFolder (writeNetwork (tmp, "big", text));
    EXPECT_TRUE (module->isBroken());
    // The circuit list must stay within maxSteps even for a refused network, whatever part of it
    // had been read by then.
    EXPECT_LE ((int) module->getCircuits().size(), jcModule::maxSteps);
    ASSERT_FALSE (notifications.texts().isEmpty());
    EXPECT_TRUE (notifications.texts()[0].contains ("is broken or incompatible")) << notifications.texts()[0];
    stereobuffer block;
    block.grow (8);
    // An exact comparison is right for this sample: passing through means the block is not
    // touched, so there is no rounding to allow for.
    block.left.data[0] = 0.5f;
    module->process (&block, nullptr, nullptr, nullptr, nullptr, 8, 1, true);
    EXPECT_EQ (block.left.data[0], 0.5f) << "a broken module passes the block unchanged";
    EXPECT_FALSE (module->isEnabled());
}

// Hostile networks: each loads as a broken module with one message and no circuits, and passes audio unchanged.
juce::String gainNetwork (const juce::String& transformation)
{
    // The transformation goes into an XML attribute without escaping, so callers may pass
    // brackets, x and *, but a quote or '<' would spoil the XML and test something else. The gain
    // has SUID 2, which is the "circuit 2" in the expected messages.
    return "<circuitnetwork><circuit stockname=\"moduleinput\" SUID=\"1\"><nodemap MODULEINPUT=\"in\"/></circuit>"
           "<circuit stockname=\"simplegain\" SUID=\"2\"><nodemap In=\"in\" Out=\"out\"/>"
           "<parametermap m_fGainCoeff=\"fGain\"/><parametertransformation m_fGainCoeff=\""
           + transformation + "\"/></circuit>"
           "<circuit stockname=\"moduleoutput\" SUID=\"3\"><nodemap MODULEOUTPUT=\"out\"/></circuit></circuitnetwork>";
}

struct hostileNetwork
{
    const char* name;
    // A function instead of a string, so the very long texts are built when a case runs and not
    // while the test program starts. The lambdas in the list convert to this pointer because they
    // capture nothing.
    juce::String (*text)();
    // Text that must occur somewhere after the common "Error loading circuitnetwork.xml: " start;
    // it shows which limit stopped the load.
    const char* mentions;
};

// Lets gtest print a case by its name; without this operator it would print the raw bytes of the
// struct.
std::ostream& operator<< (std::ostream& os, const hostileNetwork& h) { return os << h.name; }

class hostileNetworks : public ::testing::TestWithParam<hostileNetwork>
{
};

// The module of a packed archive holding only the network.
std::unique_ptr<jcModule> moduleFromPackedArchive (const temporaryFolder& tmp, const juce::String& network)
{
    registerAllCircuits();
    const auto file = tmp.file ("hostile.sa");
    jSimpleArchiveCreate writer (file.getFullPathName());
    writer.add ("circuitnetwork.xml", network);
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns a pointer.
    EXPECT_TRUE (writer.write().wasOk());
    auto* archive = new jSimpleArchive();
    archive->open (file.getFullPathName());
    return std::make_unique<jcModule> (nullptr, archive, juce::ValueTree ("module"), juce::MemoryBlock(),
                                       "00000000000000000000000000000000", 0, 0, false);
}

TEST_P (hostileNetworks, loadAsBrokenWithAMessage)
{
    // Both ways of storing a network must give the same refusal. Everything is created anew inside
    // the loop, so the message count starts at zero for the packed pass as well.
    for (const bool packed : { false, true })
    {
        SCOPED_TRACE (packed ? "packed archive" : "folder");
        testDataFolder();
        recordingNotifier notifications;
        scopedNotifier installed (notifications);
        temporaryFolder tmp;
        auto module = packed ? moduleFromPackedArchive (tmp, GetParam().text())
                             : moduleFromFolder (writeNetwork (tmp, "hostile", GetParam().text()));
        EXPECT_TRUE (module->isBroken());
        EXPECT_TRUE (module->getCircuits().empty());
        // Setting a parameter must also be harmless when there is no circuit to receive it. The
        // return value is left open; what counts is that no second message appears and the audio
        // below stays as it was.
        module->paramToCoreInternal ("fGain", 0.5, false);
        stereobuffer block;
        block.grow (8);
        block.left.data[0] = 0.25f;
        module->reset();
        module->process (&block, nullptr, nullptr, nullptr, nullptr, 8, 1, true);
        EXPECT_EQ (block.left.data[0], 0.25f);
        const auto texts = notifications.texts();
        // Counted after loading, the parameter change, reset and one block, so none of the later
        // calls may repeat the report.
        ASSERT_EQ (texts.size(), 1) << texts.joinIntoString ("|");
        EXPECT_TRUE (texts[0].startsWith ("Error loading circuitnetwork.xml: ")) << texts[0];
        EXPECT_TRUE (texts[0].contains (GetParam().mentions)) << texts[0];
    }
}

// Each size is chosen to hit one limit. 100000 bracket pairs around x make 200001 characters and
// fail on length before nesting matters; 100 pairs make 201 characters, pass the 4096 limit and
// fail on the depth of 64. The 100000 factors also make 200001 characters, but without any
// nesting.
INSTANTIATE_TEST_SUITE_P (
    deepOrRecursive, hostileNetworks,
    ::testing::Values (
        hostileNetwork { "elementsNested200000Deep",
                         [] { return "<circuitnetwork>" + juce::String::repeatedString ("<a>", 200000)
                                     + juce::String::repeatedString ("</a>", 200000) + "</circuitnetwork>"; },
                         "nested more than 256 deep" },
        hostileNetwork { "recursiveEntities",
                         [] { return juce::String ("<!DOCTYPE n [<!ENTITY a \"&a;\">]><circuitnetwork>&a;</circuitnetwork>"); },
                         "document type" },
        hostileNetwork { "transformationWith100000Parentheses",
                         [] { return gainNetwork (juce::String::repeatedString ("(", 100000) + "x"
                                                  + juce::String::repeatedString (")", 100000)); },
                         "m_fGainCoeff in circuit 2: the expression is longer than 4096 characters" },
        hostileNetwork { "transformationNested100Deep",
                         [] { return gainNetwork (juce::String::repeatedString ("(", 100) + "x"
                                                  + juce::String::repeatedString (")", 100)); },
                         "m_fGainCoeff in circuit 2: the expression nests parentheses more than 64 deep" },
        hostileNetwork { "transformationOf100000Terms",
                         [] { return gainNetwork ("x" + juce::String::repeatedString ("*x", 100000)); },
                         "longer than 4096 characters" }),
    [] (const ::testing::TestParamInfo<hostileNetwork>& info) { return std::string (info.param.name); });

TEST (networkLoading, inputsAndOutputsWithoutABusOfTheirOwnShareTheMainBlock)
{
    // Two inputs and three outputs, processed as the sample pump and the plain routings do: one bus only.
    registerAllCircuits();
    temporaryFolder tmp;
    recordingNotifier notifications;
    scopedNotifier installed (notifications);
    // Nodes a and b are both fed by inputs and summed into "out", which three outputs then read.
    // With one block passed and null for the rest, several circuits have to work on the same
    // buffer.
    auto module = moduleFromFolder (writeNetwork (tmp, "io", R"(<circuitnetwork>
        <circuit stockname="moduleinput" SUID="1"><nodemap MODULEINPUT="a"/></circuit>
        <circuit stockname="moduleinput secondary" SUID="2"><nodemap MODULEINPUT="b"/></circuit>
        <circuit stockname="summation_2" SUID="3"><nodemap In0="a" In1="b" Out="out"/></circuit>
        <circuit stockname="moduleoutput" SUID="4"><nodemap MODULEOUTPUT="out"/></circuit>
        <circuit stockname="moduleoutput" SUID="5"><nodemap MODULEOUTPUT="out"/></circuit>
        <circuit stockname="moduleoutput" SUID="6"><nodemap MODULEOUTPUT="out"/></circuit>
        </circuitnetwork>)"));
    stereobuffer block;
    block.grow (16);
    for (int i = 0; i < 16; ++i)
        block.left.data[i] = block.right.data[i] = 0.25f;
    module->reset();
    // Mono and then stereo on the same module, with no reset between. The block is not refilled,
    // so the second pass starts from the first one's result; the test therefore asks for finite
    // samples and not for a level.
    for (int channels : { 1, 2 })
    {
        module->process (&block, nullptr, nullptr, nullptr, nullptr, 16, channels, true);
        for (int i = 0; i < 16; ++i)
            ASSERT_TRUE (std::isfinite (block.left.data[i]));
    }
    EXPECT_FALSE (module->isBroken()) << notifications.texts().joinIntoString ("|");
}

TEST (moduleParameters, nonFiniteNumbersAndTextForNumbersAreRefused)
{
    engineWorld w;
    auto* m = w.insert (gainUuid);
    ASSERT_NE (m, nullptr);
    // Puts a known value in place first, so that a refused change can be told from one that
    // quietly wrote zero or a default.
    ASSERT_TRUE (m->paramToCoreInternal ("fGain", 1.5, false));
    for (const auto& bad : { juce::var (std::nan ("")), juce::var (HUGE_VAL), juce::var ("abc"), juce::var ("++"),
                             juce::var ("inf") })
    {
        // Refusal has two parts: the call returns false and the stored value stays 1.5. Checking
        // both after each bad value also stops one failure from hiding behind the next.
        EXPECT_FALSE (m->paramToCoreInternal ("fGain", bad, false)) << bad.toString();
        EXPECT_EQ ((double) m->getParameterValue ("fGain"), 1.5) << bad.toString();
    }
    EXPECT_TRUE (m->paramToCoreInternal ("fGain", "0.5", false)) << "text that is a number is that number";
    EXPECT_EQ ((double) m->getParameterValue ("fGain"), 0.5);
}

TEST (moduleCap, aChainTakesNoModuleBeyondItsCap)
{
    engineWorld w;
    // Fills chain 0 exactly to the cap while the third argument cycles through 0, 1 and 2, so the
    // limit is shown to count the chain as a whole. The next insertion must return null, which
    // callers have to check.
    for (int i = 0; i < maxModulesPerChain; ++i)
        ASSERT_NE (w.insert (gainUuid, 0, i % 3), nullptr) << i;
    EXPECT_EQ (w.insert (gainUuid, 0, 1), nullptr);
    EXPECT_NE (w.insert (gainUuid, 1, 0), nullptr) << "the other chain has room";
    // Replacing a module keeps the count and stays possible.
    EXPECT_NE (w.engine->insertModule (nullptr, gainUuid, 0, 0, {}, {}, 0, true), nullptr);
}

TEST (moduleState, defaultParametersBecomePartOfTheStateAndMapsRoundTrip)
{
    engineWorld w;
    auto* m = w.insert (gainUuid);
    m->addAutomationMapping ("fGain", 2, continuousRange (0.0f, 4.0f, -1.0f));
    // Channel 1, controller 11. Together with the automation mapping above this gives the state
    // one entry of each kind to carry through the round trip.
    m->addMidiMapping ("fGain", juce::MidiMessage::controllerEvent (1, 11, 0), switchRange (0, 3));
    m->paramToCoreInternal ("fGain", 1.5, false);
    auto state = m->getState ("My gain");
    EXPECT_EQ (state.getProperty ("MODULE_FRIENDLY_NAME").toString(), "My gain");
    // Guards the two lookups below, which count back from the end: the maps come last, after
    // whatever parameter children the state has.
    ASSERT_GE (state.getNumChildren(), 2);
    EXPECT_TRUE (state.getChild (state.getNumChildren() - 2).hasType ("automationmap"));
    EXPECT_TRUE (state.getChild (state.getNumChildren() - 1).hasType ("midimap"));

    // Goes through the binary form and the checked reader instead of handing the tree over
    // directly, so the copy depends on nothing but what was really written.
    juce::MemoryOutputStream bytes;
    state.writeToStream (bytes);
    auto* copy = w.engine->insertModule (nullptr, gainUuid, 0, 1, readCheckedValueTree (bytes.getData(), bytes.getDataSize()),
                                         {}, -1, false);
    ASSERT_NE (copy, nullptr);
    EXPECT_EQ ((double) copy->getParameterValue ("fGain"), 1.5);
    EXPECT_EQ (copy->getAutomationTypeFor ("fGain"), 2);
    EXPECT_EQ (copy->getNumMidiEntries(), 1);
    // The copy must write the map out again; otherwise a mapping would survive one save and load
    // but be lost at the second.
    EXPECT_TRUE (copy->getState ({}).getChildWithName ("automationmap").isValid());
}

TEST (moduleState, circuitsWithFactoryParametersJoinTheModuleStateSoTheirChangesAreSaved)
{
    recordingNotifier notifications;
    scopedNotifier installed (notifications);
    temporaryFolder tmp;
    const auto folder = tmp.file ("module");
    folder.createDirectory();
    sourceTree().getChildFile ("tests/modules/gain/circuitnetwork.xml").copyFileTo (folder.getChildFile ("circuitnetwork.xml"));
    juce::ValueTree factory ("module");
    juce::ValueTree gain ("circuit");
    gain.setProperty ("circuitname", "simplegain", nullptr);
    // The preset entry is matched to the gain of the copied network: after loading, fGain reads
    // 0.8, the value stored here under suid 2.
    gain.setProperty ("suid", 2, nullptr);
    gain.setProperty ("m_fGainCoeff", 0.8, nullptr);
    factory.appendChild (gain, nullptr);
    juce::FileOutputStream out (folder.getChildFile ("default_preset.vt"));
    factory.writeToStream (out);
    // Needed because the stream stays open until the end of the test. Without the flush the module
    // could find an empty or partial preset file when it loads.
    out.flush();

    auto module = moduleFromFolder (folder);
    EXPECT_EQ ((double) module->getParameterValue ("fGain"), 0.8) << "the factory value";
    module->paramToCoreInternal ("fGain", 0.3, false);
    const auto state = module->getState ({});
    // Looks the entry up by suid and not by position, since the order of the children is not what
    // is tested. The entry must carry the changed 0.3, not the 0.8 it was loaded with.
    const auto saved = state.getChildWithProperty ("suid", 2);
    ASSERT_TRUE (saved.isValid()) << state.toXmlString();
    EXPECT_EQ ((double) saved.getProperty ("m_fGainCoeff"), 0.3);
    EXPECT_EQ ((double) gain.getProperty ("m_fGainCoeff"), 0.8) << "the factory preset itself is not changed";
}

TEST (moduleState, optionalPayloadIsEmptyWithoutStoredDataAndMalformedPayloadsAreHarmless)
{
    engineWorld w;
    auto* m = w.insert (gainUuid);
    // Filled beforehand, so the size of 0 below proves that the call clears old content and does
    // not merely leave the block alone.
    juce::MemoryBlock out ("xyz", 3);
    m->getOptionalPayload (out);
    EXPECT_EQ (out.getSize(), 0u);

    juce::MemoryBlock bad;
    // The second number is 1000 but just 2 bytes follow, so a reader that trusts it would run past
    // the end of a 10-byte block. The other block holds -5 there and ends with its header. In both
    // cases the module must still be created.
    const juce::int32 header[2] { 2, 1000 };
    bad.append (header, sizeof header);
    bad.append ("ab", 2);
    EXPECT_NE (w.engine->insertModule (nullptr, gainUuid, 0, 0, {}, bad, -1, false), nullptr);
    const juce::int32 negative[2] { 2, -5 };
    juce::MemoryBlock bad2 (negative, sizeof negative);
    EXPECT_NE (w.engine->insertModule (nullptr, gainUuid, 0, 0, {}, bad2, -1, false), nullptr);
}

TEST (probes, playbackThroughTheInputIsRecordedAtTheGainOutput)
{
    engineWorld w;
    auto* module = w.insert (gainUuid);
    aligneddoublebuffer samples;
    samples.grow (6);
    for (int i = 0; i < 6; ++i)
        samples.data[i] = i + 1;
    module->setProbePlayback (0, 0, &samples, 1.0); // circuit 0: the module input
    // Chunks of 3 samples, so the 6 samples played make exactly 2 chunks. The second one is 4, 5,
    // 6 at the input, and times 0.5 it is 2, 2.5, 3 at the gain output, which the checks below
    // read.
    probeRecordBuffer gainOut (3), inputOut (3);
    module->addProbeRecorder (1, 0, &gainOut);  // circuit 1: the gain (x 0.5)
    module->addProbeRecorder (0, 0, &inputOut);
    module->runProbe (6, true);
    EXPECT_EQ (gainOut.completedChunks, 2);
    ASSERT_GE (gainOut.published.size, 3);
    EXPECT_EQ (inputOut.published.data[0], 4.0) << "the second chunk is published";
    EXPECT_EQ (gainOut.published.data[0], 2.0);
    EXPECT_EQ (gainOut.published.data[2], 3.0);
}

//======================================================================================================================
// Resampling

struct resampleCase
{
    double rate;
    int preference;
    // The mode the module ends up in, judging by the block sizes: 0 leaves them alone, 1 doubles
    // them and 2 halves them. It can differ from the preference, as at 22050 Hz, where asking for
    // 2 gives 0, or at 88200 Hz, where asking for 1 gives 0.
    int mode;
    std::vector<int> blocks;
    // Sizes after resampleInput, one for each entry of blocks; the two lists must have the same
    // length because the test indexes both with k.
    std::vector<int> processed;
};

class resampling : public ::testing::TestWithParam<resampleCase>
{
};

TEST_P (resampling, modeAndBlockCounts)
{
    const auto& c = GetParam();
    engineWorld w (c.rate);
    auto* m = w.insert (resampleUuid);
    m->setPreferedResampling (c.preference);
    EXPECT_EQ (m->getResampleMode(), c.mode);
    std::vector<float> left (512, 0.25f), right (512, 0.25f);
    for (size_t k = 0; k < c.blocks.size(); ++k)
    {
        // Rebuilt for each block because the module receives it as a modifiable array of pointers.
        // The separate array further down again names the two vectors as the destination for the
        // way back.
        float* channels[2] { left.data(), right.data() };
        int n = c.blocks[k];
        // Takes n by reference and replaces it with the number of samples to process;
        // resampleOutput then needs both that number and the host's own block size.
        m->resampleInput (channels, n, 2);
        EXPECT_EQ (n, c.processed[k]) << "block " << k;
        float* block[2] { left.data(), right.data() };
        m->resampleOutput (channels, block, n, c.blocks[k], 2);
    }
}

// Odd blocks show that the half sample is carried on. With 63, 63, 64 at half rate the running
// totals 63, 126 and 190 halve to 31.5, 63 and 95, and the results 32, 31, 32 add up to 32, 63 and
// 95. Rounding each block up alone would drift to 96.
INSTANTIATE_TEST_SUITE_P (
    blocks, resampling,
    ::testing::Values (resampleCase { 48000.0, 2, 2, { 63, 63, 64 }, { 32, 31, 32 } },
                       resampleCase { 48000.0, 2, 2, { 64, 64 }, { 32, 32 } },
                       resampleCase { 22050.0, 2, 0, { 64 }, { 64 } },
                       resampleCase { 24000.0, 2, 2, { 64 }, { 32 } },
                       resampleCase { 44100.0, 1, 1, { 64, 33 }, { 128, 66 } },
                       resampleCase { 88200.0, 1, 0, { 64 }, { 64 } },
                       resampleCase { 48000.0, 0, 0, { 64 }, { 64 } }),
    [] (const auto& info) {
        // The block sizes are part of the name because the first two cases share rate and
        // preference; without them the names would collide.
        const auto& c = info.param;
        auto name = "rate" + std::to_string ((int) c.rate) + "_preference" + std::to_string (c.preference) + "_blocks";
        for (auto b : c.blocks)
            name += "_" + std::to_string (b);
        return name;
    });

TEST (resampling, aModuleRunningAtHalfRatePassesLowFrequencies)
{
    engineWorld w (48000.0);
    auto* m = w.insert (resampleUuid);
    ASSERT_EQ (m->getResampleMode(), 2);
    std::vector<float> out;
    for (int b = 0; b < 40; ++b)
    {
        juce::AudioBuffer<float> buffer (1, 100);
        // The phase uses the running index b * 100 + i, so the tone continues smoothly across
        // blocks. A restart in each block would add clicks and change the peak.
        for (int i = 0; i < 100; ++i)
            buffer.setSample (0, i, 0.3f * (float) std::sin (2.0 * 3.14159265 * 200.0 * (b * 100 + i) / 48000.0));
        juce::MidiBuffer midi;
        w.processor->processBlock (buffer, midi);
        for (int i = 0; i < 100; ++i)
            out.push_back (buffer.getSample (0, i));
    }
    float peak = 0.0f;
    // Skips the first 2000 samples so the filters can settle. The 2000 left hold more than eight
    // periods of 240 samples, enough to meet the true peak.
    for (size_t i = 2000; i < out.size(); ++i)
        peak = std::max (peak, std::abs (out[i]));
    EXPECT_NEAR (peak, 0.3f, 0.02f);
}

//======================================================================================================================
// Global units

TEST (gainRamp, reachesItsTargetInFiftyMilliseconds)
{
    gainramp r;
    // Sets the starting value of 1 before the real ramp to 2 at 48000 Hz, where 50 ms are 2400
    // steps.
    r.setTarget (1.0f, 0.0f);
    r.setTarget (2.0f, 48000.0f);
    int steps = 0;
    float v = 0.0f;
    // The ramp must land exactly on its target, as the loop compares without tolerance. The bound
    // of 10000 turns a ramp that never arrives into a failed check instead of an endless loop.
    while (v != 2.0f && steps < 10000)
    {
        v = r.next();
        ++steps;
    }
    EXPECT_NEAR (steps, 2400, 2);
    EXPECT_EQ (r.next(), 2.0f);
}

TEST (chainDelay, delaysByTheTargetPlusOneAndLimitsTheLength)
{
    chaindelay d;
    // prepare returns the longest delay in samples. 10 ms at 48000 Hz are 480 and fit; the 100 ms
    // set below would be 4800 and are cut to this maximum of 2879.
    EXPECT_EQ (d.prepare (48000.0, 50, 10.0), 2879);
    EXPECT_EQ (d.getTargetDelay(), 480);
    d.setDelayMs (100.0);
    EXPECT_EQ (d.getTargetDelay(), 2879);
    d.prepare (44100.0, 50, 0.0);
    std::vector<float> settle (16, 0.0f);
    // Without this silent run the impulse would enter while the delay is still moving, and its
    // energy could be spread over two samples instead of arriving whole at index 2.
    d.processMono (settle.data(), 16); // the delay glides from 0 to its target of 1 sample first
    std::vector<float> x (8, 0.0f);
    x[0] = 1.0f;
    d.processMono (x.data(), 8);
    EXPECT_EQ (x[2], 1.0f) << "a 0 ms delay is 2 samples";
}

struct releaseCase
{
    int block;
    // Exponent of 0.99. The cases follow 1 + block / 64 in whole numbers: 63 gives 1, 64 gives 2
    // and 512 gives 9.
    int powers;
};

class limiterRelease : public ::testing::TestWithParam<releaseCase>
{
};

TEST_P (limiterRelease, followsTheBlockSize)
{
    engineWorld w;
    w.run (GetParam().block, 0.1f, 0.1f);
    EXPECT_NEAR (w.engine->getLimiterRelease(), std::pow (0.99f, (float) GetParam().powers), 1e-6f);
}

INSTANTIATE_TEST_SUITE_P (blocks, limiterRelease,
                          ::testing::Values (releaseCase { 1, 1 }, releaseCase { 63, 1 }, releaseCase { 64, 2 },
                                             releaseCase { 512, 9 }),
                          [] (const auto& info) { return "block" + std::to_string (info.param.block); });

TEST (limiter, bringsTheLoudestSampleToThreeQuartersAndRecovers)
{
    engineWorld w;
    juce::AudioBuffer<float> buffer (1, 512);
    buffer.clear();
    for (int i = 0; i < 512; ++i)
        buffer.setSample (0, i, 0.2f);
    // A peak of 1.5 needs a gain of 0.5 to come down to 0.75. At sample 300, 200 samples later,
    // the gain has recovered by 1 / 0.99^6.25 to about 0.532, so the steady 0.2 reads about
    // 0.1065.
    buffer.setSample (0, 100, 1.5f);
    juce::MidiBuffer midi;
    w.processor->processBlock (buffer, midi);
    EXPECT_NEAR (buffer.getSample (0, 100), 0.75f, 1e-5f);
    // After the peak the gain comes back by 0.99 squared every 64 samples.
    EXPECT_NEAR (buffer.getSample (0, 300), 0.2f * 0.75f / (1.5f * std::pow (0.99f, 2.0f * 200.0f / 64.0f)), 1e-4f);
    EXPECT_NEAR (buffer.getSample (0, 0), 0.2f, 1e-6f) << "nothing is taken off before the peak";
    EXPECT_EQ ((double) w.engine->getParameterValue ("limitingamount"), 1.0);
    w.run (512, 0.2f, 0.2f);
    // After one more block without a peak the gain must lie above the 0.5 it was pulled down to,
    // so recovery goes on from block to block.
    EXPECT_GT (w.engine->getLimiterGain(), 0.5f);
}

struct noteCase
{
    double reference;
    // Place in the note table, twelve per octave from C 0: A 4 is 4 * 12 + 9 = 57 and B 7 is 7 *
    // 12 + 11 = 95. The entries 96 and 97 follow the notes and stay at 50 and 60 Hz with a
    // reference of 432 as well.
    int index;
    double frequency;
    const char* name;
};

class tunerNotes : public ::testing::TestWithParam<noteCase>
{
};

TEST_P (tunerNotes, followTheReference)
{
    engineWorld w;
    // Set before the table is read, because the note frequencies are derived from it: entry 57
    // moves from 440 to 432.
    w.engine->paramToCore ("a_reference", GetParam().reference, true, true);
    const auto& note = w.engine->getTunerNotes()[(size_t) GetParam().index];
    EXPECT_NEAR (note.frequency, GetParam().frequency, 1e-3);
    EXPECT_EQ (note.name, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P (notes, tunerNotes,
                          ::testing::Values (noteCase { 440.0, 0, 16.3516, "C 0" }, noteCase { 440.0, 33, 110.0, "A 2" },
                                             noteCase { 440.0, 57, 440.0, "A 4" }, noteCase { 440.0, 95, 3951.066, "B 7" },
                                             noteCase { 432.0, 57, 432.0, "A 4" }, noteCase { 432.0, 96, 50.0, "50Hz" },
                                             noteCase { 432.0, 97, 60.0, "60Hz" }),
                          [] (const auto& info) {
                              return "reference" + std::to_string ((int) info.param.reference) + "_note"
                                     + std::to_string (info.param.index);
                          });

struct nearestCase
{
    double frequency;
    const char* name;
    float cents;
};

class nearestNote : public ::testing::TestWithParam<nearestCase>
{
};

TEST_P (nearestNote, picksTheCloserNoteAndItsCents)
{
    engineWorld w;
    int note = -1;
    // A start value that no case expects, so a call that leaves cents unwritten fails the
    // comparison.
    float cents = 99.0f;
    w.engine->findNearestNote (GetParam().frequency, note, cents);
    EXPECT_EQ (w.engine->getTunerNotes()[(size_t) note].name, GetParam().name);
    EXPECT_NEAR (cents, GetParam().cents, 0.05f);
}

// The 50Hz and 60Hz entries report 0 cents even when the input is off: 50.2 Hz lies about 7 cents
// above 50. Ordinary notes keep their offset, about +15.7 for 111 Hz. An input below the lowest
// note still gets C 0, with about -851 cents for 10 Hz.
INSTANTIATE_TEST_SUITE_P (frequencies, nearestNote,
                          ::testing::Values (nearestCase { 110.0, "A 2", 0.0f }, nearestCase { 50.2, "50Hz", 0.0f },
                                             nearestCase { 60.1, "60Hz", 0.0f },
                                             nearestCase { 111.0, "A 2", 1200.0f * (float) std::log2 (111.0 / 110.0) },
                                             nearestCase { 82.0, "E 2", -1200.0f * (float) std::log2 (82.4069 / 82.0) },
                                             nearestCase { 10.0, "C 0", -1200.0f * (float) std::log2 (16.3516 / 10.0) }),
                          [] (const auto& info) { return readableName (juce::String (info.param.frequency) + "Hz"); });

TEST (tuner, settlesOnAClean110HzTone)
{
    engineWorld w (44100.0);
    w.engine->setTunerActive (true);
    // 200 blocks of 512 samples are about 2.3 seconds at 44100 Hz, which gives the tuner time to
    // settle. The sine runs on across block borders, since a jump in phase would disturb the
    // measured pitch.
    for (int b = 0; b < 200; ++b)
    {
        juce::AudioBuffer<float> buffer (1, 512);
        for (int i = 0; i < 512; ++i)
            buffer.setSample (0, i, 0.3f * (float) std::sin (2.0 * 3.14159265358979 * 110.0 * (b * 512 + i) / 44100.0));
        juce::MidiBuffer midi;
        w.processor->processBlock (buffer, midi);
    }
    EXPECT_NEAR (w.engine->getTunerFrequency(), 110.0f, 0.5f);
    EXPECT_EQ (w.engine->getParameterValue ("tuner_note").toString(), "A 2");
    EXPECT_GT ((double) w.engine->getParameterValue ("tuner_lock"), 0.5);
}

struct gateCase
{
    double amount;
    float expected; // output of a steady input of 0.1 after one second
};

class noiseGate : public ::testing::TestWithParam<gateCase>
{
};

TEST_P (noiseGate, fadesASteadySignalToItsFloor)
{
    engineWorld w;
    w.engine->paramToCore ("noisegate", GetParam().amount, true, true);
    std::vector<std::vector<float>> out;
    // 100 blocks of 480 samples make the one second at 48000 Hz. Just the last block is kept, so
    // the check reads the settled level and not the fade.
    for (int b = 0; b < 100; ++b)
        out = w.run (480, 0.1f, 0.1f, 1);
    EXPECT_NEAR (out[0].back(), GetParam().expected, 1e-4f);
}

// Brackets the point where the gate starts: 0.004 leaves the input at 0.1, while 0.005 already
// lowers it to about 0.0926. At 1.0 the expected value is about 0.00001, below the tolerance, so
// that case checks for near silence and not for an exact floor.
INSTANTIATE_TEST_SUITE_P (amounts, noiseGate,
                          ::testing::Values (gateCase { 0.004, 0.1f },
                                             gateCase { 0.005, 0.1f * (float) std::exp (-6.0 * (0.005 / 0.045) / 8.656) },
                                             gateCase { 1.0, 0.1f * (float) std::exp (-80.0 / 8.656) }),
                          [] (const auto& info) { return readableName ("amount " + juce::String (info.param.amount)); });

//======================================================================================================================
// Threads

TEST (parameterThread, aQueuedChangeKeepsItsPlaceAndTakesTheLastValue)
{
    engineWorld w;
    auto* m = w.insert (switchUuid);
    auto& t = w.engine->getParamThread();
    // Stops the thread first so that it cannot empty the queue between the posts and the checks;
    // the test then drains the queue itself.
    t.shutDown();
    t.post (m, "fGainA", 0.1, true);
    t.post (m, "fGainB", 0.2, false);
    t.post (m, "fGainA", 0.3, false);
    t.post (m, "fGainA", 0.4, false);
    // Four posts leave two entries: the later values for fGainA, 0.3 and then 0.4, overwrite its
    // waiting entry instead of adding new ones.
    EXPECT_EQ (t.getQueueSize(), 2);
    EXPECT_EQ ((double) t.getQueuedValue (m, "fGainA"), 0.4);
    EXPECT_EQ ((double) m->getParameterValue ("fGainA"), 0.4) << "the editor sees the queued value";
    // A parameter with nothing waiting gives a void value, which keeps "not queued" apart from a
    // queued zero.
    EXPECT_TRUE (t.getQueuedValue (m, "other").isVoid());
    EXPECT_EQ (t.drainQueue(), 2);
    EXPECT_EQ ((double) m->getParameterValue ("fGainA"), 0.4);
    EXPECT_EQ ((double) m->getParameterValue ("fGainB"), 0.2);
}

TEST (parameterThread, drainsItsWholeQueueOnOneWakeUp)
{
    engineWorld w;
    auto* m = w.insert (switchUuid);
    auto& t = w.engine->getParamThread();
    // Here the thread keeps running. The names p0 to p49 all differ, so the posts cannot merge
    // into one entry and the queue really has to take fifty.
    for (int i = 0; i < 50; ++i)
        t.post (m, "p" + juce::String (i), i, false);
    // Ten seconds leave a busy machine's scheduler room; one wake-up per message would take fifty.
    for (int i = 0; i < 2000 && t.getQueueSize() > 0; ++i)
        juce::Thread::sleep (5);
    EXPECT_EQ (t.getQueueSize(), 0) << "fifty messages must not take fifty seconds";
}

TEST (parameterThread, messagesOfAModuleThatLeftTheChainAreDropped)
{
    engineWorld w;
    auto* m = w.insert (switchUuid);
    auto& t = w.engine->getParamThread();
    t.shutDown();
    t.post (m, "fGainA", 0.5, false);
    auto* other = w.insert (gainUuid);
    t.post (other, "fGain", 3.0, false);
    // Deleting the module must take its waiting message out at once, before any drain; a message
    // left behind would point at a module that is no longer in the chain. The message for the
    // other module stays and is still delivered.
    w.engine->deleteModule (m, false);
    EXPECT_EQ (t.getQueueSize(), 1);
    EXPECT_EQ (t.drainQueue(), 1);
    EXPECT_EQ ((double) other->getParameterValue ("fGain"), 3.0);
}

TEST (samplePump, addsOnceAndDropsDeletedModules)
{
    engineWorld w;
    auto* m = w.insert (gainUuid);
    auto& pump = w.engine->getSamplePump();
    w.engine->addFreeRunningModule (m);
    w.engine->addFreeRunningModule (m);
    EXPECT_EQ (pump.getNumModules(), 1);
    // Removing a module that was never added must leave the list alone, so the count stays at 1.
    w.engine->removeFreeRunningModule (w.insert (gainUuid));
    EXPECT_EQ (pump.getNumModules(), 1);
    w.engine->deleteModule (m, false);
    EXPECT_EQ (pump.getNumModules(), 0);
}
// Where the user put a circuit's schematic panel goes into the module's state and wins over the network's own place
// when a module is built from that state; a state's nonsense position is ignored.
TEST (moduleState, keepsThePanelPositionsTheUserGaveAndRestoresThemOverTheNetworks)
{
    testDataFolder();
    recordingNotifier notifications;
    scopedNotifier installed (notifications);
    temporaryFolder tmp;
    const auto folder = writeNetwork (tmp, "placed", "<circuitnetwork>"
                                                     "<circuit stockname=\"moduleinput\" SUID=\"1\" x=\"40\" y=\"40\"><nodemap MODULEINPUT=\"in\"/></circuit>"
                                                     "<circuit stockname=\"simplegain\" SUID=\"2\" x=\"600\" y=\"40\"><nodemap In=\"in\" Out=\"out\"/></circuit>"
                                                     "<circuit stockname=\"moduleoutput\" SUID=\"3\" x=\"1200\" y=\"40\"><nodemap MODULEOUTPUT=\"out\"/></circuit>"
                                                     "</circuitnetwork>");
    auto module = moduleFromFolder (folder);
    ASSERT_EQ (module->getCircuits().size(), 3u);
    auto* gain = module->getCircuits()[1];
    EXPECT_EQ (gain->getPosition(), std::make_pair (600.0f, 40.0f));
    gain->storePosition ({ 900.0f, 1300.0f });
    EXPECT_EQ (gain->getPosition(), std::make_pair (900.0f, 1300.0f));
    gain->storePosition ({ 950.0f, 1350.0f });  // moved again: one entry, the last place

    // The state is taken after two moves of one circuit. Circuits that were not moved get no
    // entry, hence the single child with suid 2.
    auto state = module->getState ({});
    const auto positions = state.getChildWithName ("schematicpositions");
    ASSERT_EQ (positions.getNumChildren(), 1);
    EXPECT_EQ ((int) positions.getChild (0)["suid"], 2);
    EXPECT_EQ ((int) positions.getChild (0)["x"], 950);
    EXPECT_EQ ((int) positions.getChild (0)["y"], 1350);

    // A module built from the saved state (through its text form) finds the panel there; the others keep theirs.
    auto copy = juce::ValueTree::fromXml (state.toXmlString());
    auto* archive = new jSimpleArchiveDirectory();
    archive->open (folder.getFullPathName());
    jcModule restored (nullptr, archive, copy, juce::MemoryBlock(), "00000000000000000000000000000000", 0, 0, false);
    ASSERT_EQ (restored.getCircuits().size(), 3u);
    EXPECT_EQ (restored.getCircuits()[1]->getPosition(), std::make_pair (950.0f, 1350.0f));
    EXPECT_EQ (restored.getCircuits()[0]->getPosition(), std::make_pair (40.0f, 40.0f));

    // A state anyone may have written (read from text, every value a text): what is not a plain number or lies
    // far out is not taken.
    for (const char* bad : { "nan", "1e300", "abc", "", "12px" })
    {
        // A ValueTree assignment shares its data, so a real copy is needed; otherwise one bad
        // value would stay in the tree for the next pass.
        auto hostile = copy.createCopy();
        hostile.getChildWithName ("schematicpositions").getChild (0).setProperty ("x", juce::String (bad), nullptr);
        auto* again = new jSimpleArchiveDirectory();
        again->open (folder.getFullPathName());
        jcModule other (nullptr, again, hostile, juce::MemoryBlock(), "00000000000000000000000000000000", 0, 0, false);
        // Only x is spoiled while y keeps its valid 1350, yet both must fall back to the network's
        // 600 and 40: a stored position is taken as a pair or not at all.
        EXPECT_EQ (other.getCircuits()[1]->getPosition(), std::make_pair (600.0f, 40.0f)) << bad;
    }
    // Covers all modules built in this test: a position that cannot be used is passed over
    // silently, without a message to the user.
    EXPECT_TRUE (notifications.texts().isEmpty()) << notifications.texts().joinIntoString ("; ");
}
} // namespace
} // namespace tubeforge::test
