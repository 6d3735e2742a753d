#pragma once
// What a circuit asks of the module that owns it and of that module's engine. The engine layer's jcModule and
// jcEngine implement these interfaces; the framework only ever holds pointers to them.

#include "framework/genericlistener.h"

#include <juce_core/juce_core.h>

namespace tubeforge
{
class II_circuit;
class II_module;

// The engine as its circuits see it (reached through the owning module).
class II_engine : public genericlistener
{
public:
    // A global setting, command or reading by name.
    virtual juce::var getParameterValue (const juce::String& name) = 0;
    // Applies a global setting or runs a command; record keeps it in the global state.
    virtual bool paramToCore (const juce::String& name, const juce::var& value, bool record, bool force) = 0;
    // The owning processor's prepared flag (false without a processor). Takes no lock.
    virtual bool isProcessorPrepared() = 0;
    // The sample-pump thread's list of modules processed outside the audio callback.
    virtual void addFreeRunningModule (II_module* module) = 0;
    virtual void removeFreeRunningModule (II_module* module) = 0;
    // The module whose tone-matching profiler runs (null: none).
    virtual void setProfilingModule (II_module* module) = 0;
    // Writes the module's record of the state stream into file.
    virtual bool saveModulePreset (II_module* module, const juce::File& file) = 0;
    // A message to the user through the engine's editor.
    virtual void notifyUser (const juce::String& text) = 0;
    // Makes every module process its next block even when its input is silent.
    virtual void wakeModules() = 0;
    // Whether the engine renders offline (nothing waits for real time). Audio thread; takes no lock.
    virtual bool rendersOffline() const noexcept { return false; }
    // Whether the engine's blocks are heard now. One that plays no blocks (a live-mode slot waiting for its turn)
    // puts new designs into service at once: a glide advances only while blocks run, and it would otherwise come
    // back playing the value it glides from. Any thread; takes no lock.
    virtual bool isHeard() const noexcept { return true; }
};

// The module as its circuits see it.
class II_module
{
public:
    virtual ~II_module() = default;

    // Re-prepares the module's circuits (the first argument is not used).
    virtual void reinitialise (int ignored, bool setRates, bool prepare, bool rebuild) = 0;
    // Analyses the circuits again after a value of one changed in the editor, at the rate it plays at. By default a
    // full update; a module whose circuits allow it plays on meanwhile.
    virtual void reanalyseForEdit() { reinitialise (1, true, true, true); }
    // The module's open panel re-reads its controls.
    virtual void refreshGUI() = 0;
    // The engine's chain lock, null when the module has no engine. Every circuit keeps it as its own lock.
    virtual juce::CriticalSection* getEngineLock() = 0;
    // The owning engine, null when the module is in none.
    virtual II_engine* getEngine() = 0;
    // The module's name (its folder name below "/module presets/").
    virtual juce::String getName() = 0;
    // The circuits' message path to the user.
    virtual void showMessage (const juce::String& text) = 0;

    // Meta values exchanged between modules.
    virtual void setMeta (const juce::String& name, const juce::var& value) = 0;
    virtual void subscribeMeta (const juce::String& name) = 0;
    virtual void requestMeta() = 0;
    virtual void sendMetaToCircuits (const juce::String& name, const juce::var& value) = 0;

    // A circuit's processing variant changed: fetch its step functions again.
    virtual void refreshCircuitStepFunctions (II_circuit* circuit) = 0;
    // A module parameter change by name (aliases of the circuits).
    virtual bool paramToCoreInternal (const juce::String& name, const juce::var& value, bool updateGui) = 0;
    // The owning engine's sample rate.
    virtual float getSampleRate() = 0;
    virtual int getChannelsInUse() = 0;
    virtual void setChannelsInUse (int channels) = 0;
    virtual void toggleTrueBypass() = 0;
    // Keeps the position the user gave a circuit's schematic panel (by the circuit's SUID) in the module's state.
    virtual void storeCircuitPosition (int /*suid*/, float /*x*/, float /*y*/) {}

    // Set by a tone-matching profiler circuit on its module: alias changes then take effect before the processor
    // is prepared. Never cleared.
    bool bHoldsProfiler = false;
};
} // namespace tubeforge
