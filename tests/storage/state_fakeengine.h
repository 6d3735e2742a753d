/*
 * Implements the engine, module and tone-matching interfaces of the storage code in memory, so
 * that saving and loading can be tested without audio or a window. The engine owns its modules and
 * hands them out as raw pointers, which end when the module is replaced or its sub-chain is
 * cleared. Tests set up a rig through add or the public members and then run a storage command,
 * which comes back in through the overrides. Afterwards they read the members and counters, or
 * compare two texts from describe.
 */
#pragma once
// A small engine for the state stream and preset tests: two chains of three sub-chains of fake modules, a catalogue
// of known module Uuids, global values, two tone-matching units, and a record of everything storage asked of it.

#include "storage/engineinterface.h"
#include "storage/statedefaults.h"

#include <map>
#include <memory>
#include <vector>

namespace tubeforge::test
{
// The public fields may be changed after construction. From then on folded, enabled and channels
// can differ from the properties in the state tree, and the getters answer from the fields.
class fakeModule : public presetModule
{
public:
    fakeModule (juce::String uuidText, juce::ValueTree tree, juce::MemoryBlock payload)
        : uuid (std::move (uuidText)), state (std::move (tree)), optional (std::move (payload))
    {
        // Reads the member and not the parameter, which has been moved from. A tree without these
        // properties gives an unfolded, enabled module with one channel.
        folded = state.getProperty ("bFoldedUp", false);
        enabled = state.getProperty ("bEnabled", true);
        channels = state.getProperty ("ChannelsInUse", 1);
    }

    juce::String getModuleUuid() const override { return uuid; }
    // A given name stays in the module's state for good. The result is a deep copy, so a caller
    // can add properties such as iChain without touching the module.
    juce::ValueTree getState (const juce::String& friendlyName) override
    {
        if (friendlyName.isNotEmpty())
            state.setProperty ("MODULE_FRIENDLY_NAME", friendlyName, nullptr);
        return state.createCopy();
    }
    // Appends, so whatever the caller already holds in the block stays in front.
    void getOptionalPayload (juce::MemoryBlock& out) override { out.append (optional.getData(), optional.getSize()); }
    bool isFoldedUp() const override { return folded; }
    bool isEnabled() const override { return enabled; }
    int getChannelsInUse() override { return channels; }

    juce::String uuid;
    juce::ValueTree state;
    juce::MemoryBlock optional;
    bool folded = false, enabled = true;
    int channels = 1;
};

// Stores what it is handed and computes nothing, so a test can compare what storage saved with
// what it restored.
class fakeMatcher : public toneMatchUnit
{
public:
    bool isFilterActive() const override { return active; }
    void getStoredImpulse (juce::MemoryBlock& samples, double& rate, juce::String& src) override
    {
        samples = impulse;
        rate = sampleRate;
        src = source;
    }
    // Leaves optionsSection and preparedAt as they were; those still show the last restore and
    // prepare calls.
    void clearAll() override
    {
        active = false;
        impulse.reset();
        sampleRate = 0;
        source = {};
        ++clears;
    }
    void restoreFilterFromState (const juce::MemoryBlock& ir, double rate, bool enable, const juce::String& src,
                                 const juce::String& section) override
    {
        impulse = ir;
        sampleRate = rate;
        active = enable;
        source = src;
        optionsSection = section;
    }
    void prepareFilter (double rate) override { preparedAt = rate; }
    // Ignores the path: the test decides through profileExists whether a profile can be opened.
    bool canOpenProfile (const juce::String&) override { return profileExists; }

    bool active = false;
    juce::MemoryBlock impulse;
    double sampleRate = 0, preparedAt = 0;
    juce::String source, optionsSection;
    bool profileExists = false;
    int clears = 0;
};

class fakeEngine : public presetEngine
{
public:
    static constexpr const char* ampUuid = "0123456789abcdef0123456789abcdef";
    static constexpr const char* cabUuid = "fedcba9876543210fedcba9876543210";

    // The reset has to run here and not in the constructor of presetEngine, where virtual calls
    // would not reach these overrides and the members would not exist yet. It also means that a
    // new engine starts with one reset already counted.
    fakeEngine() { resetGlobalParameters(); }

    // Places a module directly (not through insertModule, so the preset is not marked).
    fakeModule* add (int chain, int sub, const juce::String& uuid, juce::ValueTree tree = {},
                     juce::MemoryBlock payload = {})
    {
        if (! tree.isValid())
            tree = juce::ValueTree ("module");
        // Accepts uuids that the catalogue does not list. The returned pointer stays good while
        // the vector grows, since the vector moves only the owning pointers.
        chains[chain][sub].push_back (std::make_unique<fakeModule> (uuid, tree, payload));
        return chains[chain][sub].back().get();
    }

    void raiseBusyCounter() override
    {
        ++busy;
        // busy shows whether raises and lowerings balance; busyRaised only grows and so proves
        // that the counter was used at all.
        ++busyRaised;
    }
    void lowerBusyCounter() override { --busy; }
    juce::CriticalSection& getChainLock() override { return chainLock; }
    juce::CriticalSection& getStructureLock() override { return structureLock; }

