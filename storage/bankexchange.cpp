// Export of presets and banks as packed archives (".tbf4preset.sa", ".tbf4bank.sa"), their import, and the preset
// screenshot.
//
// An import never writes outside its target: the unique id (the first path component of the entries) must be a plain
// hexadecimal id, every entry must lie below it and be a safe relative path, the archive is extracted into a staging
// folder first and only then moved into place, and "Replace" deletes nothing but the one folder of that id inside
// the user bank folder.

#include "storage/bankstore.h"

#include "platform/notifier.h"
#include "storage/archive.h"
#include "storage/presetstoragechanges.h"
#include "storage/safefiles.h"

namespace tubeforge
{
namespace
{
bool containsSvn (const juce::String& relative)
{
    return relative.containsIgnoreCase (".svn/");
}

// The files below folder, without work in progress (a temporary name anywhere on the way).
juce::Array<juce::File> filesBelow (const juce::File& folder)
{
    auto files = folder.findChildFiles (juce::File::findFiles, true, "*");
    files.removeIf ([&folder] (const juce::File& f)
                    {
                        for (auto at = f; at != folder && at != at.getParentDirectory(); at = at.getParentDirectory())
                            if (isTemporaryName (at.getFileName()))
                                return true;
                        return false;
                    });
    files.sort();
    return files;
}

juce::String relativeName (const juce::File& file, const juce::File& folder)
{
    return file.getRelativePathFrom (folder).replaceCharacter ('\\', '/');
}

void updateBuildNumber (const juce::File& folder)
{
    const auto numberFile = folder.getChildFile ("buildnumber.txt");
    juce::Result written = juce::Result::ok();
    if (numberFile.existsAsFile())
    {
        const auto stamp = numberFile.getLastModificationTime();
        for (auto& file : filesBelow (folder))
            if (file.getLastModificationTime() > stamp)
            {
                juce::MemoryBlock bytes;
                readWholeFile (numberFile, bytes);
                const auto number = textFromBytes (bytes.getData(), bytes.getSize()).getLargeIntValue() + 1;
                written = writeTextAtomically (numberFile, juce::String (number));
                break;
            }
    }
    else
    {
        written = writeTextAtomically (numberFile, "1");
    }
    if (written.failed())
        notifyStorage ("Could not update build number of folder: " + folder.getFullPathName());
}

void exportFolder (const juce::File& folder, const juce::String& prefix, const juce::String& targetPath)
{
    updateBuildNumber (folder);
    jSimpleArchiveCreate writer;
    writer.targetPath = targetPath;
    // What an export to this file that was cut off left beside it.
    if (juce::File::isAbsolutePath (targetPath))
        removeAbandonedTemporariesOf (juce::File (targetPath));
    for (auto& file : filesBelow (folder))
    {
        const auto relative = relativeName (file, folder);
        if (containsSvn (relative))
            continue;
        juce::MemoryBlock bytes;
        if (! readWholeFile (file, bytes))
        {
            notifyStorage ("Could not export " + targetPath + ": " + file.getFullPathName() + " could not be read.");
            return;
        }
        writer.entries.push_back ({ (prefix + "/" + relative).replaceCharacter ('\\', '/'), std::move (bytes) });
    }
    const auto result = writer.write();
    if (result.failed())
        notifyStorage (result.getErrorMessage());
}

bool isMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->currentThreadHasLockedMessageManager();
}
} // namespace

void exportPresetFile (const juce::String& bankId, const juce::String& presetId, const juce::String& targetPath)
{
    const storageScope sl (presetStorageLock());
    if (! storageWritable())
        return;
    if (isFactoryBankId (bankId))
    {
        if (isMessageThread())
            notifyStorage ("Exporting from a Read-Only factory bank not permitted.");
        return;
    }
    for (auto& id : { bankId, presetId })
        if (const auto checked = checkPathId (strippedId (id)); checked.failed())
        {
            notifyStorage (checked.getErrorMessage());
            return;
        }
    const auto folder = childForId (childForId (userBankFolder(), bankId), presetId);
    if (folder.isDirectory())
        exportFolder (folder, strippedId (presetId), targetPath);
}

void exportBankFile (const juce::String& bankId, const juce::String& targetPath)
{
    const storageScope sl (presetStorageLock());
    if (! storageWritable())
        return;
    if (isFactoryBankId (bankId))
    {
        if (isMessageThread())
            notifyStorage ("Exporting a Read-Only factory bank not permitted.");
        return;
    }
    if (const auto checked = checkPathId (strippedId (bankId)); checked.failed())
    {
        notifyStorage (checked.getErrorMessage());
        return;
    }
    auto folder = childForId (userBankFolder(), bankId);
    if (childForId (factoryBankFolder(), bankId).isDirectory())
        folder = childForId (factoryBankFolder(), bankId);
    if (folder.isDirectory())
        exportFolder (folder, strippedId (bankId), targetPath);
}

