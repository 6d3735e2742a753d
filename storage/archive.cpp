/*
 * Reads, unpacks and writes packed archives, and serves a plain folder through the same interface.
 * Opening parses the header and directory and checks the digest; entry bytes are read from the
 * file again on each request and deciphered if flagged. A name not found in an archive is looked
 * up in its parent, so archives form a chain in which the nearest wins. The writer lays out
 * directory and bodies in one order, because an entry's place in the directory sets its keystream.
 * Unpacking checks every name first, then goes through a temporary folder.
 */
#include "storage/archive.h"

#include "platform/notifier.h"
#include "storage/filegate.h"
#include "storage/safefiles.h"
#include "storage/settings.h"

#include <juce_cryptography/juce_cryptography.h>

#include <limits>
#include <mutex>
#include <string>
#include <unordered_set>

namespace tubeforge
{
namespace archiveformat
{
// Offset of the first directory record. Versions differ in what follows the two leading words:
// nothing in 1, a block of its own in 2, the header block with digest and seeds in 3 and 4. An
// unknown version gives 0, so callers have to check the version first.
int directoryStart (int v)
{
    switch (v)
    {
        case 1: return 8;
        case 2: return 8 + version2BlockSize;
        case 3:
        case 4: return bodyStart;
        default: return 0;
    }
}

// Size of one directory record, which is a zero-padded name followed by three 32-bit words. Only
// version 3 has the long record; version 4 goes back to the short one.
int entrySize (int v)
{
    switch (v)
    {
        case 1:
        case 2:
        case 4: return shortEntrySize;
        case 3: return longEntrySize;
        default: return 0;
    }
}
} // namespace archiveformat

namespace
{
// The key is read from the settings at first use and the cipher kept for the life of the process,
// so a later change of the setting has no effect until a restart. The cut at 72 bytes is the
// longest key Blowfish takes.
const juce::BlowFish& archiveKeystreamCipher()
{
    static const juce::BlowFish cipher = []
    {
        auto key = loadSettingText (archiveKeySettingName, defaultArchiveKey());
        return juce::BlowFish (key.toRawUTF8(), (int) juce::jmin ((size_t) 72, key.getNumBytesAsUTF8()));
    }();
    return cipher;
}

// The lowest byte of the word goes to the first byte, whatever the machine's byte order, so
// archives read the same everywhere.
void xorWord (juce::uint8* p, juce::uint32 word)
{
    for (int i = 0; i < 4; ++i)
        p[i] ^= (juce::uint8) (word >> (8 * i));
}

// Encrypts the pair of counters and mixes the result into the data with XOR. The cipher only ever
// encrypts, and the same call both enciphers and deciphers. Both counters move on by one per block
// and may wrap, which is well defined for unsigned values.
void keystreamBlock (juce::uint8* block8, juce::uint32& a, juce::uint32& b)
{
    juce::uint32 l = a++, r = b++;
    archiveKeystreamCipher().encrypt (l, r);
    xorWord (block8, l);
    xorWord (block8 + 4, r);
}

juce::uint32 readWord (const juce::uint8* p)
{
    return juce::ByteOrder::littleEndianInt (p);
}

bool endsInSa (const juce::String& path)
{
    return path.endsWithIgnoreCase (".sa");
}

// Files whose digest matched, by path, size and modification time. Bounded: it is cleared when it gets large.
struct verifiedFile
{
    juce::String path;
    juce::int64 size, modified;
};
std::mutex verifiedLock;
std::vector<verifiedFile> verifiedFiles;

// All three values have to match, so a file that was replaced by one of another size or time is
// checked again.
bool isVerified (const verifiedFile& f)
{
    std::lock_guard<std::mutex> guard (verifiedLock);
    for (auto& v : verifiedFiles)
        if (v.path == f.path && v.size == f.size && v.modified == f.modified)
            return true;
    return false;
}

void rememberVerified (const verifiedFile& f)
{
    std::lock_guard<std::mutex> guard (verifiedLock);
    if (verifiedFiles.size() >= 4096)
        verifiedFiles.clear();
    verifiedFiles.push_back (f);
}

// Relative paths are taken from the current working directory at the time of the call. An archive
// keeps its path as given and resolves it on each read, so changing the working directory changes
// where it looks.
juce::File fileOf (const juce::String& path)
{
    if (juce::File::isAbsolutePath (path))
        return juce::File (path);
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}
} // namespace

// Gives the second and later uses of a name, in the order met. "Gui\a.png" and "gui/A.PNG" count
// as one name, so the latter is reported. The writer and the unpacker both refuse such names, as a
// lookup could only ever reach the first.
juce::StringArray repeatedEntryNames (const juce::StringArray& names)
{
    // Upper case per character is how names compare in lookups (juce::String::equalsIgnoreCase).
    std::unordered_set<std::string> seen;
    juce::StringArray repeated;
    for (auto& name : names)
        if (! seen.insert (name.replaceCharacter ('\\', '/').toUpperCase().toStdString()).second)
            repeated.add (name);
    return repeated;
}

juce::String defaultArchiveKey()
{
    return "Plain packs phrase: 73019284476qa902w";
}

// Enciphers or deciphers in place. For 20 bytes, two whole blocks are followed by one on the last
// 4 bytes padded with zeros, and the counters advance by 3. For 16 bytes the third block works on
// zeros alone and is dropped, but the counters still advance by 3. A negative count is treated as
// 0.
void applyArchiveKeystream (void* bytes, int count, juce::uint32& counterA, juce::uint32& counterB)
{
    auto* p = static_cast<juce::uint8*> (bytes);
    count = juce::jmax (0, count);
    const int whole = count / 8;
    for (int k = 0; k < whole; ++k)
        keystreamBlock (p + 8 * k, counterA, counterB);
    juce::uint8 rest[8] = {};
    const int remaining = count % 8;
    if (remaining > 0)
        memcpy (rest, p + 8 * whole, (size_t) remaining);
    keystreamBlock (rest, counterA, counterB); // always, so the counters advance by count / 8 + 1
    if (remaining > 0)
        memcpy (p + 8 * whole, rest, (size_t) remaining);
}

//==============================================================================
jSimpleArchive::~jSimpleArchive() = default;

bool jSimpleArchive::isFolder() const { return false; }
juce::String jSimpleArchive::getPath() const { return path; }

// Marks the archive unusable and keeps the reason, which open shows and the unpacking methods
// return.
void jSimpleArchive::fail (const juce::String& reason)
{
    invalid = true;
    error = reason;
}

// Looks only in this archive, not in its parent. The index returned is also the entry's number in
// the keystream, so the directory must keep the order it has in the file.
int jSimpleArchive::findOwn (const juce::String& name) const
{
    for (size_t i = 0; i < directory.size(); ++i)
        if (directory[i].name.equalsIgnoreCase (name))
            return (int) i;
    return -1;
}

// Own names come first, then the parent's. A name present in both is listed twice.
void jSimpleArchive::findEntries (const juce::String& wildcard, juce::StringArray& results) const
{
    for (auto& e : directory)
        if (e.name.matchesWildcard (wildcard, true))
            results.add (e.name);
    if (parent != nullptr)
        parent->findEntries (wildcard, results);
}

void jSimpleArchive::open (const juce::String& p)
{
    // An archive is opened once: later calls, and an empty path, do nothing.
    if (path.isNotEmpty() || p.isEmpty())
        return;
    path = p;
    const auto file = fileOf (p);
    const auto prefix = "The packed archive " + p + " can't ";

    if (! file.exists())
        fail (prefix + "be found.");
    else if (const auto usable = checkRegularFile (file, std::numeric_limits<juce::int64>::max()); usable.failed())
        fail (prefix + "be read: " + usable.getErrorMessage());
    else
    {
        juce::FileInputStream in (file);
        if (! in.openedOk())
            fail (prefix + "be read.");
        else
        {
            // A file whose digest was checked in this process and that has not changed since is not read again.
            const verifiedFile stamp { file.getFullPathName(), file.getSize(), file.getLastModificationTime().toMilliseconds() };
            // readHeader takes the answer through this member and skips the digest when it is
            // true. It is set back to false below, so it holds for this one call only.
            digestKnownGood = isVerified (stamp);
            // Versions 1 and 2 carry no digest, so nothing about them can be remembered as
            // checked. The stamp was taken before the reading, so a file changed meanwhile no
            // longer matches it at the next opening.
            if (readHeader (in) && version >= 3 && ! digestKnownGood)
                rememberVerified (stamp);
            digestKnownGood = false;
        }
    }
    // Only a path ending in ".sa" is announced with an alert. openSimpleArchive also tries files
    // of any other name, and one that turns out not to be an archive is passed over silently.
    if (invalid && endsInSa (p))
        jNotifier::showAlert (error, jNotifier::programTitle);
}

// Reads from the start of the stream in file order: version, entry count, the version's own block,
// directory, then the digest over the rest. Each length is checked against the file before it is
// relied on, and the first failure ends the reading with the reason kept in error.
bool jSimpleArchive::readHeader (juce::InputStream& in)
{
    namespace af = archiveformat;
    const auto prefix = "The packed archive " + path + " can't be opened because ";
    auto damaged = [&] (const juce::String& why)
    {
        // Entries read before the damage was found are dropped, so no half-read directory remains.
        directory.clear();
        fail (prefix + "it's damaged: " + why + ".");
        return false;
    };

    const juce::int64 length = in.getTotalLength();
    juce::uint8 head[8];
    if (length < 8 || in.read (head, 8) != 8)
        return damaged ("the file is shorter than its header");
    // Read as signed, so a word with its top bit set becomes negative and fails the version test
    // below.
    version = (juce::int32) readWord (head);
    entryCount = readWord (head + 4);

    if (version < af::firstVersion || version > af::lastVersion)
    {
        fail (prefix + "it's a old version.");
        return false;
    }

    const int start = af::directoryStart (version);
    const int recordSize = af::entrySize (version);
    if (length < start)
        return damaged ("the file is shorter than its header");
    if (version == 2)
        in.read (version2Block, af::version2BlockSize);
    else if (version >= 3)
    {
        // The block holds one word, 128 bytes kept as they are, the 16-byte digest from 132, and
        // the two seeds at 148 and 152.
        juce::uint8 block[af::headerBlockSize];
        in.read (block, af::headerBlockSize);
        headerWord = readWord (block);
        memcpy (reservedBlock, block + 4, sizeof (reservedBlock));
        memcpy (digest, block + 4 + 128, sizeof (digest));
        seedA = readWord (block + 148);
        seedB = readWord (block + 152);
    }

    // The directory must fit in the file before any of it is allocated.
    if ((juce::int64) entryCount * recordSize > length - start)
        return damaged ("its directory of " + juce::String (entryCount) + " entries runs past the end of the file");

    // The last 12 bytes of a record are the cipher flag, the size and the offset, 4 bytes each;
    // the name has the rest.
    const int nameField = recordSize - 12;
    juce::HeapBlock<juce::uint8> record ((size_t) recordSize);
    directory.clear();
    directory.reserve (entryCount);
    for (juce::uint32 i = 0; i < entryCount; ++i)
    {
        if (in.read (record, recordSize) != recordSize)
            return damaged ("its directory can't be read");
        archiveentry e;
        int nameLength = 0;
        // A name that fills its field has no closing zero, so the search stops at the field's end
        // too.
        while (nameLength < nameField && record[nameLength] != 0)
            ++nameLength;
        if (! juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (record.get()), nameLength))
            return damaged ("the name of entry " + juce::String (i + 1) + " is not valid text");
        e.name = juce::String::fromUTF8 (reinterpret_cast<const char*> (record.get()), nameLength);
        // Any value but 0 means enciphered.
        e.enciphered = readWord (record + nameField) != 0;
        e.size = (juce::int32) readWord (record + nameField + 4);
        e.offset = (juce::int32) readWord (record + nameField + 8);
        // The sum is taken in 64 bits: an offset and a size of 2,000,000,000 each pass as 32-bit
        // numbers, but their sum would overflow. After this check readEntry can allocate e.size
        // bytes, which is at most the file's length.
        if (e.size < 0 || e.offset < 0 || (juce::int64) e.offset + e.size > length)
            return damaged ("the entry \"" + e.name + "\" lies outside the file");
        directory.push_back (std::move (e));
    }

