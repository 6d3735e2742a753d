#pragma once
// midimapping: the dialog through which the user binds a parameter to a MIDI controller by example. It arms the
// engine's MIDI learn, waits for the first suitable message, shows what arrived and stores the mapping at once, so
// the control follows the MIDI controller while the dialog is still open.
// A message that does not suit the parameter (a pitch wheel for a button) is refused with a note and learning goes
// on: the capture is armed again, so the next message is taken.
//
// It is an in-editor dialog: a click on its button or on the dimmed area closes it; it says "Done" to its listener
// and deletes itself afterwards, asynchronously (never inside its own mouse handler).

#include "framework/genericlistener.h"
#include "gui/dialogs/pseudomodaldialog.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tubeforge
{
class jcModule;

// Where the dialog learns from and stores to.
class midiLearnSource
{
public:
    virtual ~midiLearnSource() = default;
    virtual void arm (bool armed) = 0;         // armed: capture the next suitable message (clearing any capture)
    virtual bool hasCaptured() = 0;            // read with acquire ordering before the message
    virtual juce::MidiMessage captured() = 0;
    virtual void store (const juce::String& parameterName, const juce::MidiMessage& message) = 0;
};

// The source of a module: its engine's learn slot and the module's mapping list.
std::unique_ptr<midiLearnSource> moduleLearnSource (jcModule& module);

class midimapping : public jpseudomodaldialog, private juce::Timer
{
public:
    static constexpr int tickMs = 100;
    static constexpr int errorTicks = 50;

    // shownName: the control's name as its panel prints it (the parameter's name when empty).
    midimapping (std::unique_ptr<midiLearnSource> source, juce::Component* parent, genericlistener* listener,
                 const juce::String& parameterName, int mappingType, const juce::String& shownName = {});
    midimapping (jcModule* module, juce::Component* parent, genericlistener* listener,
                 const juce::String& parameterName, int mappingType, const juce::String& shownName = {});
    ~midimapping() override;

    // The text that explains which kind of MIDI control suits a mapping type.
    static juce::String typeText (const juce::String& parameterName, int mappingType);

    juce::String getStatusText() const { return status.getText(); }
    juce::String getInstructionText() const { return instruction.getText(); }
    juce::String getTypeText() const { return type.getText(); }
    juce::String getErrorText() const { return error.getText(); }
    const juce::MidiMessage& getMessage() const { return message; }
    bool isWaiting() const { return isTimerRunning(); }

    // One tick of the 100 ms timer (tests step it).
    void tick();
    // The button and the dimmed area: says "Done", hides and deletes the dialog later.
    void defaultButtonPressed() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override { tick(); }
    static bool isLearnable (const juce::MidiMessage& m);

    std::unique_ptr<midiLearnSource> source;
    juce::String parameterName;
    int mappingType;
    juce::MidiMessage message;
    bool stored = false;
    int errorCountdown = -1;
    juce::Label status, instruction, type, error;
};
} // namespace tubeforge
