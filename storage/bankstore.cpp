// Bank and preset folders: places, ids, order files and the listings.

#include "storage/bankstore.h"

#include "platform/notifier.h"
#include "storage/archive.h"
#include "storage/safefiles.h"
#include "storage/settings.h"
#include "storage/statetreecheck.h"

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace tubeforge
{
void storageLock::enter() const
{
    section.enter();
    if (depth++ > 0)
        return;
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    const int fd = ::open (dataFolder().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // A few seconds at most: a process that hangs while it holds the lock must not freeze this one.
    for (int attempt = 0; attempt < 1500; ++attempt)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
        {
            folderHandle = fd;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        juce::Thread::sleep (2);
    }
    ::close (fd);
#endif
}

void storageLock::exit() const
{
    if (--depth == 0 && folderHandle >= 0)
    {
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
        ::close (folderHandle); // releases the data folder's lock
#endif
        folderHandle = -1;
    }
    section.exit();
}

bool storageLock::holdsDataFolder() const
{
    if (! section.tryEnter())
        return false;
    const bool held = depth > 0 && folderHandle >= 0;
    section.exit();
    return held;
}

storageLock& presetStorageLock()
{
    static storageLock lock;
    return lock;
}

juce::File userBankFolder()
{
    return dataFolder().getChildFile ("presets");
}

juce::File factoryBankFolder()
{
    return dataFolder().getChildFile ("presets_packed");
}

juce::String strippedId (const juce::String& id)
{
    int start = 0;
    while (start < id.length() && (id[start] == '\\' || id[start] == '/'))
        ++start;
    return id.substring (start);
}

bool isFactoryBankId (const juce::String& id)
{
    return id.endsWithIgnoreCase (".sa");
}

juce::File childForId (const juce::File& parent, const juce::String& id)
{
    const auto stripped = strippedId (id);
    if (parent == juce::File() || ! isSafePathId (stripped))
        return {};
    return parent.getChildFile (stripped);
}

void notifyStorage (const juce::String& text, noticeStyle style)
{
    if (style == noticeStyle::inDialog)
        jNotifier::showMessage (text);
    else
        jNotifier::showAlert (text, jNotifier::programTitle);
}

//======================================================================================================================
// Order files and trees

juce::StringArray cleanSortLines (const juce::String& text)
{
    juce::StringArray lines;
    const auto normalised = text.replace ("\r\n", "\n").replace ("\r", "\n");
    lines.addTokens (normalised, "\n", "");
    juce::StringArray cleaned;
    for (auto& line : lines)
        if (line.trim().isNotEmpty() && ! cleaned.contains (line, true))
            cleaned.add (line);
    return cleaned;
}

juce::StringArray readSortFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! readWholeFile (file, bytes))
        return {};
    return cleanSortLines (bytes.toString());
}

juce::Result writeSortFile (const juce::File& file, const juce::StringArray& ids)
{
    juce::String text;
    for (auto& id : ids)
        text << id << "\r\n";
    return writeTextAtomically (file, text);
}

juce::ValueTree readTreeFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! readWholeFile (file, bytes))
        return {};
    return readCheckedValueTree (bytes.getData(), bytes.getSize());
}

juce::Result writeTreeFile (const juce::File& file, const juce::ValueTree& tree)
{
    juce::MemoryBlock bytes;
    {
        juce::MemoryOutputStream out (bytes, false);
        tree.writeToStream (out);
    }
    return writeFileAtomically (file, bytes);
}