    if (version >= 3 && ! digestKnownGood)
    {
        // The digest covers everything from the directory to the end of the file, with enciphered
        // entries as they are stored. Checking it therefore needs no key, and a different key
        // setting doesn't show up here but as unreadable text later.
        in.setPosition (af::bodyStart);
        juce::MD5 actual (in, length - af::bodyStart);
        if (memcmp (actual.getRawChecksumData().getData(), digest, sizeof (digest)) != 0)
            return damaged ("its checksum does not match its contents");
    }
    return true;
}

// An archive without entries counts as not valid, even when its header was read without an error.
bool jSimpleArchive::isValid() const
{
    return ! invalid && ! directory.empty();
}

// Computes the digest of the file as it is now, from after the 8 leading bytes and a block of
// blockSize to the end. When it returns false, out is left untouched.
bool jSimpleArchive::computeMd5 (juce::uint8 out[16], int blockSize) const
{
    juce::FileInputStream in (fileOf (path));
    if (path.isEmpty() || ! in.openedOk() || ! in.setPosition (blockSize + 8))
        return false;
    juce::MD5 md5 (in);
    memcpy (out, md5.getRawChecksumData().getData(), 16);
    return true;
}

std::optional<juce::MemoryBlock> jSimpleArchive::getStoredDigest() const
{
    if (version < 3)
        return std::nullopt;
    return juce::MemoryBlock (digest, sizeof (digest));
}

