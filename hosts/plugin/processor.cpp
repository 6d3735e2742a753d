#include "hosts/plugin/processor.h"

#include "hosts/plugin/displayloss.h"
#include "hosts/plugin/factoryprograms.h"

#include "gui/controls/automationnames.h"
#include "gui/editor/enginegui.h"

#include "platform/datafolder.h"
#include "platform/notifier.h"
#include "storage/filegate.h"
#include "storage/settings.h"
#include "storage/staterecord.h"

#include <cmath>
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

// One host parameter: its value and text come from the engine's automation relays. For the VST3, whose host is told
// when the rig changes, its name, default and steps come from the control of the rig it is bound to (an unbound one
// keeps its automation name, 0 and no steps). The LV2's description is written into its bundle once, when the
// bundle is made, and its hosts read it from there whatever rig plays: there it is the parameter's own, true of every
// rig (its automation name, a value from 0 to 1 without steps or unit), with the fresh instance's value as default.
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
    float getDefaultValue() const override
    {
        const auto d = processor.describeHostParameter (index);
        return d.bound ? processor.toHostValue (index, juce::jlimit (0.0f, 1.0f, d.value)) : 0.0f;
    }
    juce::String getName (int maximumStringLength) const override
    {
        const auto d = describedForHost();
        const auto text = d.bound && d.name.isNotEmpty() ? d.name : getAutomationTypeName (index);
        return maximumStringLength > 0 ? text.substring (0, maximumStringLength) : text;
    }
    juce::String getLabel() const override { return describedForHost().unit; }
    bool isDiscrete() const override { return describedForHost().positions > 1; }
    bool isBoolean() const override { return describedForHost().positions == 2; }
    int getNumSteps() const override
    {
        const auto positions = describedForHost().positions;
        return positions > 1 ? positions : juce::AudioProcessor::getDefaultNumParameterSteps();
    }
    juce::String getText (float value, int maximumLength) const override
    {
        const auto text = processor.getAutomationParameterText (index, value);
        return maximumLength > 0 ? text.substring (0, maximumLength) : text;
    }
    float getValueForText (const juce::String& text) const override
    {
        return processor.getAutomationParameterValueForText (index, text);
    }

private:
    // The bound control's description, or for the LV2 none (its own name, no steps, no unit).
    hostParameterDescription describedForHost() const
    {
        if (processor.wrapperType == juce::AudioProcessor::wrapperType_LV2)
            return {};
        return processor.describeHostParameter (index);
    }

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

namespace
{
// The engine held busy for a state load (when asked): the audio thread's blocks do not run the rig meanwhile, and
// play on from its recent output until the new rig runs.
class busyScope
{
public:
    busyScope (jcEngine& e, bool raise) : engine (raise ? &e : nullptr)
    {
        if (engine != nullptr)
        {
            engine->raiseLoadHold();
            engine->raiseBusyCounter();
        }
    }
    ~busyScope()
    {
        if (engine != nullptr)
        {
            engine->lowerBusyCounter();
            engine->lowerLoadHold();
        }
    }
    busyScope (const busyScope&) = delete;
    busyScope& operator= (const busyScope&) = delete;

private:
    jcEngine* engine;
};
} // namespace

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
    // Nothing here touches the windowing system: hosts without a display (render farms, command-line hosts) load
    // the plug-in too, and a display that goes away must not take the host with it. The tooltip window comes with
    // the first editor.
    engine.reset (createEngine (this));
    factoryFound = dataFolderLocation::factory().isDirectory();
}

jAudioProcessor::~jAudioProcessor()
{
    cancelPendingUpdate();
    engine.reset();
}

bool jAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    // A VST3 keeps its stereo buses: a host that narrows a bus to mono may still hand over the channels the bus had
    // when the plug-in was made (Ardour 7 does, for a mono track), and JUCE's wrapper then hands the processor silence.
    // On stereo buses a mono track's DI arrives on the first channel with the second silent, and the engine's mono
    // sum plays it at its own level.
    if (wrapperType == wrapperType_VST3)
        return in == juce::AudioChannelSet::stereo() && out == juce::AudioChannelSet::stereo();
    return (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo())
           && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
}

void jAudioProcessor::prepareToPlay (double sampleRate, int blockSize)
{
    if (prepared)
        return;
    // Everything that arrived before (a restored state, parameter values, the default preset) is in place before
    // the engine is prepared, so the first block plays the same rig whenever the state came.
    engine->getParamThread().deliverQueued();
    const bool defaultPresetLoaded = loadPendingDefaultPreset();
    defaultPresetPending = false;
    storedSampleRate = sampleRate;
    // The dry input a bypass fades against; a longer block than the host announced switches without a fade.
    dryInput.setSize (2, juce::jmax (blockSize, 8192), false, true, false);
    wetGain = 1.0f;
    prepared = true;
    engine->setSampleRate ((float) sampleRate);
    settleEngine();
    refreshTail();
    if (defaultPresetLoaded)
        reportParameterValues();
}

