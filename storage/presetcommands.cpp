// The engine's preset commands: names for the editor, the modified marker, the default state, save, save as, load,
// stepping, and the wrappers around bank import, export and delete.

#include "storage/bankstore.h"
#include "storage/engineinterface.h"
#include "storage/staterecord.h"
#include "storage/statedefaults.h"

namespace tubeforge
{
juce::String presetEngine::getCurrentPresetAndBankName()
{
    const auto bankId = bankIdOfState();
    const auto presetId = presetIdOfState();
    bankentry bank;
    presetentry preset;
    if (bankId.isEmpty() || presetId.isEmpty() || ! findPreset (bankId, presetId, bank, preset))
        return {};
    return "\"" + preset.meta.getProperty ("name").toString() + "\" (Bank: \""
           + bank.meta.getProperty ("name").toString() + "\")";
}

juce::String presetEngine::getCurrentPresetName() const
{
    auto name = getDisplayName();
    if (! isPresetModified())
        return name;
    return name.containsChar ('^') ? name.replace ("^", " *^") : name + " *";
}

void presetEngine::resetGlobalParameters()
{
    resetEngineValues();
    keptModules.clear();

    juce::ValueTree fresh ("preset");
    fresh.setProperty ("version", stateTreeVersion, nullptr);
    setStateTree (fresh);
    refreshPresetOrigin();

    for (auto& entry : globalDefaults())
        if (juce::String (entry.key) != "version")
            applyGlobalDefault (entry.key);

    resetSignalPathState();
    presetChangeCounter = 0;
    markPresetModified (false, "presetParameterReset");
}

void presetEngine::applyGlobalDefault (const juce::String& key)
{
    paramToCore (key, getParameterValue (key), true, false);
}

int presetEngine::reloadCurrentPreset (int step)
{
    const auto bankId = bankIdOfState();
    const auto presetId = presetIdOfState();
    if (isPresetKnown() && bankId.isNotEmpty() && presetId.isNotEmpty())
    {
        // A step past either end of the bank stays on the preset that plays (it is not loaded again).
        const auto id = presetIdAtOffset (bankId, presetId, step);
        if (id.isNotEmpty() && (step == 0 || ! id.equalsIgnoreCase (presetId)))
            loadPreset (bankId, id);
    }
    return 1;
}

bool presetEngine::savePreset()
{
    const auto bankId = bankIdOfState();
    const auto presetId = presetIdOfState();
    const bool known = refreshPresetOrigin();
    if (bankId.isEmpty() || presetId.isEmpty())
        return false;
    if (! known)
    {
        notifyStorage ("The original preset no longer exist in the bank. It may have been moved or deleted. Please "
                       "create as a new preset.");
        return false;
    }

    engineHold hold (*this);
    setPresetIds (bankId, presetId);
    refreshPresetOrigin();

    const bool wasModified = isPresetModified();
    juce::MemoryBlock data;
    getPresetFromEngine (data, stateSave::preset);
    if (data.getSize() > 0)
    {
        // The marker goes only when the preset really reached the disk.
        if (savePresetFolder (bankId, presetId, {}, data, takeEditorScreenshot()))
            notifyAutosave();
        else
            markPresetModified (wasModified || isPresetModified(), "savePresetFailed");
    }
    return true;
}

juce::String presetEngine::savePresetAs (const juce::String& bankId, const juce::String& name, bool newId)
{
    engineHold hold (*this);
    auto presetId = newId ? juce::String() : presetIdOfState();
    if (presetId.isEmpty())
        presetId = juce::Uuid().toString();

    const auto previousTree = getStateTree().createCopy();
    const bool wasModified = isPresetModified();
    setPresetIds (bankId, presetId);

    juce::MemoryBlock data;
    getPresetFromEngine (data, stateSave::preset);
    if (data.getSize() == 0)
        return {};
    if (! savePresetFolder (bankId, presetId, name, data, takeEditorScreenshot()))
    {
        // Nothing was saved: the rig keeps its former origin and its marker.
        auto tree = getStateTree();
        tree.copyPropertiesFrom (previousTree, nullptr);
        markPresetModified (wasModified || isPresetModified(), "savePresetAsFailed");
        refreshPresetOrigin();
        return {};
    }
    refreshPresetOrigin();
    notifyAutosave();
    return presetId;
}

namespace
{
// The message about a preset's damaged data, naming the preset (its name where its meta file tells it) and its
// file. One of another version is only said to be one.
juce::String damagedPresetMessage (const juce::String& bankId, const juce::String& presetId, bool otherVersion)
{
    bankentry bank;
    presetentry preset;
    juce::String name = strippedId (presetId);
    if (findPreset (bankId, presetId, bank, preset) && preset.meta["name"].toString().isNotEmpty())
        name = preset.meta["name"].toString();
    const auto file = isFactoryBankId (bankId)
                          ? factoryBankFolder().getChildFile (strippedId (bankId)).getFullPathName() + " ("
                                + strippedId (presetId) + "/preset.dat)"
                          : childForId (childForId (userBankFolder(), bankId), presetId)
                                .getChildFile ("preset.dat")
                                .getFullPathName();
    if (otherVersion)
        return "Incorrect preset version.";
    return "The preset data is damaged and was not loaded.\nPreset \"" + name + "\": " + file;
}
} // namespace

bool presetEngine::loadPreset (const juce::String& bankId, const juce::String& presetId)
{
    // Read and parsed before the engine is held; the engine is held for the rig's change only.
    juce::MemoryBlock data;
    loadPresetData (bankId, presetId, data);
    if (data.getSize() == 0)
    {
        bankentry bank;
        presetentry preset;
        const bool there = findPreset (bankId, presetId, bank, preset);
        notifyUser (there ? damagedPresetMessage (bankId, presetId, false)
                          : juce::String ("Error loading preset. File probably not found."));
        return false;
    }
    // A damaged stream changes nothing and keeps the current rig's ids as well; the message names the preset.
    const auto parsed = parseStateStream (data.getData(), data.getSize());
    if (! parsed.ok())
    {
        notifyUser (damagedPresetMessage (bankId, presetId, parsed.error == stateStreamError::badMagic));
        return true;
    }
    loadParsed (parsed, true, [&] {
        setPresetIds (bankId, presetId);
        refreshPresetOrigin();
    });
    return true;
}

void presetEngine::importBank (const juce::String& filePath)
{
    engineHold hold (*this);
    importBankFile (filePath);
}

void presetEngine::exportBank (const juce::String& bankId, const juce::String& targetPath)
{
    engineHold hold (*this);
    exportBankFile (bankId, targetPath);
}

void presetEngine::importPreset (const juce::String& bankId, const juce::String& filePath)
{
    engineHold hold (*this);
    importPresetFile (bankId, filePath);
}

void presetEngine::exportPreset (const juce::String& bankId, const juce::String& presetId,
                                 const juce::String& targetPath)
{
    engineHold hold (*this);
    exportPresetFile (bankId, presetId, targetPath);
}

void presetEngine::deletePreset (const juce::String& bankId, const juce::String& presetId)
{
    engineHold hold (*this);
    deletePresetFolder (bankId, presetId);
}
} // namespace tubeforge