// Returns false for a bad index, an unopenable file or a short read. After a short read, out still
// holds the bytes that were there, deciphered.
bool jSimpleArchive::readEntry (int index, juce::MemoryBlock& out) const
{
    out.reset();
    if (index < 0 || index >= (int) directory.size())
        return false;
    const auto& e = directory[(size_t) index];
    juce::FileInputStream in (fileOf (path));
    if (! in.openedOk() || ! in.setPosition (e.offset))
        return false;
    out.setSize ((size_t) e.size);
    const int got = in.read (out.getData(), e.size);
    out.setSize ((size_t) juce::jmax (0, got));
    if (version >= 3 && e.enciphered)
    {
        // Each entry starts its own keystream, so it can be read without those before it. Entry 2
        // starts at (seedA, seedB + 2) and its second block uses (seedA + 1, seedB + 3). The
        // writer counts in the same way.
        juce::uint32 a = seedA, b = seedB + (juce::uint32) index;
        applyArchiveKeystream (out.getData(), (int) out.getSize(), a, b);
    }
    return got == e.size;
}

// The whole entry is loaded into memory and the stream owns that copy, so it stays usable after
// the archive is gone. Gives nullptr when neither this archive nor a parent has the name.
std::unique_ptr<juce::InputStream> jSimpleArchive::createInputStream (const juce::String& name) const
{
    const int index = findOwn (name);
    if (index < 0)
        return parent != nullptr ? parent->createInputStream (name) : nullptr;
    juce::MemoryBlock block;
    readEntry (index, block); // an entry cut short by the file gives the bytes that exist
    return std::make_unique<juce::MemoryInputStream> (std::move (block));
}

