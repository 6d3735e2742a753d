// The MIDI-learn dialog with a scripted learn source standing in for the engine's capture slot.
#include "controltestsupport.h"
#include "guitestsupport.h"

#include "gui/controls/midimapping.h"

#include <gtest/gtest.h>

namespace tubeforge::test
{
namespace
{
// Captures the queued messages one at a time, like the engine: a message is offered only while armed and nothing
// is captured yet.
struct scriptedSource : midiLearnSource
{
    // Kept apart from the source and shared with the test, because the dialog owns the source and
    // destroys it with itself. The test can still read what was stored and whether learning ended.
    struct record
    {
        std::vector<juce::MidiMessage> incoming;
        bool armed = false;
        bool capturedFlag = false;
        juce::MidiMessage slot;
        int arms = 0;
        std::vector<std::pair<juce::String, juce::MidiMessage>> stored;
    };
    explicit scriptedSource (std::shared_ptr<record> r) : state (std::move (r)) {}

    // Arming and disarming both drop the captured flag, so after a refused message the source must
    // be armed again to offer the next one. The slot keeps its old content, and the queue is
    // untouched.
    void arm (bool a) override
    {
        state->armed = a;
        state->capturedFlag = false;
        if (a)
            ++state->arms;
    }
    // The poll itself does the capture: it moves at most one message from the queue to the slot.
    // It then stays true without taking more until arm is called. While disarmed it leaves the
    // queue alone.
    bool hasCaptured() override
    {
        if (state->armed && ! state->capturedFlag && ! state->incoming.empty())
        {
            state->slot = state->incoming.front();
            state->incoming.erase (state->incoming.begin());
            state->capturedFlag = true;
        }
        return state->capturedFlag;
    }
    // Meaningful after hasCaptured has returned true; before that the slot holds a default
    // message.
    juce::MidiMessage captured() override { return state->slot; }
    void store (const juce::String& name, const juce::MidiMessage& m) override { state->stored.emplace_back (name, m); }

