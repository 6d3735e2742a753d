// The base operations of every circuit: construction, pins and connections, meta walks, probes, module and
// engine hooks. Parameters are in circuitparameters.cpp, the anti-aliasing entry points in antialias.cpp.

#include "framework/circuit.h"

#include "platform/datafolder.h"
#include "platform/notifier.h"

#include <atomic>

namespace tubeforge
{
namespace
{
// One factory for the whole process, null until installed; atomic because it may be set and read
// on different threads.
std::atomic<jcCircuitCommon::panelFactory> installedPanelFactory { nullptr };

// A name used as one folder or file name: characters that would make it reach elsewhere (separators, a name of
// only "." or "..") are dropped or escaped.
juce::String singlePathComponent (const juce::String& name)
{
    auto legal = juce::File::createLegalFileName (name);
    // "." and ".." hold only legal characters and would pass unchanged; ".." becomes "_..", a
    // plain child name instead of the parent folder.
    if (legal == "." || legal == "..")
        legal = "_" + legal;
    return legal;
}
} // namespace

processFunction II_circuit::fetchStepFunction (bool mono)
{
    return adoptStepFunction (getProcessFunction (mono), mono);
}

processFunction II_circuit::adoptStepFunction (processFunction chosen, bool mono)
{
    // The thunk gives the kernel itself to a circuit not wired through the anti-aliasing slots; one wired through
    // them keeps feeding them when its post low-pass is taken away (the module's upsampled quality may leave it out).
    return getProcessThunk (chosen, mono);
}

jcCircuitCommon::jcCircuitCommon (const juce::String& type, int id, juce::ValueTree parameters,
                                  jSimpleArchive* sourceArchive, II_module* owningModule, bool is64bit)
    : parameterTree (std::move (parameters)),
      typeName (type),
      suid (id),
      archive (sourceArchive),
      module (owningModule)
{
    bIs64bit = is64bit;
    // Each pin knows its circuit and number, so code that holds only a pin, such as getSourceMeta
    // or collectListenerMeta, can put its question to the right circuit. The pointers stay valid
    // because circuits cannot be copied.
    for (int i = 0; i < numPins; ++i)
    {
        inputs[(size_t) i].owner = this;
        inputs[(size_t) i].index = i;
        outputs[(size_t) i].owner = this;
        outputs[(size_t) i].index = i;
    }
    circuitLock = module != nullptr ? module->getEngineLock() : nullptr;
}

jcCircuitCommon::~jcCircuitCommon() = default;

// ---- meta values --------------------------------------------------------------------------------------------

juce::var jcCircuitCommon::getOutputMeta (int, const juce::String&)
{
    // A void value stands for "no answer"; circuits that have one override this.
    return {};
}

juce::var jcCircuitCommon::getInputMeta (int, const juce::String&)
{
    return {};
}

// Matches names without regard to case, unlike the pin lookups further down, which compare
// exactly. The first matching output answers.
juce::var jcCircuitCommon::getOutputMetaByName (const juce::String& pinName, const juce::String& key)
{
    if (pinName.isEmpty())
        return {};  // unnamed pins take no part
    for (int i = 0; i < numPins; ++i)
        if (getOutputPinName (i).equalsIgnoreCase (pinName))
            return getOutputMeta (i, key);
    return {};
}

// Asks one step upstream, with the source pin's number and not the input's: if input 2 hangs on
// output 0 of another circuit, that circuit is asked for its output 0. The input must lie in 0 to
// 7; an unconnected one gives void.
juce::var jcCircuitCommon::getSourceMeta (int input, const juce::String& key)
{
    auto* source = inputs[(size_t) input].source;
    if (source == nullptr || source->owner == nullptr)
        return {};
    return source->owner->getOutputMeta (source->index, key);
}

// The result has one entry per listener, in the order of the pin's list; a pin without an owner
// gives void rather than being left out, so positions still match.
std::vector<juce::var> jcCircuitCommon::collectListenerMeta (int output, const juce::String& key)
{
    const auto listeners = outputs[(size_t) output].listeners;  // a copy: the walk may connect further pins
    std::vector<juce::var> result;
    result.reserve (listeners.size());
    for (auto* pin : listeners)
        result.push_back (pin->owner != nullptr ? pin->owner->getInputMeta (pin->index, key) : juce::var());
    return result;
}

int jcCircuitCommon::parameterChanged (const juce::String&, const juce::var&)
{
    return 0;
}

bool jcCircuitCommon::changesNetlist (const juce::String&)
{
    return true;
}

// ---- module hooks ----------------------------------------------------------------------------------------------

void jcCircuitCommon::requestModuleUpdate()
{
    if (module != nullptr)
        module->reanalyseForEdit();
}

void jcCircuitCommon::refreshModuleGui()
{
    if (module != nullptr)
        module->refreshGUI();
}

// ---- pins and connections ------------------------------------------------------------------------------------

void jcCircuitCommon::storePosition (std::pair<float, float> xy)
{
    position = xy;
    if (module != nullptr)
        module->storeCircuitPosition (suid, xy.first, xy.second);
}

// Adds direct sources only; reaching further up takes a call on each circuit added. The visited
// marks must be cleared before a walk begins, as this only sets them. Marking a source at once
// keeps it from being listed twice when two pins hang on it.
void jcCircuitCommon::collectUpstream (std::vector<II_circuit*>& list)
{
    auto visit = [&list] (const inputPin& pin)
    {
        auto* source = pin.getSourceCircuit();
        if (source == nullptr || source->visited)
            return;
        if (source->getTypeName().containsIgnoreCase ("moduleinput"))
            return;  // the module adds its input circuits itself
        source->visited = true;
        list.push_back (source);
    };

    // With an active input of 2, only the source of input 2 is collected; a number of 8 or more
    // collects nothing, and a negative one falls through to all inputs.
    const int active = getActiveInput();
    if (active >= 0)
    {
        if (active < numPins)
            visit (inputs[(size_t) active]);
        return;
    }
    for (auto& pin : inputs)
        visit (pin);
}

// Names one pin at most. The search goes by index, the input before the output at each: a name on
// output 1 and input 3 finds the output, on output 1 and input 1 the input.
bool jcCircuitCommon::setPinNode (const juce::String& pinName, const juce::String& nodeName)
{
    if (pinName.isEmpty())
        return false;  // unnamed pins take no part
    for (int i = 0; i < numPins; ++i)
    {
        if (inputs[(size_t) i].name == pinName)
        {
            inputs[(size_t) i].node = nodeName;
            return true;
        }
        if (outputs[(size_t) i].name == pinName)
        {
            outputs[(size_t) i].node = nodeName;
            return true;
        }
    }
    return false;
}

// Connects all inputs on the node to one source. Pin nodes must be set beforehand, and so must the
// oversampling and post low-pass settings: they decide here whether a pin reads its source
// directly or through a slot, and a later change does not redirect the pin.
void jcCircuitCommon::connectNode (outputPin* source, const juce::String& nodeName)
{
    if (source == nullptr || nodeName.isEmpty())
        return;
    const bool antiAliased = bIsOversampled || iPostLp_kHz > 0;
    for (auto& pin : inputs)
    {
        if (pin.node != nodeName)
            continue;
        // Only pins whose names begin with "In" go through slots; the others read the source's
        // value as it is.
        if (antiAliased && pin.name.startsWithIgnoreCase ("In"))
        {
            ++antiAliasInputCount;
            filteredOutput = &outputs[0].value;
            if (antiAliasSource == nullptr || antiAliasSource == &source->value)
            {
                // The first source takes the circuit's own slot, and further pins on it share that
                // slot. With In1 and In2 on source A and In3 on source B, the first two read
                // antiAliasSlot and In3 reads the slot of the first extra path.
                antiAliasSource = &source->value;
                pin.value = &antiAliasSlot;
            }
            else
            {
                // Another source: a path of its own (one per source, shared by the pins on it).
                antiAliasPath* path = nullptr;
                for (auto& p : extraInputPaths)
                    if (p->value == &source->value)
                        path = p.get();
                if (path == nullptr)
                {
                    // Held by pointer because pins keep the address of the path's slot: the vector
                    // may move its elements as it grows, but the paths themselves stay put.
                    extraInputPaths.push_back (std::make_unique<antiAliasPath>());
                    path = extraInputPaths.back().get();
                    path->value = &source->value;
                }
                pin.value = &path->slot;
            }
        }
        else
        {
            pin.value = &source->value;
        }
        // The true source is recorded even when the value comes from a slot, so meta queries and
        // upstream walks still reach the real circuit.
        pin.source = source;
        source->addListener (&pin);
    }
}

void jcCircuitCommon::setBlockBuffers (float* left, float* right)
{
    blockCursorLeft = left;
    blockCursorRight = right;
}

// An unnamed pin is never reported as unconnected, so false does not prove that a connection
// exists.
bool jcCircuitCommon::isPinUnconnected (int index, bool output)
{
    if (output)
    {
        const auto& pin = outputs[(size_t) index];
        return pin.isNamed() && pin.listeners.empty();
    }
    const auto& pin = inputs[(size_t) index];
    return pin.isNamed() && pin.source == nullptr;
}

bool jcCircuitCommon::isPinConnected (const juce::String& pinName)
{
    if (pinName.isEmpty())
        return false;
    for (int i = 0; i < numPins; ++i)
    {
        if (inputs[(size_t) i].name == pinName)
            return inputs[(size_t) i].source != nullptr;
        if (outputs[(size_t) i].name == pinName)
            return ! outputs[(size_t) i].listeners.empty();
    }
    return false;
}

bool jcCircuitCommon::hasInputPin (const juce::String& name)
{
    return getInputPinIndex (name) >= 0;
}

bool jcCircuitCommon::hasOutputPin (const juce::String& name)
{
    return getOutputPinIndex (name) >= 0;
}

// Without the test for an empty name, an empty query would match the first unnamed pin instead of
// giving -1.
int jcCircuitCommon::getInputPinIndex (const juce::String& name)
{
    if (name.isNotEmpty())
        for (int i = 0; i < numPins; ++i)
            if (inputs[(size_t) i].name == name)
                return i;
    return -1;
}

int jcCircuitCommon::getOutputPinIndex (const juce::String& name)
{
    if (name.isNotEmpty())
        for (int i = 0; i < numPins; ++i)
            if (outputs[(size_t) i].name == name)
                return i;
    return -1;
}

// On false both results are left untouched, so the caller must not read them.
bool jcCircuitCommon::getInputSource (int index, II_circuit*& sourceCircuit, juce::String& sourceOutputName)
{
    const auto* source = inputs[(size_t) index].source;
    if (source == nullptr)
        return false;
    sourceCircuit = source->owner;
    sourceOutputName = source->name;
    return true;
}

// ---- probes --------------------------------------------------------------------------------------------------

void jcCircuitCommon::stepWithProbeSweep()
{
    // The kernel steps first, so that the probe acts on the output after this sample has been
    // computed; the other way round the kernel would write last. Only the mono function is run.
    if (! monoStepFunction.isNull())
        monoStepFunction();
    if (probeOutput >= 0 && probeOutput < numPins)
        outputs[(size_t) probeOutput].stepSweep();
}

void jcCircuitCommon::stepWithProbePlayback()
{
    if (! monoStepFunction.isNull())
        monoStepFunction();
    if (probeOutput >= 0 && probeOutput < numPins)
        outputs[(size_t) probeOutput].stepPlayback();
}

// Sets the signal up but does not choose the output: stepWithProbeSweep steps the one named by
// selectProbeOutput, and none while that is -1. The output number is not checked here.
void jcCircuitCommon::setProbeSweep (int output, double amplitude, int length, double startHz, double rate)
{
    outputs[(size_t) output].setSweep (amplitude, length, startHz, rate);
}

void jcCircuitCommon::setProbePlayback (int output, const double* samples, int count, double gain)
{
    outputs[(size_t) output].setPlayback (samples, count, gain);
}

// ---- panel ---------------------------------------------------------------------------------------------------

void jcCircuitCommon::setPanelFactory (panelFactory factory)
{
    installedPanelFactory.store (factory);
}

circuitpanel* jcCircuitCommon::createPanel (const circuitPanelArguments& arguments, bool restricted)
{
    // Once set this stays set: a later unrestricted call does not clear it.
    if (restricted)
        tweakRestricted = true;
    // Read once into a local, so the null test and the call see the same factory even if another
    // is installed in between.
    auto factory = installedPanelFactory.load();
    return factory != nullptr ? factory (typeName, this, arguments) : nullptr;
}

// ---- engine hooks --------------------------------------------------------------------------------------------

II_engine* jcCircuitCommon::getEngine() const
{
    return module != nullptr ? module->getEngine() : nullptr;
}

void jcCircuitCommon::startFreeRunning()
{
    if (auto* engine = getEngine())
        engine->addFreeRunningModule (module);
}

void jcCircuitCommon::stopFreeRunning()
{
    if (auto* engine = getEngine())
        engine->removeFreeRunningModule (module);
}

void jcCircuitCommon::setProfilingModule (bool on)
{
    if (auto* engine = getEngine())
        engine->setProfilingModule (on ? module : nullptr);
}

juce::var jcCircuitCommon::askEngine (const juce::String& key)
{
    if (auto* engine = getEngine())
        return engine->getParameterValue (key);
    return {};
}

void jcCircuitCommon::sayEngine (const juce::String& key, const juce::var& value)
{
    if (auto* engine = getEngine())
        engine->paramToCore (key, value, true, true);
}

genericlistener* jcCircuitCommon::getEngineListener()
{
    return getEngine();
}

// Builds data folder / "module presets" / module name / preset name, making the folder on first
// use. A missing module, a folder that cannot be made and a missing engine each give false, but
// only the folder failure shows a message.
bool jcCircuitCommon::saveModulePreset (const juce::String& name)
{
    if (module == nullptr)
        return false;
    const auto folder = dataFolderLocation::get()
                            .getChildFile ("module presets")
                            .getChildFile (singlePathComponent (module->getName()));
    if (! folder.isDirectory())
    {
        const auto result = folder.createDirectory();
        if (result.failed())
        {
            module->showMessage ("Could not create folder for module presets.\n" + result.getErrorMessage());
            return false;
        }
    }
    // The extension is added before the clean-up, so the name that is checked is the whole name
    // that is written: "a/b" becomes "ab.t4module".
    const auto file = folder.getChildFile (singlePathComponent (name + ".t4module"));
    auto* engine = getEngine();
    return engine != nullptr && engine->saveModulePreset (module, file);
}

void jcCircuitCommon::reportMessage (const juce::String& text) const
{
    if (module != nullptr)
        module->showMessage (text);
    else
        jNotifier::showAlert (text, jNotifier::programTitle);
}
} // namespace tubeforge