bool jSimpleArchive::contains (const juce::String& name) const
{
    return findOwn (name) >= 0 || (parent != nullptr && parent->contains (name));
}

//==============================================================================
juce::MemoryBlock jSimpleArchive::readImageData (const juce::String& name) const
{
    auto chosen = name;
    // A name without a picture ending is tried with ".jpg" and then ".png". As contains asks the
    // parents too, "logo" finds a parent's "logo.jpg" before this archive's own "logo.png".
    if (! name.endsWithIgnoreCase (".png") && ! name.endsWithIgnoreCase (".jpg"))
    {
        if (contains (name + ".jpg"))
            chosen = name + ".jpg";
        else if (contains (name + ".png"))
            chosen = name + ".png";
    }
    auto stream = createInputStream (chosen);
    if (stream == nullptr)
        return parent != nullptr ? parent->readImageData (chosen) : juce::MemoryBlock();
    juce::MemoryBlock bytes;
    stream->readIntoMemoryBlock (bytes);
    return bytes;
}

juce::ValueTree jSimpleArchive::readValueTree (const juce::String& name) const
{
    juce::MemoryBlock block;
    if (auto stream = createInputStream (name))
        stream->readIntoMemoryBlock (block);
    auto tree = parseValueTree (block);
    // An entry that exists but doesn't parse doesn't hide the parent's: the parent is asked for
    // the same name again.
    if (! tree.isValid() && parent != nullptr)
        return parent->readValueTree (name);
    return tree;
}

