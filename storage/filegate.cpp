/*
 * Two gates stand between a stored text and the disk: one turns a name into a path that stays in
 * its root folder, the other opens a path only if it is a regular file within a size limit. The
 * two are independent, so a caller holding a stored name resolves it first and then passes the
 * resulting file to a reading function. The reading functions are layered: text reading uses block
 * reading, which uses the stream opener, which checks by path before opening and by descriptor
 * afterwards. Failures travel as a result whose message can be shown to the user.
 */
#include "storage/filegate.h"

#include "platform/datafolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace tubeforge
{
namespace fs = std::filesystem;

namespace
{
// Called for modes that are not regular files; whatever matches none of the tests gets the general
// wording at the end.
juce::String describeKind (mode_t mode)
{
    if (S_ISDIR (mode))
        return "a folder";
    if (S_ISFIFO (mode))
        return "a pipe (FIFO)";
    if (S_ISCHR (mode) || S_ISBLK (mode))
        return "a device";
    if (S_ISSOCK (mode))
        return "a socket";
    return "not a regular file";
}

// Shared by the check by path and the check on the open descriptor, so both apply the same rules
// and wording. The kind is tested before the size, and the limit is inclusive: a file of exactly
// maxBytes passes.
juce::Result checkStat (const juce::File& file, const struct stat& st, juce::int64 maxBytes)
{
    if (! S_ISREG (st.st_mode))
        return juce::Result::fail ("The file " + file.getFullPathName() + " was not read: it is "
                                   + describeKind (st.st_mode) + ".");
    if ((juce::int64) st.st_size > maxBytes)
        return juce::Result::fail ("The file " + file.getFullPathName() + " was not read: it holds "
                                   + juce::String ((juce::int64) st.st_size) + " bytes, more than the "
                                   + juce::String (maxBytes) + " such a file may have.");
    return juce::Result::ok();
}

// A read-only stream over an open descriptor of a regular file of known size.
class descriptorStream : public juce::InputStream
{
public:
    // Takes over the descriptor, which the destructor closes; the caller must not close it as
    // well.
    descriptorStream (int fd, juce::int64 size) : descriptor (fd), length (size) {}
    ~descriptorStream() override { ::close (descriptor); }
    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 p) override
    {
        // Positions outside the file are clamped and still reported as success: with a length of
        // 10, asking for 15 lands on 10, where the stream is exhausted.
        position = juce::jlimit ((juce::int64) 0, length, p);
        return true;
    }
    int read (void* dest, int bytes) override
    {
        if (bytes <= 0 || position >= length)
            return 0;
        // Cut to what is left of the recorded length: at position 8 of 10, a request for 4 bytes
        // becomes 2. Bytes appended to the file after opening are therefore not delivered.
        const auto wanted = (size_t) std::min ((juce::int64) bytes, length - position);
        // The offset is passed explicitly, so position is the one read pointer and setPosition
        // needs no seek.
        const auto got = ::pread (descriptor, dest, wanted, (off_t) position);
        if (got <= 0)
            return 0;
        position += got;
        return (int) got;
    }

private:
    int descriptor;
    juce::int64 length, position = 0;
};
} // namespace

juce::Result checkRegularFile (const juce::File& file, juce::int64 maxBytes)
{
    struct stat st {};
    if (::stat (file.getFullPathName().toRawUTF8(), &st) != 0)
        return juce::Result::fail ("The file " + file.getFullPathName() + " does not exist or cannot be read.");
    return checkStat (file, st, maxBytes);
}

std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file, juce::int64 maxBytes, juce::Result& result)
{
    result = checkRegularFile (file, maxBytes);
    if (result.failed())
        return nullptr;
    // O_CLOEXEC keeps the descriptor out of programs started later, and O_NOCTTY keeps a terminal
    // from becoming the controlling one.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
    {
        result = juce::Result::fail ("The file " + file.getFullPathName() + " cannot be opened.");
        return nullptr;
    }
    struct stat st {};
    if (::fstat (fd, &st) != 0 || (result = checkStat (file, st, maxBytes)).failed())
    {
        // An ok result here means that fstat itself failed, since checkStat would have left its
        // own reason; that reason must not be overwritten.
        if (result.wasOk())
            result = juce::Result::fail ("The file " + file.getFullPathName() + " cannot be read.");
        ::close (fd);
        return nullptr;
    }
    ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) & ~O_NONBLOCK);
    // The length comes from the descriptor's own stat, not from the earlier one by path, so it
    // belongs to the file that is really open.
    return std::make_unique<descriptorStream> (fd, (juce::int64) st.st_size);
}