namespace
{
bool sameIdsInOrder (const juce::StringArray& lines, const juce::StringArray& ids)
{
    if (lines.size() != ids.size())
        return false;
    for (int i = 0; i < lines.size(); ++i)
        if (! lines[i].equalsIgnoreCase (ids[i]))
            return false;
    return true;
}

// Files and folders directly inside folder, hidden ones included, in a stable order; work in progress (temporary
// names) left out.
juce::Array<juce::File> childrenOf (const juce::File& folder, int what, const juce::String& pattern = "*")
{
    auto found = folder.findChildFiles (what, false, pattern);
    found.removeIf ([] (const juce::File& f) { return isTemporaryName (f.getFileName()); });
    found.sort();
    return found;
}

// Removes the leftovers of operations that were cut off (while no other process is at work, all of them; else
// the old ones) in a bank folder and its preset folders.
void cleanBankFolder (const juce::File& bankFolder)
{
    const bool everyAge = presetStorageLock().holdsDataFolder();
    removeStaleTemporaries (bankFolder, everyAge);
    for (auto& preset : childrenOf (bankFolder, juce::File::findDirectories))
        removeStaleTemporaries (preset, everyAge);
}

// The user bank folder at every listing; once per process and data folder, at the first listing, every user bank.
void cleanUserBanks()
{
    static juce::File cleaned;
    const auto place = userBankFolder();
    removeStaleTemporaries (place, presetStorageLock().holdsDataFolder());
    if (cleaned == place)
        return;
    cleaned = place;
    for (auto& bank : childrenOf (place, juce::File::findDirectories))
        if (! bank.getFileName().equalsIgnoreCase ("gigs")) // the live mode's, written without this lock
            cleanBankFolder (bank);
}

// The packed bank an id names, opened from the user bank folder, else from the factory bank folder.
std::unique_ptr<jSimpleArchive> openPackedBank (const juce::String& bankId)
{
    const auto stripped = strippedId (bankId);
    if (! isSafePathId (stripped))
        return nullptr;
    if (auto a = openSimpleArchive (userBankFolder().getChildFile (stripped).getFullPathName()))
        return a;
    return openSimpleArchive (factoryBankFolder().getChildFile (stripped).getFullPathName());
}

// The folder of a folder bank: in the user bank folder when it is there, else in the factory bank folder.
juce::File folderOfBank (const juce::String& bankId)
{
    const auto user = childForId (userBankFolder(), bankId);
    if (user == juce::File())
        return {};
    if (user.isDirectory())
        return user;
    return childForId (factoryBankFolder(), bankId);
}

template <typename Entry>
void orderBySortLines (const juce::StringArray& lines, std::vector<Entry>& kept, std::vector<Entry>& result)
{
    for (auto& line : lines)
        for (auto it = kept.begin(); it != kept.end(); ++it)
            if (it->id.equalsIgnoreCase (line))
            {
                result.push_back (*it);
                kept.erase (it);
                break;
            }
}
} // namespace

//======================================================================================================================
// Listing

void cleanUpPresetStorage()
{
    const storageScope sl (presetStorageLock());
    cleanUserBanks();
}

void listBanks (std::vector<bankentry>& out)
{
    const storageScope sl (presetStorageLock());
    cleanUserBanks();
    juce::Array<juce::File> folders, packed;
    for (auto& place : { userBankFolder(), factoryBankFolder() })
    {
        folders.addArray (childrenOf (place, juce::File::findDirectories));
        packed.addArray (childrenOf (place, juce::File::findFiles, "*.sa"));
    }

    std::vector<bankentry> kept;
    for (auto& folder : folders)
    {
        if (folder.getFileName().equalsIgnoreCase ("gigs"))
            continue;
        auto tree = readTreeFile (folder.getChildFile ("meta.vt"));
        if (tree.hasType ("bank"))
            kept.push_back ({ tree, folder.getFileName(), {}, {}, false, false });
    }
    for (auto& file : packed)
        if (auto archive = openSimpleArchive (file.getFullPathName()))
        {
            auto tree = archive->readValueTree ("meta.vt");
            if (tree.hasType ("bank"))
                kept.push_back ({ tree, file.getFileName(), {}, {}, true, false });
        }

    const auto orderFile = userBankFolder().getChildFile ("sort.txt");
    const auto lines = readSortFile (orderFile);
    std::vector<bankentry> result;
    orderBySortLines (lines, kept, result);
    result.insert (result.end(), kept.begin(), kept.end());

    juce::StringArray ids;
    for (auto& b : result)
        ids.add (b.id);
    if (! sameIdsInOrder (lines, ids))
        writeSortFile (orderFile, ids);
    out.insert (out.end(), result.begin(), result.end());
}

void bankentry::listPresets (std::vector<presetentry>& out) const
{
    if (isPacked)
        listPackedBankPresets (*this, out);
    else
        listFolderBankPresets (*this, out);
}

void listFolderBankPresets (const bankentry& bank, std::vector<presetentry>& out)
{
    const storageScope sl (presetStorageLock());
    const auto folder = folderOfBank (bank.id);
    if (! folder.isDirectory())
        return;
    if (folder.getParentDirectory() == userBankFolder())
        cleanBankFolder (folder);

    std::vector<presetentry> kept;
    for (auto& sub : childrenOf (folder, juce::File::findDirectories))
    {
        const auto metaFile = sub.getChildFile ("meta.vt");
        if (metaFile.existsAsFile())
            kept.push_back ({ readTreeFile (metaFile), sub.getFileName(), {}, false });
    }

    const auto orderFile = folder.getChildFile ("sort.txt");
    const auto lines = readSortFile (orderFile);
    std::vector<presetentry> result;
    orderBySortLines (lines, kept, result);
    // Presets the order file does not name yet stand first, the last found at the very top.
    for (auto& entry : kept)
        result.insert (result.begin(), entry);

    juce::StringArray ids;
    for (auto& p : result)
        ids.add (p.id);
    if (! sameIdsInOrder (lines, ids))
        writeSortFile (orderFile, ids);
    out.insert (out.end(), result.begin(), result.end());
}

