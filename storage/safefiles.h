#pragma once
// Safe names and safe writes. Every name from outside that becomes a path (bank and preset ids, module preset
// names, settings names, archive entry names) is checked here, and every file the user cares about is replaced
// through a temporary file, so a failed write never leaves half a file behind.

#include <juce_core/juce_core.h>

#include <memory>

namespace tubeforge
{
// Checks a name that becomes ONE path component: a bank or preset id, a module preset name, a settings name.
// Rejected, with a message that names the id and the reason: "", ".", "..", any "/" or "\", the characters that
// Windows forbids in file names (< > : " | ? *), control characters, a trailing dot or space, names Windows reserves
// for devices (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without an extension), more than 255 bytes of UTF-8.
juce::Result checkPathId (const juce::String& id);
inline bool isSafePathId (const juce::String& id) { return checkPathId (id).wasOk(); }

// Checks a relative path such as an archive entry name ("bank/preset/preset.dat"). "\" counts as "/". Rejected:
// an empty path, a leading separator (absolute path), a drive letter or any ":", empty components ("a//b", "a/"),
// "." and "..", components ending in a dot or a space (Windows would shorten "... " to ".."), control characters,
// components longer than 255 bytes. Unlike ids, content names may use characters such as "?" or names such as "aux".
juce::Result checkRelativePath (const juce::String& path);

// The file that relativePath names below base, when checkRelativePath accepts it and the result stays inside base
// even after following the symbolic links that already exist on the way. Otherwise a failure and File().
juce::Result resolveInside (const juce::File& base, const juce::String& relativePath, juce::File& result);

// True for a plain hexadecimal id: 1 to 64 characters, each a digit, a-f, A-F or "-" (the form of Uuid strings).
bool isPlainHexId (const juce::String& id);

// A name beside target that does not exist yet (".<name>.tmp-<hex>"), for a temporary file or folder that is
// later renamed over target, or for one on its way out. Nothing is created. A long name is shortened in the
// temporary name, which never exceeds 255 bytes.
juce::File temporarySiblingOf (const juce::File& target);
// Whether a file name is one that temporarySiblingOf gives: work in progress that listings and exports pass over.
bool isTemporaryName (const juce::String& fileName);
// Removes the temporary files and folders directly inside folder: all of them when no other writer can be at work
// there (`everyAge`), else those untouched for an hour and the temporary files whose writer was cut off (a writer
// holds a lock on its temporary file until it is done). Folders set aside by replaceFolder that never got their
// place back return to it.
void removeStaleTemporaries (const juce::File& folder, bool everyAge);
// Removes the temporary files beside target made for target's name whose writer was cut off (an export's target,
// say, in a folder of the user's, where nothing else of the program looks).
void removeAbandonedTemporariesOf (const juce::File& target);

// Reads a whole file: as many bytes as the file that was opened holds, even when the path meanwhile names another
// file. False, with the block empty, when it can't be opened or read.
bool readWholeFile (const juce::File& file, juce::MemoryBlock& out);

// Makes finished writes durable: every file and folder below folder, and folder itself, are synced.
void syncFolderTree (const juce::File& folder);
// Syncs one folder, so that renames inside it survive a power loss.
void syncFolder (const juce::File& folder);

// Puts the folder `staging` in the place of target in one step (where the file system can swap two names; else
// target is set aside, staging renamed, and what was set aside removed). Target's former content is removed.
// Both must lie in one folder of one file system.
juce::Result replaceFolder (const juce::File& staging, const juce::File& target);
// Copies the files and folders inside source into target (created when missing), leaving out temporary names at
// every depth and the names in leftOut directly inside source. Every file is copied by copyFileVerified; with
// linkFiles, a file is given a second name (a hard link) where the file system allows, which writes nothing (for
// copies within one folder tree of the user's whose files are only ever replaced by renames), unless it has other
// names already: that one is copied. Fails naming what
// could not be copied; what was copied until then stays in target.
juce::Result copyFolderContents (const juce::File& source, const juce::File& target,
                                 const juce::StringArray& leftOut = {}, bool linkFiles = false);
// Copies one file (what a link leads to) through an atomicFileWriter: every byte the source holds is written, flushed
// and synced, and the sizes compared; a write the disk refuses fails the copy, naming both files, and target is not
// made.
juce::Result copyFileVerified (const juce::File& source, const juce::File& target);
// Removes a file or folder so that it never shows half removed: it is first renamed to a temporary name.
juce::Result removeWhole (const juce::File& item);
// Lets the owner write the file, or the folder and everything in it, so that it can be removed or moved. Links are
// never followed: one may lead into the read-only factory folder, whose files stay as they are.
void makeOwnerWritable (const juce::File& item);

// A file replaced in one step: written into a temporary file beside the target, which is renamed over the target by
// commit() only when every byte reached the disk. A full disk shows as a write that stores fewer bytes than it was
// given, which JUCE's buffered file stream does not report; commit() therefore checks the stream's status after
// flushing, syncs the file, compares its size on disk with what was written, and only then renames. Without a
// successful commit() the temporary file is removed and the target stays as it was.
class atomicFileWriter
{
public:
    explicit atomicFileWriter (const juce::File& target);
    ~atomicFileWriter();
    atomicFileWriter (const atomicFileWriter&) = delete;
    atomicFileWriter& operator= (const atomicFileWriter&) = delete;

    // Where the bytes go, until commit(). Writes after a failure (or when the temporary file could not be created)
    // return false.
    juce::OutputStream& stream();
    // A stream that forwards to stream() and may be handed to an owner that deletes it (an AudioFormatWriter).
    std::unique_ptr<juce::OutputStream> createForwardingStream();

    // Flushes, checks and syncs the file and renames it over the target. Fails, naming the target, when anything
    // went wrong since the start; the old target then stays.
    juce::Result commit();

private:
    class checkedStream;
    void releaseLock();

    juce::File target, temporary;
    int inUse = -1; // the lock on the temporary file while it is written
    juce::String openError;
    std::unique_ptr<checkedStream> checked;
    bool committed = false;
};

// Replaces target with the given bytes through an atomicFileWriter. Missing parent folders are created. On any
// failure the temporary file is removed, the old target is untouched, and the result's message names the file.
juce::Result writeFileAtomically (const juce::File& target, const void* data, size_t size);
juce::Result writeFileAtomically (const juce::File& target, const juce::MemoryBlock& data);

// The same for text, stored as UTF-8 without byte-order mark and without an added line end.
juce::Result writeTextAtomically (const juce::File& target, const juce::String& text);

// Renames source over target in one step (both on the same file system). Works for files, and for folders when
// target does not exist or is an empty folder.
juce::Result renameOver (const juce::File& source, const juce::File& target);
} // namespace tubeforge
