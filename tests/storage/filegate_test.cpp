// The names stored in presets, states and modules lead to files inside their root folder only, and what the gate
// reads is a regular file of bounded size: each stored name and each kind of file as a preset's reference meets
// them (the name resolved below its root, then the file read), with the message the user gets.

#include "storage/filegate.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tubeforge::test
{
namespace
{
// A data folder ("root") with a file in a sub-folder, a link inside it to that sub-folder and one out of it to a
// folder beside it that holds a secret file.
struct storedNameWorld
{
    // Declared before root and outside, because members are initialised in this order and both
    // paths are made from it. It is also destroyed after them.
    temporaryFolder folder;
    juce::File root = folder.file ("root"), outside = folder.file ("outside");

    // Leaves three links: root/inside to root/cabs, root/out to the folder outside, and
    // root/cabs/secretlink.txt to the secret file. In JUCE the file the call is made on is the
    // target, and the argument is the link to create.
    storedNameWorld()
    {
        root.getChildFile ("cabs").createDirectory();
        root.getChildFile ("cabs/combo.wav").replaceWithText ("combo");
        outside.createDirectory();
        outside.getChildFile ("secret.txt").replaceWithText ("secret");
        root.getChildFile ("cabs").createSymbolicLink (root.getChildFile ("inside"), true);
        outside.createSymbolicLink (root.getChildFile ("out"), true);
        outside.getChildFile ("secret.txt").createSymbolicLink (root.getChildFile ("cabs/secretlink.txt"), true);
    }
};

// A case expects either success or refusal. A non-null resolvesTo is compared with the result and
// because goes unused; a null resolvesTo means that because must appear in the message.
struct storedNameCase
{
    const char* name;
    const char* stored;
    const char* resolvesTo; // below root; null when refused
    const char* because;    // part of the refusal's message
};

class storedNames : public ::testing::TestWithParam<storedNameCase>
{
};

TEST_P (storedNames, leadToFilesInsideTheirRootOnly)
{
    const auto& c = GetParam();
    storedNameWorld w;
    juce::File resolved;
    // The stored text is decoded as UTF-8 and resolved against a fresh world for each case, so no
    // case sees files left by another.
    const auto result = resolveStoredName (w.root, juce::String::fromUTF8 (c.stored), resolved);
    if (c.resolvesTo != nullptr)
    {
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        // The paths are compared as text, without following links. inside/combo.wav must therefore
        // come back under inside, and not rewritten to cabs/combo.wav.
        EXPECT_EQ (resolved.getFullPathName(), w.root.getChildFile (c.resolvesTo).getFullPathName());
        // Resolving succeeds for a name whose file does not exist yet and for the root folder too,
        // so the read is tried only where there is a file. The 1024 bytes allowed are ample for
        // the few bytes in these files.
        if (resolved.existsAsFile())
        {
            juce::MemoryBlock bytes;
            EXPECT_TRUE (readRegularFile (resolved, 1024, bytes).wasOk());
            EXPECT_NE (bytes.toString(), "secret");
        }
        return;
    }
    EXPECT_TRUE (result.failed()) << c.stored << " resolved to " << resolved.getFullPathName();
    // The output argument has to stay the default File after a refusal, so that a caller who
    // overlooks the result has no path to open.
    EXPECT_EQ (resolved, juce::File()) << "a refused name names no file";
    EXPECT_TRUE (result.getErrorMessage().contains (c.because)) << result.getErrorMessage();
    EXPECT_TRUE (result.getErrorMessage().contains ("was refused")) << result.getErrorMessage();
}

// The dot rule goes by the name and not by where it ends: cabs/../cabs/combo.wav would land inside
// the root and is refused all the same, as is a leading "./". Backslashes count as separators, so
// they can't hide a "..". In the control character cases the hex escapes end at "[" and ".", which
// are no hex digits; a letter from a to f placed there would become part of the escape.
INSTANTIATE_TEST_SUITE_P (
    cases, storedNames,
    ::testing::Values (storedNameCase { "aFileInASubFolder", "cabs/combo.wav", "cabs/combo.wav", nullptr },
                       storedNameCase { "writtenFromTheRoot", "/cabs/combo.wav", "cabs/combo.wav", nullptr },
                       storedNameCase { "withBackslashes", "cabs\\combo.wav", "cabs/combo.wav", nullptr },
                       storedNameCase { "notThereYet", "cabs/new.wav", "cabs/new.wav", nullptr },
                       storedNameCase { "theRootItself", "", "", nullptr },
                       storedNameCase { "throughALinkInsideTheRoot", "inside/combo.wav", "inside/combo.wav", nullptr },
                       storedNameCase { "upAndOut", "../outside/secret.txt", nullptr, "it leads out of" },
                       storedNameCase { "downThenUpAndOut", "cabs/../../outside/secret.txt", nullptr,
                                        "it leads out of" },
                       storedNameCase { "upWithBackslashes", "cabs\\..\\..\\outside\\secret.txt", nullptr,
                                        "it leads out of" },
                       storedNameCase { "upAndBackIn", "cabs/../cabs/combo.wav", nullptr, "it leads out of" },
                       storedNameCase { "aDotFolder", "./cabs/combo.wav", nullptr, "it leads out of" },
                       storedNameCase { "throughALinkOut", "out/secret.txt", nullptr, "through a link" },
                       storedNameCase { "aLinkOut", "out", nullptr, "through a link" },
                       storedNameCase { "aFileLinkOut", "cabs/secretlink.txt", nullptr, "through a link" },
                       storedNameCase { "aNewLine", "cabs/combo\n.wav", nullptr, "control characters" },
                       storedNameCase { "anEscape", "cabs/\x1b[2Jcombo.wav", nullptr, "control characters" },
                       storedNameCase { "aDelete", "cabs/combo\x7f.wav", nullptr, "control characters" }),
    [] (const auto& info) { return std::string (info.param.name); });

// The kinds of file a resolved name may meet.
enum class kind
{
    regular,
    empty,
    atTheLimit,
    overTheLimit,
    missing,
    folder,
    fifo,
    device,
    socket,
    // Links are judged by what they lead to: this one is read like the file behind it, while
    // linkToFifo is refused with the same reason as the pipe itself.
    linkToRegular,
    linkToFifo
};

struct fileCase
{
    const char* name;
    kind what;
    const char* because; // part of the refusal's message; null when read
};

// The limit is inclusive: 1000 bytes are read and 1001 are refused. The expected message "more
// than the 1000" repeats this number, so change both together.
constexpr juce::int64 limit = 1000;

// Puts one kind of file at "target" in the folder and returns its path. Two kinds differ: missing
// creates nothing, and device returns a path outside the folder, because making a device node
// needs privileges.
juce::File make (const temporaryFolder& folder, kind what)
{
    const auto file = folder.file ("target");
    switch (what)
    {
        case kind::regular: file.replaceWithText ("hello"); break;
        case kind::empty: file.create(); break;
        // "x" takes one byte in UTF-8, so the count of characters is the size of the file, 1000
        // here and 1001 in the next case.
        case kind::atTheLimit: file.replaceWithText (juce::String::repeatedString ("x", (int) limit)); break;
        case kind::overTheLimit: file.replaceWithText (juce::String::repeatedString ("x", (int) limit + 1)); break;
        case kind::missing: break;
        case kind::folder: file.createDirectory(); break;
        case kind::fifo: mkfifo (file.getFullPathName().toRawUTF8(), 0600); break;
        case kind::device: return juce::File ("/dev/zero");
        case kind::socket:
        {
            // Binding is what creates the socket's entry in the file system, and the entry stays
            // when the descriptor is closed. The path, with its terminating zero, has to fit the
            // small fixed array sun_path.
            const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            file.getFullPathName().copyToUTF8 (address.sun_path, sizeof (address.sun_path));
            ::bind (fd, (sockaddr*) &address, sizeof (address));
            ::close (fd);
            break;
        }
        case kind::linkToRegular:
            folder.file ("real").replaceWithText ("hello");
            folder.file ("real").createSymbolicLink (file, true);
            break;
        case kind::linkToFifo:
            mkfifo (folder.file ("pipe").getFullPathName().toRawUTF8(), 0600);
            folder.file ("pipe").createSymbolicLink (file, true);
            break;
    }
    return file;
}

class fileKinds : public ::testing::TestWithParam<fileCase>
{
};

// Read as a preset's reference is read, by the check, the opening and the whole read; a refusal names the file and
// its reason, and nothing waits (a FIFO without a writer would hold a plain open for ever).
TEST_P (fileKinds, areReadOnlyWhenRegularAndWithinTheirLimit)
{
    const auto& c = GetParam();
    temporaryFolder folder;
    const auto file = make (folder, c.what);
    juce::MemoryBlock bytes;
    // The three entry points are called on the same untouched file, so a rule kept by one and
    // forgotten by another shows up as a difference between their results.
    const auto read = readRegularFile (file, limit, bytes);
    // Starts as ok, so a refusal seen below can only have been written by openRegularFile.
    juce::Result opened = juce::Result::ok();
    const auto stream = openRegularFile (file, limit, opened);
    const auto checked = checkRegularFile (file, limit);
    if (c.because == nullptr)
    {
        EXPECT_TRUE (read.wasOk()) << read.getErrorMessage();
        EXPECT_TRUE (opened.wasOk() && stream != nullptr) << opened.getErrorMessage();
        EXPECT_TRUE (checked.wasOk()) << checked.getErrorMessage();
        // Checks that the whole file arrived: 5 bytes for "hello", 0 for the empty file, 1000 at
        // the limit. For the link both sides speak of the file it leads to.
        EXPECT_EQ ((juce::int64) bytes.getSize(), file.getSize());
        return;
    }
    for (const auto& r : { read, opened, checked })
    {
        EXPECT_TRUE (r.failed());
        // The path expected is the one the caller passed in. For a link to a pipe that is the
        // link's own path, which is the one the user can recognise.
        EXPECT_TRUE (r.getErrorMessage().contains (file.getFullPathName())) << r.getErrorMessage();
        EXPECT_TRUE (r.getErrorMessage().contains (c.because)) << r.getErrorMessage();
    }
    // A refusal leaves nothing to use by mistake: no stream, and no bytes from a partial read.
    EXPECT_EQ (stream, nullptr);
    EXPECT_EQ (bytes.getSize(), 0u);
}

// Size alone could not sort these out, since a pipe and /dev/zero report a size of 0 and would
// pass as empty files. That is why each special kind has its own expected reason, and why the
// empty regular file is listed among those that are read.
INSTANTIATE_TEST_SUITE_P (
    cases, fileKinds,
    ::testing::Values (fileCase { "aRegularFile", kind::regular, nullptr }, fileCase { "anEmptyFile", kind::empty, nullptr },
                       fileCase { "aFileAtTheLimit", kind::atTheLimit, nullptr },
                       fileCase { "aLinkToARegularFile", kind::linkToRegular, nullptr },
                       fileCase { "aFileOneByteOverTheLimit", kind::overTheLimit, "more than the 1000" },
                       fileCase { "noFile", kind::missing, "does not exist" },
                       fileCase { "aFolder", kind::folder, "it is a folder" },
                       fileCase { "aFifo", kind::fifo, "it is a pipe (FIFO)" },
                       fileCase { "aLinkToAFifo", kind::linkToFifo, "it is a pipe (FIFO)" },
                       fileCase { "aDevice", kind::device, "it is a device" },
                       fileCase { "aSocket", kind::socket, "it is a socket" }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace tubeforge::test