void listPackedBankPresets (const bankentry& bank, std::vector<presetentry>& out)
{
    const storageScope sl (presetStorageLock());
    auto archive = openPackedBank (bank.id);
    if (archive == nullptr)
        return;

    juce::StringArray candidates;
    for (auto& entry : archive->getEntries())
        if (entry.name.containsChar ('/'))
            candidates.addIfNotAlreadyThere (entry.name.upToFirstOccurrenceOf ("/", false, false));

    std::vector<presetentry> kept;
    for (auto& id : candidates)
        if (archive->contains (id + "/meta.vt"))
            kept.push_back ({ archive->readValueTree (id + "/meta.vt"), id, {}, true });

    const auto lines = cleanSortLines (archive->readText ("sort.txt"));
    std::vector<presetentry> result;
    orderBySortLines (lines, kept, result);
    result.insert (result.end(), kept.begin(), kept.end());
    out.insert (out.end(), result.begin(), result.end());
}

bool findPreset (const juce::String& bankId, const juce::String& presetId, bankentry& bank, presetentry& preset)
{
    const storageScope sl (presetStorageLock());
    if (isFactoryBankId (bankId))
    {
        auto archive = isSafePathId (presetId) ? openPackedBank (bankId) : nullptr;
        if (archive == nullptr)
            return false;
        bank.meta = archive->readValueTree ("meta.vt");
        bank.id = bankId;
        bank.isPacked = true;
        preset.meta = archive->contains (presetId + "/meta.vt") ? archive->readValueTree (presetId + "/meta.vt")
                                                                : juce::ValueTree();
        preset.id = presetId;
        preset.isPacked = true;
        return true;
    }

    const auto bankFolder = folderOfBank (bankId);
    const auto presetFolder = childForId (bankFolder, presetId);
    if (bankFolder == juce::File() || presetFolder == juce::File())
        return false;
    const auto bankMeta = bankFolder.getChildFile ("meta.vt");
    const auto presetMeta = presetFolder.getChildFile ("meta.vt");
    if (! bankMeta.existsAsFile() || ! presetMeta.existsAsFile())
        return false;
    bank.meta = readTreeFile (bankMeta);
    bank.id = bankId;
    preset.meta = readTreeFile (presetMeta);
    preset.id = presetId;
    return true;
}

void loadPresetData (const juce::String& bankId, const juce::String& presetId, juce::MemoryBlock& out)
{
    if (isFactoryBankId (bankId))
        loadPackedPresetData (bankId, presetId, out);
    else
        loadFolderPresetData (bankId, presetId, out);
}

void loadFolderPresetData (const juce::String& bankId, const juce::String& presetId, juce::MemoryBlock& out)
{
    const storageScope sl (presetStorageLock());
    for (auto& place : { userBankFolder(), factoryBankFolder() })
    {
        const auto folder = childForId (childForId (place, bankId), presetId);
        const auto file = folder.getChildFile ("preset.dat");
        if (folder != juce::File() && readWholeFile (file, out))
            return;
    }
}

void loadPackedPresetData (const juce::String& bankId, const juce::String& presetId, juce::MemoryBlock& out)
{
    const storageScope sl (presetStorageLock());
    if (! isSafePathId (presetId))
        return;
    if (auto archive = openPackedBank (bankId))
        archive->readMemoryBlock (presetId + "/preset.dat", out);
}

juce::String presetIdAtOffset (const juce::String& bankId, const juce::String& presetId, int step)
{
    const storageScope sl (presetStorageLock());
    bankentry bank;
    bank.id = bankId;
    bank.isPacked = isFactoryBankId (bankId);
    std::vector<presetentry> presets;
    bank.listPresets (presets);

    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].id.equalsIgnoreCase (presetId))
        {
            const auto target = juce::jlimit<juce::int64> (0, (juce::int64) presets.size() - 1, (juce::int64) i + step);
            return presets[(size_t) target].id;
        }
    return {};
}

void placeInSortFile (const juce::File& bankFolder, const juce::String& presetId, const juce::String& beforeId)
{
    const storageScope sl (presetStorageLock());
    const auto orderFile = bankFolder.getChildFile ("sort.txt");
    auto lines = readSortFile (orderFile);
    lines.removeString (presetId, true);
    int at = -1;
    if (beforeId.isNotEmpty() && ! beforeId.equalsIgnoreCase (presetId))
        for (int i = 0; i < lines.size() && at < 0; ++i)
            if (lines[i].equalsIgnoreCase (beforeId))
                at = i;
    lines.insert (at, presetId);
    writeSortFile (orderFile, lines);
}

void clearBankEntries (std::vector<bankentry>& v)
{
    std::vector<bankentry>().swap (v);
}

void clearPresetEntries (std::vector<presetentry>& v)
{
    std::vector<presetentry>().swap (v);
}

void appendBankEntry (std::vector<bankentry>& v, const bankentry& e)
{
    v.push_back (e);
}

void appendPresetEntry (std::vector<presetentry>& v, const presetentry& e)
{
    v.push_back (e);
}
} // namespace tubeforge
