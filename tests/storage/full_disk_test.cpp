// Writes on a full disk. A file-size limit (RLIMIT_FSIZE) makes the kernel store only part of a write and refuse the
// rest, as a full file system does; JUCE's buffered file stream reports neither. Every writer must fail, say which
// file, keep the old file as it was and leave no temporary file behind.

#include "platform/notifier.h"
#include "storage/archive.h"
#include "storage/safefiles.h"
#include "tests/storage/archive_builder.h"
#include "tests/storage/filesizelimit.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace tubeforge
{
namespace
{
std::string bytesOf (size_t size)
{
    std::string s (size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = (char) (i * 31 + 7);
    return s;
}

struct fullDiskCase
{
    const char* name;
    rlim_t limit;
    // Writes into target (a file, or a folder for unpacking "source.sa" of tmp) and returns the result.
    std::function<juce::Result (const juce::File& target, const test::temporaryFolder& tmp)> write;
};

std::ostream& operator<< (std::ostream& os, const fullDiskCase& c) { return os << c.name; }

class FullDisk : public ::testing::TestWithParam<fullDiskCase>
{
};

TEST_P (FullDisk, TheWriteFailsAndTheOldFileStays)
{
    test::temporaryFolder tmp;
    recordingNotifier notes;
    scopedNotifier scope (notes);
    const bool unpacking = juce::String (GetParam().name).startsWith ("unpack");
    const auto folder = tmp.file ("place");
    const auto target = unpacking ? folder : folder.getChildFile ("target.dat");
    const auto old = unpacking ? folder.getChildFile ("big.bin") : target;
    test::writeBytes (old, "the old contents");
    const auto before = folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*").size();
    test::writeBytes (tmp.file ("source.sa"), test::buildArchive (4, { test::rawEntry { "a.txt", "small" },
                                                                      test::rawEntry { "big.bin", bytesOf (20000) } }));

    juce::Result r = juce::Result::ok();
    {
        test::fileSizeLimit limit (GetParam().limit);
        ASSERT_TRUE (limit.active);
        r = GetParam().write (target, tmp);
    }
    EXPECT_TRUE (r.failed());
    EXPECT_TRUE (r.getErrorMessage().contains ("Could not write ")) << r.getErrorMessage();
    EXPECT_EQ (test::readBytes (old), "the old contents");
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*").size(), before);
    EXPECT_EQ (tmp.path().findChildFiles (juce::File::findFilesAndDirectories, true, ".*tmp-*").size(), 0);

    // The same write without the limit works: the failure came from the disk alone.
    EXPECT_TRUE (GetParam().write (target, tmp).wasOk());
}

INSTANTIATE_TEST_SUITE_P (
    everyWriter, FullDisk,
    ::testing::Values (
        fullDiskCase { "smallFileInTheStreamBuffer", 1024,
                       [] (const juce::File& target, const test::temporaryFolder&) {
                           const auto bytes = bytesOf (2951);
                           return writeFileAtomically (target, bytes.data(), bytes.size());
                       } },
        fullDiskCase { "largeFileWrittenPastTheBuffer", 65536,
                       [] (const juce::File& target, const test::temporaryFolder&) {
                           const auto bytes = bytesOf (300000);
                           return writeFileAtomically (target, bytes.data(), bytes.size());
                       } },
        fullDiskCase { "text", 100,
                       [] (const juce::File& target, const test::temporaryFolder&) {
                           return writeTextAtomically (target, juce::String::repeatedString ("settings ", 100));
                       } },
        fullDiskCase { "packedArchive", 4096,
                       [] (const juce::File& target, const test::temporaryFolder&) {
                           jSimpleArchiveCreate writer (target.getFullPathName());
                           writer.add ("meta.xml", juce::String ("<module name=\"A\"/>"));
                           writer.add ("data/big.bin", juce::MemoryBlock (bytesOf (20000).data(), 20000));
                           return writer.write();
                       } },
        fullDiskCase { "unpackedArchive", 4096,
                       [] (const juce::File& target, const test::temporaryFolder& tmp) {
                           jSimpleArchive archive;
                           archive.open (tmp.file ("source.sa").getFullPathName());
                           return archive.extractAll (target.getFullPathName());
                       } }),
    [] (const ::testing::TestParamInfo<fullDiskCase>& info) { return std::string (info.param.name); });
} // namespace
} // namespace tubeforge