    std::shared_ptr<record> state;
};

struct learnDialog
{
    // The body runs after the members are built, so the state, window and editor declared below
    // the dialog pointer already exist here.
    learnDialog (int mappingType)
    {
        window.content().addAndMakeVisible (editor);
        editor.setBounds (0, 0, 700, 400);
        dialog = new midimapping (std::make_unique<scriptedSource> (state), &editor, &listener, "Gain", mappingType);
    }
    // Becomes null when the dialog is deleted. The dialog deletes itself, so a plain pointer would
    // dangle after closing.
    juce::Component::SafePointer<midimapping> dialog;
    std::shared_ptr<scriptedSource::record> state = std::make_shared<scriptedSource::record>();
    recordingPanel listener;
    // Declared before the editor, so the editor is destroyed first, while its window still exists.
    testWindow window { 700, 400 };
    juce::Component editor;
};
} // namespace

TEST (midiLearn, bindsAControllerAndStoresItWhenClosed)
{
    learnDialog d (0);
    EXPECT_TRUE (d.state->armed);
    EXPECT_EQ (d.dialog->getStatusText(), "Awaiting MIDI input...");
    // A tick with an empty queue must leave the dialog waiting.
    d.dialog->tick();
    EXPECT_TRUE (d.dialog->isWaiting());
    d.state->incoming.push_back (juce::MidiMessage::controllerEvent (1, 7, 100));
    d.dialog->tick();
    EXPECT_FALSE (d.dialog->isWaiting());
    EXPECT_EQ (d.dialog->getStatusText(), "CC 7");
    EXPECT_EQ (d.dialog->getInstructionText(), "A message was received.");
    snapshot (d.editor, "midiLearn_received");
    d.window.click ({ 10, 10 }); // the dimmed area closes it like the button
    // One entry, although both the tick that heard the controller and the closing click could have
    // stored it.
    ASSERT_EQ (d.state->stored.size(), 1u);
    EXPECT_EQ (d.state->stored[0].first, "Gain");
    EXPECT_TRUE (d.state->stored[0].second.isController());
    EXPECT_EQ (d.state->stored[0].second.getControllerNumber(), 7);
    ASSERT_EQ (d.listener.said.size(), 1u);
    EXPECT_EQ (d.listener.said[0].name, "Done");
    // The deletion happens on the message loop, so it has to run before the pointer is checked.
    // The other tests pump at their end for the same reason.
    pumpMessages (20);
    EXPECT_EQ (d.dialog.getComponent(), nullptr) << "the dialog deletes itself after closing";
    EXPECT_FALSE (d.state->armed) << "closing ends learning";
}

TEST (midiLearn, aRefusedPitchWheelDoesNotStallLearning)
{
    learnDialog d (2);
    // Both messages are queued up front. The source offers the note only if the dialog arms it
    // again after refusing the pitch wheel; otherwise the flag stays set and the second tick would
    // see the pitch wheel again.
    d.state->incoming.push_back (juce::MidiMessage::pitchWheel (1, 9000));
    d.state->incoming.push_back (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    d.dialog->tick();
    EXPECT_EQ (d.dialog->getErrorText(), "MIDI controller must be CC or Note On");
    EXPECT_TRUE (d.dialog->isWaiting());
    d.dialog->tick();
    EXPECT_EQ (d.dialog->getStatusText(), "Note 60");
    EXPECT_FALSE (d.dialog->isWaiting());
    // Closes the dialog as its button does, without a click in the window.
    d.dialog->defaultButtonPressed();
    ASSERT_EQ (d.state->stored.size(), 1u);
    EXPECT_TRUE (d.state->stored[0].second.isNoteOn());
    pumpMessages (10);
}

TEST (midiLearn, aNoteOffIsPassedOverAndTheNextMessageTaken)
{
    learnDialog d (3);
    d.state->incoming.push_back (juce::MidiMessage::noteOff (1, 60));
    d.state->incoming.push_back (juce::MidiMessage::controllerEvent (1, 64, 127));
    // The note off uses up this tick: the dialog goes on waiting, and the controller is taken by
    // the next one.
    d.dialog->tick();
    EXPECT_TRUE (d.dialog->isWaiting());
    d.dialog->tick();
    EXPECT_EQ (d.dialog->getStatusText(), "CC 64");
    d.dialog->defaultButtonPressed();
    pumpMessages (10);
}

TEST (midiLearn, aHeardControllerIsBoundAtOnceAndClosingDoesNotBindItTwice)
{
    learnDialog d (0);
    d.state->incoming.push_back (juce::MidiMessage::controllerEvent (1, 11, 64));
    d.dialog->tick();
    // Checked before closing: the tick that hears the controller also stores it. The count after
    // closing must still be 1.
    ASSERT_EQ (d.state->stored.size(), 1u) << "bound only when the dialog closes";
    EXPECT_EQ (d.state->stored[0].second.getControllerNumber(), 11);
    d.dialog->defaultButtonPressed();
    EXPECT_EQ (d.state->stored.size(), 1u);
    pumpMessages (10);
}

TEST (midiLearn, namesTheControlAsItsPanelPrintsIt)
{
    testWindow window (700, 400);
    juce::Component editor;
    window.content().addAndMakeVisible (editor);
    editor.setBounds (0, 0, 700, 400);
    recordingPanel listener;
    auto state = std::make_shared<scriptedSource::record>();
    // The last argument is the printed name. The explanation uses it in place of the parameter
    // name, here "VOLUME" and not "GAIN_PRIMARY".
    juce::Component::SafePointer<midimapping> dialog (
        new midimapping (std::make_unique<scriptedSource> (state), &editor, &listener, "GAIN_PRIMARY", 0, "VOLUME"));
    EXPECT_TRUE (dialog->getTypeText().startsWith ("The \"VOLUME\" parameter")) << dialog->getTypeText();
    dialog->defaultButtonPressed();
    pumpMessages (10);
}

TEST (midiLearn, closingWhileWaitingStoresNothingButStillSaysDone)
{
    learnDialog d (1);
    // Nothing was queued, so there is no message to store, but the listener must still learn that
    // the dialog has closed.
    d.dialog->defaultButtonPressed();
    EXPECT_TRUE (d.state->stored.empty());
    ASSERT_EQ (d.listener.said.size(), 1u);
    EXPECT_EQ (d.listener.said[0].name, "Done");
    pumpMessages (10);
}

TEST (midiLearn, theErrorLineClearsAfterFiftyTicks)
{
    learnDialog d (3);
    d.state->incoming.push_back (juce::MidiMessage::pitchWheel (1, 100));
    // This tick raises the error. The 49 in the loop keep it, and the fiftieth after it clears the
    // line.
    d.dialog->tick();
    for (int i = 0; i < 49; ++i)
        d.dialog->tick();
    EXPECT_FALSE (d.dialog->getErrorText().isEmpty());
    d.dialog->tick();
    EXPECT_TRUE (d.dialog->getErrorText().isEmpty());
    d.dialog->defaultButtonPressed();
    pumpMessages (10);
}

struct typeTextCase
{
    const char* name;
    int type;
    // Compared with the whole text, not as a prefix, so a change in any word of the explanation
    // fails the test.
    const char* start;
};

class midiLearnTypeText : public ::testing::TestWithParam<typeTextCase>
{
};

// typeText is static, so the wording is checked without a dialog, window or source.
TEST_P (midiLearnTypeText, explainsWhichControlSuits)
{
    EXPECT_EQ (midimapping::typeText ("Gain", GetParam().type), juce::String (GetParam().start));
}

// Types 0 to 3 have their own wording; 9 stands for a number outside them and must give the error
// text. The names become parts of the test names and must be unique.
INSTANTIATE_TEST_SUITE_P (
    midiLearn, midiLearnTypeText,
    ::testing::Values (typeTextCase { "continuous", 0,
                                      "The \"Gain\" parameter is a \"continuous\" (rotary or slider) control and "
                                      "probably requires a BEND or CC type of MIDI control." },
                       typeTextCase { "switch", 1,
                                      "The \"Gain\" parameter is a \"switch\" and probably requires a NOTE or CC type "
                                      "of MIDI control." },
                       typeTextCase { "momentary", 2,
                                      "The \"Gain\" parameter is a \"momentary button\" and probably requires a NOTE "
                                      "or CC type of MIDI control. Each incoming MIDI event will activate this GUI "
                                      "element." },
                       typeTextCase { "toggle", 3,
                                      "The \"Gain\" parameter is a \"toggle\" and probably requires a NOTE or CC type "
                                      "of MIDI control." },
                       typeTextCase { "unknown", 9, "Error. The \"Gain\" parameter is of an unknown kind." }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace tubeforge::test
