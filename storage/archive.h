#pragma once
// Packed archives (".sa"): one file holding named entries, some of them enciphered. jSimpleArchive reads one,
// jSimpleArchiveDirectory reads a plain folder the same way, jSimpleArchiveCreate writes one.
//
// File layout (all integers 32-bit little-endian, offsets from the start of the file):
//   0  version (1 to 4)      4  entry count
//   version 1: directory at 8;  version 2: 148 skipped bytes, directory at 156;
//   versions 3 and 4: header block at 8 (word 0, 128 zero bytes, MD5 of bytes 164..end at 140, seed A at 156,
//   seed B at 160), directory at 164.
//   Directory entry: short form (versions 1, 2, 4), 72 bytes: name 0..59, enciphered flag 60, size 64, offset 68;
//   long form (version 3), 264 bytes: name 0..251, enciphered flag 252, size 256, offset 260.
// Names are relative paths with "/" and compare without regard to case; the first of two equal names wins.
// Every lookup that fails in an archive is repeated in its parent.

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <optional>
#include <vector>

namespace tubeforge
{
namespace archiveformat
{
constexpr int firstVersion = 1;
constexpr int lastVersion = 4;
constexpr int version2BlockSize = 148;
constexpr int headerBlockSize = 156;           // versions 3 and 4, bytes 8..163
constexpr int digestOffset = 140;              // the MD5 digest inside the file
constexpr int seedOffset = 156;                // seed A, then seed B at 160
constexpr int bodyStart = 8 + headerBlockSize; // 164: what the digest covers starts here
constexpr int shortEntrySize = 72;
constexpr int shortNameField = 60;
constexpr int longEntrySize = 264;
constexpr int longNameField = 252;
constexpr int maxShortNameBytes = 57; // longest UTF-8 name the writer stores in version 4
constexpr int maxLongNameBytes = 249; // longest UTF-8 name the writer stores at all

// Where version v's directory starts and how big one of its entries is (0 for an unknown version).
int directoryStart (int version);
int entrySize (int version);
} // namespace archiveformat

// The entry keystream: BlowFish in counter mode over two 32-bit counters. The key is the setting "archive_key"
// (a file "archive_key.txt" in the data folder) whose default is the key every archive has always been written
// with; it hides entries from casual reading, it protects nothing. The key is read once, at the first use.
constexpr const char* archiveKeySettingName = "archive_key";
juce::String defaultArchiveKey();

// XORs count bytes with the keystream starting at (counterA, counterB); both counters advance by count / 8 + 1.
// Applying it twice with the same starting counters restores the bytes.
void applyArchiveKeystream (void* bytes, int count, juce::uint32& counterA, juce::uint32& counterB);

// A tree in JUCE's stream form (juce::ValueTree::writeToStream), checked before JUCE reads it (readCheckedValueTree
// of storage/statetreecheck.h): counts and sizes larger than the bytes that follow, deep nesting, a property without
// name or bytes that run out give an invalid tree instead of a huge allocation or a deep recursion.
juce::ValueTree parseValueTree (const void* data, size_t size);
inline juce::ValueTree parseValueTree (const juce::MemoryBlock& block) { return parseValueTree (block.getData(), block.getSize()); }

// Text from bytes of unknown origin: UTF-16 with a byte-order mark, else UTF-8 (a byte-order mark skipped) in which
// every byte that is not part of a valid sequence becomes U+FFFD. JUCE's own conversion trusts its input; this
// never builds a string that later walks past its end.
juce::String textFromBytes (const void* data, size_t size);

// The longest XML text parseXml reads (bytes as UTF-8).
constexpr size_t maxXmlBytes = 32u << 20;

// XML text of unknown origin parsed by juce::XmlDocument; null for empty text, text that is no XML, text longer than
// maxXmlBytes, elements nested more than 256 deep, any document type declaration (JUCE expands its entities
// recursively) and any processing instruction but the opening "<?xml ...?>" (one followed by text makes JUCE's
// parser loop). The checks run before the parser, whose recursion follows the nesting. When error is given it
// receives the reason for a null. Every XML text read from an archive, a module, a bundle or the data folder comes
// through here.
std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text, juce::String* error = nullptr);

