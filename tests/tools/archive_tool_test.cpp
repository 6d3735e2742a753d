// Packing a folder, listing, unpacking and verifying: the operations behind "tubeforge-cli archive".

#include "platform/notifier.h"
#include "tools/cli/archivetool.h"
#include "tests/storage/archive_builder.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

namespace tubeforge
{
namespace
{
// Packs scratch folders and hand-built archives, then checks what listing, unpacking and verifying
// make of them. The round trips start from one sample tree and compare it with the unpacked one as
// maps from relative path to bytes, so a missing, extra or altered file shows up as inequality.
// The failure tests build broken archives directly and also check that nothing was left on disk.
// The last test repeats the round trip through the command-line program and adds its exit codes.
// Each test works in its own temporary folder.
std::map<juce::String, std::string> filesBelow (const juce::File& folder)
{
    // Keys are relative paths, so two trees in different places can compare equal. Folders
    // themselves are not recorded: an empty one would go unnoticed.
    std::map<juce::String, std::string> files;
    for (auto& f : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        files[f.getRelativePathFrom (folder)] = test::readBytes (f);
    return files;
}

// A folder like real content: nested folders, enciphered and plain entries, binary bytes, an empty file.
void fillContent (const juce::File& folder)
{
    // 7 and 256 share no factor, so each run of 256 bytes holds every byte value once, zero
    // included. The length of 70000 also goes past what 16 bits can count (65535).
    std::string binary;
    for (int i = 0; i < 70000; ++i)
        binary += (char) (i * 7);
    test::writeBytes (folder.getChildFile ("meta.xml"), "<module name=\"Amp\" UUID=\"1234\"/>");
    test::writeBytes (folder.getChildFile ("gui_rack.xml"), "<panel/>");
    test::writeBytes (folder.getChildFile ("images/knob.png"), binary);
    test::writeBytes (folder.getChildFile ("images/empty.dat"), "");
    // The CRLF and the missing final newline would expose any text conversion on the way in or
    // out.
    test::writeBytes (folder.getChildFile ("deep/er/still/notes.txt"), "line 1\r\nline 2");
    test::writeBytes (folder.getChildFile (".hidden.key"), "k");
}

// The sample tree goes through all four operations in turn; each step needs the archive packed at
// the start.
TEST (ArchiveTool, PackListUnpackGivesBackTheSameFiles)
{
    test::temporaryFolder tmp;
    auto source = tmp.file ("content");
    fillContent (source);
    auto packed = tmp.file ("content.sa");
    ASSERT_TRUE (packFolder (source, packed).wasOk());

    int version = 0;
    std::vector<archiveentry> entries;
    ASSERT_TRUE (listArchive (packed, version, entries).wasOk());
    EXPECT_EQ (version, 4);
    // Folds name and cipher state into one string, so a single comparison covers the names, their
    // order and which entries are enciphered.
    juce::StringArray names;
    for (auto& e : entries)
        names.add (e.name + (e.enciphered ? " *" : ""));
    // The expected order is sorted by name, not the order in which the files were written, and the
    // hidden file is included.
    EXPECT_EQ (names, juce::StringArray ({ ".hidden.key *", "deep/er/still/notes.txt *", "gui_rack.xml *", "images/empty.dat",
                                           "images/knob.png", "meta.xml *" }));
    // Index 4 is images/knob.png in the sorted list above, so adding a file to the sample tree can
    // shift it.
    EXPECT_EQ (entries[4].size, 70000);

    auto out = tmp.file ("unpacked");
    auto unpacked = unpackArchive (packed, out);
    ASSERT_TRUE (unpacked.wasOk()) << unpacked.getErrorMessage();
    EXPECT_EQ (filesBelow (out), filesBelow (source));

    juce::StringArray report;
    EXPECT_TRUE (verifyArchive (packed, report).wasOk());
    // The whole report is compared, so a sound archive must produce these two lines and no
    // complaint about an entry. The 6 is the number of files in the sample tree.
    EXPECT_EQ (report, juce::StringArray ({ "version 4, 6 entries", "digest matches" }));
}

TEST (ArchiveTool, PackingIntoTheFolderItselfLeavesTheArchiveOut)
{
    test::temporaryFolder tmp;
    auto source = tmp.file ("c");
    fillContent (source);
    auto inside = source.getChildFile ("self.sa");
    // The target must already exist when packing starts; otherwise a scan of the folder might not
    // meet it and the test would prove little.
    test::writeBytes (inside, "previous archive");
    ASSERT_TRUE (packFolder (source, inside).wasOk());
    int version = 0;
    std::vector<archiveentry> entries;
    ASSERT_TRUE (listArchive (inside, version, entries).wasOk());
    for (auto& e : entries)
        EXPECT_NE (e.name, "self.sa");
}

// Every refused operation is checked twice: for its message, and for the files it must leave
// absent or unchanged.
TEST (ArchiveTool, ErrorsAreClearAndChangeNothing)
{
    test::temporaryFolder tmp;
    recordingNotifier notes;
    scopedNotifier scope (notes);

    EXPECT_EQ (packFolder (tmp.file ("missing"), tmp.file ("x.sa")).getErrorMessage(),
               "The folder " + tmp.file ("missing").getFullPathName() + " can't be found.");
    EXPECT_FALSE (tmp.file ("x.sa").exists());

    // A file name the format can't hold: nothing is written, the old archive stays.
    auto source = tmp.file ("long");
    // The folder part has 200 characters and the file part 60, each short enough for common file
    // systems, but the joined entry name comes to 261.
    test::writeBytes (source.getChildFile (juce::String::repeatedString ("d", 200) + "/" + juce::String::repeatedString ("f", 60)), "x");
    auto old = test::writeBytes (tmp.file ("long.sa"), "old");
    EXPECT_TRUE (packFolder (source, old).failed());
    EXPECT_EQ (test::readBytes (old), "old");

    // Damaged archive: list, unpack and verify all refuse it with the reader's message.
    auto good = test::buildArchive (4, { test::rawEntry { "a.txt", "abc", true } });
    // Flipping the lowest bit always changes the byte, so one wrong bit is enough for the checksum
    // to disagree.
    good.back() ^= 1;
    auto damaged = test::writeBytes (tmp.file ("d.sa"), good);
    int version = 0;
    std::vector<archiveentry> entries;
    auto r = listArchive (damaged, version, entries);
    EXPECT_TRUE (r.getErrorMessage().endsWith ("it's damaged: its checksum does not match its contents.")) << r.getErrorMessage();
    juce::StringArray report;
    EXPECT_EQ (verifyArchive (damaged, report).getErrorMessage(), r.getErrorMessage());
    EXPECT_EQ (unpackArchive (damaged, tmp.file ("u")).getErrorMessage(), r.getErrorMessage());
    // The refusal must come before the target folder is created.
    EXPECT_FALSE (tmp.file ("u").exists());

    // Version 1 has no digest; verify says so. Escaping names fail verification.
    auto old1 = test::writeBytes (tmp.file ("v1.sa"), test::buildArchive (1, { test::rawEntry { "../x", "y" } }));
    // The checks below read the report by position, so lines from the earlier verification must
    // not remain. An index past the end gives an empty string, which fails the check without
    // crashing.
    report.clear();
    EXPECT_TRUE (verifyArchive (old1, report).failed());
    EXPECT_EQ (report[1], "no digest in this version");
    EXPECT_TRUE (report[2].contains ("leads outside"));
    EXPECT_TRUE (listArchive (tmp.path(), version, entries).failed()); // a folder is no packed archive
}

// Two names that differ only in case count as one bad entry, the later one: the first "A.txt" is
// fine by itself.
TEST (ArchiveTool, VerifyReportsRepeatedNamesAndListingsEscapeControlCharacters)
{
    test::temporaryFolder tmp;
    recordingNotifier notes;
    scopedNotifier scope (notes);
    auto twice = test::writeBytes (tmp.file ("twice.sa"),
                                   test::buildArchive (4, { test::rawEntry { "A.txt", "one" }, test::rawEntry { "b", "" },
                                                            test::rawEntry { "a.txt", "two" } }));
    juce::StringArray report;
    auto r = verifyArchive (twice, report);
    EXPECT_TRUE (r.failed());
    EXPECT_TRUE (r.getErrorMessage().endsWith ("has 1 bad entries.")) << r.getErrorMessage();
    EXPECT_TRUE (report.contains ("entry \"a.txt\" repeats an earlier name (names compare without regard to case)"))
        << report.joinIntoString ("|");
    EXPECT_TRUE (unpackArchive (twice, tmp.file ("out")).failed());
    // Even the first of the two, valid alone, must not be written.
    EXPECT_FALSE (tmp.file ("out").getChildFile ("A.txt").exists());

    // Listings put one entry on a line with tabs between columns, so a raw newline or tab in a
    // name would break up its row. The bytes C2 9B are UTF-8 for the control character U+009B and
    // get the four-digit form, while C3 A9 is a printable letter and stays as it is.
    const struct
    {
        const char* name;
        const char* shown;
    } rows[] = { { "plain/name.txt", "plain/name.txt" },
                 { "new\nline", "new\\nline" },
                 { "tab\there\r", "tab\\there\\r" },
                 { "\x1b[2Jclear", "\\x1b[2Jclear" },
                 { "del\x7f", "del\\x7f" },
                 { "c1\xc2\x9b", "c1\\u009b" },
                 { "caf\xc3\xa9", "caf\xc3\xa9" } };
    for (auto& row : rows)
        EXPECT_EQ (printableEntryName (juce::String::fromUTF8 (row.name)), juce::String::fromUTF8 (row.shown)) << row.shown;
}

// The command-line tool itself, when it has been built beside the tests.
TEST (ArchiveTool, CommandLineRoundTrip)
{
    auto cli = test::cliBinary();
    ASSERT_TRUE (cli.existsAsFile()) << "tubeforge-cli not built at " << cli.getFullPathName();
    test::temporaryFolder tmp;
    auto source = tmp.file ("content");
    fillContent (source);
    // Returns the exit code, or -1 if the program can't be started, which matches none of the
    // codes expected below. The argument list is taken by value, so inserting the program's path
    // leaves the caller's list alone.
    auto run = [&] (juce::StringArray args, juce::String& output)
    {
        args.insert (0, cli.getFullPathName());
        juce::ChildProcess process;
        if (! process.start (args))
            return -1;
        // Reading comes before waiting: a child that fills the pipe blocks until someone reads it,
        // and the wait would then run to its 60 second limit.
        output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        return (int) process.getExitCode();
    };
    juce::String output;
    auto packed = tmp.file ("c.sa").getFullPathName();
    ASSERT_EQ (run ({ "archive", "pack", source.getFullPathName(), packed }, output), 0) << output;
    ASSERT_EQ (run ({ "archive", "list", packed }, output), 0) << output;
    EXPECT_TRUE (output.startsWith ("version 4, 6 entries\n"));
    EXPECT_TRUE (output.contains ("70000\tplain\timages/knob.png\n"));
    // The leading tab ties the word to the second column, after the size.
    EXPECT_TRUE (output.contains ("\tenciphered\tmeta.xml\n"));
    ASSERT_EQ (run ({ "archive", "unpack", packed, tmp.file ("out").getFullPathName() }, output), 0) << output;
    EXPECT_EQ (filesBelow (tmp.file ("out")), filesBelow (source));
    ASSERT_EQ (run ({ "archive", "verify", packed }, output), 0) << output;
    EXPECT_TRUE (output.endsWith ("ok\n"));

    test::writeBytes (tmp.file ("bad.sa"), "garbage!");
    // Exit code 1 means the operation failed; the unknown subcommand below gives 2.
    EXPECT_EQ (run ({ "archive", "verify", tmp.file ("bad.sa").getFullPathName() }, output), 1);
    EXPECT_TRUE (output.contains ("can't be opened because it's a old version.")) << output;
    EXPECT_EQ (run ({ "archive", "frobnicate" }, output), 2);
}
} // namespace
} // namespace tubeforge
