// Hostile and damaged input: archives that lie about their sizes, are cut short, carry escaping names or a wrong
// digest; ids that would become dangerous paths. Each gets a clear error and changes nothing.

#include "platform/notifier.h"
#include "storage/archive.h"
#include "storage/safefiles.h"
#include "tests/storage/archive_builder.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace tubeforge
{
namespace
{
using test::rawEntry;

// Every file below a folder with its bytes, to show that nothing changed.
std::map<juce::String, std::string> snapshot (const juce::File& folder)
{
    std::map<juce::String, std::string> files;
    for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        files[f.getRelativePathFrom (folder)] = f.isDirectory() ? "<dir>" : test::readBytes (f);
    return files;
}

class ArchiveHostile : public ::testing::Test
{
protected:
    test::temporaryFolder tmp;
    recordingNotifier notes;
    scopedNotifier scope { notes };
};

TEST_F (ArchiveHostile, DamagedFilesAreNotValidAndSaySo)
{
    const auto good = test::buildArchive (4, { rawEntry { "meta.xml", "<module/>", true }, rawEntry { "ir.wav", "RIFF....", false } });
    auto withWord = [] (std::string s, size_t at, juce::uint32 v)
    {
        test::putWord (s, at, v);
        return s;
    };
    struct caseRow
    {
        const char* what;
        std::string bytes;
        const char* expected; // the end of the message
    };
    const caseRow rows[] = {
        { "empty file", "", "it's damaged: the file is shorter than its header." },
        { "cut in the header", good.substr (0, 100), "it's damaged: the file is shorter than its header." },
        { "unknown version", withWord (good, 0, 5), "it's a old version." },
        { "version 0", withWord (good, 0, 0), "it's a old version." },
        { "entry count larger than the file", withWord (good, 4, 0x7fffffff), "it's damaged: its directory of 2147483647 entries runs past the end of the file." },
        { "entry count with the sign bit", withWord (good, 4, 0x80000001), "it's damaged: its directory of 2147483649 entries runs past the end of the file." },
        { "size past the end", withWord (good, 164 + 64, 10000), "it's damaged: the entry \"meta.xml\" lies outside the file." },
        { "negative size", withWord (good, 164 + 64, 0xfffffff0), "it's damaged: the entry \"meta.xml\" lies outside the file." },
        { "offset past the end", withWord (good, 164 + 72 + 68, 0x7ffffff0), "it's damaged: the entry \"ir.wav\" lies outside the file." },
        { "truncated body", good.substr (0, good.size() - 3), "it's damaged: the entry \"ir.wav\" lies outside the file." },
        { "one flipped byte", [&] { auto s = good; s.back() ^= 0x20; return s; }(), "it's damaged: its checksum does not match its contents." },
        { "name that is no UTF-8", test::buildArchive (4, { rawEntry { "a.txt", "x" }, rawEntry { "b\xf0\x28", "y" } }),
          "it's damaged: the name of entry 2 is not valid text." },
        { "wrong digest", test::buildArchive (3, { rawEntry { "a", "b" } }, 1, 2, true), "it's damaged: its checksum does not match its contents." },
    };
    for (auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        notes.clear();
        auto file = test::writeBytes (tmp.file ("bad.sa"), row.bytes);
        jSimpleArchive a;
        a.open (file.getFullPathName());
        EXPECT_FALSE (a.isValid());
        EXPECT_TRUE (a.getEntries().empty());
        EXPECT_EQ (a.createInputStream ("meta.xml"), nullptr);
        EXPECT_EQ (a.getError(), "The packed archive " + file.getFullPathName() + " can't be opened because " + row.expected);
        ASSERT_EQ (notes.entries().size(), 1u);
        EXPECT_EQ (notes.entries()[0].text, a.getError());
        EXPECT_EQ (notes.entries()[0].title, "Tubeforge 4");

        auto target = tmp.file ("out");
        EXPECT_TRUE (a.extractAll (target.getFullPathName()).failed());
        EXPECT_FALSE (target.exists());
    }
}

TEST_F (ArchiveHostile, AFileChangedAfterItsCheckIsCheckedAgain)
{
    auto bytes = test::buildArchive (4, { rawEntry { "a.bin", "0123456789" } });
    auto file = test::writeBytes (tmp.file ("changing.sa"), bytes);
    {
        jSimpleArchive first;
        first.open (file.getFullPathName());
        ASSERT_TRUE (first.isValid());
    }
    bytes.back() ^= 1; // same size, later modification time
    test::writeBytes (file, bytes);
    file.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5));
    jSimpleArchive second;
    second.open (file.getFullPathName());
    EXPECT_FALSE (second.isValid());
    EXPECT_TRUE (second.getError().endsWith ("its checksum does not match its contents."));
}