bool jAudioProcessor::loadPendingDefaultPreset()
{
    const std::lock_guard<std::recursive_mutex> lock (defaultPresetMutex);
    if (! defaultPresetPending)
        return false;
    if (! defaultPresetTried)
    {
        defaultPresetTried = true;
        loadingPendingDefault = true;
        defaultPresetLoadedEarly = loadDefaultPreset();
        loadingPendingDefault = false;
    }
    return defaultPresetLoadedEarly;
}

hostParameterDescription jAudioProcessor::describeHostParameter (int index)
{
    // The LV2's parameters are described once, when the bundle is made, and its hosts read them from there: only
    // their defaults (the fresh instance's values) come from the default preset.
    if (defaultPresetPending && ! defaultPresetTried)
        loadPendingDefaultPreset();
    const juce::ScopedLock sl (descriptionLock);
    return index >= 0 && index < (int) hostParameters.size() ? hostParameters[(size_t) index]
                                                             : hostParameterDescription {};
}

void jAudioProcessor::refreshHostParameters()
{
    auto described = describeHostParameters (*engine, getNumAutomationTypes());
    const juce::ScopedLock sl (descriptionLock);
    for (size_t i = 0; i < hostPositions.size(); ++i)
        hostPositions[i] = i < described.size() ? described[i].positions : 0;
    hostParameters = std::move (described);
}

void jAudioProcessor::refreshTail()
{
    double tail = amplifierTailSeconds;
    for (int chain = 0; chain < jcEngine::numChains; ++chain)
        for (auto* m : engine->getProcessingList (chain))
            tail += m->ringSeconds (tailFallDecibels);
    tailSeconds = tail;
}

void jAudioProcessor::rigChanged()
{
    if (engine == nullptr)
        return;
    refreshHostParameters();
    refreshTail();
    if (loadingPendingDefault)
        return;
    // The host asks for the new names and defaults once the call that changed the rig has returned: a host that
    // holds a lock while it hands over a state would wait on itself.
    triggerAsyncUpdate();
}

void jAudioProcessor::handleAsyncUpdate()
{
    updateHostDisplay (ChangeDetails().withParameterInfoChanged (true));
}

void jAudioProcessor::reportParameterValues()
{
    // The host shows (and automates from) the values it was last told: after a preset the plug-in loaded on its own,
    // it learns the new ones, as it does after a state it restored itself.
    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

void jAudioProcessor::settleEngine()
{
    // What the modules' preparation hands to the parameter thread is applied here too, so the first block never
    // depends on when that thread ran.
    auto& thread = engine->getParamThread();
    thread.deliverQueued();
    engine->prepare();
    thread.deliverQueued();
}

void jAudioProcessor::releaseResources()
{
    prepared = false;
    engine->releaseResources();
}

void jAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processStamped (buffer, midi, false);
}

void jAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processStamped (buffer, midi, true);
}

bool jAudioProcessor::addStampedChange (int parameterIndex, int sampleOffset, float value) noexcept
{
    if (parameterIndex < 0 || parameterIndex >= (int) hostPositions.size())
        return false;
    if (! isNonRealtime())
    {
        // Live, a parameter takes one change a block, its last, at its sample: what a control asks to be analysed
        // is put in service by the parameter thread a little later anyway, and every change applied on the audio
        // thread costs it as much as the one change a block did before.
        for (int i = 0; i < stampedCount; ++i)
            if (stampedChanges[(size_t) i].index == parameterIndex)
            {
                for (int j = i + 1; j < stampedCount; ++j)
                    stampedChanges[(size_t) j - 1] = stampedChanges[(size_t) j];
                --stampedCount;
                break;
            }
    }
    if (stampedCount >= maxStampedChanges)
        return false;
    // Kept in the order of their samples; within a sample, in the order they came.
    int at = stampedCount;
    while (at > 0 && stampedChanges[(size_t) at - 1].offset > sampleOffset)
    {
        stampedChanges[(size_t) at] = stampedChanges[(size_t) at - 1];
        --at;
    }
    stampedChanges[(size_t) at] = { parameterIndex, sampleOffset, value };
    ++stampedCount;
    return true;
}

