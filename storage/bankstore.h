#pragma once
// Banks and presets on disk. User banks are folders below "<data folder>/presets", factory banks packed archives
// (ids ending in ".sa") below "<data folder>/presets_packed". A folder bank holds "meta.vt" (a tree of type
// "bank"), "sort.txt" (the preset order) and one sub-folder per preset, named by its id, holding "meta.vt",
// "preset.dat" (the state record stream) and "screenshot.jpg". "sort.txt" in the user bank folder orders the banks.
//
// Every operation holds the preset-storage lock from start to end (a listing or read only within this process). Every id becomes a path component only after its
// leading "\" and "/" are removed and checkPathId accepts it; an empty id never stands for a whole folder. Files are
// replaced through temporary files, so a failed write keeps the old file.

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace tubeforge
{
// How a storage problem is told: as an alert, or as a message while a dialog of the editor is open.
enum class noticeStyle
{
    alert,
    inDialog
};

struct presetentry;

// One bank as listed.
struct bankentry
{
    juce::ValueTree meta; // the bank's "meta.vt"; invalid when none was read
    juce::String id;
    juce::String title;   // used by the profile browser
    juce::String metaXml; // used by the profile browser
    bool isPacked = false;
    bool isProfileBundle = false;
    juce::ValueTree metaAsRead; // a copy of meta as it was read, to tell the holder's changes from another program's

    // The presets of the bank in display order.
    void listPresets (std::vector<presetentry>& out) const;
};

// One preset as listed.
struct presetentry
{
    juce::ValueTree meta; // the preset's "meta.vt"; invalid when it is not a tree
    juce::String id;
    juce::String title; // used by the profile browser
    bool isPacked = false;
    juce::ValueTree metaAsRead; // a copy of meta as it was read, to tell the holder's changes from another program's
};

// The re-entrant lock of all bank and preset storage (taken after any engine lock, never before). It holds off
// the other threads of this process and, through a lock on the user bank folder (reached through its links, so two
// data folders whose "presets" are one folder share it; the folder is made the user's alone to open, so that no other
// user's process can take or block it), other processes on the same data folder (a stand-alone program beside a
// plug-in). A process waits for the data folder's lock (telling the user
// when it takes long); one that does not get it within a minute reads on without it but writes nothing
// (writeAccess fails). On the message thread, which cannot show a wait, it gives up after a second and a half.
class storageLock
{
public:
    void enter() const;
    void exit() const;
    // A read takes the lock within this process only, never the other programs' lock: every change of a bank or
    // preset arrives by one rename, so what it reads is a whole state, and it never waits for another program. While
    // only reading, writeAccess fails (a listing leaves its repairs to the next writer).
    void enterForReading() const;
    void exitForReading() const;
    // enter() that tries the other programs' lock once and never waits (writeAccess fails when it is held); exit()
    // ends it.
    void enterWithoutWaiting() const;
    // True while this thread holds the lock and with it the data folder's lock: no other process is at work.
    bool holdsDataFolder() const;
    // Whether this thread, holding the lock, may write: not when the data folder's lock could not be had. The
    // failure says why, for the user.
    juce::Result writeAccess() const;

private:
    juce::CriticalSection section;
    mutable int depth = 0;
    mutable int folderHandle = -1;
    mutable bool refused = false;
    mutable bool gaveUpAtOnce = false; // refused on the message thread while the other program was still at work
    mutable bool wrote = false; // a writer was let in since the lock was taken
    mutable int reading = 0;    // read scopes of the thread that holds the section, outside any write scope
    mutable bool withoutWaiting = false;
};
storageLock& presetStorageLock();
// Whether the caller, holding the preset-storage lock, may write (see storageLock::writeAccess); tells the user when
// not.
bool storageWritable (noticeStyle style = noticeStyle::alert);
using storageScope = juce::GenericScopedLock<storageLock>;
// The scope of a read (see storageLock::enterForReading).
class storageReadScope
{
public:
    explicit storageReadScope (const storageLock& l) : lock (l) { lock.enterForReading(); }
    ~storageReadScope() { lock.exitForReading(); }
    storageReadScope (const storageReadScope&) = delete;
    storageReadScope& operator= (const storageReadScope&) = delete;

private:
    const storageLock& lock;
};

// A fingerprint of the user banks as they are on disk (the folders of the banks and presets, not their contents).
juce::uint64 presetStorageStamp();
// True when the user banks changed on disk since this process last changed them or last asked: another program on
// the same data folder was at work. Takes no lock.
bool presetStorageChangedElsewhere();

// "<data folder>/presets" and "<data folder>/presets_packed".
juce::File userBankFolder();
juce::File factoryBankFolder();

// The id with its leading "\" and "/" removed.
juce::String strippedId (const juce::String& id);
// A bank id ending in ".sa" (any case): a read-only factory bank.
bool isFactoryBankId (const juce::String& id);
// The child of parent that the stripped id names, when checkPathId accepts it; File() otherwise.
juce::File childForId (const juce::File& parent, const juce::String& id);

// "sort.txt": split at "\n", "\r\n" or "\r"; duplicates (ignoring case), empty and blank lines dropped.
juce::StringArray cleanSortLines (const juce::String& text);
juce::StringArray readSortFile (const juce::File& file);
// Written as UTF-8, every id followed by "\r\n".
juce::Result writeSortFile (const juce::File& file, const juce::StringArray& ids);

// A value tree in JUCE's binary format: read (checked before JUCE reads it; invalid on any fault) and written
// through a temporary file.
juce::ValueTree readTreeFile (const juce::File& file);
juce::Result writeTreeFile (const juce::File& file, const juce::ValueTree& tree);
// A bank's or preset's "meta.vt": the tree when it is one of the type; else the user is told that the file is
// damaged and a tree of the type named fallbackName stands in (an invalid tree when fallbackName is empty); the
// file stays as it is.
juce::ValueTree readMetaFile (const juce::File& file, const juce::Identifier& type, const juce::String& fallbackName);
// Tells the user that a file of the data folder is damaged and what follows from it: once for each state of the file.
void reportDamagedFile (const juce::File& file, const juce::String& consequence);

//======================================================================================================================
// Listing and reading

void listBanks (std::vector<bankentry>& out);
void listFolderBankPresets (const bankentry& bank, std::vector<presetentry>& out);
void listPackedBankPresets (const bankentry& bank, std::vector<presetentry>& out);
bool findPreset (const juce::String& bankId, const juce::String& presetId, bankentry& bank, presetentry& preset);
void loadPresetData (const juce::String& bankId, const juce::String& presetId, juce::MemoryBlock& out);
void loadFolderPresetData (const juce::String& bankId, const juce::String& presetId, juce::MemoryBlock& out);
void loadPackedPresetData (const juce::String& bankId, const juce::String& presetId, juce::MemoryBlock& out);
juce::String presetIdAtOffset (const juce::String& bankId, const juce::String& presetId, int step);
// Puts presetId before beforeId in the bank's order (at the end when beforeId is not there). Fails naming the file.
juce::Result placeInSortFile (const juce::File& bankFolder, const juce::String& presetId, const juce::String& beforeId);

// Removes what cut-off operations left in the user banks (temporary files and folders): the first call of a process
// (at start-up, for the data folder then in effect) looks into every bank and preset folder; listings clean the
// folders they list. Every call also removes the temporary files cut-off writers left in the data folder itself, in
// the gigs folder and in the module preset folders. An export removes those of an earlier export to its file.
void cleanUpPresetStorage();
// Finishes a move of a preset across file systems that was cut off when its copy had arrived, and else leaves the
// preset where it was (holding the preset-storage lock with the other programs'; the clean-ups call it).
void settleCutOffMoves();

void clearBankEntries (std::vector<bankentry>& v);
void clearPresetEntries (std::vector<presetentry>& v);
void appendBankEntry (std::vector<bankentry>& v, const bankentry& e);
void appendPresetEntry (std::vector<presetentry>& v, const presetentry& e);

//======================================================================================================================
// Editing

juce::String createBank (const juce::String& name); // empty when the bank could not be made
void renameBank (bankentry& bank, const juce::String& newName);
void renamePreset (const bankentry& bank, presetentry& preset, const juce::String& newName);
juce::String getMetaDescription (const bankentry& bank, const presetentry& preset);
void setPresetDescription (const bankentry& bank, presetentry& preset, const juce::String& text);
// screenshotJpeg: the editor's snapshot as JPEG bytes; empty removes a stored one.
bool savePresetFolder (const juce::String& bankId, const juce::String& presetId, const juce::String& name,
                       const juce::MemoryBlock& data, const juce::MemoryBlock& screenshotJpeg);
void deletePresetFolder (const juce::String& bankId, const juce::String& presetId);
void deleteBankFolder (const bankentry& bank, noticeStyle style = noticeStyle::alert);
void copyOrMovePreset (const juce::String& sourceBankId, const juce::String& presetId,
                       const juce::String& targetBankId, const juce::String& beforeId, bool move);

//======================================================================================================================
// Export and import (".tbf4preset.sa", ".tbf4bank.sa")

void exportPresetFile (const juce::String& bankId, const juce::String& presetId, const juce::String& targetPath);
void exportBankFile (const juce::String& bankId, const juce::String& targetPath);
// The import asks what to do when the unique id already exists; the answer arrives later and the import finishes
// then (the preset-storage lock is taken again for it).
void importPresetFile (const juce::String& bankId, const juce::String& filePath);
void importBankFile (const juce::String& filePath);
// The stored screenshot's JPEG bytes; empty when the preset has none.
juce::MemoryBlock loadPresetScreenshot (const bankentry& bank, const presetentry& preset);

// Shows a storage message: beside an open dialog in the editor's message line, otherwise as an alert titled
// "Tubeforge 4".
void notifyStorage (const juce::String& text, noticeStyle style = noticeStyle::alert);
} // namespace tubeforge