juce::Result readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& out)
{
    // Emptied first, so a failure does not leave the caller with former contents.
    out.reset();
    juce::Result result = juce::Result::ok();
    auto stream = openRegularFile (file, maxBytes, result);
    if (stream == nullptr)
        return result;
    const auto size = (size_t) stream->getTotalLength();
    out.setSize (size);
    // An empty file is a success with an empty block. A short read, as when the file shrank after
    // opening, discards everything instead of returning a part.
    if (size > 0 && stream->read (out.getData(), (int) size) != (int) size)
    {
        out.reset();
        return juce::Result::fail ("The file " + file.getFullPathName() + " could not be read to its end.");
    }
    return juce::Result::ok();
}

juce::Result readRegularTextFile (const juce::File& file, juce::int64 maxBytes, juce::String& out)
{
    juce::MemoryBlock bytes;
    auto result = readRegularFile (file, maxBytes, bytes);
    out = result.wasOk() ? juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()) : juce::String();
    return result;
}

juce::String printableName (const juce::String& name)
{
    juce::String clean;
    for (auto c : name.substring (0, 200))
        clean += (c < 32 || c == 127) ? (juce::juce_wchar) '?' : c;
    return name.length() > 200 ? clean + "..." : clean;
}

juce::Result resolveStoredName (const juce::File& root, const juce::String& name, juce::File& result)
{
    // Cleared first: after a refusal the caller holds an empty File, not an earlier path.
    result = juce::File();
    // Backslashes are turned before trimming, so "\cabs\a" also loses its leading separator and
    // becomes "cabs/a".
    const auto relative = name.replaceCharacter ('\\', '/').trimCharactersAtStart ("/");
    const auto refuse = [&] (const juce::String& why) {
        return juce::Result::fail ("The name \"" + printableName (name) + "\" was refused: " + why);
    };
    for (auto c : relative)
        if (c < 32 || c == 127)
            return refuse ("it holds control characters.");
    // Whole components are compared, so a name such as "a..b" passes.
    for (const auto& part : juce::StringArray::fromTokens (relative, "/", ""))
        if (part == "." || part == "..")
            return refuse ("it leads out of " + root.getFullPathName() + ".");
    auto candidate = relative.isEmpty() ? root : root.getChildFile (relative);
    std::error_code ec;
    // The weak form resolves links in the part of the path that exists and accepts a missing rest,
    // so a file still to be created can be resolved too.
    const auto base = fs::weakly_canonical (fs::path (root.getFullPathName().toStdString()), ec);
    if (ec)
        return refuse ("its folder " + root.getFullPathName() + " cannot be read.");
    const auto target = fs::weakly_canonical (fs::path (candidate.getFullPathName().toStdString()), ec);
    if (ec)
        return refuse ("it cannot be resolved.");
    // Compares component by component, not as text: "/data/cabs2" is not below "/data/cabs",
    // although the string begins the same.
    const auto below = [&target] (const fs::path& folder)
    {
        auto t = target.begin();
        for (auto b = folder.begin(); b != folder.end(); ++b, ++t)
            if (! b->empty() && (t == target.end() || *b != *t))
                return false;
        return true;
    };
    // The user's data folder links the installed factory files into itself: a link there is no way out.
    const auto factory = dataFolderLocation::factory();
    const auto factoryBase = factory != juce::File() ? fs::weakly_canonical (fs::path (factory.getFullPathName().toStdString()), ec)
                                                     : fs::path();
    // The factory folder counts only if it is known and could be resolved. The test for an empty
    // path is needed because below() finds nothing to compare in one and would return true for
    // every target.
    if (! below (base) && (factoryBase.empty() || ec || ! below (factoryBase)))
        return refuse ("it leads out of " + root.getFullPathName() + " through a link.");
    // The path as named is returned, not the resolved target, so links inside it stay in place.
    result = candidate;
    return juce::Result::ok();
}
} // namespace tubeforge