juce::String jSimpleArchive::readText (const juce::String& name) const
{
    if (auto stream = createInputStream (name))
    {
        juce::MemoryBlock bytes;
        stream->readIntoMemoryBlock (bytes);
        return textFromBytes (bytes.getData(), bytes.getSize());
    }
    return parent != nullptr ? parent->readText (name) : juce::String();
}

bool jSimpleArchive::readMemoryBlock (const juce::String& name, juce::MemoryBlock& block) const
{
    if (auto stream = createInputStream (name))
    {
        // The bytes are appended to what the block already holds, so a caller that wants only the
        // entry passes an empty block.
        stream->readIntoMemoryBlock (block);
        return true;
    }
    return parent != nullptr && parent->readMemoryBlock (name, block);
}

juce::StringArray jSimpleArchive::readLines (const juce::String& name) const
{
    juce::StringArray lines;
    // A missing entry and an empty one both give an empty list; contains tells them apart.
    if (contains (name))
        lines.addLines (readText (name));
    return lines;
}

std::unique_ptr<juce::XmlElement> jSimpleArchive::readXml (const juce::String& name) const
{
    if (! contains (name))
        return nullptr;
    return parseXml (readText (name));
}

// Decides from names and sizes alone whether the entries could be written out as files, without
// touching the disk except for the archive's size.
juce::Result jSimpleArchive::checkUnpackable() const
{
    if (invalid)
        return juce::Result::fail (error);
    juce::StringArray names;
    juce::int64 total = 0;
    for (auto& e : directory)
    {
        names.add (e.name);
        total += juce::jmax (0, e.size);
        if (auto r = checkRelativePath (e.name); r.failed())
            return r;
    }
    if (auto repeated = repeatedEntryNames (names); ! repeated.isEmpty())
        return juce::Result::fail ("the entry name \"" + repeated[0]
                                   + "\" is used twice (names compare without regard to case).");
    // A file "x" and a file "x/y" can't both be written: "x" would have to be a file and a folder.
    std::unordered_set<std::string> files;
    for (auto& name : names)
        files.insert (name.replaceCharacter ('\\', '/').toUpperCase().toStdString());
    // For "a/b/c.txt" this looks for files named "A" and "A/B". Upper-casing works character by
    // character, so a position in upper is the same position in name.
    for (auto& name : names)
    {
        const auto upper = name.replaceCharacter ('\\', '/').toUpperCase();
        for (int slash = upper.indexOfChar ('/'); slash > 0; slash = upper.indexOfChar (slash + 1, '/'))
            if (files.count (upper.substring (0, slash).toStdString()) > 0)
                return juce::Result::fail ("the entry \"" + name.substring (0, slash) + "\" is a file and also the folder of \""
                                           + name + "\".");
    }
    // Entries are stored uncompressed, so honest sizes can't add up to more than the file. In an
    // archive of 1,000 bytes, two entries of 600 that point at the same place make 1,200 and are
    // refused. This also bounds what unpacking can write.
    const auto archiveBytes = fileOf (path).getSize();
    if (total > archiveBytes)
        return juce::Result::fail ("its entries hold " + juce::String (total) + " bytes, more than the "
                                   + juce::String (archiveBytes) + " of the archive: entries share their bytes.");
    return juce::Result::ok();
}

