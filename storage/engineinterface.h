#pragma once
// What preset storage needs of the engine and its modules, and the preset operations storage gives the engine in
// return. `jcEngine` derives from `presetEngine` and supplies the pure virtual operations (its locks, its chains of
// modules, its global parameters, its tone-matching units and its editor); the state stream writer and reader, the
// module presets and the preset commands are the non-virtual members below, so the engine offers them under their
// own names (`jcEngine::savePreset`, `jcEngine::setPresetToEngine`, ...). `jcModule` derives from `presetModule`,
// the engine's tone-matching units from `toneMatchUnit`.

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include "storage/staterecord.h"

#include <atomic>
#include <functional>
#include <vector>

namespace tubeforge
{
struct stateStreamParse;
struct parsedStateRecord;

// One module of a chain, as the state stream and module presets see it.
class presetModule
{
public:
    virtual ~presetModule() = default;

    // The module's catalogue Uuid as 32 hexadecimal digits (a hosted plug-in module answers
    // "ac200f500ebdd7b5987b2c9f7b2047ef").
    virtual juce::String getModuleUuid() const = 0;
    // A copy of the module's state tree (type "module"), taken under the module's own lock; a non-empty friendly name
    // is first stored as "MODULE_FRIENDLY_NAME" in the module's tree; automation and MIDI maps are added as children.
    virtual juce::ValueTree getState (const juce::String& friendlyName) = 0;
    // The circuits' stored data (32-bit circuit id, 32-bit byte count, bytes, per circuit), or a hosted plug-in's
    // state block; appended to `out`.
    virtual void getOptionalPayload (juce::MemoryBlock& out) = 0;
    virtual bool isFoldedUp() const = 0;
    virtual bool isEnabled() const = 0;
    virtual int getChannelsInUse() = 0; // the same operation as II_module::getChannelsInUse
};

// One tone-matching unit (the engine holds an output unit and an input unit).
class toneMatchUnit
{
public:
    virtual ~toneMatchUnit() = default;

    // The enabled flag is set, a correction filter exists and its impulse response is loaded.
    virtual bool isFilterActive() const = 0;
    // Under the unit's lock: the stored impulse (the resampled copy when its rate is strictly higher than the build
    // rate, else the built copy) as 32-bit floats, the larger of the two rates, and the filter's target text.
    // Nothing is touched when the unit has no correction filter.
    virtual void getStoredImpulse (juce::MemoryBlock& samples, double& sampleRate, juce::String& source) = 0;
    // Deletes the unit's source, target and correction filter; resets its convolver when enabled.
    virtual void clearAll() = 0;
    // Builds and installs a correction filter from a stored impulse (32-bit floats); `optionsSection` is
    // "output_options" or "input_options".
    virtual void restoreFilterFromState (const juce::MemoryBlock& impulse, double sampleRate, bool enabled,
                                         const juce::String& source, const juce::String& optionsSection) = 0;
    // Re-creates the correction filter for the running sample rate.
    virtual void prepareFilter (double sampleRate) = 0;
    // The profile (a path relative to the data folder) can be opened.
    virtual bool canOpenProfile (const juce::String& path) = 0;
};

// Why the engine's state is being written.
enum class stateSave
{
    preset,   // a preset save: busy counter and both engine locks; marks the preset as saved
    hostChunk // the host fetching its state: only the structure lock; audio keeps running, the marker stays
};
// Since a host may fetch its chunk on its own thread while the audio runs, the engine changes its state tree (in
// paramToCore) and its chains only while it holds the structure lock, and a module's tree only under the module's
// own lock.

class presetEngine
{
public:
    presetEngine();
    virtual ~presetEngine() = default;

    //==================================================================================================================
    // Supplied by the engine.

    // The busy counter (raised: the audio callback outputs silence) and the two re-entrant locks, always taken in
    // the order busy counter, chain lock, structure lock.
    virtual void raiseBusyCounter() = 0;
    virtual void lowerBusyCounter() = 0;
    virtual juce::CriticalSection& getChainLock() = 0;
    virtual juce::CriticalSection& getStructureLock() = 0;
    // Keeps other threads from analysing module circuits while a change under the chain lock updates modules
    // (engineHold calls them around the lock); nothing by default.
    virtual void holdAnalyses() {}
    virtual void releaseAnalyses() {}
    // Raised around a whole state or preset load (after the busy counter, lowered before it): the engine may play on
    // from what it played meanwhile rather than fade to silence at once.
    virtual void raiseLoadHold() {}
    virtual void lowerLoadHold() {}

