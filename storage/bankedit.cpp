// Bank and preset editing: create, rename, describe, save, delete, copy and move.

#include "storage/bankstore.h"

#include "storage/safefiles.h"

namespace tubeforge
{
namespace
{
// Shows why an id was refused; true when it is usable.
bool acceptId (const juce::String& id, noticeStyle style = noticeStyle::alert)
{
    const auto checked = checkPathId (strippedId (id));
    if (checked.failed())
        notifyStorage (checked.getErrorMessage(), style);
    return checked.wasOk();
}

// Reports a failed write; true when it worked.
bool reportWrite (const juce::Result& r)
{
    if (r.failed())
        notifyStorage (r.getErrorMessage());
    return r.wasOk();
}

// Changes a meta file as it is on disk now, not as the caller read it earlier: the property given, and what the
// caller changed in its tree since it was read (asRead); what another program changed meanwhile (a new name, say)
// stays. The caller's trees then hold what was written.
void changeMetaProperty (const juce::File& file, juce::ValueTree& known, juce::ValueTree& asRead,
                         const juce::Identifier& type, const juce::Identifier& property, const juce::String& value)
{
    auto current = readTreeFile (file);
    if (! current.hasType (type))
    {
        current = known.isValid() ? known.createCopy() : juce::ValueTree (type); // a damaged file is made anew
    }
    else if (known.isValid())
    {
        for (int i = 0; i < known.getNumProperties(); ++i)
        {
            const auto name = known.getPropertyName (i);
            if (! asRead.isValid() || ! asRead.hasProperty (name) || asRead[name] != known[name])
                current.setProperty (name, known[name], nullptr);
        }
        if (asRead.isValid())
            for (int i = 0; i < asRead.getNumProperties(); ++i)
                if (! known.hasProperty (asRead.getPropertyName (i)))
                    current.removeProperty (asRead.getPropertyName (i), nullptr);
    }
    current.setProperty (property, value, nullptr);
    if (known.isValid())
        known.copyPropertiesAndChildrenFrom (current, nullptr);
    else
        known = current;
    asRead = current.createCopy();
    reportWrite (writeTreeFile (file, current));
}

juce::File folderOfBankForEdit (const juce::String& bankId)
{
    const auto user = childForId (userBankFolder(), bankId);
    if (user == juce::File() || user.isDirectory())
        return user;
    return childForId (factoryBankFolder(), bankId);
}

// Copies a preset folder to target through a temporary folder renamed into place, so a failed or cut-off copy
// leaves nothing that a listing shows.
// The record of a move across file systems, in the user bank folder: the source bank, the preset, the target bank
// and the preset's id there, a line each.
const char* const moveRecordStart = ".move-";

juce::File moveRecordFor (const juce::String& newId)
{
    return userBankFolder().getChildFile (moveRecordStart + newId);
}

juce::Result copyFolderInto (const juce::File& source, const juce::File& target)
{
    if (! source.isDirectory())
        return juce::Result::fail ("The preset folder " + source.getFullPathName() + " does not exist.");
    if (target.exists())
        return juce::Result::fail ("The folder " + target.getFullPathName() + " exists already.");
    const auto staging = temporarySiblingOf (target);
    auto result = copyFolderContents (source, staging, {});
    if (result.wasOk())
    {
        syncFolderTree (staging);
        result = renameOver (staging, target);
        syncFolder (target.getParentDirectory());
    }
    if (result.failed())
        staging.deleteRecursively();
    return result;
}
} // namespace

juce::String createBank (const juce::String& name)
{
    const storageScope sl (presetStorageLock());
    if (! storageWritable())
        return {};
    const auto id = juce::Uuid().toString();
    const auto folder = userBankFolder().getChildFile (id);
    juce::ValueTree tree ("bank");
    tree.setProperty ("name", name, nullptr);
    // Made under a temporary name and renamed into place: a listing sees the whole bank or none.
    const auto staging = temporarySiblingOf (folder);
    auto result = staging.createDirectory();
    if (result.wasOk())
        result = writeTreeFile (staging.getChildFile ("meta.vt"), tree);
    if (result.wasOk())
        result = replaceFolder (staging, folder);
    if (result.failed())
    {
        staging.deleteRecursively();
        notifyStorage ("Could not create the bank folder " + folder.getFullPathName() + ": "
                       + result.getErrorMessage());
        return {};
    }
    return id;
}

void renameBank (bankentry& bank, const juce::String& newName)
{
    const storageScope sl (presetStorageLock());
    if (! storageWritable())
        return;
    if (bank.isPacked)
    {
        notifyStorage ("Read-Only factory banks cannot be renamed.");
        return;
    }
    if (! acceptId (bank.id))
        return;
    const auto folder = folderOfBankForEdit (bank.id);
    if (folder.isDirectory())
        changeMetaProperty (folder.getChildFile ("meta.vt"), bank.meta, bank.metaAsRead, "bank", "name", newName);
    else
    {
        // Read earlier and gone since: another program deleted it.
        const auto name = bank.meta["name"].toString();
        bank.meta.setProperty ("name", newName, nullptr);
        notifyStorage ("The bank \"" + (name.isNotEmpty() ? name : bank.id)
                       + "\" is no longer there: another program deleted it meanwhile, so it was not renamed.");
    }
}

namespace
{
void changePresetMeta (const bankentry& bank, presetentry& preset, const juce::Identifier& property,
                       const juce::String& value)
{
    if (! acceptId (bank.id) || ! acceptId (preset.id))
        return;
    const auto folder = childForId (folderOfBankForEdit (bank.id), preset.id);
    if (folder.isDirectory())
    {
        changeMetaProperty (folder.getChildFile ("meta.vt"), preset.meta, preset.metaAsRead, "preset", property, value);
        return;
    }
    // The preset was read earlier and has gone since: another program deleted it or moved it to another bank.
    const auto name = preset.meta["name"].toString();
    preset.meta.setProperty (property, value, nullptr);
    notifyStorage ("The preset \"" + (name.isNotEmpty() ? name : preset.id) + "\" is no longer in "
                   + (bank.meta["name"].toString().isNotEmpty() ? "the bank \"" + bank.meta["name"].toString() + "\""
                                                                : juce::String ("its bank"))
                   + ": another program deleted it or moved it meanwhile, so its " + property.toString()
                   + " was not changed.");
}
} // namespace

void renamePreset (const bankentry& bank, presetentry& preset, const juce::String& newName)
{
    const storageScope sl (presetStorageLock());
    if (! storageWritable())
        return;
    if (bank.isPacked || preset.isPacked)
    {
        notifyStorage ("Read-Only factory banks or presets cannot be renamed.");
        return;
    }
    changePresetMeta (bank, preset, "name", newName);
}

juce::String getMetaDescription (const bankentry&, const presetentry& preset)
{
    const storageReadScope sl (presetStorageLock());
    return preset.meta.getProperty ("description").toString();
}

void setPresetDescription (const bankentry& bank, presetentry& preset, const juce::String& text)
{
    const storageScope sl (presetStorageLock());
    if (! storageWritable())
        return;
    if (bank.isPacked || preset.isPacked)
    {
        notifyStorage ("Error trying to update description of a Read-Only preset.");
        return;
    }
    changePresetMeta (bank, preset, "description", text);
}

bool savePresetFolder (const juce::String& bankId, const juce::String& presetId, const juce::String& name,
                       const juce::MemoryBlock& data, const juce::MemoryBlock& screenshotJpeg)
{
    const storageScope sl (presetStorageLock());
    if (! storageWritable())
        return false;
    if (isFactoryBankId (bankId))
    {
        notifyStorage ("Cannot save to a Read-Only factory bank.");
        return false;
    }
    if (! acceptId (bankId) || ! acceptId (presetId))
        return false;

    juce::File place;
    if (childForId (userBankFolder(), bankId).isDirectory())
        place = userBankFolder();
    else if (childForId (factoryBankFolder(), bankId).isDirectory())
        place = factoryBankFolder();
    else
    {
        notifyStorage ("Could not deduce file path of preset!");
        return false;
    }

    // The whole preset folder is built aside (the files that stay copied, the new ones written) and put in the
    // place of the old one in one step: a reader or a crash sees the old preset or the new one, never a mix.
    const auto folder = childForId (childForId (place, bankId), presetId);
    const auto staging = temporarySiblingOf (folder);
    juce::StringArray replaced { "preset.dat", "screenshot.jpg" };
    if (name.isNotEmpty())
        replaced.add ("meta.vt");
    // The files that stay are linked, not copied: they are not written again, so a full disk can't cut them short.
    auto result = folder.isDirectory() ? copyFolderContents (folder, staging, replaced, true)
                                       : staging.createDirectory();
    if (result.wasOk())
        result = writeFileAtomically (staging.getChildFile ("preset.dat"), data);
    if (result.wasOk() && name.isNotEmpty())
    {
        juce::ValueTree meta ("preset");
        meta.setProperty ("name", name, nullptr);
        result = writeTreeFile (staging.getChildFile ("meta.vt"), meta);
    }
    if (result.wasOk() && ! screenshotJpeg.isEmpty())
        result = writeFileAtomically (staging.getChildFile ("screenshot.jpg"), screenshotJpeg);
    if (result.wasOk())
    {
        syncFolderTree (staging);
        result = replaceFolder (staging, folder);
    }
    if (result.failed())
    {
        staging.deleteRecursively();
        return reportWrite (juce::Result::fail ("Could not save the preset " + folder.getFullPathName() + ": "
                                                + result.getErrorMessage()));
    }
    return true;
}

void deletePresetFolder (const juce::String& bankId, const juce::String& presetId)
{
    const storageScope sl (presetStorageLock());
    if (! storageWritable())
        return;
    if (isFactoryBankId (bankId))
    {
        notifyStorage ("Cannot delete a preset from a Read-Only factory bank.");
        return;
    }
    if (! acceptId (bankId) || ! acceptId (presetId))
        return;
    reportWrite (removeWhole (childForId (childForId (userBankFolder(), bankId), presetId)));
}

void deleteBankFolder (const bankentry& bank, noticeStyle style)
{
    const storageScope sl (presetStorageLock());
    if (! storageWritable (style))
        return;
    if (bank.isPacked)
    {
        notifyStorage ("Read-Only factory banks cannot be deleted.", style);
        return;
    }
    if (! acceptId (bank.id, style))
        return;
    if (const auto r = removeWhole (childForId (userBankFolder(), bank.id)); r.failed())
        notifyStorage ("Difficulties deleting bank. Deletion may have been incomplete or unsucessfull.\n"
                       + r.getErrorMessage(), style);
}

void copyOrMovePreset (const juce::String& sourceBankId, const juce::String& presetId,
                       const juce::String& targetBankId, const juce::String& beforeId, bool move)
{
    const storageScope sl (presetStorageLock());
    if (! storageWritable())
        return;
    if (isFactoryBankId (targetBankId) || isFactoryBankId (sourceBankId))
    {
        notifyStorage ("Cannot copy or move to or from a Read-Only factory bank.");
        return;
    }
    if (sourceBankId.isEmpty() || presetId.isEmpty() || targetBankId.isEmpty() || beforeId.isEmpty())
        return;
    if (! acceptId (sourceBankId) || ! acceptId (presetId) || ! acceptId (targetBankId))
        return;

    const auto sourceBank = childForId (userBankFolder(), sourceBankId);
    const auto targetBank = childForId (userBankFolder(), targetBankId);
    const auto sourcePreset = childForId (sourceBank, presetId);

    if (move && sourceBankId.equalsIgnoreCase (targetBankId))
    {
        reportWrite (placeInSortFile (targetBank, presetId, beforeId));
        return;
    }

    if (! sourcePreset.isDirectory() || ! targetBank.isDirectory())
    {
        notifyStorage ("Error when copying preset: " + (sourcePreset.isDirectory() ? targetBank : sourcePreset)
                                                             .getFullPathName() + " does not exist.");
        return;
    }
    const auto newId = juce::Uuid().toString();
    const auto target = targetBank.getChildFile (newId);
    // A move is one rename where both banks share a file system: the preset is in one bank or the other, never in
    // both or half in each. Elsewhere it is a whole copy, checked byte for byte and synced, and only then the
    // removal of the original.
    // A move across file systems is recorded before it starts, so that one cut off finishes or undoes itself at the
    // next start (settleCutOffMoves).
    const bool renamed = move && renameOver (sourcePreset, target).wasOk();
    const auto record = moveRecordFor (newId);
    if (renamed)
    {
        syncFolder (targetBank);
        syncFolder (sourceBank);
    }
    else if (const auto recorded = move ? writeTextAtomically (record, juce::StringArray { strippedId (sourceBankId),
                                                                                           strippedId (presetId),
                                                                                           strippedId (targetBankId),
                                                                                           newId }
                                                                                 .joinIntoString ("\n"))
                                        : juce::Result::ok();
             recorded.failed())
    {
        notifyStorage ("Error when moving preset: " + recorded.getErrorMessage());
        return;
    }
    else if (const auto copied = copyFolderInto (sourcePreset, target); copied.failed())
    {
        record.deleteFile();
        notifyStorage ("Error when copying preset: " + copied.getErrorMessage());
        return;
    }
    else if (move)
    {
        makeOwnerWritable (sourcePreset);
        if (const auto removed = removeWhole (sourcePreset); removed.failed())
            notifyStorage ("Error when moving preset. There may be duplicate files on disk.\n"
                           + removed.getErrorMessage());
        record.deleteFile();
        syncFolder (record.getParentDirectory());
    }
    reportWrite (placeInSortFile (targetBank, newId, beforeId));
}

void settleCutOffMoves()
{
    for (const auto& record : userBankFolder().findChildFiles (juce::File::findFiles, false,
                                                               juce::String (moveRecordStart) + "*"))
    {
        juce::MemoryBlock bytes;
        juce::StringArray lines;
        if (readWholeFile (record, bytes) && bytes.getSize() < 4096)
            lines = cleanSortLines (bytes.toString());
        if (lines.size() == 4 && record.getFileName() == moveRecordStart + lines[3])
        {
            const auto sourceBank = childForId (userBankFolder(), lines[0]);
            const auto targetBank = childForId (userBankFolder(), lines[2]);
            const auto source = childForId (sourceBank, lines[1]);
            const auto target = childForId (targetBank, lines[3]);
            // The copy arrived whole (it arrives by one rename): the move finishes; else the preset stays where it
            // was, and what was copied of it is a temporary folder that goes with the clean-up.
            if (target != juce::File() && target.isDirectory())
            {
                if (source != juce::File() && source.isDirectory())
                {
                    makeOwnerWritable (source);
                    removeWhole (source);
                }
                placeInSortFile (targetBank, lines[3], {});
            }
        }
        record.deleteFile();
        syncFolder (record.getParentDirectory());
    }
}
} // namespace tubeforge