// Works in three stages: check all names and destinations, unpack everything into a staging
// folder, then move the files into place. Nothing is created before the first stage has passed.
juce::Result jSimpleArchive::extractAll (const juce::String& folderPath) const
{
    if (invalid)
        return juce::Result::fail (error);
    const auto target = fileOf (folderPath.replaceCharacter ('\\', '/'));
    if (target.existsAsFile())
        return juce::Result::fail ("Can't unpack into " + target.getFullPathName() + ": it is a file.");

    // Every name must be used once, be safe, lie inside the target (its existing links included) and not collide
    // with a folder.
    if (auto r = checkUnpackable(); r.failed())
        return juce::Result::fail ("Can't unpack " + path + ": " + r.getErrorMessage());
    // Filled in directory order, as staged is below, so the same index means the same entry in
    // both lists.
    std::vector<juce::File> destinations;
    for (auto& e : directory)
    {
        juce::File dest;
        if (auto r = resolveInside (target, e.name, dest); r.failed())
            return juce::Result::fail ("Can't unpack " + path + ": " + r.getErrorMessage());
        if (dest.isDirectory())
            return juce::Result::fail ("Can't unpack " + path + ": " + dest.getFullPathName() + " is a folder.");
        destinations.push_back (dest);
    }

    if (auto r = target.createDirectory(); r.failed())
        return juce::Result::fail ("Can't create the folder " + target.getFullPathName() + ": " + r.getErrorMessage());
    const auto staging = temporarySiblingOf (target);
    // Every way out from here on goes through cleanUp, which removes the staging folder and passes
    // the result on. A target folder created just above stays.
    auto cleanUp = [&] (juce::Result r)
    {
        staging.deleteRecursively();
        return r;
    };
    if (! staging.createDirectory())
        return cleanUp (juce::Result::fail ("Can't create a temporary folder beside " + target.getFullPathName() + "."));

    // Extract everything beside the target first, so that a failure leaves the target as it was.
    std::vector<juce::File> staged;
    for (size_t i = 0; i < directory.size(); ++i)
    {
        const auto& name = directory[i].name;
        juce::MemoryBlock bytes;
        // Unlike createInputStream, unpacking doesn't accept an entry that was cut short.
        if (! readEntry ((int) i, bytes))
            return cleanUp (juce::Result::fail ("Can't unpack " + path + ": the entry \"" + name + "\" can't be read."));
        auto file = staging.getChildFile (name.replaceCharacter ('\\', '/'));
        file.getParentDirectory().createDirectory();
        if (file.isDirectory())
            return cleanUp (juce::Result::fail ("Can't unpack " + path + ": " + name + " can't be written."));
        if (auto r = writeFileAtomically (file, bytes); r.failed())
            return cleanUp (juce::Result::fail ("Can't unpack " + path + ": " + r.getErrorMessage()));
        staged.push_back (file);
    }

    for (size_t i = 0; i < staged.size(); ++i)
    {
        destinations[i].getParentDirectory().createDirectory();
        if (auto r = renameOver (staged[i], destinations[i]); r.failed())
            return cleanUp (juce::Result::fail ("Can't unpack " + path + ": " + r.getErrorMessage()));
    }
    return cleanUp (juce::Result::ok());
}

//==============================================================================
jSimpleArchiveDirectory::~jSimpleArchiveDirectory() = default;

bool jSimpleArchiveDirectory::isFolder() const { return true; }
juce::String jSimpleArchiveDirectory::getPath() const { return folderPath; }

// The path goes into the inherited field as well as into folderPath. The folder is resolved here
// once, so later changes of the working directory don't affect it.
void jSimpleArchiveDirectory::open (const juce::String& p)
{
    if (folderPath.isNotEmpty() || p.isEmpty())
        return;
    folderPath = p;
    path = p;
    folder = fileOf (p);
}

bool jSimpleArchiveDirectory::isValid() const
{
    return folderPath.isNotEmpty() && folder.isDirectory();
}

// Walks the name part by part and gives an empty File when any part is missing. With
// "gui/Logo.PNG" on disk, "GUI/logo.png" first finds "gui" and then "Logo.PNG". Slashes at the
// start are dropped, so "/gui" means "gui" within the folder.
juce::File jSimpleArchiveDirectory::findChild (const juce::String& name) const
{
    if (folderPath.isEmpty())
        return {};
    auto relative = name.replaceCharacter ('\\', '/');
    while (relative.startsWithChar ('/'))
        relative = relative.substring (1);
    if (checkRelativePath (relative).failed())
        return {};

    auto current = folder;
    for (auto& part : juce::StringArray::fromTokens (relative, "/", ""))
    {
        // An exact match is taken first, which spares the listing and decides between names that
        // differ only in case.
        auto exact = current.getChildFile (part);
        if (exact.exists())
        {
            current = exact;
            continue;
        }
        // The file system may compare case; the archive never does. The first match in name order wins.
        auto children = current.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
        children.sort();
        juce::File match;
        for (auto& c : children)
            if (c.getFileName().equalsIgnoreCase (part))
            {
                match = c;
                break;
            }
        if (match == juce::File())
            return {};
        current = match;
    }
    return current;
}

namespace
{
// The largest file read as an entry of an unpacked folder.
constexpr juce::int64 maxFolderEntryBytes = (juce::int64) 1 << 32;
} // namespace

