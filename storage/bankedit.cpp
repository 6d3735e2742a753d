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

juce::File folderOfBankForEdit (const juce::String& bankId)
{
    const auto user = childForId (userBankFolder(), bankId);
    if (user == juce::File() || user.isDirectory())
        return user;
    return childForId (factoryBankFolder(), bankId);
}

// Copies a preset folder to target through a temporary folder renamed into place, so a failed copy leaves nothing.
bool copyFolderInto (const juce::File& source, const juce::File& target)
{
    if (! source.isDirectory() || target.exists())
        return false;
    const auto staging = temporarySiblingOf (target);
    if (! source.copyDirectoryTo (staging))
    {
        staging.deleteRecursively();
        return false;
    }
    if (renameOver (staging, target).failed())
    {
        staging.deleteRecursively();
        return false;
    }
    return true;
}

void clearReadOnly (const juce::File& folder)
{
    folder.setReadOnly (false, true);
}
} // namespace

juce::String createBank (const juce::String& name)
{
    const juce::ScopedLock sl (presetStorageLock());
    const auto id = juce::Uuid().toString();
    const auto folder = userBankFolder().getChildFile (id);
    juce::ValueTree tree ("bank");
    tree.setProperty ("name", name, nullptr);
    if (! folder.createDirectory().wasOk() || ! reportWrite (writeTreeFile (folder.getChildFile ("meta.vt"), tree)))
    {
        folder.deleteRecursively();
        notifyStorage ("Could not create the bank folder " + folder.getFullPathName());
        return {};
    }
    return id;
}

void renameBank (bankentry& bank, const juce::String& newName)
{
    const juce::ScopedLock sl (presetStorageLock());
    if (bank.isPacked)
    {
        notifyStorage ("Read-Only factory banks cannot be renamed.");
        return;
    }
    if (! acceptId (bank.id))
        return;
    bank.meta.setProperty ("name", newName, nullptr);
    const auto folder = folderOfBankForEdit (bank.id);
    if (folder.isDirectory())
        reportWrite (writeTreeFile (folder.getChildFile ("meta.vt"), bank.meta));
}

namespace
{
void writePresetMeta (const bankentry& bank, const presetentry& preset)
{
    if (! acceptId (bank.id) || ! acceptId (preset.id))
        return;
    const auto folder = childForId (folderOfBankForEdit (bank.id), preset.id);
    if (folder.isDirectory())
        reportWrite (writeTreeFile (folder.getChildFile ("meta.vt"), preset.meta));
}
} // namespace

void renamePreset (const bankentry& bank, presetentry& preset, const juce::String& newName)
{
    const juce::ScopedLock sl (presetStorageLock());
    if (bank.isPacked || preset.isPacked)
    {
        notifyStorage ("Read-Only factory banks or presets cannot be renamed.");
        return;
    }
    preset.meta.setProperty ("name", newName, nullptr);
    writePresetMeta (bank, preset);
}

juce::String getMetaDescription (const bankentry&, const presetentry& preset)
{
    const juce::ScopedLock sl (presetStorageLock());
    return preset.meta.getProperty ("description").toString();
}

void setPresetDescription (const bankentry& bank, presetentry& preset, const juce::String& text)
{
    const juce::ScopedLock sl (presetStorageLock());
    if (bank.isPacked || preset.isPacked)
    {
        notifyStorage ("Error trying to update description of a Read-Only preset.");
        return;
    }
    preset.meta.setProperty ("description", text, nullptr);
    writePresetMeta (bank, preset);
}

bool savePresetFolder (const juce::String& bankId, const juce::String& presetId, const juce::String& name,
                       const juce::MemoryBlock& data, const juce::MemoryBlock& screenshotJpeg)
{
    const juce::ScopedLock sl (presetStorageLock());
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

    const auto folder = childForId (childForId (place, bankId), presetId);
    if (! folder.isDirectory() && folder.createDirectory().failed())
        return reportWrite (juce::Result::fail ("Could not create the preset folder " + folder.getFullPathName()));

    if (! reportWrite (writeFileAtomically (folder.getChildFile ("preset.dat"), data)))
        return false;

    if (name.isNotEmpty())
    {
        juce::ValueTree meta ("preset");
        meta.setProperty ("name", name, nullptr);
        if (! reportWrite (writeTreeFile (folder.getChildFile ("meta.vt"), meta)))
            return false;
    }

    const auto shot = folder.getChildFile ("screenshot.jpg");
    if (! screenshotJpeg.isEmpty())
        return reportWrite (writeFileAtomically (shot, screenshotJpeg));
    if (shot.exists() && ! shot.deleteFile())
        return reportWrite (juce::Result::fail ("Could not delete " + shot.getFullPathName()));
    return true;
}

void deletePresetFolder (const juce::String& bankId, const juce::String& presetId)
{
    const juce::ScopedLock sl (presetStorageLock());
    if (isFactoryBankId (bankId))
    {
        notifyStorage ("Cannot delete a preset from a Read-Only factory bank.");
        return;
    }
    if (! acceptId (bankId) || ! acceptId (presetId))
        return;
    const auto folder = childForId (childForId (userBankFolder(), bankId), presetId);
    if (folder.exists())
    {
        clearReadOnly (folder);
        folder.deleteRecursively();
    }
}

void deleteBankFolder (const bankentry& bank, noticeStyle style)
{
    const juce::ScopedLock sl (presetStorageLock());
    if (bank.isPacked)
    {
        notifyStorage ("Read-Only factory banks cannot be deleted.", style);
        return;
    }
    if (! acceptId (bank.id, style))
        return;
    const auto folder = childForId (userBankFolder(), bank.id);
    if (folder.exists() && ! folder.deleteRecursively())
        notifyStorage ("Difficulties deleting bank. Deletion may have been incomplete or unsucessfull.", style);
}

void copyOrMovePreset (const juce::String& sourceBankId, const juce::String& presetId,
                       const juce::String& targetBankId, const juce::String& beforeId, bool move)
{
    const juce::ScopedLock sl (presetStorageLock());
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
        placeInSortFile (targetBank, presetId, beforeId);
        return;
    }

    const auto newId = juce::Uuid().toString();
    const bool copied = copyFolderInto (sourcePreset, targetBank.getChildFile (newId));
    if (! copied)
        notifyStorage ("Error when copying preset.");
    placeInSortFile (targetBank, newId, beforeId);

    if (move && copied)
    {
        clearReadOnly (sourcePreset);
        if (! sourcePreset.deleteRecursively())
            notifyStorage ("Error when moving preset. There may be duplicate files on disk.");
    }
}
} // namespace tubeforge