TEST_F (ArchiveHostile, MissingFileHasItsOwnMessageAndOnlySaFilesAreAnnounced)
{
    jSimpleArchive a;
    a.open (tmp.file ("gone.sa").getFullPathName());
    EXPECT_EQ (a.getError(), "The packed archive " + tmp.file ("gone.sa").getFullPathName() + " can't be found.");
    EXPECT_EQ (notes.texts(), juce::StringArray (a.getError()));

    notes.clear();
    test::writeBytes (tmp.file ("junk.dat"), "junk");
    jSimpleArchive b;
    b.open (tmp.file ("junk.dat").getFullPathName());
    EXPECT_FALSE (b.isValid());
    EXPECT_TRUE (notes.entries().empty());
}

TEST_F (ArchiveHostile, EscapingNamesNeverLeaveTheTargetAndChangeNothing)
{
    const char* hostile[] = { "../evil.txt", "a/../../evil.txt", "..\\evil.txt", "a\\..\\..\\evil.txt", "/tmp/evil.txt",
                              "\\evil.txt", "C:/evil.txt", "c:evil.txt", "a//b.txt", "a/./b.txt", ".", "..", "",
                              "dir/", "...", "a/.. /b", "a/b\x01" };
    for (auto* name : hostile)
    {
        SCOPED_TRACE (name);
        auto work = tmp.file ("w");
        work.deleteRecursively();
        auto target = work.getChildFile ("target");
        test::writeBytes (target.getChildFile ("keep.txt"), "old contents");
        test::writeBytes (target.getChildFile ("good.txt"), "old good");
        const auto before = snapshot (work);

        auto file = test::writeBytes (tmp.file ("evil.sa"),
                                      test::buildArchive (4, { rawEntry { "good.txt", "new good" }, rawEntry { name, "pwned" } }));
        jSimpleArchive a;
        a.open (file.getFullPathName());
        auto r = a.extractAll (target.getFullPathName());
        EXPECT_TRUE (r.failed());
        EXPECT_TRUE (r.getErrorMessage().startsWith ("Can't unpack " + file.getFullPathName() + ": ")) << r.getErrorMessage();
        EXPECT_EQ (snapshot (work), before); // not even the good entry, no temporary folder left behind
        EXPECT_FALSE (tmp.file ("evil.txt").exists());
        EXPECT_FALSE (juce::File ("/tmp/evil.txt").exists());
    }
}

TEST_F (ArchiveHostile, RepeatedNamesAreRefusedBeforeAnythingIsWritten)
{
    const std::pair<const char*, const char*> pairs[] = { { "keep.txt", "keep.txt" }, { "A.txt", "a.txt" },
                                                          { "sub/x.bin", "SUB\\X.BIN" }, { "keep.txt", "KEEP.TXT" } };
    for (auto& [first, second] : pairs)
    {
        SCOPED_TRACE (std::string (first) + " / " + second);
        auto work = tmp.file ("w");
        work.deleteRecursively();
        auto target = work.getChildFile ("target");
        test::writeBytes (target.getChildFile ("keep.txt"), "old contents");
        const auto before = snapshot (work);
        auto file = test::writeBytes (tmp.file ("twice.sa"),
                                      test::buildArchive (4, { rawEntry { "new.txt", "n" }, rawEntry { first, "one" },
                                                               rawEntry { second, "two" } }));
        jSimpleArchive a;
        a.open (file.getFullPathName());
        auto r = a.extractAll (target.getFullPathName());
        EXPECT_TRUE (r.failed());
        EXPECT_TRUE (r.getErrorMessage().contains ("\"" + juce::String (second) + "\" is used twice")) << r.getErrorMessage();
        EXPECT_EQ (snapshot (work), before);
    }
    EXPECT_EQ (repeatedEntryNames ({ "a", "b/c", "B\\C", "A", "d", "a" }), juce::StringArray ({ "B\\C", "A", "a" }));
    EXPECT_TRUE (repeatedEntryNames ({ "a", "a.txt", "b/a" }).isEmpty());
}