// The same for a file: a missing file, one that is no regular file or is longer than maxXmlBytes gives null.
std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file, juce::String* error = nullptr);

// The names that repeat an earlier one of the list, ignoring case and reading "\" as "/" as lookups and unpacking
// do (each later copy once, in list order). An archive holding any of them can't be unpacked or written.
juce::StringArray repeatedEntryNames (const juce::StringArray& names);

// One directory entry as read from the file.
struct archiveentry
{
    juce::String name;
    bool enciphered = false;
    juce::int32 size = 0;
    juce::int32 offset = 0;
};

class jSimpleArchive
{
public:
    jSimpleArchive() = default;
    virtual ~jSimpleArchive();
    jSimpleArchive (const jSimpleArchive&) = delete;
    jSimpleArchive& operator= (const jSimpleArchive&) = delete;

    virtual bool isFolder() const;
    virtual juce::String getPath() const;

    // Appends, in directory order, every own entry name matching the wildcard (ignoring case), then the parent's.
    virtual void findEntries (const juce::String& wildcard, juce::StringArray& results) const;

    // Reads header and directory; acts only once (a second call does nothing). Failures make the archive not
    // valid and, for paths ending in ".sa", are told to the user: a missing file, an unreadable one, an unknown
    // version, a header or directory that runs past the end of the file or points outside it, a digest that does
    // not match the contents. getError() holds the same text. The digest of a file is computed once per process
    // while the file keeps its size and modification time.
    virtual void open (const juce::String& path);

    // Read without error and holding at least one entry.
    virtual bool isValid() const;

    // MD5 of the file from byte blockSize + 8 to its end (blockSize 156 gives the digest stored at byte 140).
    // False when the file cannot be read.
    virtual bool computeMd5 (juce::uint8 digest[16], int blockSize) const;

    // The whole entry, deciphered, in memory; the parent's stream when this archive lacks the entry; else null.
    virtual std::unique_ptr<juce::InputStream> createInputStream (const juce::String& name) const;

    // The entry exists here or in a parent.
    virtual bool contains (const juce::String& name) const;

    // Reads version, count, header block and directory from a stream at position 0. Everything is checked against
    // the stream's length before it is allocated. False (with getError() set) on any fault.
    bool readHeader (juce::InputStream& in);

    // Read helpers; each falls back to the parent as described with it.
    // The encoded bytes of an image entry (decoding is the reader's business): ".jpg", then ".png" appended when N
    // has neither; empty when there is none here or in the parent.
    juce::MemoryBlock readImageData (const juce::String& name) const;
    juce::ValueTree readValueTree (const juce::String& name) const; // parent also when the bytes are no tree
    juce::String readText (const juce::String& name) const;         // "" when missing
    bool readMemoryBlock (const juce::String& name, juce::MemoryBlock& block) const; // appends
    juce::StringArray readLines (const juce::String& name) const;
    std::unique_ptr<juce::XmlElement> readXml (const juce::String& name) const;

    // Writes every entry into the folder (created when missing). Nothing is written unless every entry name is a
    // safe relative path used once (repeatedEntryNames) and every entry can be read and written in full: the
    // entries are first extracted into a temporary folder beside the target (each write checked, so a full disk
    // fails here) and then moved into place. Files in the folder that the archive does not hold stay untouched.
    juce::Result extractAll (const juce::String& folderPath) const;

    // What unpacking needs of the archive itself, wherever it goes: every entry name a safe relative path used
    // once, no name that is also the folder of another ("x" beside "x/y"), and entries that together hold no more
    // bytes than the archive file (entries never share bytes, so a few bytes can't become gigabytes on disk).
    // extractAll and the archive tool's verify both check it.
    juce::Result checkUnpackable() const;

    // What was read.
    int getVersion() const { return version; }
    const std::vector<archiveentry>& getEntries() const { return directory; }
    juce::uint32 getSeedA() const { return seedA; }
    juce::uint32 getSeedB() const { return seedB; }
    // Versions 3 and 4 store a digest of their body; the stored one (empty for versions 1 and 2).
    std::optional<juce::MemoryBlock> getStoredDigest() const;
    // Why the archive is not valid ("" while nothing went wrong; an archive with no entries has no error).
    juce::String getError() const { return error; }

