/*
 * Lets framework code run in tests without a real engine or module, and gives tests a simple
 * circuit to drive. The fake engine and fake module mostly record calls in public members, which a
 * test reads afterwards, and return fixed or test-set answers. The circuit adds an offset to its
 * signal and counts its runs, so a test can tell from the outputs whether and how often it was
 * processed. Circuits are joined through named pins, so pins are named first, then wired, then
 * processed.
 */
#pragma once
// Small stand-ins for the engine layer and a few test circuits.

#include "framework/circuit.h"
#include "framework/standarddigital.h"

#include <vector>

namespace tubeforge::test
{
class fakeEngine : public II_engine
{
public:
    // Only the name "known" has a value, 42; any other name gives a void var. The name is logged
    // either way.
    juce::var getParameterValue (const juce::String& name) override
    {
        asked.add (name);
        return name == "known" ? juce::var (42) : juce::var();
    }
    // Logs one string per call and accepts every value: name "gain", value 3, record true and
    // force false give "gain=3 record".
    bool paramToCore (const juce::String& name, const juce::var& value, bool record, bool force) override
    {
        said.add (name + "=" + value.toString() + (record ? " record" : "") + (force ? " force" : ""));
        return true;
    }
    bool isProcessorPrepared() override { return prepared; }
    // Pointers are stored as given, without ownership, and duplicates are kept. Removal appends to
    // its own list and leaves freeRunning untouched, so the two lists show the calls and not the
    // current set.
    void addFreeRunningModule (II_module* m) override { freeRunning.push_back (m); }
    void removeFreeRunningModule (II_module* m) override { removed.push_back (m); }
    void setProfilingModule (II_module* m) override { profiling.push_back (m); }
    // Nothing is written to disk. The file is logged even when the module is null, which is the
    // case that returns false.
    bool saveModulePreset (II_module* m, const juce::File& file) override
    {
        savedFiles.push_back (file);
        return m != nullptr;
    }
    void notifyUser (const juce::String& text) override { notes.add (text); }
    void wakeModules() override {}

    bool prepared = false;
    juce::StringArray asked, said, notes;
    std::vector<II_module*> freeRunning, removed, profiling;
    std::vector<juce::File> savedFiles;
};

class fakeModule : public II_module
{
public:
    // The engine is not owned and may be null, so it must outlive the module when given.
    explicit fakeModule (fakeEngine* e = nullptr, juce::String moduleName = "Fake module")
        : engine (e), name (std::move (moduleName))
    {
    }

    // Packs the call into one string, the number first and then a digit per flag: (2, true, false,
    // true) becomes "2101".
    void reinitialise (int ignored, bool setRates, bool prepare, bool rebuild) override
    {
        reinitialisations.add (juce::String (ignored) + (setRates ? "1" : "0") + (prepare ? "1" : "0")
                               + (rebuild ? "1" : "0"));
    }
    void refreshGUI() override { ++guiRefreshes; }
    // The lock depends on the engine: a module built without one reports a null lock, which lets
    // tests reach both cases.
    juce::CriticalSection* getEngineLock() override { return engine != nullptr ? &chainLock : nullptr; }
    II_engine* getEngine() override { return engine; }
    juce::String getName() override { return name; }
    void showMessage (const juce::String& text) override { messages.add (text); }
    void setMeta (const juce::String&, const juce::var&) override {}
    void subscribeMeta (const juce::String&) override {}
    void requestMeta() override {}
    void sendMetaToCircuits (const juce::String&, const juce::var&) override {}
    void refreshCircuitStepFunctions (II_circuit*) override {}
    bool paramToCoreInternal (const juce::String&, const juce::var&, bool) override { return true; }
    float getSampleRate() override { return 44100.0f; }
    int getChannelsInUse() override { return 1; }
    void setChannelsInUse (int) override {}
    void toggleTrueBypass() override {}

    fakeEngine* engine;
    juce::String name;
    juce::CriticalSection chainLock;
    juce::StringArray reinitialisations, messages;
    int guiRefreshes = 0;
};

// A digital circuit with named pins that copies input 0 to output 0 (and input 1 to output 1), adds `offset`, and
// records every parameterChanged call.
template <typename T>
class passCircuit : public standard_digital<T>
{
public:
    passCircuit (const juce::String& typeName, int suid = 1, juce::ValueTree parameters = juce::ValueTree ("p"),
                 jSimpleArchive* archive = nullptr, II_module* module = nullptr)
        : standard_digital<T> (typeName, suid, std::move (parameters), archive, module)
    {
    }

    // Names the pins in list order from pin 0 and returns the circuit, so calls can be chained.
    // The list must not be longer than the pin array, as the loop has no bound of its own.
    passCircuit& inputs_ (std::initializer_list<const char*> names)
    {
        int i = 0;
        for (auto* n : names)
            this->inputs[(size_t) i++].name = n;
        return *this;
    }
    passCircuit& outputs_ (std::initializer_list<const char*> names)
    {
        int i = 0;
        for (auto* n : names)
            this->outputs[(size_t) i++].name = n;
        return *this;
    }

    void prepare() override {}
    // The base class still handles the change, but its result is dropped and `answer` is returned,
    // so a test chooses what the caller sees.
    int parameterChanged (const juce::String& name, const juce::var& value) override
    {
        changes.add (name + "=" + value.toString());
        standard_digital<T>::parameterChanged (name, value);
        return answer;
    }
    int getActiveInput() override { return activeInput; }
    // Output 1 carries the run count on top of input 1: with a zero input the third run gives 3.
    // Both inputs are read through pointers, which must be valid before the first run.
    void processMono() override
    {
        ++runs;
        this->outputs[0].value.left = this->inputs[0].value->left + offset;
        this->outputs[1].value.left = this->inputs[1].value->left + (float) runs;
    }
    // Unlike the mono path, this leaves input 1 unread and puts the bare run count on the left of
    // output 1.
    void processStereo() override
    {
        ++runs;
        this->outputs[0].value.left = this->inputs[0].value->left + offset;
        this->outputs[0].value.right = this->inputs[0].value->right + offset;
        this->outputs[1].value.left = (float) runs;
    }

    juce::StringArray changes;
    int answer = 0;
    int activeInput = -1;
    float offset = 0.0f;
    int runs = 0;
};

using passFloat = passCircuit<float>;
using passDouble = passCircuit<double>;

// Connects output `out` of `from` to input pin `pinName` of `to` through a node of the given name.
template <class A, class B>
void wire (A& from, int out, B& to, const juce::String& pinName, const juce::String& node)
{
    // Both ends get the same node name before the connection is made. `to` is handed the address
    // of the output inside `from`, so `from` must not move or be destroyed while that pointer is
    // in use.
    from.outputs[(size_t) out].node = node;
    to.setPinNode (pinName, node);
    to.connectNode (&from.outputs[(size_t) out], node);
}
} // namespace tubeforge::test