TEST_F (ArchiveHostile, LinksInTheTargetCannotCarryEntriesOutside)
{
    auto outside = tmp.file ("outside");
    outside.createDirectory();
    auto target = tmp.file ("target");
    target.createDirectory();
    std::filesystem::create_directory_symlink (outside.getFullPathName().toStdString(),
                                               target.getChildFile ("link").getFullPathName().toStdString());
    auto file = test::writeBytes (tmp.file ("l.sa"), test::buildArchive (4, { rawEntry { "link/x.txt", "pwned" } }));
    jSimpleArchive a;
    a.open (file.getFullPathName());
    auto r = a.extractAll (target.getFullPathName());
    EXPECT_TRUE (r.failed());
    EXPECT_TRUE (r.getErrorMessage().contains ("through a link")) << r.getErrorMessage();
    EXPECT_FALSE (outside.getChildFile ("x.txt").exists());
}

TEST_F (ArchiveHostile, ExtractReplacesFilesAndKeepsOthers)
{
    auto target = tmp.file ("t");
    test::writeBytes (target.getChildFile ("keep.txt"), "mine");
    test::writeBytes (target.getChildFile ("sub/over.bin"), "old");
    auto file = test::writeBytes (tmp.file ("ok.sa"), test::buildArchive (3, { rawEntry { "sub/over.bin", "new" },
                                                                                rawEntry { "deep/er/x.txt", "x", true } }));
    jSimpleArchive a;
    a.open (file.getFullPathName());
    ASSERT_TRUE (a.extractAll (target.getFullPathName()).wasOk());
    EXPECT_EQ (test::readBytes (target.getChildFile ("keep.txt")), "mine");
    EXPECT_EQ (test::readBytes (target.getChildFile ("sub/over.bin")), "new");
    EXPECT_EQ (test::readBytes (target.getChildFile ("deep/er/x.txt")), "x");
    EXPECT_EQ (tmp.path().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2); // ok.sa and t
}

TEST (SafeNames, PathIdsAreCheckedByOneRule)
{
    const char* refused[] = { "", ".", "..", "a/../b", "a/b", "a\\b", "/abs", "C:", "x:y", "tab\there", "new\nline",
                              "end.", "end ", "CON", "con.txt", "LPT1", "com9.dat", "q?", "star*", "<", "pipe|" };
    for (auto* id : refused)
    {
        auto r = checkPathId (id);
        EXPECT_TRUE (r.failed()) << id;
        EXPECT_TRUE (r.getErrorMessage().isNotEmpty());
        EXPECT_FALSE (isSafePathId (id));
    }
    const char* accepted[] = { "My preset", "bank.sa", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", "Crunch #2 (live)",
                               "..hidden", "a.b.c", "COM10", "console" };
    for (auto* id : accepted)
        EXPECT_TRUE (checkPathId (id).wasOk()) << id << ": " << checkPathId (id).getErrorMessage();
    EXPECT_TRUE (checkPathId (juce::String::repeatedString ("x", 255)).wasOk());
    EXPECT_TRUE (checkPathId (juce::String::repeatedString ("x", 256)).failed());
    EXPECT_EQ (checkPathId ("").getErrorMessage(), "An empty name can't be used as a file name.");
    EXPECT_EQ (checkPathId ("..").getErrorMessage(), "The name \"..\" can't be used as a file name: it names a folder, not an entry.");
}