// A child that exists but can't be used is treated like a missing one: the reason in usable is
// dropped and the parent is asked.
std::unique_ptr<juce::InputStream> jSimpleArchiveDirectory::createInputStream (const juce::String& name) const
{
    auto child = findChild (name);
    // An entry of a folder is read only when it is a regular file (a link the user made may lead to one), never a
    // pipe or a device.
    if (child.exists())
    {
        auto usable = juce::Result::ok();
        if (auto in = openRegularFile (child, maxFolderEntryBytes, usable))
            return in;
    }
    return parent != nullptr ? parent->createInputStream (name) : nullptr;
}

bool jSimpleArchiveDirectory::contains (const juce::String& name) const
{
    return findChild (name).existsAsFile() || (parent != nullptr && parent->contains (name));
}

// Lists only the folder's top level, by bare name and with subfolders included, whereas a packed
// archive matches the whole stored name of each entry.
void jSimpleArchiveDirectory::findEntries (const juce::String& wildcard, juce::StringArray& results) const
{
    if (folder.isDirectory())
    {
        auto children = folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
        children.sort();
        for (auto& c : children)
            if (c.getFileName().matchesWildcard (wildcard, true))
                results.add (c.getFileName());
    }
    if (parent != nullptr)
        parent->findEntries (wildcard, results);
}

//==============================================================================
std::unique_ptr<jSimpleArchive> openSimpleArchive (const juce::String& p)
{
    if (p.isEmpty())
        return nullptr;
    // For "packs/one" the order is the folder "packs/one", then the file "packs/one.sa", then the
    // file "packs/one".
    const auto file = fileOf (p);
    if (file.isDirectory())
    {
        auto folderArchive = std::make_unique<jSimpleArchiveDirectory>();
        folderArchive->open (p);
        return folderArchive;
    }
    // The ".sa" archive is returned even when it failed to open, so the caller has to ask isValid.
    // The plain file below is returned only when valid.
    if (fileOf (p + ".sa").existsAsFile())
    {
        auto archive = std::make_unique<jSimpleArchive>();
        archive->open (p + ".sa");
        return archive;
    }
    if (file.existsAsFile())
    {
        auto archive = std::make_unique<jSimpleArchive>();
        archive->open (p);
        if (archive->isValid())
            return archive;
    }
    return nullptr;
}

//==============================================================================
jSimpleArchiveCreate::~jSimpleArchiveCreate()
{
    // Writes an archive that nobody wrote explicitly, but the result is lost here. A caller that
    // needs to know of a failure has to call write itself.
    if (! written && targetPath.isNotEmpty())
        write();
}

void jSimpleArchiveCreate::add (const juce::String& name, juce::MemoryBlock data)
{
    entries.push_back ({ name, std::move (data) });
}

