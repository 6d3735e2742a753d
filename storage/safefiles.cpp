#include "storage/safefiles.h"

#include "storage/filegate.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tubeforge
{
namespace
{
namespace fs = std::filesystem;

juce::Result refuse (const juce::String& id, const juce::String& why)
{
    return juce::Result::fail ("The name \"" + id + "\" can't be used as a file name: " + why + ".");
}

bool isReservedDeviceName (const juce::String& id)
{
    auto stem = id.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();
    static const juce::StringArray plain { "CON", "PRN", "AUX", "NUL" };
    if (plain.contains (stem))
        return true;
    if (stem.length() == 4 && (stem.startsWith ("COM") || stem.startsWith ("LPT")))
        return stem[3] >= '1' && stem[3] <= '9';
    return false;
}

fs::path toPath (const juce::File& f)
{
    return fs::path (f.getFullPathName().toStdString());
}

// The canonical form of p, resolving the links of the part that exists.
fs::path canonicalOf (const fs::path& p)
{
    std::error_code ec;
    auto result = fs::weakly_canonical (p, ec);
    return ec ? p.lexically_normal() : result;
}

bool isInside (const fs::path& base, const fs::path& candidate)
{
    auto b = base.begin(), c = candidate.begin();
    for (; b != base.end(); ++b, ++c)
    {
        if (b->empty())
            continue; // a trailing separator of the base
        if (c == candidate.end() || *b != *c)
            return false;
    }
    return true;
}

// Why one path component can't be used ("" when it can). Both rules refuse what could leave a folder on any system:
// separators, ".", "..", names Windows would shorten to them (trailing dots and spaces), ":" (drives and streams),
// control characters, over-long names. Ids follow the stricter rule of names that must also be valid on Windows.
juce::String componentProblem (const juce::String& part, bool strictId)
{
    if (part == "." || part == "..")
        return "it names a folder, not an entry";
    for (auto p = part.getCharPointer(); ! p.isEmpty(); ++p)
    {
        auto c = *p;
        if (c == '/' || c == '\\')
            return "it contains a path separator";
        if (c < 32 || c == 127)
            return "it contains a control character";
        if (c == ':' || (strictId && juce::String ("<>\"|?*").containsChar (c)))
            return juce::String ("it contains the character ") + juce::String::charToString (c);
    }
    if (part.endsWithChar ('.') || part.endsWithChar (' '))
        return "it ends with a dot or a space";
    if (strictId && isReservedDeviceName (part))
        return "the name is reserved for a device";
    if (part.getNumBytesAsUTF8() > 255)
        return "it is longer than 255 bytes";
    return {};
}
} // namespace

juce::Result checkPathId (const juce::String& id)
{
    if (id.isEmpty())
        return juce::Result::fail ("An empty name can't be used as a file name.");
    if (auto problem = componentProblem (id, true); problem.isNotEmpty())
        return refuse (id, problem);
    return juce::Result::ok();
}

juce::Result checkRelativePath (const juce::String& path)
{
    if (path.isEmpty())
        return juce::Result::fail ("An empty path can't be used as a file name.");
    auto normal = path.replaceCharacter ('\\', '/');
    auto fail = [&path] (const juce::String& why) { return juce::Result::fail ("The path \"" + path + "\" " + why + "."); };
    if (normal.startsWithChar ('/'))
        return fail ("is absolute; only relative paths are allowed");
    if (normal.containsChar (':'))
        return fail ("names a drive or a stream; only relative paths are allowed");
    for (auto& part : juce::StringArray::fromTokens (normal, "/", ""))
    {
        if (part.isEmpty())
            return fail ("has an empty folder name");
        if (part == "." || part == "..")
            return fail ("leads outside its folder");
        if (auto problem = componentProblem (part, false); problem.isNotEmpty())
            return fail ("can't be used: \"" + part + "\" " + problem);
    }
    return juce::Result::ok();
}

juce::Result resolveInside (const juce::File& base, const juce::String& relativePath, juce::File& result)
{
    result = juce::File();
    if (auto r = checkRelativePath (relativePath); r.failed())
        return r;
    auto candidate = base.getChildFile (relativePath.replaceCharacter ('\\', '/'));
    if (! isInside (canonicalOf (toPath (base)), canonicalOf (toPath (candidate))))
        return juce::Result::fail ("The path \"" + relativePath + "\" leads outside " + base.getFullPathName()
                                   + " through a link.");
    result = candidate;
    return juce::Result::ok();
}

bool isPlainHexId (const juce::String& id)
{
    return id.isNotEmpty() && id.length() <= 64 && id.containsOnly ("0123456789abcdefABCDEF-");
}

namespace
{
constexpr int maxNameBytes = 255;
constexpr int hexDigits = 16;
const char* const temporaryMark = ".tmp-";
const char* const asideMark = ".old-"; // a folder replaceFolder set aside while it swaps

// The name part of a temporary name: target's name, cut at a character boundary so that the whole stays within
// the limit.
juce::String shortenedForTemporary (const juce::String& name)
{
    const int room = maxNameBytes - 1 - 5 - hexDigits;
    auto part = name;
    while (part.getNumBytesAsUTF8() > (size_t) room)
        part = part.dropLastCharacters (1);
    return part;
}

juce::String randomHex()
{
    std::random_device device;
    const auto value = ((juce::uint64) device() << 32) ^ (juce::uint64) device();
    return juce::String::toHexString ((juce::int64) value).paddedLeft ('0', hexDigits);
}

juce::File freeSiblingName (const juce::File& target, const char* mark)
{
    for (;;)
    {
        auto f = target.getSiblingFile ("." + shortenedForTemporary (target.getFileName()) + mark + randomHex());
        if (! f.exists() && ! f.isSymbolicLink())
            return f;
    }
}

// The position of the mark in a temporary name, or -1 when the name is none.
int markPosition (const juce::String& fileName, const char* mark)
{
    if (! fileName.startsWithChar ('.'))
        return -1;
    const int at = fileName.lastIndexOf (mark);
    if (at < 1)
        return -1;
    const auto tail = fileName.substring (at + 5);
    return tail.isNotEmpty() && tail.length() <= hexDigits && tail.containsOnly ("0123456789abcdefABCDEF") ? at : -1;
}

juce::String errnoText()
{
    return juce::String (std::strerror (errno));
}

// A temporary file that no writer holds any more: its writer locks it while it works (atomicFileWriter).
bool isAbandonedFile (const juce::File& item)
{
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    if (item.isDirectory() || item.isSymbolicLink())
        return false;
    const int fd = ::open (item.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool free = ::flock (fd, LOCK_EX | LOCK_NB) == 0;
    ::close (fd);
    return free;
#else
    juce::ignoreUnused (item);
    return false;
#endif
}
} // namespace

juce::File temporarySiblingOf (const juce::File& target)
{
    return freeSiblingName (target, temporaryMark);
}

bool isTemporaryName (const juce::String& fileName)
{
    return markPosition (fileName, temporaryMark) > 0 || markPosition (fileName, asideMark) > 0;
}

void removeStaleTemporaries (const juce::File& folder, bool everyAge)
{
    const auto oldest = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
    for (auto& item : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
    {
        const auto name = item.getFileName();
        if (! isTemporaryName (name))
            continue;
        // A folder set aside during a swap that was cut off before its replacement arrived goes back in place
        // (only when its name was not shortened, so that the place is known for sure).
        if (const int at = markPosition (name, asideMark); at > 0)
        {
            const auto original = name.substring (1, at);
            const auto place = item.getSiblingFile (original);
            if (original.getNumBytesAsUTF8() + 30 < (size_t) maxNameBytes && ! place.exists()
                && renameOver (item, place).wasOk())
                continue;
        }
        if (everyAge || item.getLastModificationTime() < oldest || isAbandonedFile (item))
            item.isDirectory() ? item.deleteRecursively() : item.deleteFile();
    }
}

void removeAbandonedTemporariesOf (const juce::File& target)
{
    const auto start = "." + shortenedForTemporary (target.getFileName()) + temporaryMark;
    for (auto& item : target.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*"))
    {
        const auto name = item.getFileName();
        if (name.startsWith (start) && markPosition (name, temporaryMark) > 0 && isAbandonedFile (item))
            item.deleteFile();
    }
}

bool readWholeFile (const juce::File& file, juce::MemoryBlock& out)
{
    // The size of the file as opened, through the one gate for files (regular, bounded, never blocking).
    return readRegularFile (file, maxStateFileBytes, out).wasOk();
}

namespace
{
void syncPath (const juce::File& item, bool folder)
{
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    const int fd = ::open (item.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
#else
    juce::ignoreUnused (item, folder);
#endif
}
} // namespace

void syncFolder (const juce::File& folder)
{
    syncPath (folder, true);
}

void syncFolderTree (const juce::File& folder)
{
    for (auto& item : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
        if (! item.isSymbolicLink())
            syncPath (item, item.isDirectory());
    syncFolder (folder);
}

juce::Result replaceFolder (const juce::File& staging, const juce::File& target)
{
    const auto parent = target.getParentDirectory();
    if (! target.exists())
    {
        auto r = renameOver (staging, target);
        syncFolder (parent);
        return r;
    }
#if JUCE_LINUX
    if (::renameat2 (AT_FDCWD, staging.getFullPathName().toRawUTF8(), AT_FDCWD,
                     target.getFullPathName().toRawUTF8(), RENAME_EXCHANGE) == 0)
    {
        syncFolder (parent);
        staging.deleteRecursively(); // now the former content, under a name listings pass over
        return juce::Result::ok();
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return juce::Result::fail ("Could not put " + staging.getFullPathName() + " in the place of "
                                   + target.getFullPathName() + ": " + errnoText());
#endif
    // No swap of two names here: the old folder steps aside (and returns when a crash cuts the swap) first.
    const auto aside = freeSiblingName (target, asideMark);
    if (auto r = renameOver (target, aside); r.failed())
        return r;
    if (auto r = renameOver (staging, target); r.failed())
    {
        renameOver (aside, target);
        return r;
    }
    syncFolder (parent);
    aside.deleteRecursively();
    return juce::Result::ok();
}

namespace
{
// The file has no other name than this one (a hard link elsewhere would share its bytes).
bool hasOneName (const juce::File& file)
{
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode) && info.st_nlink == 1;
#else
    juce::ignoreUnused (file);
    return false;
#endif
}
} // namespace

juce::Result copyFolderContents (const juce::File& source, const juce::File& target, const juce::StringArray& leftOut,
                                 bool linkFiles)
{
    if (auto r = target.createDirectory(); r.failed())
        return juce::Result::fail ("Could not create " + target.getFullPathName() + ": " + r.getErrorMessage());
    for (auto& item : source.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
    {
        const auto name = item.getFileName();
        if (isTemporaryName (name) || leftOut.contains (name, true))
            continue;
        const auto copy = target.getChildFile (name);
        if (item.isDirectory() && ! item.isSymbolicLink())
        {
            if (auto r = copyFolderContents (item, copy, {}, linkFiles); r.failed())
                return r;
            continue;
        }
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
        // A second name for the same bytes: nothing is written, so nothing can be cut short. Files here are only
        // ever replaced by a rename, never changed in place, so the two names never part in content. Only a file
        // whose one name is the one in source is linked (that name goes when the copy takes source's place): a file
        // with other names already (the user linked it in from a folder of theirs) is copied, so that the bank never
        // shares bytes with a file the user may edit in place.
        if (linkFiles && ! item.isSymbolicLink() && hasOneName (item)
            && ::link (item.getFullPathName().toRawUTF8(), copy.getFullPathName().toRawUTF8()) == 0)
            continue;
#endif
        if (auto r = copyFileVerified (item, copy); r.failed())
            return r;
    }
    return juce::Result::ok();
}

juce::Result copyFileVerified (const juce::File& source, const juce::File& target)
{
    auto failure = [&] (const juce::String& why)
    {
        return juce::Result::fail ("Could not copy " + source.getFullPathName() + " to " + target.getFullPathName()
                                   + ": " + why);
    };
    juce::FileInputStream in (source);
    if (! in.openedOk())
        return failure (in.getStatus().getErrorMessage().isNotEmpty() ? in.getStatus().getErrorMessage()
                                                                       : juce::String ("it could not be opened."));
    const auto expected = in.getTotalLength();
    atomicFileWriter writer (target);
    juce::HeapBlock<char> buffer (65536);
    juce::int64 copied = 0;
    for (;;)
    {
        const int got = in.read (buffer.get(), 65536);
        if (got <= 0)
            break;
        if (! writer.stream().write (buffer.get(), (size_t) got))
            break;
        copied += got;
    }
    if (copied != expected || in.getStatus().failed())
        return failure ("only " + juce::String (copied) + " of " + juce::String (expected)
                        + " bytes could be copied (is the disk full?).");
    if (auto r = writer.commit(); r.failed())
        return failure (r.getErrorMessage());
    return juce::Result::ok();
}

void makeOwnerWritable (const juce::File& item)
{
    struct stat st {};
    const auto path = item.getFullPathName();
    if (::lstat (path.toRawUTF8(), &st) != 0 || S_ISLNK (st.st_mode))
        return;
    if (S_ISDIR (st.st_mode))
        for (auto& child : item.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            makeOwnerWritable (child);
    if ((st.st_mode & S_IWUSR) == 0)
        ::chmod (path.toRawUTF8(), (st.st_mode & 07777) | S_IWUSR);
}

juce::Result removeWhole (const juce::File& item)
{
    if (! item.exists() && ! item.isSymbolicLink())
        return juce::Result::ok();
    const auto trash = temporarySiblingOf (item);
    if (auto r = renameOver (item, trash); r.failed())
        return juce::Result::fail ("Could not remove " + item.getFullPathName() + ": " + r.getErrorMessage());
    syncFolder (item.getParentDirectory());
    makeOwnerWritable (trash);
    // What can't be removed now stays under its temporary name, out of every listing, until a later clean-up.
    trash.isDirectory() ? trash.deleteRecursively() : trash.deleteFile();
    return juce::Result::ok();
}

juce::Result renameOver (const juce::File& source, const juce::File& target)
{
    std::error_code ec;
    fs::rename (toPath (source), toPath (target), ec);
    if (ec)
        return juce::Result::fail ("Could not move " + source.getFullPathName() + " to " + target.getFullPathName()
                                   + ": " + juce::String (ec.message()));
    return juce::Result::ok();
}

// The file stream, with every failure remembered: a write JUCE reports as failed, a position that can't be set.
// The furthest position written is what the file must hold at the end.
class atomicFileWriter::checkedStream : public juce::OutputStream
{
public:
    explicit checkedStream (const juce::File& f) : file (f) {}

    bool failed() const { return broken || ! file.openedOk() || file.getStatus().failed(); }
    juce::int64 expectedSize() const { return furthest; }
    juce::FileOutputStream& fileStream() { return file; }

    void flush() override { file.flush(); }
    juce::int64 getPosition() override { return file.getPosition(); }
    bool setPosition (juce::int64 position) override
    {
        if (failed() || ! file.setPosition (position))
            broken = true;
        return ! broken;
    }
    bool write (const void* data, size_t size) override
    {
        if (failed() || ! file.write (data, size))
            broken = true;
        else
            furthest = std::max (furthest, file.getPosition());
        return ! broken;
    }

private:
    juce::FileOutputStream file;
    bool broken = false;
    juce::int64 furthest = 0;
};

namespace
{
class forwardingStream : public juce::OutputStream
{
public:
    explicit forwardingStream (juce::OutputStream& s) : sink (s) {}
    void flush() override { sink.flush(); }
    bool setPosition (juce::int64 position) override { return sink.setPosition (position); }
    juce::int64 getPosition() override { return sink.getPosition(); }
    bool write (const void* data, size_t size) override { return sink.write (data, size); }

private:
    juce::OutputStream& sink;
};

} // namespace

atomicFileWriter::atomicFileWriter (const juce::File& t) : target (t)
{
    if (target == juce::File())
        openError = "No file to write.";
    else if (target.isDirectory())
        openError = "Could not write " + target.getFullPathName() + ": a folder of that name exists.";
    else if (auto folder = target.getParentDirectory(); ! folder.isDirectory())
        if (auto r = folder.createDirectory(); r.failed())
            openError = "Could not write " + target.getFullPathName() + ": its folder could not be created"
                        + (r.getErrorMessage().isNotEmpty() ? " (" + r.getErrorMessage() + ")" : juce::String()) + ".";
    if (openError.isEmpty())
    {
        temporary = temporarySiblingOf (target);
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
        // The temporary file is locked from its first moment to the end: a clean-up in any process passes over a
        // temporary file that is locked, and removes one whose writer was cut off.
        inUse = ::open (temporary.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (inUse >= 0)
            ::flock (inUse, LOCK_EX | LOCK_NB);
#endif
    }
    // Without a file to write, the stream writes into a file that can't be opened and so fails every write.
    checked = std::make_unique<checkedStream> (temporary);
}

atomicFileWriter::~atomicFileWriter()
{
    checked.reset();
    if (! committed && temporary != juce::File())
        temporary.deleteFile();
    releaseLock();
}

void atomicFileWriter::releaseLock()
{
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    if (inUse >= 0)
        ::close (inUse);
#endif
    inUse = -1;
}

juce::OutputStream& atomicFileWriter::stream()
{
    return *checked;
}

std::unique_ptr<juce::OutputStream> atomicFileWriter::createForwardingStream()
{
    return std::make_unique<forwardingStream> (*checked);
}

juce::Result atomicFileWriter::commit()
{
    if (openError.isNotEmpty())
        return juce::Result::fail (openError);
    auto failure = [this] (const juce::String& why)
    {
        checked.reset();
        temporary.deleteFile();
        const auto reason = why.trim().trimCharactersAtEnd (".");
        return juce::Result::fail ("Could not write " + target.getFullPathName() + ": "
                                   + (reason.isNotEmpty() ? reason : juce::String ("the system gave no reason")) + ".");
    };
    if (committed || checked == nullptr)
        return juce::Result::fail ("Could not write " + target.getFullPathName() + ": it was written already.");
    if (! checked->fileStream().openedOk())
    {
        auto why = checked->fileStream().getStatus().getErrorMessage();
        return failure ("the temporary file " + temporary.getFileName() + " could not be created"
                        + (why.isNotEmpty() ? " (" + why + ")" : juce::String()));
    }
    checked->flush(); // writes the buffer out and syncs the file
    if (checked->failed())
    {
        const auto status = checked->fileStream().getStatus();
        return failure (status.failed() ? status.getErrorMessage() : juce::String ("not every byte could be stored"));
    }
    const auto expected = checked->expectedSize();
    checked.reset(); // closes the file
    if (temporary.getSize() != expected)
        return failure ("only " + juce::String (temporary.getSize()) + " of " + juce::String (expected)
                        + " bytes could be stored (is the disk full?)");
    if (auto r = renameOver (temporary, target); r.failed())
        return failure (r.getErrorMessage());
    committed = true;
    releaseLock();
    syncFolder (target.getParentDirectory());
    return juce::Result::ok();
}

juce::Result writeFileAtomically (const juce::File& target, const void* data, size_t size)
{
    atomicFileWriter writer (target);
    if (size > 0)
        writer.stream().write (data, size);
    return writer.commit();
}

juce::Result writeFileAtomically (const juce::File& target, const juce::MemoryBlock& data)
{
    return writeFileAtomically (target, data.getData(), data.getSize());
}

juce::Result writeTextAtomically (const juce::File& target, const juce::String& text)
{
    auto utf8 = text.toRawUTF8();
    return writeFileAtomically (target, utf8, text.getNumBytesAsUTF8());
}
} // namespace tubeforge
