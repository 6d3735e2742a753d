// Global parameters, module parameters, automation quantisation and MIDI mapping.

#include "tests/engine/enginefixture.h"

#include "framework/decibels.h"

#include <cmath>
#include <limits>

namespace tubeforge::test
{
namespace
{
// Drives one engine through its ways in (automation values, host parameters, MIDI messages and
// named commands) and checks what the modules, the state tree and the automation cache hold
// afterwards. The tests build their own engine, mostly bind a parameter of an inserted test module
// to an index or a message, send a value and read it back. Two routes are deferred: a write
// through a host parameter lands when the next block runs, and mapped MIDI lands once the
// parameter thread has delivered its queue. Named commands can be read back directly after the
// call. The profile tests also share a folder on disk, so they write their files anew for every
// case.
struct quantiseCase
{
    float host;
    int parameter;
    // The position the engine hands back to the host, which is the start of the step and not the
    // value the host sent.
    float cached;
    const char* text;
};

class automationQuantisation : public ::testing::TestWithParam<quantiseCase>
{
};

// The cache is compared as well as the parameter: a host that writes 0.66 must read back 1/3, the
// place of the step that was chosen.
TEST_P (automationQuantisation, switchTargetsStepAndCacheTheirPosition)
{
    engineWorld w;
    auto* m = w.insert (switchUuid);
    // The range 0 to 2 has three positions, so the host's 0 to 1 is cut into thirds.
    m->addAutomationMapping ("iSelect", 16, switchRange (0, 2));
    w.engine->setAutomationValue (16, GetParam().host);
    EXPECT_EQ ((int) m->getParameterValue ("iSelect"), GetParam().parameter);
    EXPECT_NEAR (w.engine->getAutomationValue (16), GetParam().cached, 1e-6f);
    EXPECT_EQ (w.engine->getAutomationText (16), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P (switches, automationQuantisation,
                          ::testing::Values (quantiseCase { 0.0f, 0, 0.0f, "Pos \"0\"" },
                                             quantiseCase { 0.333f, 1, 1.0f / 3.0f, "Pos \"1\"" },
                                             quantiseCase { 0.66f, 1, 1.0f / 3.0f, "Pos \"1\"" },
                                             quantiseCase { 0.67f, 2, 2.0f / 3.0f, "Pos \"2\"" },
                                             quantiseCase { 1.0f, 2, 2.0f / 3.0f, "Pos \"2\"" }),
                          [] (const auto& info) { return readableName ("host " + juce::String (info.param.host)); });

// Two modules share index 0 with different ranges. A write goes to both, but a reading can show
// only one of them, and that is the module inserted first.
TEST (automation, unboundIndexesReadNotAutomatedAndTheFirstModuleAnswers)
{
    engineWorld w;
    EXPECT_EQ (w.engine->getAutomationText (3), "Not automated");
    EXPECT_EQ (w.engine->getAutomationValue (3), 0.0f);
    auto* first = w.insert (gainUuid);
    auto* second = w.insert (gainUuid);
    first->addAutomationMapping ("fGain", 0, continuousRange (0.0f, 1.0f, -1.0f));
    // The wider range tells the modules apart: 0.5 becomes 0.5 in the first and 2.0 in the second,
    // so the text "Pos 0.50" can only come from the first.
    second->addAutomationMapping ("fGain", 0, continuousRange (0.0f, 4.0f, -1.0f));
    EXPECT_EQ (w.engine->getAutomationText (0), "Pos 1.00") << "a fresh continuous binding reads its parameter";
    w.engine->setAutomationValue (0, 0.5f);
    EXPECT_NEAR ((double) first->getParameterValue ("fGain"), 0.5, 1e-6);
    EXPECT_NEAR ((double) second->getParameterValue ("fGain"), 2.0, 1e-6) << "a host write reaches every module";
    EXPECT_EQ (w.engine->getAutomationText (0), "Pos 0.50");
}

// Three writes of the same 0.8 meet a running gesture, a closed guard and an open path in turn.
// The parameter has to stay at its start value 1.0 through the first two, so neither write may be
// kept and applied later.
TEST (automation, hostWritesDuringAGestureAndEchoesAreDropped)
{
    engineWorld w;
    auto* m = w.insert (gainUuid);
    m->addAutomationMapping ("fGain", 4, continuousRange (0.0f, 1.0f, -1.0f));
    w.engine->automationGestureBegin (4);
    w.processor->getParameters()[4]->setValue (0.8f);
    EXPECT_NEAR ((double) m->getParameterValue ("fGain"), 1.0, 1e-9) << "ignored during the gesture";
    w.engine->automationGestureEnd (4);
    w.processor->setHostEchoGuard (false);
    w.processor->getParameters()[4]->setValue (0.8f);
    EXPECT_NEAR ((double) m->getParameterValue ("fGain"), 1.0, 1e-9) << "ignored while the guard is closed";
    // With the guard open again the host parameter reads back 0.8 before any audio has run; the
    // module's own parameter follows only with the block below.
    w.processor->setHostEchoGuard (true);
    w.processor->getParameters()[4]->setValue (0.8f);
    EXPECT_NEAR (w.processor->getParameters()[4]->getValue(), 0.8f, 1e-6f) << "a write reads back at once";
    w.run (64, 0.0f, 0.0f);
    EXPECT_NEAR ((double) m->getParameterValue ("fGain"), 0.8, 1e-6) << "applied where the next block starts";
}

// The valid indexes are 0 to 25, so 26 and -1 test the first index outside either end: they must
// give a fallback name and not read past the table.
TEST (automation, processorNamesItsParameters)
{
    engineWorld w;
    auto& params = w.processor->getParameters();
    ASSERT_EQ (params.size(), 26);
    EXPECT_EQ (params[0]->getName (100), "Amp gain");
    EXPECT_EQ (params[25]->getName (100), "Misc 5");
    EXPECT_EQ (getAutomationTypeName (26), "Un-named automation type");
    EXPECT_EQ (getAutomationTypeName (-1), "Un-named automation type");
    EXPECT_EQ (getAutomationParameterId (11), "knob_1");
}

//======================================================================================================================
// MIDI

struct midiCase
{
    int targetType;
    juce::MidiMessage message;
    double expected; // NaN: the parameter keeps its start value
};

class midiMapping : public ::testing::TestWithParam<midiCase>
{
};

// The mapping is made from the very message that is then sent, so channel and number match in
// every row, and the outcome depends on the target type and the message's kind and value alone.
TEST_P (midiMapping, drivesTheBoundParameter)
{
    engineWorld w;
    auto* m = w.insert (switchUuid);
    const auto& c = GetParam();
    mappingRange range = c.targetType == targetContinuous ? continuousRange (0.0f, 10.0f, 4.0f) : switchRange (0, 2);
    // Toggle and momentary rows borrow the switch range, so the type has to be written over
    // whatever the helper set.
    range.targetType = c.targetType;
    m->addMidiMapping ("fGainA", c.message, range);
    // Starting at 2 makes a kept value distinct from the 0 or 1 that a toggle or momentary target
    // writes.
    m->paramToCoreInternal ("fGainA", 2.0, false);
    juce::MidiBuffer midi;
    midi.addEvent (c.message, 0);
    // Handling the buffer only queues the change. Read before the delivery below, the parameter
    // could still show its start value.
    w.engine->handleMidi (midi);
    w.engine->getParamThread().deliverQueued(); // the parameter thread routes what the audio thread handed over
    const double value = (double) m->getParameterValue ("fGainA");
    // NaN compares unequal even to itself, so the marker has to be found with isnan; a comparison
    // with the expected value would fail in those rows.
    if (std::isnan (c.expected))
        EXPECT_EQ (value, 2.0);
    else
        EXPECT_NEAR (value, c.expected, 1e-4);
}

// Controller values 63 and 64 bracket the toggle's threshold. The continuous row follows an
// exponential curve of strength 4: 64 of 127 gives 10 * (7.506 - 1) / (54.598 - 1), about 1.21 and
// far below the linear 5.04. A note on with velocity 0 counts as a note off in MIDI, so it leaves
// the parameter alone. 16383 is the top of the 14-bit pitch wheel, which moves a continuous target
// to its maximum but does nothing to a momentary one.
INSTANTIATE_TEST_SUITE_P (
    bindings, midiMapping,
    ::testing::Values (midiCase { targetSwitch, juce::MidiMessage::controllerEvent (1, 7, 127), 2.0 },
                       midiCase { targetSwitch, juce::MidiMessage::controllerEvent (3, 7, 64), 1.0 },
                       midiCase { targetSwitch, juce::MidiMessage::controllerEvent (1, 7, 0), 0.0 },
                       midiCase { targetToggle, juce::MidiMessage::controllerEvent (1, 7, 63), 0.0 },
                       midiCase { targetToggle, juce::MidiMessage::controllerEvent (1, 7, 64), 1.0 },
                       midiCase { targetMomentary, juce::MidiMessage::controllerEvent (1, 7, 5), 1.0 },
                       midiCase { targetContinuous, juce::MidiMessage::controllerEvent (1, 7, 64),
                                  10.0 * (std::exp (4.0 * 64 / 127.0) - 1.0) / (std::exp (4.0) - 1.0) },
                       midiCase { targetSwitch, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0 },
                       midiCase { targetSwitch, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0), NAN },
                       midiCase { targetToggle, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 0.0 },
                       midiCase { targetContinuous, juce::MidiMessage::pitchWheel (1, 16383), 10.0 },
                       midiCase { targetMomentary, juce::MidiMessage::pitchWheel (1, 16383), NAN }),
    [] (const auto& info) {
        const auto& c = info.param;
        const auto target = c.targetType == targetSwitch ? "switch"
                            : c.targetType == targetToggle ? "toggle"
                            : c.targetType == targetMomentary ? "momentary" : "continuous";
        // GoogleTest requires unique names within a suite; the index keeps them so even if two
        // rows read alike once turned into a name.
        return readableName (juce::String (target) + " " + c.message.getDescription()) + "_" + std::to_string (info.index);
    });

// Learning and a busy engine both keep MIDI from the modules, but in different ways: learning
// takes a message for itself, while a busy engine discards the buffer.
TEST (midi, learnCapturesTheFirstSuitableMessageAndBusyBlocksDropMidi)
{
    engineWorld w;
    auto* m = w.insert (switchUuid);
    // The mapping is made with controller value 0 and the message sent carries 127, so a match
    // must not depend on the value.
    m->addMidiMapping ("iSelect", juce::MidiMessage::controllerEvent (1, 20, 0), switchRange (0, 1));
    w.engine->armMidiLearn (true);
    juce::MidiBuffer midi;
    // The program change comes first in the buffer and must be passed over; the capture has to
    // hold controller 20.
    midi.addEvent (juce::MidiMessage::programChange (1, 3), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 127), 1);
    w.engine->handleMidi (midi);
    ASSERT_TRUE (w.engine->hasCapturedMidi());
    EXPECT_EQ (w.engine->getCapturedMidi().getControllerNumber(), 20);
    EXPECT_EQ ((int) m->getParameterValue ("iSelect"), 0) << "no module gets MIDI while learning";
    w.engine->armMidiLearn (false);

    // The counter is lowered before the queue is delivered, so a buffer that had merely been held
    // back would show up as 1 here. The same buffer sent again afterwards does set 1, which proves
    // that the mapping itself works.
    w.engine->raiseBusyCounter();
    w.engine->handleMidi (midi);
    w.engine->lowerBusyCounter();
    w.engine->getParamThread().deliverQueued();
    EXPECT_EQ ((int) m->getParameterValue ("iSelect"), 0);
    w.engine->handleMidi (midi);
    w.engine->getParamThread().deliverQueued();
    EXPECT_EQ ((int) m->getParameterValue ("iSelect"), 1);
}

//======================================================================================================================
// Module and global parameters

struct enableCase
{
    bool startEnabled;
    // A default-constructed var is void, which is not the same as 0: void flips the state, 0
    // switches the module off.
    juce::var value;
    bool expected;
};

class moduleEnable : public ::testing::TestWithParam<enableCase>
{
};

// Setting 1 on an enabled module must leave it enabled, which a plain toggle would get wrong.
TEST_P (moduleEnable, aValueSetsTheStateAndOnlyAVoidValueToggles)
{
    engineWorld w;
    auto* m = w.insert (gainUuid);
    m->setEnabled (GetParam().startEnabled);
    m->paramToCoreInternal ("MODULE_ENABLE", GetParam().value, false);
    EXPECT_EQ (m->isEnabled(), GetParam().expected);
    // The parameter has to read as 0 or 1 even after a void value was written, so it reflects the
    // resulting state and not the value sent.
    EXPECT_EQ ((int) m->getParameterValue ("MODULE_ENABLE"), GetParam().expected ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P (values, moduleEnable,
                          ::testing::Values (enableCase { true, 1, true }, enableCase { true, 0, false },
                                             enableCase { false, 1, true }, enableCase { false, juce::var(), true },
                                             enableCase { true, juce::var(), false }),
                          [] (const auto& info) {
                              const auto& c = info.param;
                              // A void var turns into empty text, so it gets a word of its own in
                              // the test name.
                              return std::string (c.startEnabled ? "enabled" : "disabled") + "_value_"
                                     + (c.value.isVoid() ? std::string ("void") : readableName (c.value.toString()));
                          });

// The last two arguments are the record and force flags. The steps build on each other: the
// counter is read after the first forced write of 0.3 and compared after each later one.
TEST (globalParameters, namesIgnoreCaseAndRecordingFollowsTheFlags)
{
    engineWorld w;
    auto& e = *w.engine;
    EXPECT_FALSE (e.paramToCore ("", 1, true, true));
    e.paramToCore ("Monoize", 0, true, true);
    EXPECT_TRUE (e.getStateTree().hasProperty ("Monoize"));

    e.paramToCore ("chain_mix", 0.3, true, true);
    const int counter = e.getPresetChangeCounter();
    e.paramToCore ("chain_mix", 0.9, true, false);
    EXPECT_EQ ((double) e.getParameterValue ("chain_mix"), 0.3) << "record without force keeps the tree";
    EXPECT_EQ (e.getPresetChangeCounter(), counter);
    // Writes the value the tree already holds, so the counter can only rise because of the force
    // flag.
    e.paramToCore ("chain_mix", 0.3, true, true);
    EXPECT_EQ (e.getPresetChangeCounter(), counter + 1) << "a forced record counts even without a change";

    // The name has a foreign prefix before IM_LOW, yet the value is stored under the plain name.
    e.paramToCore ("xyzIM_LOW", 6.0, true, true);
    EXPECT_EQ ((double) e.getParameterValue ("IM_LOW"), 6.0);
    e.paramToCore ("a_reference", 432.0, true, true);
    EXPECT_FALSE (e.getStateTree().hasProperty ("a_reference")) << "commands never stay in the tree";
    // Note 57 sounds at the reference itself, so its frequency shows that the command took effect
    // although nothing of it was stored.
    EXPECT_NEAR (e.getTunerNotes()[57].frequency, 432.0, 1e-9);
    e.paramToCore ("unknown_editor_setting", "abc", true, true);
    EXPECT_EQ (e.getParameterValue ("unknown_editor_setting").toString(), "abc");
}

struct globalValueCase
{
    const char* name;
    juce::var value;
    bool accepted;
    // Compared only for accepted rows; refused rows leave it void.
    juce::var stored;
};

// GoogleTest finds this through the type's namespace and prints the row with it; the suite has no
// name generator, so a failure would otherwise show only an index and raw bytes.
std::ostream& operator<< (std::ostream& os, const globalValueCase& c) { return os << c.name << "=" << c.value.toString(); }

class globalValues : public ::testing::TestWithParam<globalValueCase>
{
};

// A number out of range is pulled to the nearest limit and accepted, while something that is no
// finite number is refused and the earlier value stays.
TEST_P (globalValues, numericSettingsTakeFiniteNumbersWithinTheirRange)
{
    engineWorld w;
    auto& e = *w.engine;
    const auto& c = GetParam();
    const auto before = e.getParameterValue (c.name);
    EXPECT_EQ (e.paramToCore (c.name, c.value, true, true), c.accepted);
    // Values are compared as text, so a number sent as the string "-3.5" and the number -3.5 count
    // as equal.
    const auto after = e.getParameterValue (c.name);
    if (c.accepted)
        EXPECT_EQ (after.toString(), c.stored.toString());
    else
        EXPECT_EQ (after.toString(), before.toString()) << "a refused value changes nothing";
    juce::var accepted;
    // The check on its own must reach the same verdict as the write, so that callers of either
    // agree on what is valid.
    EXPECT_EQ (checkGlobalValue (c.name, c.value, accepted).wasOk(), c.accepted);
}

// Gains are limited to 40 dB either way, as 1000 becomes 40 and -500 becomes -40, but
// minusInfinityDb is kept as it is and not raised to a limit. For pickup_rms zero and negative
// values are refused instead of limited, while 0.001 passes and 1e12 becomes 10. The text "nan" is
// refused like a real NaN, and an unknown name takes any text given here.
INSTANTIATE_TEST_SUITE_P (
    table, globalValues,
    ::testing::Values (globalValueCase { "outputadjustdb", 1000.0, true, 40.0 },
                       globalValueCase { "outputadjustdb", -6.0, true, -6.0 },
                       globalValueCase { "outputadjustdb", minusInfinityDb, true, minusInfinityDb },
                       globalValueCase { "inputadjustdb", 1e30, true, 40.0 },
                       globalValueCase { "outputadjustdb", std::numeric_limits<double>::quiet_NaN(), false, {} },
                       globalValueCase { "outputadjustdb", std::numeric_limits<double>::infinity(), false, {} },
                       globalValueCase { "outputadjustdb", "abc", false, {} },
                       globalValueCase { "outputadjustdb", "-3.5", true, -3.5 },
                       globalValueCase { "compression_gain_db", -500.0, true, -40.0 },
                       globalValueCase { "outputfilter_3_db", 99.0, true, 40.0 },
                       globalValueCase { "OM_LOW", 1e9, true, 40.0 },
                       globalValueCase { "chain_a_pan", 7.0, true, 1.0 },
                       globalValueCase { "chain_mix", -2.0, true, 0.0 },
                       globalValueCase { "pickup_rms", 1e12, true, 10.0 },
                       globalValueCase { "pickup_rms", 0.0, false, {} },
                       globalValueCase { "pickup_rms", -1.0, false, {} },
                       globalValueCase { "pickup_rms", 0.001, true, 0.001 },
                       globalValueCase { "outputfilter_6_hz", "++", false, {} },
                       globalValueCase { "monoize", "nan", false, {} },
                       globalValueCase { "unknown_editor_setting", "abc", true, "abc" }));

// Taken literally, 1000 dB is a factor of 1e50, beyond the largest float of about 3.4e38, so the
// output would become infinite. Limited to 40 dB the factor is 100.
TEST (globalParameters, anAbsurdOutputGainInAStateGivesAFiniteOutput)
{
    engineWorld w;
    auto& e = *w.engine;
    e.paramToCore ("outputadjustdb", 1000.0, true, true);
    for (int block = 0; block < 20; ++block)
        for (auto& channel : w.run (512, 0.5f, -0.5f))
            for (float v : channel)
                ASSERT_TRUE (std::isfinite (v)) << "block " << block;
}

TEST (globalParameters, outputFilterResetRecordsTwelveNames)
{
    engineWorld w;
    auto& e = *w.engine;
    e.paramToCore ("outputfilter_3_hz", 800.0, true, true);
    e.paramToCore ("outputfilter_3_db", 5.0, true, true);
    // Read after the two writes above, so that only the reset's own records are counted.
    const int counter = e.getPresetChangeCounter();
    e.paramToCore ("outputfilter_reset", 1, true, true);
    EXPECT_EQ ((double) e.getParameterValue ("outputfilter_3_hz"), 600.0);
    EXPECT_EQ ((double) e.getParameterValue ("outputfilter_3_db"), 0.0);
    // The count rises by twelve although the test changed only two of the settings: the reset
    // records each name whether or not its value differs.
    EXPECT_EQ (e.getPresetChangeCounter(), counter + 12);
}

// The processor is created by hand here so that its readings can be taken before the first
// prepareToPlay.
TEST (globalParameters, readingsBeforeAndAfterPreparation)
{
    testDataFolder();
    recordingNotifier notifications;
    // Declared before the processor, so it is still installed when the processor is destroyed:
    // locals go in reverse order.
    scopedNotifier installed (notifications);
    std::unique_ptr<jAudioProcessor> p (createPluginFilter());
    auto& e = *p->getEngine();
    EXPECT_EQ (e.getSampleRate(), -1.0f);
    // The two input readings differ before preparation: inputdb has no value at all, while
    // inputlevel already reads as 0.
    EXPECT_TRUE (e.getParameterValue ("inputdb").isVoid());
    EXPECT_EQ ((double) e.getParameterValue ("inputlevel"), 0.0);
    EXPECT_EQ (e.getParameterValue ("tuner_note").toString(), "...");
    e.paramToCore ("input_learn", 1, true, true);
    EXPECT_EQ ((int) e.getParameterValue ("input_learn"), 0) << "learning needs a prepared processor";
    p->prepareToPlay (44100.0, 256);
    p->prepareToPlay (48000.0, 256);
    EXPECT_EQ (e.getSampleRate(), 44100.0f) << "a second prepare without release keeps the rate";
    e.paramToCore ("input_learn", 1, true, true);
    EXPECT_EQ ((int) e.getParameterValue ("input_learn"), 1);
    // The value sent is 1 both times, so the command flips the learning state and does not set it.
    e.paramToCore ("input_learn", 1, true, true);
    EXPECT_EQ ((int) e.getParameterValue ("input_learn"), 0) << "a second command stops learning";
}

struct profileCase
{
    const char* name;
    // Expected both as the command's return value and as the disappearance of mine.xml.
    bool deleted;
};

class profileDeletion : public ::testing::TestWithParam<profileCase>
{
};

// The refused cases must leave mine.xml in place as well, so a bad name may not fall back to
// deleting something else.
TEST_P (profileDeletion, staysInsideTheUserProfileFolder)
{
    engineWorld w;
    const auto folder = testDataFolder().getChildFile ("profiles/user_saves");
    folder.createDirectory();
    // Written anew for every case, since the case that deletes it may have run before.
    folder.getChildFile ("mine.xml").replaceWithText ("<profile/>");
    // Sits one folder above the user's profiles, exactly where "../outside" would lead once the
    // extension is added; without this file the refusal could be mistaken for a missing target.
    testDataFolder().getChildFile ("profiles/outside.xml").replaceWithText ("<profile/>");
    EXPECT_EQ (w.engine->paramToCore ("user_profile_dropdown_delete", GetParam().name, true, true), GetParam().deleted);
    EXPECT_TRUE (testDataFolder().getChildFile ("profiles/outside.xml").existsAsFile());
    EXPECT_EQ (folder.getChildFile ("mine.xml").existsAsFile(), ! GetParam().deleted);
    EXPECT_FALSE (w.engine->getStateTree().hasProperty ("user_profile_dropdown_delete"));
}

INSTANTIATE_TEST_SUITE_P (names, profileDeletion,
                          ::testing::Values (profileCase { "mine", true }, profileCase { "../outside", false },
                                             profileCase { "", false }, profileCase { "nothere", false }),
                          [] (const auto& info) { return readableName (info.param.name); });

// The run's level of 0.5 gives 8.656 * ln 0.5 = -6.0 dB, which is 3.0 dB below the target of -3. A
// tenth of that distance is added to the gain, which was set to 0 first, so about 0.3 dB is
// expected.
TEST (levelLearning, movesTheInputGainTenPercentTowardsMinusThreeDb)
{
    engineWorld w;
    w.engine->paramToCore ("inputadjustdb", 0.0, true, true);
    w.engine->paramToCore ("input_learn", 1, true, true);
    w.run (256, 0.5f, 0.5f);
    EXPECT_NEAR ((double) w.engine->getParameterValue ("inputadjustdb"), 0.1 * (-3.0 - 8.656 * std::log (0.5)), 1e-4);
}
} // namespace
} // namespace tubeforge::test
