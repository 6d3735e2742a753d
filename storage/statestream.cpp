// The engine's state stream: writing the whole state (globals, tone-matching filters, modules) and applying a stream
// back, plus the display name that follows the stored bank and preset ids.

#include "framework/compilebudget.h"
#include "platform/notifier.h"
#include "storage/bankstore.h"
#include "storage/catalogue.h"
#include "storage/engineinterface.h"
#include "storage/statedefaults.h"
#include "storage/staterecord.h"

namespace tubeforge
{
namespace
{
constexpr const char* newPresetName = "New preset^Not yet saved to Preset Manager";
constexpr const char* unknownPresetName =
    "Unknown name^No preset with that UUID exists in the in Preset Manager. It may originate from another computer, "
    "or the original preset has been deleted from the Preset Manager.";
constexpr const char* originText = "^The preset originates from the bank:\n";

juce::String messageFor (const stateStreamParse& parsed)
{
    if (parsed.error == stateStreamError::badMagic)
        return "Incorrect preset version.";
    return "The preset data is damaged and was not loaded.";
}
} // namespace

presetEngine::presetEngine()
{
    displayName = newPresetName;
    cleanUpPresetStorage(); // what a crash of an earlier run left behind, once per process
}

void presetEngine::notifyUser (const juce::String& text)
{
    if (hasEditor() || messagesWithoutEditor)
        jNotifier::showMessage (text);
}

juce::ValueTree presetEngine::getStateTree() const
{
    const juce::ScopedLock sl (fieldLock);
    return stateTree;
}

void presetEngine::setStateTree (const juce::ValueTree& tree)
{
    const juce::ScopedLock sl (fieldLock);
    stateTree = tree;
}

juce::String presetEngine::getDisplayName() const
{
    const juce::ScopedLock sl (fieldLock);
    return displayName;
}

void presetEngine::setDisplayName (const juce::String& name)
{
    const juce::ScopedLock sl (fieldLock);
    displayName = name;
}

juce::String presetEngine::bankIdOfState() const
{
    return getStateTree().getProperty ("bank_uuid").toString();
}

juce::String presetEngine::presetIdOfState() const
{
    return getStateTree().getProperty ("preset_uuid").toString();
}

void presetEngine::setPresetIds (const juce::String& bankId, const juce::String& presetId)
{
    auto tree = getStateTree();
    tree.setProperty ("bank_uuid", bankId, nullptr);
    tree.setProperty ("preset_uuid", presetId, nullptr);
}

void presetEngine::markPresetModified (bool modified, const juce::String&)
{
    ++presetChangeCounter;
    presetModified = modified;
}

//======================================================================================================================
// Writing

bool presetEngine::getPresetFromEngine (juce::MemoryBlock& destination, stateSave purpose)
{
    // A preset save silences the audio while it reads; the host's chunk only keeps the chains from changing.
    const bool full = purpose == stateSave::preset;
    engineHold hold (*this, full, full, true);

    const auto start = destination.getSize();
    juce::MemoryOutputStream out (destination, true);
    writeStateRecord (out, getStateTree(), {}, globalsRecordKind());

    const auto writeToneMatching = [&] (toneMatchUnit& unit, const char* type, const char* enableName,
                                        const juce::Uuid& kind)
    {
        if (! unit.isFilterActive())
            return;
        juce::ValueTree tree (type);
        juce::MemoryBlock samples;
        double rate = 0.0;
        juce::String source;
        unit.getStoredImpulse (samples, rate, source);
        tree.setProperty (enableName, unit.isFilterActive(), nullptr);
        tree.setProperty ("sr", rate, nullptr);
        tree.setProperty ("source", source, nullptr);
        writeStateRecord (out, tree, samples, kind);
    };
    writeToneMatching (getOutputMatcher(), "profiler", "profileenable", profilerRecordKind());
    writeToneMatching (getInputMatcher(), "pickupprofiler", "pickupprofileenable", pickupProfilerRecordKind());

    for (int chain = 0; chain < numChains; ++chain)
        for (int sub = 0; sub < numSubChains; ++sub)
        {
            int written = 0;
            for (int i = 0, n = getNumModules (chain, sub); i < n; ++i)
            {
                writeKeptModules (out, chain, sub, written, false);
                auto* module = getModule (chain, sub, i);
                if (module == nullptr)
                    continue;
                ++written;
                juce::MemoryBlock optional;
                module->getOptionalPayload (optional);
                auto tree = module->getState ({});
                tree.setProperty ("iChain", chain, nullptr);
                tree.setProperty ("iSubChain", sub, nullptr);
                tree.setProperty ("bFoldedUp", module->isFoldedUp(), nullptr);
                tree.setProperty ("bEnabled", module->isEnabled(), nullptr);
                tree.setProperty ("ChannelsInUse", module->getChannelsInUse(), nullptr);
                writeStateRecord (out, tree, optional, juce::Uuid (module->getModuleUuid()));
            }
            writeKeptModules (out, chain, sub, written, true);
        }
    out.flush();
    sealStateStream (destination, start);

    // Only a preset save stores the rig where the user can find it again; the host's chunk leaves the marker.
    if (full)
        markPresetModified (false, "getPresetFromEngine");
    return true;
}

void presetEngine::writeKeptModules (juce::OutputStream& out, int chain, int subChain, int& written, bool all)
{
    for (auto& kept : keptModules)
        if (kept.chain == chain && kept.subChain == subChain && (all ? kept.position >= written
                                                                     : kept.position == written))
        {
            writeStateRecord (out, kept.record.tree, kept.record.optional, kept.record.kind);
            ++written;
        }
}

//======================================================================================================================
// Reading

bool presetEngine::setPresetToEngine (const juce::MemoryBlock& data, bool checkInputProfile)
{
    // Read and checked before the engine is held: the audio goes on while a large state is parsed.
    const auto parsed = parseStateStream (data.getData(), data.getSize());
    return setParsedPresetToEngine (parsed, checkInputProfile);
}

bool presetEngine::setParsedPresetToEngine (const stateStreamParse& parsed, bool checkInputProfile)
{
    return loadParsed (parsed, checkInputProfile, {});
}

bool presetEngine::loadParsed (const stateStreamParse& parsed, bool checkInputProfile,
                               const std::function<void()>& applied)
{
    // While the engine plays live the new rig's modules are built first, beside the old rig, which plays on as if
    // nothing loaded; the hold that follows only swaps the rigs. A damaged stream builds nothing.
    std::vector<presetModule*> built;
    const bool beside = parsed.ok() && buildsBeside();
    // Values and controllers that arrive meanwhile wait, and land on the new rig.
    if (beside)
        holdAnalyses();
    if (beside)
        built = buildRecordsBeside (parsed);
    bool done;
    {
        const loadHold load (*this);
        engineHold hold (*this, true, true, false);
        done = composeParsed (parsed, checkInputProfile, beside ? &built : nullptr);
        if (done && applied && ! beside)
            applied();
    }
    if (beside)
    {
        // The panels, the host's parameter names and the preset's origin are the message thread's work, read from
        // files: the new rig plays meanwhile, no longer held, and cross-fades in from the old one's sound.
        if (done)
        {
            showComposed();
            if (applied)
                applied();
        }
        releaseAnalyses();
        deleteRetired();
    }
    return done;
}

std::vector<presetModule*> presetEngine::buildRecordsBeside (const stateStreamParse& parsed)
{
    // The records applyRecords places, in its order and with its cap; null for the others.
    std::vector<presetModule*> built (parsed.records.size(), nullptr);
    int modules[numChains] {};
    // The modules' programs compile within the preset's one budget, as in place.
    const auto figures = compileBudget::inForce();
    compileBudget::scope besideBudget ("the preset", figures.presetProcessor, figures.presetWall);
    for (size_t i = 0; i < parsed.records.size(); ++i)
    {
        const auto& record = parsed.records[i];
        if (record.kind == globalsRecordKind() || record.kind == profilerRecordKind()
            || record.kind == pickupProfilerRecordKind())
            continue;
        const int chain = (int) record.tree.getProperty ("iChain");
        if (chain < 0 || chain >= numChains || modules[chain] >= maxModulesPerChain)
            continue;
        ++modules[chain];
        built[i] = buildBeside (record.kind.toString(), chain, (int) record.tree.getProperty ("iSubChain"),
                                record.tree, record.optional);
    }
    return built;
}

bool presetEngine::setPresetToEngineCompose (const juce::MemoryBlock& data, bool checkInputProfile)
{
    return composeParsed (parseStateStream (data.getData(), data.getSize()), checkInputProfile);
}

bool presetEngine::composeParsed (const stateStreamParse& parsed, bool checkInputProfile,
                                  const std::vector<presetModule*>* built)
{
    // The whole stream is checked before anything changes: a damaged preset or host chunk keeps the current rig.
    if (! parsed.ok())
    {
        DBG ("State stream refused: " << parsed.detail);
        notifyUser (messageFor (parsed));
        return false;
    }

    composing = true;
    keptModules.clear();
    if (built != nullptr)
        retireAllModules();
    else
        clearAllModules();
    getOutputMatcher().clearAll();
    getInputMatcher().clearAll();
    markPresetModified (false, "setPresetToEngineCompose");

    {
        // Every module's circuit programs compile within the preset's one budget (and each module's own).
        const auto figures = compileBudget::inForce();
        compileBudget::scope budget ("the preset", figures.presetProcessor, figures.presetWall);
        applyRecords (parsed, checkInputProfile, built);
    }
    if (built != nullptr)
        takeOver();
    // The preset's levels hold from its first sample, as after a restore, rather than gliding from the last ones.
    settleLevels();

    markPresetModified (false, "setPresetToEngineCompose");
    // A rig built beside is shown once its hold is over.
    if (built == nullptr)
        showComposed();
    return true;
}

void presetEngine::showComposed()
{
    if (hasEditor())
        rebuildModuleViews();
    composing = false;
    presetApplied();
}

void presetEngine::applyRecords (const stateStreamParse& parsed, bool checkInputProfile,
                                 const std::vector<presetModule*>* built)
{
    // Module records beyond what a chain holds are left out, with one message for the whole state.
    int modules[numChains] {}, leftOut[numChains] {};
    int placed[numChains][numSubChains] {};
    juce::StringArray missing;
    for (size_t r = 0; r < parsed.records.size(); ++r)
    {
        const auto& record = parsed.records[r];
        auto* prebuilt = built != nullptr && r < built->size() ? (*built)[r] : nullptr;
        if (record.kind == globalsRecordKind())
        {
            setStateTree (record.tree);
            // Only stored global parameters are applied; names of engine commands in stored data are left alone.
            for (int i = 0; i < record.tree.getNumProperties(); ++i)
            {
                const auto name = record.tree.getPropertyName (i).toString();
                const auto& value = record.tree.getProperty (name);
                if (auto* entry = findGlobalDefault (name))
                {
                    if (name != "version")
                        paramToCore (name, coerceToGlobalType (*entry, value), false, true);
                }
                else if (isRestorableGlobal (name))
                {
                    paramToCore (name, value, false, true);
                }
            }
            refreshPresetOrigin();
        }
        else if (record.kind == profilerRecordKind())
        {
            restoreToneMatching (getOutputMatcher(), record, "profileenable", "output_options");
        }
        else if (record.kind == pickupProfilerRecordKind())
        {
            restoreToneMatching (getInputMatcher(), record, "pickupprofileenable", "input_options");
            const auto source = record.tree.getProperty ("source").toString();
            if (checkInputProfile && record.tree.isValid())
            {
                const auto reset = getParameterValue ("reset_input_tmx_on_reload");
                if ((reset.isInt() || reset.isInt64()) && (juce::int64) reset == 1 && hasEditor())
                {
                    if (getInputMatcher().canOpenProfile (source))
                        showInputProfileDialog (source);
                    else
                        notifyUser ("This preset requires your instrument to use Input TMX profile:\n" + source
                                    + "\nbut it couldn't be found.\nThe original authors guitar profile will be used "
                                      "instead.");
                }
            }
        }
        else
        {
            const int chain = (int) record.tree.getProperty ("iChain");
            if (modules[chain] >= maxModulesPerChain)
            {
                ++leftOut[chain];
                discardBuilt (prebuilt);
                continue;
            }
            ++modules[chain];
            const int sub = (int) record.tree.getProperty ("iSubChain");
            const auto uuid = record.kind.toString();
            const bool builtHere = prebuilt != nullptr && placeBuilt (prebuilt, chain, sub);
            if (prebuilt != nullptr && ! builtHere)
                discardBuilt (prebuilt);
            if (! builtHere && insertModule (uuid, chain, sub, record.tree, record.optional, -1, false) == nullptr)
            {
                keptModules.push_back ({ chain, sub, placed[chain][sub], record });
                const auto name = record.tree.getProperty ("MODULE_FRIENDLY_NAME").toString();
                missing.addIfNotAlreadyThere ((name.isNotEmpty() ? "\"" + name + "\" (" + uuid + ")" : uuid)
                                              + (findModuleByUuid (uuid).uuid.isEmpty() ? juce::String()
                                                                                        : " (could not be loaded)"));
            }
            ++placed[chain][sub];
        }
    }
    if (! missing.isEmpty())
        notifyUser ("This preset uses " + juce::String (missing.size() == 1 ? "a module" : "modules")
                    + " not installed on this computer:\n" + missing.joinIntoString ("\n")
                    + "\nThe preset plays without " + (missing.size() == 1 ? "it" : "them")
                    + "; saving the preset keeps " + (missing.size() == 1 ? "its" : "their") + " settings.");
    // The cap is said in the editor only; a loader without one (the offline render) says it itself and plays on.
    for (int chain = 0; chain < numChains; ++chain)
        if (leftOut[chain] > 0 && hasEditor())
            notifyUser ("This preset has " + juce::String (maxModulesPerChain + leftOut[chain]) + " modules in chain "
                        + juce::String::charToString ((juce::juce_wchar) ('A' + chain)) + ", more than the "
                        + juce::String (maxModulesPerChain) + " a chain can hold; the last "
                        + juce::String (leftOut[chain]) + " were left out.");
}

void presetEngine::restoreToneMatching (toneMatchUnit& unit, const parsedStateRecord& record, const char* enableName,
                                        const char* optionsSection)
{
    if (! record.tree.isValid())
        return;
    const double rate = record.tree.getProperty ("sr", 0.0);
    const auto source = record.tree.getProperty ("source").toString();
    const bool enable = record.tree.getProperty (enableName, false);
    unit.restoreFilterFromState (record.optional, rate, enable, source, optionsSection);
    if (isProcessorPrepared())
        unit.prepareFilter (getCurrentSampleRate());
}

bool presetEngine::refreshPresetOrigin()
{
    const auto bankId = bankIdOfState();
    const auto presetId = presetIdOfState();
    if (bankId.isEmpty() || presetId.isEmpty())
    {
        setDisplayName (newPresetName);
        presetKnown = false;
        return true;
    }
    bankentry bank;
    presetentry preset;
    if (findPreset (bankId, presetId, bank, preset))
    {
        setDisplayName (preset.meta.getProperty ("name").toString() + originText
                        + bank.meta.getProperty ("name").toString());
        presetKnown = true;
        return true;
    }
    setDisplayName (unknownPresetName);
    presetKnown = false;
    return false;
}

//======================================================================================================================

engineHold::engineHold (presetEngine& e, bool b, bool c, bool s) : engine (e), busy (b), chain (c), structure (s)
{
    if (busy)
        engine.raiseBusyCounter();
    if (chain)
    {
        // Before the lock: a delivery under way may need it to finish.
        engine.holdAnalyses();
        engine.getChainLock().enter();
    }
    if (structure)
        engine.getStructureLock().enter();
}

engineHold::~engineHold()
{
    if (structure)
        engine.getStructureLock().exit();
    if (chain)
    {
        engine.getChainLock().exit();
        engine.releaseAnalyses();
    }
    if (busy)
        engine.lowerBusyCounter();
}
} // namespace tubeforge