TEST (SafeNames, RelativePathsAndHexIds)
{
    for (auto* ok : { "a", "a/b/c.txt", "a\\b\\c.txt", "bank/{1234}/preset.dat" })
        EXPECT_TRUE (checkRelativePath (ok).wasOk()) << ok;
    for (auto* bad : { "", "/a", "\\a", "a/", "a//b", "./a", "a/..", "../a", "C:\\a", "a:b/c", "a/.. ", "x./y", "a\tb" })
        EXPECT_TRUE (checkRelativePath (bad).failed()) << bad;
    for (auto* content : { "aux.png", "images/con/knob?.png", "a|b" }) // fine as content names, not as ids
    {
        EXPECT_TRUE (checkRelativePath (content).wasOk()) << content;
        EXPECT_TRUE (checkPathId (juce::String (content).fromLastOccurrenceOf ("/", false, false)).failed()) << content;
    }

    EXPECT_TRUE (isPlainHexId ("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    EXPECT_TRUE (isPlainHexId ("deadbeef"));
    for (auto* bad : { "", "..", "{6F96}", "abc.sa", "g00d", "a/b" })
        EXPECT_FALSE (isPlainHexId (bad)) << bad;
}

TEST (SafeFiles, AtomicWritesReplaceOrLeaveTheOldFile)
{
    test::temporaryFolder tmp;
    auto target = tmp.file ("settings/value.txt");
    ASSERT_TRUE (writeTextAtomically (target, "first").wasOk());
    ASSERT_TRUE (writeTextAtomically (target, juce::CharPointer_UTF8 ("s\xc3\xa9\x63ond")).wasOk());
    EXPECT_EQ (test::readBytes (target), "s\xc3\xa9\x63ond"); // UTF-8, no byte-order mark, no line end
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    // A folder in the way: the write fails, says where, and the old file stays.
    auto blocked = tmp.file ("blocked");
    blocked.createDirectory();
    auto r = writeTextAtomically (blocked, "x");
    EXPECT_TRUE (r.failed());
    EXPECT_TRUE (r.getErrorMessage().contains (blocked.getFullPathName()));
    EXPECT_TRUE (blocked.isDirectory());

    // A parent that is a file: nothing can be created, nothing is left behind.
    auto underFile = target.getChildFile ("impossible.txt");
    EXPECT_TRUE (writeTextAtomically (underFile, "x").failed());
    EXPECT_EQ (test::readBytes (target), "s\xc3\xa9\x63ond");
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST (SafeFiles, WriterRefusesUnsafeNamesAndKeepsTheOldArchive)
{
    test::temporaryFolder tmp;
    auto target = test::writeBytes (tmp.file ("keep.sa"), "old archive");
    for (auto* name : { "../up.txt", "/abs", "", "a//b" })
    {
        jSimpleArchiveCreate writer (target.getFullPathName());
        writer.add ("fine.txt", juce::String ("ok"));
        writer.add (name, juce::String ("bad"));
        EXPECT_TRUE (writer.write().failed()) << name;
    }
    {
        jSimpleArchiveCreate writer (target.getFullPathName());
        writer.add (juce::String::repeatedString ("n", 250), juce::String ("too long"));
        auto r = writer.write();
        EXPECT_TRUE (r.failed());
        EXPECT_TRUE (r.getErrorMessage().contains ("longer than 249 bytes"));
    }
    {
        jSimpleArchiveCreate writer (target.getFullPathName());
        writer.add ("../up.txt", juce::String ("bad"));
    } // the destructor's write fails the same way
    {
        jSimpleArchiveCreate writer (target.getFullPathName());
        writer.add ("Preset.txt", juce::String ("one"));
        writer.add ("preset.TXT", juce::String ("two"));
        auto r = writer.write();
        EXPECT_TRUE (r.failed());
        EXPECT_TRUE (r.getErrorMessage().contains ("\"preset.TXT\" is used twice")) << r.getErrorMessage();
    }
    EXPECT_EQ (test::readBytes (target), "old archive");
    EXPECT_EQ (tmp.path().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    EXPECT_TRUE (jSimpleArchiveCreate().write().failed()); // no target
}

std::string compressedInt (int v)
{
    juce::MemoryOutputStream out;
    out.writeCompressedInt (v);
    return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}

TEST (ArchiveParsers, HostileValueTreesGiveInvalidTreesWithoutHugeAllocations)
{
    const std::string type ("t\0", 2);
    std::string deep;
    for (int i = 0; i < 300; ++i)
        deep += type + compressedInt (0) + compressedInt (1);
    deep += type + compressedInt (0) + compressedInt (0); // well formed apart from its depth
    struct caseRow
    {
        const char* what;
        std::string bytes;
    };
    const caseRow rows[] = {
        { "no type", std::string ("\0", 1) },
        { "type without end", "tree" },
        { "huge child count", type + compressedInt (0) + compressedInt (0x7fffffff) },
        { "negative property count", type + compressedInt (-5) },
        { "huge property count", type + compressedInt (100000000) + "x" },
        { "binary larger than the bytes", type + compressedInt (1) + std::string ("p\0", 2) + compressedInt (0x7ffffff0) + "\x08" },
        { "array larger than the bytes", type + compressedInt (1) + std::string ("p\0", 2) + compressedInt (5) + "\x07" + compressedInt (1 << 30) },
        { "deep nesting", deep },
        { "cut short", type + compressedInt (1) + std::string ("p\0", 2) + compressedInt (5) + "\x01" "ab" },
        { "compressed int of 5 bytes", type + "\x05" "abcde" },
    };
    for (auto& row : rows)
        EXPECT_FALSE (parseValueTree (row.bytes.data(), row.bytes.size()).isValid()) << row.what;

    juce::ValueTree good ("preset");
    good.setProperty ("name", "Crunch", nullptr);
    good.setProperty ("blob", juce::var (juce::MemoryBlock ("abc", 3)), nullptr);
    good.setProperty ("list", juce::Array<juce::var> { 1, 2.5, "x" }, nullptr);
    good.appendChild (juce::ValueTree ("child").setProperty ("big", (juce::int64) 1 << 40, nullptr), nullptr);
    juce::MemoryOutputStream out;
    good.writeToStream (out);
    auto back = parseValueTree (out.getData(), out.getDataSize());
    EXPECT_TRUE (back.isEquivalentTo (good));
}

TEST (ArchiveParsers, TextFromBytesNeverTrustsItsInput)
{
    auto text = [] (const std::string& s) { return textFromBytes (s.data(), s.size()); };
    EXPECT_EQ (text ("plain"), "plain");
    EXPECT_EQ (text ("\xef\xbb\xbfwith bom"), "with bom");
    EXPECT_EQ (text ("caf\xc3\xa9"), juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")));
    const juce::String replacement (juce::CharPointer_UTF8 ("\xef\xbf\xbd"));
    EXPECT_EQ (text ("a\xf0"), "a" + replacement);                     // cut sequence at the end
    EXPECT_EQ (text ("a\xc3(b"), "a" + replacement + "(b");             // bad continuation
    EXPECT_EQ (text ("a\xff\xfe"), "a" + replacement + replacement);    // bytes that start nothing
    EXPECT_EQ (text (std::string ("ab\0cd", 5)), "ab");                 // ends at a zero byte
    EXPECT_EQ (text (std::string ("\xff\xfeh\0i\0", 6)), "hi");        // UTF-16 with its mark
    // Forms a lax check lets through: an overlong zero (C0 80) once made a string copied past its end.
    for (const char* bad : { "\xc0\x80", "\xe0\x80\x80", "\xf0\x80\x80\x80", "\xc1\xbf", "\xe0\x9f\xbf",
                             "\xf0\x8f\xbf\xbf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xf5\x80\x80\x80" })
    {
        const auto t = text (std::string ("a") + bad + "b");
        EXPECT_TRUE (t.startsWith ("a" + replacement) && t.endsWith (replacement + "b")) << t;
        EXPECT_FALSE (t.containsChar (0));
        EXPECT_EQ ((size_t) t.getNumBytesAsUTF8(), std::strlen (t.toRawUTF8())) << t;
        EXPECT_EQ (t.substring (1), juce::String::fromUTF8 (t.toRawUTF8() + 1));
    }
    EXPECT_EQ (text ("\xf4\x8f\xbf\xbf\xed\x9f\xbf\xe0\xa0\x80\xc2\x80"),
               juce::String (juce::CharPointer_UTF8 ("\xf4\x8f\xbf\xbf\xed\x9f\xbf\xe0\xa0\x80\xc2\x80")));  // the edges that are fine
    EXPECT_EQ (textFromBytes (nullptr, 0), "");
}

TEST (ArchiveParsers, DeeplyNestedXmlIsRefused)
{
    juce::String deep;
    for (int i = 0; i < 300; ++i)
        deep << "<a x=\"/>\">";
    EXPECT_EQ (parseXml (deep), nullptr);
    juce::String fine;
    for (int i = 0; i < 200; ++i)
        fine << "<a><b/><!-- <c> --><![CDATA[<d>]]>";
    for (int i = 0; i < 200; ++i)
        fine << "</a>";
    EXPECT_NE (parseXml (fine), nullptr);
    EXPECT_EQ (parseXml (""), nullptr);
}

// The bounds hold to the element and to the byte: 256 levels are read and 257 refused, a text of the longest length
// is read and one a byte longer refused, each with its reason.
TEST (ArchiveParsers, XmlIsReadUpToItsBoundsAndRefusedPastThem)
{
    const auto nested = [] (int levels)
    {
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += "<a>";
        for (int i = 0; i < levels; ++i)
            text += "</a>";
        return juce::String (text);
    };
    const auto long_ = [] (size_t bytes)
    {
        std::string text = "<t>";
        text.append (bytes - 7, 'x');
        text += "</t>";
        return juce::String (text);
    };
    const struct
    {
        const char* name;
        juce::String text;
        const char* reason; // null: read
    } rows[] = {
        { "256 levels", nested (256), nullptr },
        { "257 levels", nested (257), "nested more than 256 deep" },
        { "the longest text", long_ (maxXmlBytes), nullptr },
        { "a byte longer", long_ (maxXmlBytes + 1), "longer than 32 MB" },
    };
    for (auto& row : rows)
    {
        ASSERT_EQ ((size_t) row.text.getNumBytesAsUTF8() == maxXmlBytes, std::string (row.name) == "the longest text");
        juce::String error;
        const auto xml = parseXml (row.text, &error);
        if (row.reason == nullptr)
            EXPECT_NE (xml, nullptr) << row.name << ": " << error;
        else
        {
            EXPECT_EQ (xml, nullptr) << row.name;
            EXPECT_TRUE (error.contains (row.reason)) << row.name << ": " << error;
        }
    }
}

TEST (ArchiveParsers, XmlThatWouldHangOrRecurseInTheParserIsRefusedWithItsReason)
{
    const struct
    {
        const char* text;
        const char* reason;
    } rows[] = {
        { "<t><?x?>s</t>", "it holds a processing instruction after its start" },  // JUCE loops forever on this
        { "<t o=\"\"><??>s", "it holds a processing instruction after its start" },
        { "<!DOCTYPE t [<!ENTITY a \"&a;\">]><t>&a;</t>", "it declares a document type or entities" },
        { "<t><!ENTITY a \"x\"></t>", "it declares a document type or entities" },
        { "<t>", "unmatched tags" },
    };
    for (auto& row : rows)
    {
        juce::String error;
        EXPECT_EQ (parseXml (row.text, &error), nullptr) << row.text;
        EXPECT_TRUE (error.contains (row.reason)) << row.text << ": " << error;
    }
    juce::String error = "stale";
    EXPECT_NE (parseXml ("  <?xml version=\"1.0\"?>\n<t><!-- c -->s<u/></t>", &error), nullptr);
    EXPECT_EQ (error, "");
}
} // namespace
} // namespace tubeforge