void jAudioProcessor::processStamped (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed)
{
    const int n = buffer.getNumSamples();
    if (stampedCount == 0 || n <= 0)
    {
        stampedCount = 0;
        processWithBypass (buffer, midi, bypassed);
        return;
    }
    // Each part of the block starts with the changes stamped with its first sample (a stamp past the block's end
    // falls on its last sample); the block's MIDI goes with its first part, as it went with the whole block.
    int start = 0, next = 0;
    while (start < n)
    {
        while (next < stampedCount && juce::jlimit (0, n - 1, stampedChanges[(size_t) next].offset) <= start)
        {
            const auto& change = stampedChanges[(size_t) next++];
            setAutomationParameter (change.index, change.value);
        }
        const int end = next < stampedCount ? juce::jlimit (start + 1, n, stampedChanges[(size_t) next].offset) : n;
        juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, end - start);
        processWithBypass (part, start == 0 ? midi : noMidi, bypassed);
        start = end;
    }
    stampedCount = 0;
}

void jAudioProcessor::processWithBypass (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed)
{
    const juce::ScopedLock sl (getCallbackLock());
    if (! factoryFound)
    {
        // Without the factory data folder no rig can play as it should (the user was told where it was looked for):
        // the plug-in plays nothing rather than the bare input; bypassed, the input passes as it came.
        if (! bypassed)
            buffer.clear();
        return;
    }
    applyHostChanges();
    if (! midi.isEmpty())
        engine->handleMidi (midi);
    const int channels = buffer.getNumChannels();
    float* pointers[2] { channels > 0 ? buffer.getWritePointer (0) : nullptr,
                         channels > 1 ? buffer.getWritePointer (1) : nullptr };
    const int n = buffer.getNumSamples();
    const float target = bypassed ? 0.0f : 1.0f;
    if (wetGain == 1.0f && target == 1.0f)
    {
        engine->process (pointers, pointers, n);
        return;
    }
    if (n > dryInput.getNumSamples() || storedSampleRate <= 0.0)
    {
        wetGain = target;
        if (target == 1.0f)
            engine->process (pointers, pointers, n);
        return;
    }
    const int used = juce::jmin (2, channels);
    for (int c = 0; c < used; ++c)
        dryInput.copyFrom (c, 0, buffer, c, 0, n);
    // The rig keeps playing while bypassed, so it comes back where it would be, without a jump of its own.
    engine->process (pointers, pointers, n);
    if (wetGain == 0.0f && target == 0.0f)
    {
        for (int c = 0; c < used; ++c)
            buffer.copyFrom (c, 0, dryInput, c, 0, n); // bypassed: the input passes as it came
        return;
    }
    const float step = (float) (1.0 / (bypassFadeSeconds * storedSampleRate));
    float g = wetGain;
    for (int i = 0; i < n; ++i)
    {
        g = target > g ? juce::jmin (target, g + step) : juce::jmax (target, g - step);
        for (int c = 0; c < used; ++c)
            pointers[c][i] = pointers[c][i] * g + dryInput.getSample (c, i) * (1.0f - g);
    }
    wetGain = g;
}

void jAudioProcessor::applyHostChanges()
{
    // The host's automation of this block applies where the block starts. Rendering offline, what it asked of
    // the parameter thread is applied now as well, so every export of the same session is the same.
    engine->setRendersOffline (isNonRealtime());
    engine->applyQueuedAutomation (isNonRealtime());
    if (isNonRealtime())
        engine->getParamThread().deliverQueued();
}

juce::AudioProcessorEditor* jAudioProcessor::createEditor()
{
    // The controls' mapping menus offer the host parameters of this plug-in.
    installAutomationNames ({ [] { return getNumAutomationTypes(); }, [] (int i) { return getAutomationTypeName (i); } });
    auto* editor = new jEngineGUI (*this, *engine);
    // The editor opened the display: the host must outlive it (a closed editor leaves the connection open).
    surviveDisplayLoss();
    return editor;
}

void jAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    if (defaultPresetPending
        && readRegularFile (dataFolderLocation::defaultPreset(), maxStateFileBytes, destination).wasOk())
        return;
    // Host values that still wait for a block are part of the state the host asks for.
    engine->applyQueuedAutomation (true);
    engine->getPresetFromEngine (destination, stateSave::hostChunk);
}

void jAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;
    defaultPresetPending = false;
    juce::MemoryBlock block (data, (size_t) sizeInBytes);
    // A state restored while prepared starts from the same clean preparation as one restored before. Hosts restore
    // from their own threads while the audio thread keeps calling for blocks (Ardour loads a preset from its window
    // while its engine runs): the engine stays busy from the first change to the end of the preparation, so no
    // block ever runs a rig that is only half set up. Those blocks play on from the old rig's recent output, fading
    // slowly, and the new rig cross-fades in from it (offline they wait for it).
    // While it plays live the new rig is built beside the old one, which plays on untouched until the new one
    // takes over, prepared as freshly, under a hold of a moment.
    const bool beside = prepared && engine->buildsBeside();
    const busyScope busy (*engine, prepared && ! beside);
    if (engine->setPresetToEngine (block, false) && prepared && ! beside)
        settleEngine();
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