    // The bytes of one own entry (no parent fallback), deciphered. False when the entry cannot be read whole.
    bool readEntry (int index, juce::MemoryBlock& out) const;

    jSimpleArchive* parent = nullptr; // not owned; must outlive this archive

protected:
    void fail (const juce::String& reason);
    int findOwn (const juce::String& name) const;

    bool invalid = false;
    bool digestKnownGood = false; // set by open() for a file verified earlier in this process
    juce::int32 version = -1;
    juce::uint32 entryCount = 0;
    juce::uint8 version2Block[archiveformat::version2BlockSize] {};
    juce::uint32 headerWord = 0;
    juce::uint8 reservedBlock[128] {};
    juce::uint8 digest[16] {};
    juce::uint32 seedA = 0, seedB = 0;
    std::vector<archiveentry> directory;
    juce::String path;
    juce::String error;
};

// A folder read like an archive. Names compare without regard to case on every file system, "\" is read as "/",
// leading separators are ignored, and names that would leave the folder ("..", absolute paths) find nothing.
class jSimpleArchiveDirectory : public jSimpleArchive
{
public:
    jSimpleArchiveDirectory() = default;
    ~jSimpleArchiveDirectory() override;

    bool isFolder() const override;
    juce::String getPath() const override;
    // The names (without path) of the files and folders directly inside the folder, then the parent's matches.
    void findEntries (const juce::String& wildcard, juce::StringArray& results) const override;
    void open (const juce::String& path) override; // remembers the folder; acts only once
    bool isValid() const override;                 // the folder exists
    std::unique_ptr<juce::InputStream> createInputStream (const juce::String& name) const override;
    bool contains (const juce::String& name) const override;

    // The file an entry name stands for (case-insensitive match per component), or File() when there is none.
    juce::File findChild (const juce::String& name) const;

private:
    juce::String folderPath;
    juce::File folder;
};

// A folder: a jSimpleArchiveDirectory on it. Else path + ".sa" when that file exists: a jSimpleArchive on it (not
// checked for validity). Else path itself when it is a file: a jSimpleArchive, returned only when valid. Else null.
// The result has no parent and belongs to the caller.
std::unique_ptr<jSimpleArchive> openSimpleArchive (const juce::String& path);

// One entry to write.
struct archiveCreateEntry
{
    juce::String name; // a relative path with "/" between folder names
    juce::MemoryBlock data;
};

// Collects entries and writes them as a version-4 archive (version 3 when a name needs more than 57 bytes of
// UTF-8). Entries whose names end in ".xml", ".txt", ".vt", ".key" or ".korvane" are enciphered. The directory is
// written in reverse order of the list. Call write() to know whether it worked; the destructor writes (and reports
// nothing) when write() was not called and a target path is set.
class jSimpleArchiveCreate
{
public:
    jSimpleArchiveCreate() = default;
    explicit jSimpleArchiveCreate (const juce::String& target) : targetPath (target) {}
    virtual ~jSimpleArchiveCreate();
    jSimpleArchiveCreate (const jSimpleArchiveCreate&) = delete;
    jSimpleArchiveCreate& operator= (const jSimpleArchiveCreate&) = delete;

    void add (const juce::String& name, juce::MemoryBlock data);
    void add (const juce::String& name, const juce::String& text); // stored as UTF-8

    // Writes the archive through a temporary file renamed over the target, so the old file stays intact on failure.
    // Fails without writing anything when the target path is empty, a name is not a safe relative path
    // (checkRelativePath), longer than 249 bytes of UTF-8 or used twice (repeatedEntryNames), or an entry exceeds
    // the format's 2 GiB.
    juce::Result write();

    // Whether an entry of this name is stored enciphered.
    static bool isEnciphered (const juce::String& name);

    // Fixed counter seeds instead of random ones (tests that compare bytes).
    void setSeeds (juce::uint32 a, juce::uint32 b) { fixedSeeds = { a, b }; }

    std::vector<archiveCreateEntry> entries;
    juce::String targetPath; // empty: write nothing

private:
    bool written = false;
    std::optional<std::pair<juce::uint32, juce::uint32>> fixedSeeds;
};
} // namespace tubeforge