//======================================================================================================================
// Import

namespace
{
enum class importKind
{
    preset,
    bank
};

enum class importChoice
{
    noConflict,
    replace, // bank: delete the old folder first
    merge,   // preset "Replace" and bank "Merge": the archive's files overwrite, the others stay
    keepBoth
};

// Opens and checks an import file. On success sets the unique id; otherwise tells the user why and returns null.
std::unique_ptr<jSimpleArchive> openImport (importKind kind, const juce::String& filePath, juce::String& uniqueId)
{
    auto archive = std::make_unique<jSimpleArchive>();
    archive->open (filePath);
    if (! archive->isValid())
    {
        notifyStorage ("Could not open file:\n" + filePath);
        return nullptr;
    }

    juce::StringArray firstComponents;
    for (auto& entry : archive->getEntries())
        if (entry.name.containsChar ('/'))
            firstComponents.addIfNotAlreadyThere (entry.name.upToFirstOccurrenceOf ("/", false, false));
    if (firstComponents.isEmpty())
    {
        notifyStorage (kind == importKind::preset ? "Can't import preset. It has no unique ID."
                                                  : "Can't import bank. It has no unique ID.");
        return nullptr;
    }

    uniqueId = firstComponents[0];
    const auto what = juce::String (kind == importKind::preset ? "preset" : "bank");
    if (! isPlainHexId (uniqueId) || ! isSafePathId (uniqueId))
    {
        notifyStorage ("Can't import " + what + ". Its unique ID \"" + uniqueId + "\" is not a valid ID.");
        return nullptr;
    }
    for (auto& entry : archive->getEntries())
        if (! entry.name.startsWith (uniqueId + "/") || checkRelativePath (entry.name).failed())
        {
            notifyStorage ("Can't import " + what + ". The file holds an entry outside its unique ID: \""
                           + entry.name + "\"");
            return nullptr;
        }
    return archive;
}

// Keeps the existing folder under a new id with " (old)" added to its name, and puts the import in its place. The
// kept folder shows under its new id already named: a copy of it (its files linked, not copied) with the new name is
// made under a temporary name and renamed to the new id in one step; only then does the import replace the
// existing folder, in one swap. Cut off in between, both the old folder and its marked copy are there.
juce::Result keepBoth (const juce::File& imported, const juce::File& existing)
{
    const auto aside = existing.getSiblingFile (juce::Uuid().toString());
    const auto staging = temporarySiblingOf (aside);
    const auto metaFile = existing.getChildFile ("meta.vt");
    auto result = copyFolderContents (existing, staging, { "meta.vt" }, true);
    if (result.wasOk() && metaFile.existsAsFile())
    {
        auto tree = readTreeFile (metaFile);
        if (tree.isValid())
        {
            tree.setProperty ("name", tree.getProperty ("name").toString() + " (old)", nullptr);
            result = writeTreeFile (staging.getChildFile ("meta.vt"), tree);
        }
        else
        {
            result = copyFileVerified (metaFile, staging.getChildFile ("meta.vt")); // a damaged one stays as it is
        }
    }
    if (result.wasOk())
    {
        syncFolderTree (staging);
        result = renameOver (staging, aside);
        syncFolder (existing.getParentDirectory());
    }
    if (result.failed())
    {
        staging.deleteRecursively();
        return result;
    }
    return replaceFolder (imported, existing);
}

// Puts target's files and source's together in place of target, source's winning where both have a file of one
// name: built aside (target's files linked, not copied, so that what the import does not change is never written
// again, with source's files moved in) and swapped in whole.
juce::Result mergeInto (const juce::File& source, const juce::File& target, const juce::File& staging)
{
    const auto merged = staging.getChildFile ("merged");
    auto result = copyFolderContents (target, merged, {}, true);
    for (auto& file : filesBelow (source))
    {
        if (result.failed())
            break;
        const auto destination = merged.getChildFile (file.getRelativePathFrom (source));
        result = destination.getParentDirectory().createDirectory();
        if (result.wasOk())
            result = renameOver (file, destination);
    }
    if (result.wasOk())
    {
        syncFolderTree (merged);
        result = replaceFolder (merged, target);
    }
    return result;
}

void finishImport (importKind kind, const juce::File& targetFolder, const juce::String& filePath,
                   importChoice choice)
{
    const storageScope sl (presetStorageLock());
    if (! storageWritable())
        return;
    if (! targetFolder.isDirectory())
        return;
    juce::String uniqueId;
    auto archive = openImport (kind, filePath, uniqueId);
    if (archive == nullptr)
        return;

    const auto destination = targetFolder.getChildFile (uniqueId);
    const auto staging = temporarySiblingOf (destination);
    const auto extracted = archive->extractAll (staging.getFullPathName());
    archive.reset();
    const auto imported = staging.getChildFile (uniqueId);
    if (extracted.failed() || ! imported.isDirectory())
    {
        staging.deleteRecursively();
        notifyStorage ("Could not import " + filePath + ": "
                       + (extracted.failed() ? extracted.getErrorMessage() : juce::String ("nothing to extract")));
        return;
    }

    // The import arrives whole or not at all: everything is made under the temporary name of the staging folder,
    // which listings pass over, and takes its place in one rename.
    syncFolderTree (imported);
    auto placed = juce::Result::ok();
    if (destination.isDirectory())
    {
        switch (choice)
        {
            case importChoice::merge: placed = mergeInto (imported, destination, staging); break;
            case importChoice::replace:
                // Only the one folder of this id inside the user bank folder is ever replaced.
                placed = destination.getParentDirectory() == userBankFolder()
                             ? replaceFolder (imported, destination)
                             : juce::Result::fail ("only a bank of the user bank folder can be replaced");
                break;
            case importChoice::keepBoth:
            case importChoice::noConflict: placed = keepBoth (imported, destination); break;
        }
    }
    else
    {
        placed = renameOver (imported, destination);
    }
    syncFolder (targetFolder);
    staging.deleteRecursively();
    if (placed.failed())
        notifyStorage ("Could not import " + filePath + " into " + destination.getFullPathName() + ": "
                       + placed.getErrorMessage());
}

void startImport (importKind kind, const juce::File& targetFolder, const juce::String& filePath)
{
    const storageScope sl (presetStorageLock());
    if (targetFolder == juce::File() || ! targetFolder.isDirectory())
        return;
    juce::String uniqueId;
    if (openImport (kind, filePath, uniqueId) == nullptr)
        return;

    if (! targetFolder.getChildFile (uniqueId).isDirectory())
    {
        finishImport (kind, targetFolder, filePath, importChoice::noConflict);
        return;
    }

    // The answer comes after the list that asked was drawn again: the lists hear of the import when it is done.
    const auto finishAnswered = [] (importKind k, const juce::File& folder, const juce::String& path, importChoice c)
    {
        finishImport (k, folder, path, c);
        announcePresetStorageChange();
    };

    if (kind == importKind::preset)
        jNotifier::get().ask ("A preset with the same unique ID already exists. How do you wish to proceed?",
                              jNotifier::programTitle, { "Replace", "Keep both" },
                              [targetFolder, filePath, finishAnswered] (int answer)
                              {
                                  finishAnswered (importKind::preset, targetFolder, filePath,
                                                  answer == 0 ? importChoice::merge : importChoice::keepBoth);
                              });
    else
        jNotifier::get().ask ("A bank with the same unique ID already exists. How do you wish to proceed?",
                              jNotifier::programTitle, { "Merge", "Replace", "Keep both" },
                              [targetFolder, filePath, finishAnswered] (int answer)
                              {
                                  finishAnswered (importKind::bank, targetFolder, filePath,
                                                  answer == 0   ? importChoice::merge
                                                  : answer == 1 ? importChoice::replace
                                                                : importChoice::keepBoth);
                              });
}
} // namespace