int jAudioProcessor::getNumPrograms()
{
    // A host counts at least one program.
    return juce::jmax (1, (int) factoryPrograms().size());
}

int jAudioProcessor::getCurrentProgram()
{
    if (currentProgram < 0)
    {
        // The factory preset the default preset is: its engine record names the bank and preset it comes from.
        juce::MemoryBlock preset;
        const auto file = dataFolderLocation::defaultPreset();
        int found = 0;
        if (file.existsAsFile() && readRegularFile (file, maxStateFileBytes, preset).wasOk())
        {
            const auto parsed = parseStateStream (preset.getData(), preset.getSize());
            for (const auto& record : parsed.records)
                if (parsed.ok() && record.kind == globalsRecordKind() && record.tree.isValid())
                    for (size_t i = 0; i < factoryPrograms().size(); ++i)
                        if (factoryPrograms()[i].bank.getFileName() == record.tree.getProperty ("bank_uuid").toString()
                            && factoryPrograms()[i].id == record.tree.getProperty ("preset_uuid").toString())
                            found = (int) i;
        }
        int unset = -1;
        currentProgram.compare_exchange_strong (unset, found);
    }
    return currentProgram;
}

void jAudioProcessor::setCurrentProgram (int index)
{
    const auto& programs = factoryPrograms();
    if (index < 0 || index >= (int) programs.size())
        return;
    juce::MemoryBlock state;
    if (! readFactoryProgram (programs[(size_t) index], state))
    {
        jNotifier::showAlert ("The factory preset \"" + programs[(size_t) index].name + "\" could not be read from "
                                  + programs[(size_t) index].bank.getFullPathName() + ".",
                              jNotifier::programTitle);
        return;
    }
    currentProgram = index;
    // Loaded as a state the host restores; the host did not hand it over, so it learns the new values.
    setStateInformation (state.getData(), (int) state.getSize());
    reportParameterValues();
}

const juce::String jAudioProcessor::getProgramName (int index)
{
    const auto& programs = factoryPrograms();
    return index >= 0 && index < (int) programs.size() ? programs[(size_t) index].name : juce::String();
}

float jAudioProcessor::getAutomationParameter (int index)
{
    return engine != nullptr ? toHostValue (index, engine->getAutomationValue (index)) : 0.0f;
}

int jAudioProcessor::hostSteps (int index) const
{
    return index >= 0 && index < (int) hostPositions.size() ? hostPositions[(size_t) index].load() : 0;
}

float jAudioProcessor::toHostValue (int index, float value) const
{
    // A switch of p positions reads k / p at its k-th (the engine's share of its range); a host steps through
    // 0, 1 / (p - 1), ... 1.
    const int p = hostSteps (index);
    if (p < 2)
        return value;
    const int k = juce::jlimit (0, p - 1, (int) std::floor (value * (float) p + 0.01f));
    return (float) k / (float) (p - 1);
}

float jAudioProcessor::toEngineValue (int index, float value) const
{
    const int p = hostSteps (index);
    if (p < 2)
        return value;
    const int k = juce::jlimit (0, p - 1, (int) std::lround (value * (float) (p - 1)));
    return ((float) k + 0.5f) / (float) p;
}

juce::String jAudioProcessor::getAutomationParameterText (int index)
{
    return engine != nullptr ? engine->getAutomationText (index) : juce::String ("Not automated");
}

juce::String jAudioProcessor::getAutomationParameterText (int index, float value)
{
    return engine != nullptr ? engine->getAutomationTextFor (index, toEngineValue (index, value))
                             : juce::String ("Not automated");
}

float jAudioProcessor::getAutomationParameterValueForText (int index, const juce::String& text)
{
    return engine != nullptr ? toHostValue (index, engine->getAutomationValueForText (index, text)) : 0.0f;
}

void jAudioProcessor::setAutomationParameter (int index, float value)
{
    if (! hostEchoGuardOpen || engine == nullptr)
        return;
    value = toEngineValue (index, value);
    // While prepared the value waits for the next block, whichever thread the host writes from: it then takes
    // effect where that block starts, and the audio thread never waits for an analysis here.
    if (prepared)
        engine->queueAutomationValue (index, value);
    else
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
        p->setValueNotifyingHost (toHostValue (index, value));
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