    int getNumModules (int chain, int sub) override { return (int) chains[chain][sub].size(); }
    presetModule* getModule (int chain, int sub, int index) override { return chains[chain][sub][(size_t) index].get(); }
    void clearAllModules() override
    {
        for (auto& c : chains)
            for (auto& s : c)
                s.clear();
    }
    // Returns null for an unknown uuid, a tree of another type or a place outside the rig. These
    // checks come before the first change, so a refused module leaves the rig and the modified
    // marker alone.
    presetModule* insertModule (const juce::String& uuid, int chain, int sub, const juce::ValueTree& state,
                                const juce::MemoryBlock& payload, int index, bool replace) override
    {
        if (! catalogue.contains (uuid, true))
            return nullptr;
        auto tree = state;
        if (tree.isValid() && ! tree.hasType ("module"))
            return nullptr;
        // An invalid tree is no error but a request for the module's defaults.
        if (! tree.isValid())
            tree = juce::ValueTree ("module").setProperty ("UUID", uuid, nullptr);
        if (chain < 0 || sub < 0 || chain > 1 || sub > 2)
            return nullptr;
        auto& list = chains[chain][sub];
        auto module = std::make_unique<fakeModule> (uuid, tree, payload);
        // Fetched before the move below leaves the owning pointer empty.
        auto* raw = module.get();
        // A negative index appends, and one past the end is cut back to the end.
        const auto at = index < 0 ? list.size() : std::min ((size_t) index, list.size());
        list.insert (list.begin() + (std::ptrdiff_t) at, std::move (module));
        // The new module goes in front of the old one, which is then erased: with four modules and
        // index 2, the old one slides to 3, the list grows to five and shrinks back to four. After
        // an append nothing follows, so nothing is erased.
        if (replace && at + 1 < list.size())
            list.erase (list.begin() + (std::ptrdiff_t) at + 1);
        markPresetModified (true, "insertModule");
        return raw;
    }
    // Uses the caller's variables as loop counters, so on a match they already hold the place.
    // After a miss they would be left past the ends, hence the reset to -1.
    bool findModule (presetModule* module, int& chain, int& sub, int& index) override
    {
        for (chain = 0; chain < 2; ++chain)
            for (sub = 0; sub < 3; ++sub)
                for (index = 0; index < (int) chains[chain][sub].size(); ++index)
                    if (chains[chain][sub][(size_t) index].get() == module)
                        return true;
        chain = sub = index = -1;
        return false;
    }

    // With record false the value reaches only the values map; with record true it also goes into
    // the state tree and marks the preset as modified.
    bool paramToCore (const juce::String& name, const juce::var& value, bool record, bool force) override
    {
        if (name.isEmpty())
            return false;
        applied.add (name);
        // Commands are only logged. They never become values or state, so they can't be saved with
        // a preset.
        if (name == "globalclean" || name == "save_pickup_rms_default" || name == "deletefile")
        {
            commandsRun.add (name);
            return true;
        }
        values[name] = value;
        if (record)
        {
            auto tree = getStateTree();
            // With force, a property that the tree already has is applied to the core but not
            // written again, and the marker stays as it is.
            if (force && tree.hasProperty (name))
                return true;
            tree.setProperty (name, value, nullptr);
            markPresetModified (true, "paramToCore");
        }
        return true;
    }
    // Answers from the state tree and not from the values map, so a value sent with record false
    // does not show up here. Global parameters missing from the tree give their table default.
    juce::var getParameterValue (const juce::String& name) override
    {
        const auto tree = getStateTree();
        if (auto* entry = findGlobalDefault (name))
            return tree.getProperty (name, defaultValueOf (*entry));
        return tree.getProperty (name);
    }

    toneMatchUnit& getOutputMatcher() override { return output; }
    toneMatchUnit& getInputMatcher() override { return input; }
    bool isProcessorPrepared() override { return prepared; }
    double getCurrentSampleRate() const override { return 48000.0; }
    void resetEngineValues() override { ++engineResets; }
    void resetSignalPathState() override { ++signalResets; }
    bool hasEditor() const override { return editor; }
    void rebuildModuleViews() override { ++rebuilds; }
    void showInputProfileDialog (const juce::String& source) override { profileDialogs.add (source); }
    juce::MemoryBlock takeEditorScreenshot() override { return editor ? juce::MemoryBlock ("jpeg", 4) : juce::MemoryBlock(); }
    void notifyAutosave() override { ++autosaves; }

    // Everything storage can see of the rig, for before/after comparisons.
    juce::String describe()
    {
        juce::String d;
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < 3; ++s)
                for (auto& m : chains[c][s])
                {
                    // What the stream adds to a module's tree is compared through the module's own fields.
                    auto tree = m->state.createCopy();
                    // Removed from a copy, so that describing the rig does not change it.
                    for (auto* added : { "iChain", "iSubChain", "bFoldedUp", "bEnabled", "ChannelsInUse" })
                        tree.removeProperty (added, nullptr);
                    d << c << s << m->uuid << tree.toXmlString() << m->optional.toBase64Encoding()
                      << (int) m->folded << (int) m->enabled << m->channels << "\n";
                }
        // Of the matchers only the impulses go into the text; a test that cares about their rate,
        // source or active flag has to compare those itself.
        d << getStateTree().toXmlString() << output.impulse.toBase64Encoding() << input.impulse.toBase64Encoding();
        return d;
    }

    // Two chains of three sub-chains. The bounds in insertModule, findModule and describe are
    // written out as numbers and have to change along with these sizes.
    std::vector<std::unique_ptr<fakeModule>> chains[2][3];
    // The uuids that insertModule accepts, compared without regard to case. A test can remove one
    // to play an unknown module.
    juce::StringArray catalogue { ampUuid, cabUuid, "ac200f500ebdd7b5987b2c9f7b2047ef" };
    // The last value sent to the core under each name, whether or not it was recorded in the
    // state.
    std::map<juce::String, juce::var> values;
    juce::StringArray applied, commandsRun, profileDialogs;
    fakeMatcher output, input;
    juce::CriticalSection chainLock, structureLock;
    int busy = 0, busyRaised = 0, rebuilds = 0, autosaves = 0, engineResets = 0, signalResets = 0;
    bool prepared = true, editor = true;
};
} // namespace tubeforge::test