    // The chains: chain 0 (A) and 1 (B), sub-chain 0 stomps, 1 amplifiers, 2 effects. Called under the structure
    // lock.
    virtual int getNumModules (int chain, int subChain) = 0;
    virtual presetModule* getModule (int chain, int subChain, int index) = 0;
    // Deletes every module of both chains (busy counter, chain and structure locks taken inside).
    virtual void clearAllModules() = 0;
    // Builds a module of the catalogue Uuid from its state (a "module" tree as a stored state or preset was parsed
    // into; invalid: the module's default preset) and optional payload, and places it at `index` of the sub-chain
    // (below 0: at the end); with `replace` the module that stood there is deleted. Marks the preset modified
    // ("insertModule"). Null when the Uuid has no module or the state is refused.
    virtual presetModule* insertModule (const juce::String& moduleUuid, int chain, int subChain,
                                        const juce::ValueTree& state, const juce::MemoryBlock& optionalPayload,
                                        int index, bool replace) = 0;
    virtual bool findModule (presetModule* module, int& chain, int& subChain, int& index) = 0;

    // Loads beside the playing rig. When buildsBeside() answers true (the engine plays live), a state or preset
    // load first builds its modules with buildBeside (no engine lock held: the old rig plays on untouched), then
    // holds the engine for a moment only: retireAllModules takes the old modules out of the chains, the records are
    // applied with each built module placed by placeBuilt, takeOver readies the signal path as freshly prepared;
    // after the hold deleteRetired deletes the old modules. buildBeside answers null for a module it cannot build
    // that way (it is then built in place under the hold, as before); a built module left unplaced is discarded.
    virtual bool buildsBeside() { return false; }
    virtual presetModule* buildBeside (const juce::String&, int, int, const juce::ValueTree&, const juce::MemoryBlock&)
    {
        return nullptr;
    }
    virtual bool placeBuilt (presetModule*, int, int) { return false; }
    virtual void discardBuilt (presetModule*) {}
    virtual void retireAllModules() { clearAllModules(); }
    virtual void deleteRetired() {}
    virtual void takeOver() {}

    // Applies one global parameter (or runs an engine command) by name; with `record` stores it in the state tree.
    // (The same operations as II_engine::paramToCore and II_engine::getParameterValue; one override serves both.)
    virtual bool paramToCore (const juce::String& name, const juce::var& value, bool record, bool force) = 0;
    // A global value: for keys of the default state the tree's value or the key's default, "pickup_rms" from the
    // setting "default_pickup_rms" when absent, read-only values from the engine, else the tree's property.
    virtual juce::var getParameterValue (const juce::String& name) = 0;
    // Global names beyond the default-state table that a stored preset may set. Never a command.
    virtual bool isRestorableGlobal (const juce::String& name) const { return false; }

    virtual toneMatchUnit& getOutputMatcher() = 0;
    virtual toneMatchUnit& getInputMatcher() = 0;
    virtual bool isProcessorPrepared() = 0; // the same operation as II_engine::isProcessorPrepared
    virtual double getCurrentSampleRate() const = 0;

    // Default state, engine side: before the new tree, clear the tuner-panel flag and rebuild the tuner notes, clear
    // the noise gate's active state and both capture flags, set "pickupprofileamount" and "profileamount" to 1, the
    // audition gain to 0 dB, the mixers' "IM_LOW", "IM_MID", "IM_HIGH", "OM_LOW", "OM_MID", "OM_HIGH" to 0 and
    // "IM_LPF" to 15000, and switch all six chain sections on.
    virtual void resetEngineValues() = 0;
    // After the defaults: level-learn states off, meters and limiting amount 0, output limiter on with gain 1.
    virtual void resetSignalPathState() = 0;
    // The input and output levels jump to their values (no glide), after a preset's settings were applied.
    virtual void settleLevels() {}
    // A preset or state stream was applied (after the editor's module views were rebuilt).
    virtual void presetApplied() {}

    // The editor: open at all, rebuild its module views, the input-profile dialog, a snapshot of the editor scaled
    // by 0.25 with dialog overlays hidden, as JPEG bytes (empty when no editor is open), and the processor's autosave
    // listener.
    virtual bool hasEditor() const = 0;
    virtual void rebuildModuleViews() = 0;
    virtual void showInputProfileDialog (const juce::String& source) = 0;
    virtual juce::MemoryBlock takeEditorScreenshot() = 0;
    virtual void notifyAutosave() = 0;

    // Shows a message to the user from any thread; nothing when no editor is open, unless messages go to the
    // notifier without one (below). The default hands it to the notifier, which shows it on the message thread
    // without blocking.
    virtual void notifyUser (const juce::String& text);
    // From now on every message goes to the notifier, editor or not: an offline render has no editor, and what the
    // engine, a module or a circuit has to say while loading (a module or program missing, a value refused) means
    // the rig does not play as stored.
    void sendMessagesWithoutEditor() { messagesWithoutEditor = true; }

    //==================================================================================================================
    // Given by storage: the state stream.