void importPresetFile (const juce::String& bankId, const juce::String& filePath)
{
    if (isFactoryBankId (bankId))
        return;
    startImport (importKind::preset, childForId (userBankFolder(), bankId), filePath);
}

void importBankFile (const juce::String& filePath)
{
    startImport (importKind::bank, userBankFolder(), filePath);
}

//======================================================================================================================

juce::MemoryBlock loadPresetScreenshot (const bankentry& bank, const presetentry& preset)
{
    const storageReadScope sl (presetStorageLock());
    if (preset.isPacked)
    {
        const auto stripped = strippedId (bank.id);
        if (! isSafePathId (stripped))
            return {};
        auto archive = openSimpleArchive (userBankFolder().getChildFile (stripped).getFullPathName());
        if (archive == nullptr)
            archive = openSimpleArchive (factoryBankFolder().getChildFile (stripped).getFullPathName());
        const auto name = preset.id + "/screenshot.jpg";
        if (archive == nullptr || ! archive->contains (name))
            return {};
        return archive->readImageData (name);
    }

    auto folder = childForId (childForId (userBankFolder(), bank.id), preset.id);
    if (! folder.isDirectory())
        folder = childForId (childForId (factoryBankFolder(), bank.id), preset.id);
    if (folder == juce::File())
        return {};
    juce::MemoryBlock bytes;
    if (! readWholeFile (folder.getChildFile ("screenshot.jpg"), bytes))
        return {};
    return bytes;
}
} // namespace tubeforge
