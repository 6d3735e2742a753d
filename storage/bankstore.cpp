// Bank and preset folders: places, ids, order files and the listings.

#include "storage/bankstore.h"

#include "platform/notifier.h"
#include "storage/archive.h"
#include "storage/safefiles.h"
#include "storage/settings.h"
#include "storage/statetreecheck.h"

#include <atomic>
#include <cstring>
#include <limits>
#include <set>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tubeforge
{
namespace
{
// How long a writer waits for another process before it gives up, and when it tells the user that it waits. The
// message thread cannot show that it waits while it waits (the editor would stand still), so there a writer gives
// up once the patience is over, and the user is told to try again.
constexpr int lockWaitMilliseconds = 60000;
constexpr int lockPatienceMilliseconds = 1500;

bool onMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}
} // namespace

void storageLock::enter() const
{
    section.enter();
    if (depth++ > 0)
        return;
    refused = false;
    gaveUpAtOnce = false;
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    // The lock is the user bank folder's, reached through its links: two data folders whose "presets" are one
    // folder (a link) share it, as two programs on one data folder do. Without that folder yet, the data folder's.
    const auto folder = dataFolder();
    const auto banks = userBankFolder();
    if (folder.isDirectory() && ! banks.exists())
        banks.createDirectory(); // made once, so that every program takes the same lock from the start
    // Only the user may open the folder, so no other user can take or block its lock.
    struct stat st {};
    if (::stat (banks.getFullPathName().toRawUTF8(), &st) == 0 && S_ISDIR (st.st_mode) && st.st_uid == ::geteuid()
        && (st.st_mode & 077) != 0)
        ::chmod (banks.getFullPathName().toRawUTF8(), st.st_mode & 0700);
    int fd = ::open (banks.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return; // no data folder yet: nothing another process could be at work in
    // Another process at work in the data folder is waited for, never ignored: without the lock nothing is written.
    // One that keeps the lock for a minute (a hung program) makes this one give up, and the user is told.
    const bool holdingTheEditor = onMessageThread() && ! withoutWaiting;
    const auto limit = (juce::uint32) (withoutWaiting     ? 0
                                       : holdingTheEditor ? lockPatienceMilliseconds
                                                          : lockWaitMilliseconds);
    const auto start = juce::Time::getMillisecondCounter();
    bool told = false;
    for (;;)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
        {
            folderHandle = fd;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        const auto waited = juce::Time::getMillisecondCounter() - start;
        if (waited >= limit)
            break;
        if (! told && ! holdingTheEditor && waited >= (juce::uint32) lockPatienceMilliseconds)
        {
            told = true;
            jNotifier::showMessage ("Waiting for another program to finish its work on the presets in "
                                    + folder.getFullPathName() + " ...");
        }
        juce::Thread::sleep (2);
    }
    ::close (fd);
    refused = true;
    gaveUpAtOnce = holdingTheEditor;
#endif
}

namespace
{
// The stamp of the user banks after this process's last change to them.
std::atomic<juce::uint64> ownStamp { 0 };

void stampFolder (const juce::File& folder, juce::uint64& hash)
{
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    struct stat st {};
    if (::stat (folder.getFullPathName().toRawUTF8(), &st) != 0)
        return;
    const juce::uint64 values[] { (juce::uint64) st.st_ino, (juce::uint64) st.st_mtim.tv_sec,
                                  (juce::uint64) st.st_mtim.tv_nsec, (juce::uint64) st.st_size };
    for (auto v : values)
        hash = (hash ^ v) * 0x100000001b3ull;
#else
    hash = (hash ^ (juce::uint64) folder.getLastModificationTime().toMilliseconds()) * 0x100000001b3ull;
#endif
}
} // namespace

void storageLock::exit() const
{
    if (--depth == 0)
    {
        if (folderHandle >= 0)
        {
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
            ::close (folderHandle); // releases the data folder's lock
#endif
            folderHandle = -1;
        }
        if (wrote)
            ownStamp = presetStorageStamp();
        wrote = false;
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

void storageLock::enterWithoutWaiting() const
{
    section.enter();
    withoutWaiting = true;
    enter();
    withoutWaiting = false;
    section.exit();
}

void storageLock::enterForReading() const
{
    section.enter();
    ++reading;
}

void storageLock::exitForReading() const
{
    --reading;
    section.exit();
}

juce::Result storageLock::writeAccess() const
{
    if (! section.tryEnter())
        return juce::Result::fail ("The presets can't be changed from here while another part of the program is at "
                                   "work.");
    if (depth == 0 && reading > 0)
    {
        section.exit();
        return juce::Result::fail ("The presets are only being read here.");
    }
    const bool denied = depth > 0 && refused;
    const bool stillAtWork = gaveUpAtOnce;
    if (depth > 0 && ! denied)
        wrote = true;
    section.exit();
    if (denied && stillAtWork)
        return juce::Result::fail ("Another program is at work on the presets in " + dataFolder().getFullPathName()
                                   + ", so nothing was changed. Please try again when it has finished.");
    if (denied)
        return juce::Result::fail ("Another program kept the presets in " + dataFolder().getFullPathName()
                                   + " busy for too long, so nothing was changed. Please try again.");
    return juce::Result::ok();
}

juce::uint64 presetStorageStamp()
{
    // Every change of a bank or preset arrives by a rename or removal in the user bank folder, a bank folder or a
    // preset folder, which changes that folder's modification time.
    juce::uint64 hash = 0xcbf29ce484222325ull;
    const auto place = userBankFolder();
    stampFolder (place, hash);
    for (auto& bank : place.findChildFiles (juce::File::findDirectories, false, "*"))
    {
        stampFolder (bank, hash);
        for (auto& preset : bank.findChildFiles (juce::File::findDirectories, false, "*"))
            stampFolder (preset, hash);
    }
    return hash;
}

bool presetStorageChangedElsewhere()
{
    const auto now = presetStorageStamp();
    return ownStamp.exchange (now) != now;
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

bool storageWritable (noticeStyle style)
{
    const auto access = presetStorageLock().writeAccess();
    if (access.failed())
        notifyStorage (access.getErrorMessage(), style);
    return access.wasOk();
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

namespace
{
// The files already reported as damaged, each with the size and time it had then: a file is reported once, and
// again only when it changed and is still damaged.
std::set<juce::String>& reportedDamage()
{
    static std::set<juce::String> reported;
    return reported;
}

// Bytes that are text as the order files are written: UTF-8 (after an optional byte-order mark), no zero byte.
bool isCleanText (const juce::MemoryBlock& bytes)
{
    auto* data = static_cast<const char*> (bytes.getData());
    auto size = bytes.getSize();
    if (size >= 3 && (juce::uint8) data[0] == 0xef && (juce::uint8) data[1] == 0xbb && (juce::uint8) data[2] == 0xbf)
    {
        data += 3;
        size -= 3;
    }
    if (size == 0)
        return true;
    if (std::memchr (data, 0, size) != nullptr || size > (size_t) std::numeric_limits<int>::max())
        return false;
    return juce::CharPointer_UTF8::isValidString (data, (int) size);
}
} // namespace

void reportDamagedFile (const juce::File& file, const juce::String& consequence)
{
    const storageReadScope sl (presetStorageLock());
    const auto key = file.getFullPathName() + "|" + juce::String (file.getSize()) + "|"
                     + juce::String (file.getLastModificationTime().toMilliseconds());
    if (! reportedDamage().insert (key).second)
        return;
    notifyStorage ("The file " + file.getFullPathName() + " is damaged. " + consequence);
}

juce::StringArray readSortFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! readWholeFile (file, bytes))
    {
        if (file.exists() || file.isSymbolicLink())
            reportDamagedFile (file, "It could not be read; the presets it orders are listed in the order found.");
        return {};
    }
    if (! isCleanText (bytes))
        reportDamagedFile (file, "It is not a text of names; what could be read of the order was kept, and every "
                                 "preset is listed.");
    return cleanSortLines (textFromBytes (bytes.getData(), bytes.getSize()));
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

juce::ValueTree readMetaFile (const juce::File& file, const juce::Identifier& type, const juce::String& fallbackName)
{
    auto tree = readTreeFile (file);
    if (tree.hasType (type))
        return tree;
    if (fallbackName.isEmpty())
    {
        reportDamagedFile (file, "It is listed without its name and description; the file was left as it is.");
        return {};
    }
    reportDamagedFile (file, "It is listed under the name \"" + fallbackName + "\" until it is renamed; the "
                                 "file was left as it is.");
    return juce::ValueTree (type).setProperty ("name", fallbackName, nullptr);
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
    if (presetStorageLock().holdsDataFolder())
        settleCutOffMoves(); // no other program is at work: a move recorded was cut off
    removeStaleTemporaries (place, presetStorageLock().holdsDataFolder());
    // The live mode writes its gigs without this lock: only what a cut-off writer left goes.
    if (const auto gigs = place.getChildFile ("gigs"); gigs.isDirectory())
        removeStaleTemporaries (gigs, false);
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

// What a listing cleans or mends on its way is done under the other programs' lock when it can be had at once (all
// that cut-off operations left), else without it (only what is old or whose writer is gone).
struct cleanUpOnTheWay
{
    cleanUpOnTheWay() { presetStorageLock().enterWithoutWaiting(); }
    ~cleanUpOnTheWay() { presetStorageLock().exit(); }
};

// A listing brings an order file in step on its way: at once when no other program is at work, else the next
// listing or writer does (a read never waits for another program).
void repairOrderFile (const juce::File& orderFile, const juce::StringArray& ids)
{
    const cleanUpOnTheWay attempt;
    if (presetStorageLock().writeAccess().wasOk())
        writeSortFile (orderFile, ids);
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
    // The other places where cut-off writes leave temporary files: the data folder itself (settings, options, the
    // live preset), the live mode's gigs and the module presets. Their writers don't take this lock, so only
    // temporary files whose writer is gone (or that are old) are removed.
    const auto gigs = userBankFolder().getChildFile ("gigs");
    const auto modulePresets = dataFolder().getChildFile ("module presets");
    for (auto& place : { dataFolder(), gigs, modulePresets })
        if (place.isDirectory())
            removeStaleTemporaries (place, false);
    for (auto& moduleFolder : childrenOf (modulePresets, juce::File::findDirectories))
        removeStaleTemporaries (moduleFolder, false);
}

void listBanks (std::vector<bankentry>& out)
{
    const storageReadScope sl (presetStorageLock());
    {
        const cleanUpOnTheWay attempt;
        cleanUserBanks();
    }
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
        // A bank whose meta file is damaged stays listed, named after its folder, so its presets stay in reach.
        const auto metaFile = folder.getChildFile ("meta.vt");
        if (metaFile.existsAsFile())
        {
            auto tree = readMetaFile (metaFile, "bank", folder.getFileName());
            kept.push_back ({ tree, folder.getFileName(), {}, {}, false, false, tree.createCopy() });
        }
    }
    for (auto& file : packed)
    {
        auto archive = openSimpleArchive (file.getFullPathName());
        if (archive == nullptr)
        {
            reportDamagedFile (file, "The bank could not be opened and is not listed; the file was left as it is.");
            continue;
        }
        auto tree = archive->readValueTree ("meta.vt");
        if (tree.hasType ("bank"))
            kept.push_back ({ tree, file.getFileName(), {}, {}, true, false, {} });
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
        repairOrderFile (orderFile, ids);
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
    const storageReadScope sl (presetStorageLock());
    const auto folder = folderOfBank (bank.id);
    if (! folder.isDirectory())
        return;
    if (folder.getParentDirectory() == userBankFolder())
    {
        const cleanUpOnTheWay attempt;
        cleanBankFolder (folder);
    }

    std::vector<presetentry> kept;
    for (auto& sub : childrenOf (folder, juce::File::findDirectories))
    {
        const auto metaFile = sub.getChildFile ("meta.vt");
        if (metaFile.existsAsFile())
        {
            auto tree = readMetaFile (metaFile, "preset", {});
            kept.push_back ({ tree, sub.getFileName(), {}, false, tree.createCopy() });
        }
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
        repairOrderFile (orderFile, ids);
    out.insert (out.end(), result.begin(), result.end());
}

void listPackedBankPresets (const bankentry& bank, std::vector<presetentry>& out)
{
    const storageReadScope sl (presetStorageLock());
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
            kept.push_back ({ archive->readValueTree (id + "/meta.vt"), id, {}, true, {} });

    const auto lines = cleanSortLines (archive->readText ("sort.txt"));
    std::vector<presetentry> result;
    orderBySortLines (lines, kept, result);
    result.insert (result.end(), kept.begin(), kept.end());
    out.insert (out.end(), result.begin(), result.end());
}

bool findPreset (const juce::String& bankId, const juce::String& presetId, bankentry& bank, presetentry& preset)
{
    const storageReadScope sl (presetStorageLock());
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
    bank.meta = readMetaFile (bankMeta, "bank", bankFolder.getFileName());
    bank.metaAsRead = bank.meta.createCopy();
    bank.id = bankId;
    preset.meta = readMetaFile (presetMeta, "preset", {});
    preset.metaAsRead = preset.meta.createCopy();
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
    const storageReadScope sl (presetStorageLock());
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
    const storageReadScope sl (presetStorageLock());
    if (! isSafePathId (presetId))
        return;
    if (auto archive = openPackedBank (bankId))
        archive->readMemoryBlock (presetId + "/preset.dat", out);
}

juce::String presetIdAtOffset (const juce::String& bankId, const juce::String& presetId, int step)
{
    const storageReadScope sl (presetStorageLock());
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

juce::Result placeInSortFile (const juce::File& bankFolder, const juce::String& presetId, const juce::String& beforeId)
{
    const storageScope sl (presetStorageLock());
    if (auto access = presetStorageLock().writeAccess(); access.failed())
        return access;
    const auto orderFile = bankFolder.getChildFile ("sort.txt");
    auto lines = readSortFile (orderFile);
    lines.removeString (presetId, true);
    int at = -1;
    if (beforeId.isNotEmpty() && ! beforeId.equalsIgnoreCase (presetId))
        for (int i = 0; i < lines.size() && at < 0; ++i)
            if (lines[i].equalsIgnoreCase (beforeId))
                at = i;
    lines.insert (at, presetId);
    if (auto r = writeSortFile (orderFile, lines); r.failed())
        return juce::Result::fail ("The new order of the presets could not be kept. " + r.getErrorMessage());
    return juce::Result::ok();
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