    // Appends the whole state record stream to `destination`: globals, the active tone-matching filters, every
    // module in chain, sub-chain and module order. True.
    bool getPresetFromEngine (juce::MemoryBlock& destination, stateSave purpose);
    // Checks the whole stream (before the engine is held), then raises the busy counter, takes the chain lock and
    // applies it.
    bool setPresetToEngine (const juce::MemoryBlock& data, bool checkInputProfile);
    // The same for a stream its caller has parsed already (parseStateStream): it is not read again.
    bool setParsedPresetToEngine (const stateStreamParse& parsed, bool checkInputProfile);
    // Checks the whole stream first; a damaged stream changes nothing and is reported. Otherwise empties the engine
    // and applies the records in stream order. True when the stream was applied.
    bool setPresetToEngineCompose (const juce::MemoryBlock& data, bool checkInputProfile);
    // Works out the display name from "bank_uuid" and "preset_uuid"; false only when both are set and not found.
    bool refreshPresetOrigin();

    //==================================================================================================================
    // Given by storage: module presets (".t4module").

    bool saveModulePreset (presetModule* module, const juce::File& file);
    bool loadModulePreset (presetModule* module, const juce::File& file);

    //==================================================================================================================
    // Given by storage: preset commands and default state.

    juce::String getCurrentPresetAndBankName();
    juce::String getCurrentPresetName() const;
    void markPresetModified (bool modified, const juce::String& label);
    void resetGlobalParameters();
    void applyGlobalDefault (const juce::String& key);
    int reloadCurrentPreset (int step);
    bool savePreset();
    juce::String savePresetAs (const juce::String& bankId, const juce::String& name, bool newId);
    bool loadPreset (const juce::String& bankId, const juce::String& presetId);
    void importBank (const juce::String& filePath);
    void exportBank (const juce::String& bankId, const juce::String& targetPath);
    void importPreset (const juce::String& bankId, const juce::String& filePath);
    void exportPreset (const juce::String& bankId, const juce::String& presetId, const juce::String& targetPath);
    void deletePreset (const juce::String& bankId, const juce::String& presetId);

    //==================================================================================================================
    // The engine's preset fields.

    juce::ValueTree getStateTree() const;
    void setStateTree (const juce::ValueTree& tree);
    juce::String getDisplayName() const;
    bool isPresetKnown() const { return presetKnown.load(); }
    bool isPresetModified() const { return presetModified.load(); }
    int getPresetChangeCounter() const { return presetChangeCounter.load(); }
    bool isComposing() const { return composing.load(); }

protected:
    void setDisplayName (const juce::String& name);

private:
    juce::String bankIdOfState() const;
    juce::String presetIdOfState() const;
    void setPresetIds (const juce::String& bankId, const juce::String& presetId);
    bool composeParsed (const stateStreamParse& parsed, bool checkInputProfile,
                        const std::vector<presetModule*>* built = nullptr);
    // The composed rig's panels rebuilt and its change told to the host.
    void showComposed();
    void applyRecords (const stateStreamParse& parsed, bool checkInputProfile, const std::vector<presetModule*>* built);
    // A parsed stream applied under a load hold: built beside the playing rig when the engine allows it, else in
    // place; `applied` runs once the stream was applied, under the hold in place, after it beside. True when it was
    // applied.
    bool loadParsed (const stateStreamParse& parsed, bool checkInputProfile, const std::function<void()>& applied);
    std::vector<presetModule*> buildRecordsBeside (const stateStreamParse& parsed);
    void restoreToneMatching (toneMatchUnit& unit, const parsedStateRecord& record, const char* enableName,
                              const char* optionsSection);

    // Module records of the loaded state whose module could not be built (not installed here): kept as they were
    // read and written back at their places, so that saving the preset again keeps their settings.
    struct keptModuleRecord
    {
        int chain = 0, subChain = 0, position = 0; // position: records of the sub-chain before it
        parsedStateRecord record;
    };
    void writeKeptModules (juce::OutputStream& out, int chain, int subChain, int& written, bool all);

    std::vector<keptModuleRecord> keptModules;
    mutable juce::CriticalSection fieldLock; // the state tree reference and the display name
    juce::ValueTree stateTree { "preset" };
    juce::String displayName;
    std::atomic<bool> presetKnown { false };
    std::atomic<bool> presetModified { false };
    std::atomic<int> presetChangeCounter { 0 };
    std::atomic<bool> composing { false };
    std::atomic<bool> messagesWithoutEditor { false };
};

// Holds the engine for a preset operation: raises the busy counter, then takes the chain lock, then the structure
// lock (each optional), and releases them in reverse order.
// A state or preset load under way, for a scope (see presetEngine::raiseLoadHold).
class loadHold
{
public:
    explicit loadHold (presetEngine& e) : engine (e) { engine.raiseLoadHold(); }
    ~loadHold() { engine.lowerLoadHold(); }
    loadHold (const loadHold&) = delete;
    loadHold& operator= (const loadHold&) = delete;

private:
    presetEngine& engine;
};

class engineHold
{
public:
    engineHold (presetEngine& e, bool busy = true, bool chain = true, bool structure = true);
    ~engineHold();
    engineHold (const engineHold&) = delete;
    engineHold& operator= (const engineHold&) = delete;

private:
    presetEngine& engine;
    bool busy, chain, structure;
};
} // namespace tubeforge
