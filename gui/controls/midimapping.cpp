#include "gui/controls/midimapping.h"

#include "engine/engine.h"
#include "engine/module.h"
#include "gui/look/palette.h"

namespace tubeforge
{
namespace
{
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

constexpr int titleHeight = 24;
constexpr int buttonBarHeight = 24;
constexpr int bodyWidth = 600;
constexpr int contentHeight = 184;
} // namespace

std::unique_ptr<midiLearnSource> moduleLearnSource (jcModule& module)
{
    return std::make_unique<moduleSource> (module, dynamic_cast<jcEngine*> (module.getEngine()));
}

juce::String midimapping::typeText (const juce::String& n, int t)
{
    switch (t)
    {
        case 0:
            return "The \"" + n + "\" parameter is \"continuous\" (rotary or slider) controller and probably require a "
                   "BEND or CC type midi control.";
        case 1:
            return "The \"" + n + "\" parameter is a \"switch\" and probably require a NOTE or CC type of midi control.";
        case 3:
            return "The \"" + n + "\" parameter is a \"toggle\" and probably require a NOTE or CC type of midi control.";
        case 2:
            return "The \"" + n + "\" parameter is a \"momentary button\" and probably require a NOTE or CC type of midi "
                   "control. Each incoming MIDI event will activate this GUI element.";
        default:
            return "Error. The \"" + n + "\" parameter is a unknown!";
    }
}

midimapping::midimapping (jcModule* module, juce::Component* parent, genericlistener* l, const juce::String& name,
                          int mappingType_)
    : midimapping (module != nullptr ? moduleLearnSource (*module) : nullptr, parent, l, name, mappingType_)
{
}

midimapping::midimapping (std::unique_ptr<midiLearnSource> s, juce::Component* parent, genericlistener* l,
                          const juce::String& name, int mappingType_)
    : source (std::move (s)), listener (l), parameterName (name), mappingType (mappingType_)
{
    const auto text = palette::accentColour();
    for (auto* label : { &status, &instruction, &type, &error })
    {
        label->setEditable (false);
        label->setColour (juce::Label::textColourId, text);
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
    type.setText (typeText (name, mappingType), juce::dontSendNotification);
    type.setFont (juce::Font (15.0f));
    type.setJustificationType (juce::Justification::centredTop);
    error.setFont (juce::Font (15.0f, juce::Font::bold));
    error.setJustificationType (juce::Justification::centred);
    error.setColour (juce::Label::textColourId, juce::Colour (0xffff6a5a));
    done.onClick = [this] { close(); };
    addAndMakeVisible (done);

    if (source != nullptr)
        source->arm (true);
    startTimer (tickMs);
    if (parent != nullptr)
    {
        parent->addAndMakeVisible (this);
        setBounds (parent->getLocalBounds());
    }
    else
    {
        setSize (bodyWidth + 40, contentHeight + titleHeight + buttonBarHeight + 40);
    }
}

midimapping::~midimapping()
{
    stopTimer();
    if (source != nullptr)
        source->arm (false);
}

bool midimapping::isLearnable (const juce::MidiMessage& m)
{
    return m.isController() || m.isNoteOn() || m.isPitchWheel();
}

void midimapping::tick()
{
    if (source != nullptr && isTimerRunning() && source->hasCaptured())
    {
        message = source->captured();
        const bool buttonLike = mappingType != 0 && mappingType != 1;
        if (buttonLike && message.isPitchWheel())
        {
            error.setText ("MIDI controller must be CC or Note On", juce::dontSendNotification);
            errorCountdown = errorTicks;
            message = juce::MidiMessage();
            // Take the next message: the refused one must not block learning.
            source->arm (true);
            return;
        }
        else if (isLearnable (message))
        {
            stopTimer();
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
            message = juce::MidiMessage();
            source->arm (true);
        }
    }
    if (errorCountdown > 0)
        --errorCountdown;
    if (errorCountdown == 0)
    {
        errorCountdown = -1;
        error.setText ({}, juce::dontSendNotification);
    }
}

void midimapping::close()
{
    if (closing)
        return;
    closing = true;
    stopTimer();
    if (source != nullptr && isLearnable (message))
        source->store (parameterName, message);
    if (listener != nullptr)
        listener->say ("Done");
    setVisible (false);
    juce::Component::SafePointer<midimapping> self (this);
    juce::MessageManager::callAsync ([self] {
        if (self != nullptr)
            delete self.getComponent();
    });
}

void midimapping::resized()
{
    const int h = contentHeight + titleHeight + buttonBarHeight;
    body = juce::Rectangle<int> (bodyWidth, h).withCentre (getLocalBounds().getCentre());
    const int x = body.getX() + 16, y = body.getY() + titleHeight + 8;
    instruction.setBounds (x, y + 8, 568, 24);
    error.setBounds (x + 80, y + 36, 408, 24);
    status.setBounds (x + 80, y + 68, 416, 24);
    type.setBounds (x + 64, y + 128 - 8, 440, 48);
    done.setBounds (body.getCentreX() - 50, body.getBottom() - buttonBarHeight - 6, 100, buttonBarHeight);
}

void midimapping::paint (juce::Graphics& g)
{
    g.fillAll (palette::overlayColour());
    g.setColour (palette::panelShadowColour());
    g.fillRoundedRectangle (body.toFloat().translated (4.0f, 6.0f), 6.0f);
    g.setColour (palette::baseColour().darker (0.6f));
    g.fillRoundedRectangle (body.toFloat(), 6.0f);
    const auto titleBar = body.withHeight (titleHeight);
    g.setColour (palette::darkColour());
    g.fillRoundedRectangle (titleBar.toFloat(), 6.0f);
    g.setColour (palette::accentColour());
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText ("MIDI mapping", titleBar.reduced (10, 0), juce::Justification::centredLeft, false);
    const int x = body.getX() + 16, y = body.getY() + titleHeight + 8;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x1effca00), (float) x + 80.0f, (float) y + 104.0f,
                                             juce::Colour (0x00f2ca0b), (float) x + 80.0f, (float) y + 216.0f, false));
    g.fillRect (x + 28, y + 100, 516, 76);
    g.setColour (palette::accentColour().withAlpha (0.5f));
    g.drawRoundedRectangle (body.toFloat().reduced (0.5f), 6.0f, 1.0f);
}

void midimapping::mouseDown (const juce::MouseEvent& e)
{
    if (! body.contains (e.getPosition()))
        close();
}
} // namespace tubeforge
