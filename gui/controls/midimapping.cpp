/*
 * Runs a dialog that learns which MIDI controller should drive a parameter. The constructor arms a
 * source, tick polls it for a captured message, and the first message that suits the parameter is
 * stored at once. Unsuitable messages are dropped and the source is armed again. The source sits
 * behind an interface, so the dialog logic does not depend on the engine; moduleSource connects it
 * to a module and its engine.
 */
#include "gui/controls/midimapping.h"

#include "engine/engine.h"
#include "engine/module.h"

namespace tubeforge
{
namespace
{
// Holds a plain reference and pointer, so the module and engine must outlive it. With a null
// engine it reports no capture, but store still reaches the module.
class moduleSource : public midiLearnSource
{
public:
    moduleSource (jcModule& m, jcEngine* e) : module (m), engine (e) {}
    void arm (bool armed) override
    {
        if (engine != nullptr)
            engine->armMidiLearn (armed);
    }
    bool hasCaptured() override { return engine != nullptr && engine->hasCapturedMidi(); }
    juce::MidiMessage captured() override { return engine != nullptr ? engine->getCapturedMidi() : juce::MidiMessage(); }
    void store (const juce::String& name, const juce::MidiMessage& m) override { module.addMidiMapping (name, m); }

private:
    jcModule& module;
    jcEngine* engine;
};

} // namespace

std::unique_ptr<midiLearnSource> moduleLearnSource (jcModule& module)
{
    // The cast gives null when the module's engine is not a jcEngine, which moduleSource accepts.
    return std::make_unique<moduleSource> (module, dynamic_cast<jcEngine*> (module.getEngine()));
}

// The codes are 0 continuous, 1 switch, 2 momentary button and 3 toggle; other values give the
// error text.
juce::String midimapping::typeText (const juce::String& n, int t)
{
    switch (t)
    {
        case 0:
            return "The \"" + n + "\" parameter is a \"continuous\" (rotary or slider) control and probably requires a "
                   "BEND or CC type of MIDI control.";
        case 1:
            return "The \"" + n + "\" parameter is a \"switch\" and probably requires a NOTE or CC type of MIDI control.";
        case 3:
            return "The \"" + n + "\" parameter is a \"toggle\" and probably requires a NOTE or CC type of MIDI control.";
        case 2:
            return "The \"" + n + "\" parameter is a \"momentary button\" and probably requires a NOTE or CC type of MIDI "
                   "control. Each incoming MIDI event will activate this GUI element.";
        default:
            return "Error. The \"" + n + "\" parameter is of an unknown kind.";
    }
}

midimapping::midimapping (jcModule* module, juce::Component* parent, genericlistener* l, const juce::String& name,
                          int mappingType_, const juce::String& shownName)
    : midimapping (module != nullptr ? moduleLearnSource (*module) : nullptr, parent, l, name, mappingType_, shownName)
{
}

midimapping::midimapping (std::unique_ptr<midiLearnSource> s, juce::Component* parent, genericlistener* l,
                          const juce::String& name, int mappingType_, const juce::String& shownName)
    : jpseudomodaldialog (parent, l, "MIDI mapping"), source (std::move (s)), parameterName (name),
      mappingType (mappingType_)
{
    for (auto* label : { &status, &instruction, &type, &error })
    {
        label->setEditable (false);
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (label);
    }
    status.setText ("Awaiting MIDI input...", juce::dontSendNotification);
    status.setFont (juce::Font (20.5f));
    status.setJustificationType (juce::Justification::centred);
    instruction.setText ("Please activate the MIDI controller you wish to map to this Tubeforge GUI controller.",
                         juce::dontSendNotification);
    instruction.setFont (juce::Font (15.0f));
    instruction.setJustificationType (juce::Justification::centred);
    // The shown name is for the text only; mappings are stored under parameterName.
    type.setText (typeText (shownName.trim().isNotEmpty() ? shownName.trim() : name, mappingType),
                  juce::dontSendNotification);
    type.setFont (juce::Font (15.0f));
    type.setJustificationType (juce::Justification::centredTop);
    error.setFont (juce::Font (15.0f, juce::Font::bold));
    error.setJustificationType (juce::Justification::centred);
    error.setColour (juce::Label::textColourId, juce::Colour (0xffff6a5a));

    // -1 means no error is showing, a positive value counts the ticks left, and 0 is the moment to
    // clear the text.
    errorCountdown = -1;
    if (source != nullptr)
        source->arm (true);
    startTimer (tickMs);
    // The size change runs resized, which places the labels before fitToChildren is called.
    setSize (600, 800);
    fitToChildren (false);
}

// Disarming here covers each way of closing, so the source is not left armed after the dialog is
// gone.
midimapping::~midimapping()
{
    stopTimer();
    if (source != nullptr)
        source->arm (false);
}

// Note-offs are refused, and so are note-ons with velocity 0, which isNoteOn treats as note-offs.
// Otherwise releasing a key could be learned.
bool midimapping::isLearnable (const juce::MidiMessage& m)
{
    return m.isController() || m.isNoteOn() || m.isPitchWheel();
}

void midimapping::tick()
{
    // The timer test also ends learning: once a message is accepted the timer is stopped, and a
    // further call takes nothing more.
    if (source != nullptr && isTimerRunning() && source->hasCaptured())
    {
        message = source->captured();
        const bool buttonLike = mappingType != 0 && mappingType != 1;
        // Buttons and toggles need distinct events, so a pitch wheel message is refused for types
        // 2 and 3.
        if (buttonLike && message.isPitchWheel())
        {
            error.setText ("MIDI controller must be CC or Note On", juce::dontSendNotification);
            errorCountdown = errorTicks;
            message = juce::MidiMessage();
            // Take the next message: the refused one must not block learning.
            source->arm (true);
            // Returning here skips the countdown below, so the error text gets its full number of
            // ticks.
            return;
        }
        else if (isLearnable (message))
        {
            stopTimer();
            // The mapping acts from now on: moving the controller moves the control while the dialog is open.
            if (! stored)
            {
                source->store (parameterName, message);
                // Keeps defaultButtonPressed from storing the same mapping again.
                stored = true;
            }
            instruction.setText ("A message was received.", juce::dontSendNotification);
            instruction.setEnabled (false);
            type.setEnabled (false);
            if (message.isController())
                status.setText ("CC " + juce::String (message.getControllerNumber()), juce::dontSendNotification);
            else if (message.isNoteOn())
                status.setText ("Note " + juce::String (message.getNoteNumber()), juce::dontSendNotification);
            else
                status.setText ("Pitch Bend", juce::dontSendNotification);
        }
        else
        {
            // An unsuitable message such as a note-off is dropped without an error text, and
            // waiting goes on.
            message = juce::MidiMessage();
            source->arm (true);
        }
    }
    // The decrement comes before the zero test, so the text is cleared in the same tick in which
    // the count runs out.
    if (errorCountdown > 0)
        --errorCountdown;
    if (errorCountdown == 0)
    {
        errorCountdown = -1;
        error.setText ({}, juce::dontSendNotification);
    }
}

void midimapping::defaultButtonPressed()
{
    // A second press while the dialog is closing must not report "Done" again.
    if (isClosing())
        return;
    stopTimer();
    // Catches a learnable message that has not been stored yet. An empty MidiMessage is not
    // learnable, so pressing the button before a controller has been moved stores nothing.
    if (source != nullptr && ! stored && isLearnable (message))
        source->store (parameterName, message);
    sayAndClose ("Done");
}

void midimapping::resized()
{
    // Fixed positions from top to bottom: instruction, error, status, type. The error has its own
    // row, so showing or clearing it moves nothing.
    instruction.setBounds (0, 8, 568, 24);
    error.setBounds (80, 36, 408, 24);
    status.setBounds (80, 68, 416, 24);
    type.setBounds (64, 128, 440, 48);
    jpseudomodaldialog::resized();
}

void midimapping::paint (juce::Graphics& g)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x1effca00), 80.0f, 104.0f, juce::Colour (0x00f2ca0b), 80.0f,
                                             216.0f, false));
    // Lies behind the type text: it covers y 108 to 184, and the label runs from 128 to 176. The
    // gradient ends at 216, so the tint has faded but not vanished at the lower edge.
    g.fillRect (28, 108, 516, 76);
}
} // namespace tubeforge