void jSimpleArchiveCreate::add (const juce::String& name, const juce::String& text)
{
    // Stored as UTF-8 without a closing zero.
    add (name, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

// The name's ending alone decides, without regard to case. write asks twice, for the flag in the
// directory and for the bytes, and both answers have to agree or readers get garbled text.
bool jSimpleArchiveCreate::isEnciphered (const juce::String& name)
{
    for (auto* ending : { ".xml", ".txt", ".vt", ".key", ".korvane" })
        if (name.endsWithIgnoreCase (ending))
            return true;
    return false;
}

juce::Result jSimpleArchiveCreate::write()
{
    namespace af = archiveformat;
    // Set before any check, so the destructor doesn't try again after a failed write.
    written = true;
    if (targetPath.isEmpty())
        return juce::Result::fail ("No archive file to write.");
    const auto target = fileOf (targetPath);
    const auto prefix = "Can't write the packed archive " + target.getFullPathName() + ": ";

    juce::StringArray names;
    for (auto& e : entries)
        names.add (e.name);
    if (auto repeated = repeatedEntryNames (names); ! repeated.isEmpty())
        return juce::Result::fail (prefix + "the entry name \"" + repeated[0]
                                   + "\" is used twice (names compare without regard to case).");
    bool longNames = false;
    juce::int64 total = 0;
    for (auto& e : entries)
    {
        if (auto r = checkRelativePath (e.name); r.failed())
            return juce::Result::fail (prefix + r.getErrorMessage());
        const auto bytes = (int) e.name.getNumBytesAsUTF8();
        if (bytes > af::maxLongNameBytes)
            return juce::Result::fail (prefix + "the entry name \"" + e.name + "\" is longer than "
                                       + juce::String (af::maxLongNameBytes) + " bytes.");
        // One name too long for the short record puts the whole archive into version 3, as all
        // records of a file have the same size.
        longNames = longNames || bytes > af::maxShortNameBytes;
        total += (juce::int64) e.data.getSize();
    }
    const int version = longNames ? 3 : 4;
    const int recordSize = af::entrySize (version);
    const int nameField = recordSize - 12;
    const auto count = (juce::int64) entries.size();
    // Sizes and offsets are read back as signed 32-bit numbers, so the complete file has to stay
    // within that range. The sum is 64-bit and can't itself wrap at this limit.
    if (af::bodyStart + count * recordSize + total > std::numeric_limits<juce::int32>::max())
        return juce::Result::fail (prefix + "the archive would be larger than 2 GiB.");

    juce::uint32 seedA, seedB;
    // Fixed seeds make the output repeatable, byte for byte; otherwise two writes of the same
    // entries differ.
    if (fixedSeeds)
        std::tie (seedA, seedB) = *fixedSeeds;
    else
    {
        juce::Random random;
        random.setSeedRandomly();
        seedA = (juce::uint32) random.nextInt();
        seedB = (juce::uint32) random.nextInt();
    }

    juce::MemoryOutputStream out;
    out.writeInt (version);
    out.writeInt ((int) count);
    // Leaves room for the header block. The digest and the seeds are filled in at the end, once
    // the body is complete.
    out.writeRepeatedByte (0, af::headerBlockSize);

    // The directory lists the entries backwards; their bytes follow it in the same order.
    juce::int64 offset = af::bodyStart + count * recordSize;
    juce::HeapBlock<char> record ((size_t) recordSize);
    // With a, b and c added at 10, 20 and 30 bytes and bodies starting at F, the records are c at
    // F, b at F + 30 and a at F + 50.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    {
        // Clearing the record ends the name with zeros, at which readers stop, and keeps leftover
        // memory out of the file.
        memset (record, 0, (size_t) recordSize);
        it->name.copyToUTF8 (record, (size_t) nameField);
        const juce::uint32 words[3] = { isEnciphered (it->name) ? 0xffffffffu : 0u, (juce::uint32) it->data.getSize(),
                                        (juce::uint32) offset };
        for (int w = 0; w < 3; ++w)
        {
            const auto little = juce::ByteOrder::swapIfBigEndian (words[w]);
            memcpy (record + nameField + 4 * w, &little, 4);
        }
        out.write (record, (size_t) recordSize);
        offset += (juce::int64) it->data.getSize();
    }
    juce::uint32 position = 0;
    // Has to run in the same order as the loop above: the offsets already written depend on it,
    // and position must equal the index at which readers find the entry.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it, ++position)
    {
        // A copy is enciphered, so the entries keep their plain bytes.
        juce::MemoryBlock bytes (it->data);
        if (isEnciphered (it->name))
        {
            juce::uint32 a = seedA, b = seedB + position;
            applyArchiveKeystream (bytes.getData(), (int) bytes.getSize(), a, b);
        }
        out.write (bytes.getData(), bytes.getSize());
    }

    auto file = out.getMemoryBlock();
    auto* data = static_cast<juce::uint8*> (file.getData());
    // Taken over the finished body, after enciphering, which is what readHeader checks. The header
    // lies outside it, so putting in the digest and seeds afterwards doesn't change the result.
    juce::MD5 md5 (data + af::bodyStart, file.getSize() - (size_t) af::bodyStart);
    memcpy (data + af::digestOffset, md5.getRawChecksumData().getData(), 16);
    const juce::uint32 seeds[2] = { juce::ByteOrder::swapIfBigEndian (seedA), juce::ByteOrder::swapIfBigEndian (seedB) };
    memcpy (data + af::seedOffset, seeds, sizeof (seeds));

    if (auto r = writeFileAtomically (target, file); r.failed())
        return juce::Result::fail (prefix + r.getErrorMessage());
    return juce::Result::ok();
}
} // namespace tubeforge
