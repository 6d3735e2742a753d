#include "hosts/plugin/processor.h"

#include "gui/controls/automationnames.h"
#include "gui/controls/singletooltipwindow.h"
#include "gui/editor/enginegui.h"

#include "platform/datafolder.h"
#include "platform/notifier.h"
#include "storage/filegate.h"
#include "storage/settings.h"

#include <mutex>

namespace tubeforge
{
namespace
{
const char* const automationNames[] = { "Amp gain", "Bass",     "Mid",      "Treble",   "Volume",  "Stomp gain",
                                        "Stomp tone", "Stomp volume", "Eq 1", "Eq 2", "Eq 3", "Knob 1", "Knob 2",
                                        "Knob 3",   "Knob 4",   "Knob 5",   "Switch 1", "Switch 2", "Switch 3",
                                        "Switch 4", "Switch 5", "Misc 1",   "Misc 2",   "Misc 3",  "Misc 4",
                                        "Misc 5" };

juce::StringArray& automationTypeNames()
{
    static juce::StringArray names;
    return names;
}

// One host parameter: its value and text come from the engine's automation relays.
class automationParameter : public juce::AudioProcessorParameterWithID
{
public:
    automationParameter (jAudioProcessor& p, int i)
        : juce::AudioProcessorParameterWithID (juce::ParameterID (getAutomationParameterId (i), 1),
                                               getAutomationTypeName (i)),
          processor (p), index (i)
    {
    }

    float getValue() const override { return processor.getAutomationParameter (index); }
    void setValue (float newValue) override { processor.setAutomationParameter (index, newValue); }
    float getDefaultValue() const override { return 0.0f; }
    juce::String getText (float, int) const override { return processor.getAutomationParameterText (index); }
    float getValueForText (const juce::String& text) const override { return text.getFloatValue(); }

private:
    jAudioProcessor& processor;
    int index;
};
} // namespace

void fillAutomationTypeNames()
{
    static std::once_flag once;
    std::call_once (once, [] {
        for (auto* n : automationNames)
            automationTypeNames().add (n);
    });
}

int getNumAutomationTypes()
{
    fillAutomationTypeNames();
    return automationTypeNames().size();
}

juce::String getAutomationTypeName (int index)
{
    fillAutomationTypeNames();
    if (index < 0 || index >= automationTypeNames().size())
        return "Un-named automation type";
    return automationTypeNames()[index];
}

juce::String getAutomationParameterId (int index)
{
    return getAutomationTypeName (index).toLowerCase().replaceCharacter (' ', '_');
}

jAudioProcessor* createPluginFilter()
{
    initDataFolder();
    fillAutomationTypeNames();
    return new jAudioProcessor();
}

jAudioProcessor::jAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    fillAutomationTypeNames();
    for (int i = 0; i < getNumAutomationTypes(); ++i)
        addParameter (new automationParameter (*this, i));
    storedSampleRate = -1.0;
    singleTooltipWindow::ensure(); // later processors share it
    engine.reset (createEngine (this));
}

jAudioProcessor::~jAudioProcessor()
{
    engine.reset();
}

bool jAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo())
           && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
}

void jAudioProcessor::prepareToPlay (double sampleRate, int)
{
    if (prepared)
        return;
    storedSampleRate = sampleRate;
    prepared = true;
    engine->setSampleRate ((float) sampleRate);
    engine->prepare();
    // A fresh instance plays its default preset from the first block: the changes its circuits hand to the
    // parameter thread while it loads are applied here, as an offline render applies them.
    if (defaultPresetPending.exchange (false) && loadDefaultPreset())
        engine->getParamThread().drainQueue();
}

void jAudioProcessor::releaseResources()
{
    prepared = false;
    engine->releaseResources();
}

void jAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedLock sl (getCallbackLock());
    // Rendering offline, a block waits for a busy engine rather than fading (every export is the same).
    engine->setRendersOffline (isNonRealtime());
    if (! midi.isEmpty())
        engine->handleMidi (midi);
    const int channels = buffer.getNumChannels();
    float* pointers[2] { channels > 0 ? buffer.getWritePointer (0) : nullptr,
                         channels > 1 ? buffer.getWritePointer (1) : nullptr };
    engine->process (pointers, pointers, buffer.getNumSamples());
}

juce::AudioProcessorEditor* jAudioProcessor::createEditor()
{
    // The controls' mapping menus offer the host parameters of this plug-in.
    installAutomationNames ({ [] { return getNumAutomationTypes(); }, [] (int i) { return getAutomationTypeName (i); } });
    return new jEngineGUI (*this, *engine);
}

void jAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    if (defaultPresetPending
        && readRegularFile (dataFolderLocation::defaultPreset(), maxStateFileBytes, destination).wasOk())
        return;
    engine->getPresetFromEngine (destination, stateSave::hostChunk);
}

void jAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;
    defaultPresetPending = false;
    juce::MemoryBlock block (data, (size_t) sizeInBytes);
    engine->setPresetToEngine (block, false);
}

bool jAudioProcessor::loadDefaultPreset()
{
    const auto file = dataFolderLocation::defaultPreset();
    juce::MemoryBlock state;
    if (! file.exists())
        return false;
    if (const auto read = readRegularFile (file, maxStateFileBytes, state); read.failed())
    {
        jNotifier::showAlert (read.getErrorMessage() + " The program starts without the default preset.",
                              jNotifier::programTitle);
        return false;
    }
    return engine->setPresetToEngine (state, false);
}

void jAudioProcessor::setCurrentProgram (int index)
{
    if (index != 0)
        return;
    defaultPresetPending = false;
    loadDefaultPreset();
}

const juce::String jAudioProcessor::getProgramName (int index)
{
    return index == 0 ? juce::String ("Factory default") : juce::String();
}

float jAudioProcessor::getAutomationParameter (int index)
{
    return engine != nullptr ? engine->getAutomationValue (index) : 0.0f;
}

juce::String jAudioProcessor::getAutomationParameterText (int index)
{
    return engine != nullptr ? engine->getAutomationText (index) : juce::String ("Not automated");
}

void jAudioProcessor::setAutomationParameter (int index, float value)
{
    if (hostEchoGuardOpen && engine != nullptr)
        engine->setAutomationValue (index, value);
}

void jAudioProcessor::beginAutomationGesture (int index)
{
    if (auto* p = getParameters()[index])
        p->beginChangeGesture();
}

void jAudioProcessor::reportAutomationValue (int index, float value)
{
    if (auto* p = getParameters()[index])
        p->setValueNotifyingHost (value);
}

void jAudioProcessor::endAutomationGesture (int index)
{
    if (auto* p = getParameters()[index])
        p->endChangeGesture();
}

void jAudioProcessor::notifyAutosave()
{
    if (autosaveRunning || autosaveListener == nullptr)
        return;
    autosaveRunning = true;
    autosaveListener->say ("autosave");
    autosaveRunning = false;
}
} // namespace tubeforge
