// Archives built to fill a disk (many entries sharing the same bytes) or to fail half-way (a file "x" beside a
// file "x/y") are refused by unpacking and by verify alike, quickly, before anything is written.

#include "platform/notifier.h"
#include "tests/storage/archive_builder.h"
#include "tests/support/boundedcost.h"
#include "tests/support/testsupport.h"
#include "tools/cli/archivetool.h"

#include <gtest/gtest.h>

namespace tubeforge
{
namespace
{
using test::rawEntry;

// 500 entries whose directory records all point at the same megabyte.
std::vector<rawEntry> sharedEntries (int count)
{
    // Only this entry brings real data, 1048576 bytes; the others borrow it.
    std::vector<rawEntry> entries { rawEntry { "first.bin", std::string (1 << 20, 'x') } };
    // Where the first entry's data begins. It moves by 72 for each entry, so it depends on the
    // final count: 300 for 2 entries, 36156 for 500.
    const int offset = 8 + 148 + 72 * count;
    // Starts at 1 because the first entry is already there. Each copy has no data of its own but
    // claims the full megabyte, so 500 entries would unpack to 500 MB from an archive of little
    // over one.
    for (int i = 1; i < count; ++i)
        entries.push_back (rawEntry { "copy" + std::to_string (i) + ".bin", std::string(), false, 1 << 20, offset });
    return entries;
}

struct unpackCase
{
    // Becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    std::vector<rawEntry> entries;
    const char* messagePart; // null: unpacks and verifies
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside the type.
// Without it a failure would print the raw bytes of the case.
void PrintTo (const unpackCase& c, std::ostream* os) { *os << c.name; }

class archiveUnpacking : public ::testing::TestWithParam<unpackCase>
{
};

TEST_P (archiveUnpacking, unpackAndVerifyRefuseTheSameArchivesBeforeWritingAnything)
{
    const auto& c = GetParam();
    test::temporaryFolder tmp;
    recordingNotifier notes;
    scopedNotifier scope { notes };
    const auto packed = test::writeBytes (tmp.file ("a.sa"), test::buildArchive (2, c.entries));
    const auto target = tmp.file ("out");
    // Both start as ok because a Result has no public default constructor. In the refusal cases a
    // result that was never assigned would therefore fail the test.
    juce::Result unpacked = juce::Result::ok(), verified = juce::Result::ok();
    juce::StringArray report;
    // Both operations run inside one measurement, so the limits on time and memory hold for the
    // two together.
    const auto spent = test::measureCost ([&] {
        unpacked = unpackArchive (packed, target);
        verified = verifyArchive (packed, report);
    });
    EXPECT_LT (spent.seconds, spent.quickSeconds);
    EXPECT_LT (spent.peakGrowthMegabytes, 64);
    if (c.messagePart == nullptr)
    {
        EXPECT_TRUE (unpacked.wasOk()) << unpacked.getErrorMessage();
        EXPECT_TRUE (verified.wasOk()) << report.joinIntoString ("\n");
        // Accepted archives stop here, since everything below demands a refusal and an untouched
        // folder.
        return;
    }
    EXPECT_TRUE (unpacked.failed());
    EXPECT_TRUE (unpacked.getErrorMessage().contains (c.messagePart)) << unpacked.getErrorMessage();
    EXPECT_TRUE (verified.failed()) << report.joinIntoString ("\n");
    // The reason is looked for in the report, because the error from verifying may only count the
    // bad entries.
    EXPECT_TRUE (report.joinIntoString ("\n").contains (c.messagePart)) << report.joinIntoString ("\n");
    // Nothing written: no target, no staging folder beside it.
    EXPECT_EQ (tmp.path().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_FALSE (target.getChildFile ("first.bin").exists());
    // The count above skips hidden items, so folders whose names start with a dot are searched for
    // separately.
    EXPECT_EQ (tmp.path().findChildFiles (juce::File::findDirectories, false, ".*").size(), 0);
}

// The accepted case shows that equal file names in different folders don't clash. In the refused
// ones "x/y/z" makes "x/y" a folder, so a later file "x/y" collides whatever the order, and "X"
// collides with "x\y" because case is ignored and a backslash separates folders too.
INSTANTIATE_TEST_SUITE_P (
    cases, archiveUnpacking,
    ::testing::Values (
        unpackCase { "plainEntries", { rawEntry { "a/x.txt", "one" }, rawEntry { "b/x.txt", "two" }, rawEntry { "x", "3" } },
                     nullptr },
        unpackCase { "fiveHundredEntriesSharingOneMegabyte", sharedEntries (500), "share their bytes" },
        unpackCase { "twoEntriesSharingOneMegabyte", sharedEntries (2), "share their bytes" },
        unpackCase { "aFileBesideItsOwnFolder", { rawEntry { "x", "file" }, rawEntry { "x/y", "inside" } },
                     "is a file and also the folder" },
        unpackCase { "aFileAfterItsOwnFolder", { rawEntry { "x/y/z", "inside" }, rawEntry { "x/y", "file" } },
                     "is a file and also the folder" },
        unpackCase { "aFileBesideItsFolderInOtherCase", { rawEntry { "X", "file" }, rawEntry { "x\\y", "inside" } },
                     "is a file and also the folder" }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace tubeforge
