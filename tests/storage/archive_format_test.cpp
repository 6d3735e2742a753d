// The byte layout of packed archives: files built by hand here must match what the writer produces and must read
// back through the reader.

#include "storage/archive.h"
#include "tests/storage/archive_builder.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

namespace tubeforge
{
namespace
{
using test::rawEntry;

// An empty block is answered without touching its data pointer, which may be null. The length is
// passed along, so zero bytes inside the block are kept instead of ending the string.
std::string asString (const juce::MemoryBlock& mb)
{
    return mb.getSize() == 0 ? std::string() : std::string (static_cast<const char*> (mb.getData()), mb.getSize());
}

// Takes exactly s.size() bytes, without a terminating zero, so blockOf ("") is an empty block and
// gives a zero-byte entry.
juce::MemoryBlock blockOf (const std::string& s)
{
    return juce::MemoryBlock (s.data(), s.size());
}

// Compares the writer's whole file with one put together by test::buildArchive, then checks single
// fields at fixed offsets. The second half matters because a mistake shared by writer and builder
// would pass the comparison alone.
TEST (ArchiveFormat, WriterProducesVersion4LayoutByteForByte)
{
    test::temporaryFolder tmp;
    auto target = tmp.file ("out.sa");
    {
        jSimpleArchiveCreate writer (target.getFullPathName());
        writer.setSeeds (0x11223344, 0xfffffffe); // B wraps while it counts entries
        writer.add ("first.dat", blockOf ("0123456789abc"));
        // Ends up at directory index 1, so it starts with B + 1 = 0xffffffff. Its 17 bytes need
        // three pairs, with B running 0xffffffff, 0, 1, so the wrap falls inside enciphered bytes.
        writer.add ("Second.XML", blockOf ("<a>thirteen!!</a>"));
        writer.add ("third/sort.txt", blockOf (""));
        ASSERT_TRUE (writer.write().wasOk());
    }
    // The directory is the list backwards; bytes follow it in that order; enciphered by ending.
    auto expected = test::buildArchive (4,
                                        { rawEntry { "third/sort.txt", "", true },
                                          rawEntry { "Second.XML", "<a>thirteen!!</a>", true },
                                          rawEntry { "first.dat", "0123456789abc", false } },
                                        0x11223344, 0xfffffffe);
    auto actual = test::readBytes (target);
    // A wrong size ends the test here, so the fixed offsets read below lie inside the buffer. The
    // expected size is 164 + 3 x 72 + 0 + 17 + 13 = 410.
    ASSERT_EQ (actual.size(), expected.size());
    EXPECT_EQ (actual, expected);

    // Spot checks of the layout, stated as numbers.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (actual.data()), 4u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (actual.data() + 4), 3u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (actual.data() + 8), 0u);
    EXPECT_EQ (std::string (actual.data() + 12, 128), std::string (128, '\0'));
    // The digest covers everything from 164 on: the directory and the bodies as stored, after
    // enciphering. The seeds at 156 and 160 lie outside it.
    EXPECT_EQ (std::string (actual.data() + 140, 16), test::md5Of (actual.substr (164)));
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (actual.data() + 156), 0x11223344u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (actual.data() + 160), 0xfffffffeu);
    // First directory entry at 164: name, flag, size 0, offset right after the directory (164 + 3 x 72).
    EXPECT_STREQ (actual.data() + 164, "third/sort.txt");
    // A version 4 entry is 72 bytes: name in 0..59, flag at 60, size at 64, offset at 68. The flag
    // follows the name's ending, so it is set even though this entry has no bytes to encipher.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (actual.data() + 164 + 60), 0xffffffffu);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (actual.data() + 164 + 64), 0u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (actual.data() + 164 + 68), 164u + 3 * 72);
    // The zero-byte entry has the offset of the next entry's bytes; the last entry is plain at the end.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (actual.data() + 164 + 72 + 68), 164u + 3 * 72);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (actual.data() + 164 + 144 + 60), 0u);
    EXPECT_EQ (actual.substr (actual.size() - 13), "0123456789abc");
}

// The limit is counted in UTF-8 bytes, not characters: 57 bytes still fit version 4, 58 do not.
// One long name moves small.bin to the larger directory entries as well, since an archive has a
// single entry size.
TEST (ArchiveFormat, LongNamesSwitchTheWholeArchiveToVersion3)
{
    test::temporaryFolder tmp;
    struct caseRow
    {
        juce::String name;
        int version;
    };
    // Twenty characters but 60 bytes, so a writer that counted characters would wrongly stay at
    // version 4.
    juce::String threeByteChars;
    for (int i = 0; i < 20; ++i)
        threeByteChars += juce::String::charToString ((juce::juce_wchar) 0x20ac); // 3 bytes in UTF-8
    // The first two rows sit on either side of the switch. The last is the longest name the writer
    // accepts; 250 bytes make write() fail.
    const caseRow rows[] = { { juce::String::repeatedString ("n", 57), 4 },
                             { juce::String::repeatedString ("n", 58), 3 },
                             { threeByteChars, 3 },
                             { juce::String::repeatedString ("n", 249), 3 } };
    for (auto& row : rows)
    {
        SCOPED_TRACE (row.name.getNumBytesAsUTF8());
        auto target = tmp.file ("v.sa");
        jSimpleArchiveCreate writer (target.getFullPathName());
        writer.setSeeds (7, 9);
        writer.add ("small.bin", blockOf ("xy"));
        writer.add (row.name, blockOf ("payload"));
        // The writer lives until the end of the loop body, so this explicit write() is what puts
        // the file in place before it is read below.
        ASSERT_TRUE (writer.write().wasOk());

        auto expected = test::buildArchive (row.version,
                                            { rawEntry { row.name.toStdString(), "payload" },
                                              rawEntry { "small.bin", "xy" } },
                                            7, 9);
        EXPECT_EQ (test::readBytes (target), expected);

        jSimpleArchive reader;
        reader.open (target.getFullPathName());
        ASSERT_TRUE (reader.isValid()) << reader.getError();
        EXPECT_EQ (reader.getVersion(), row.version);
        EXPECT_EQ (reader.readText (row.name), "payload");
    }
}

// Checks the larger version 3 entries at literal offsets, without the builder. Each entry is 252
// bytes of name plus three 4-byte words, 264 in all.
TEST (ArchiveFormat, Version3LongDirectoryEntriesByNumber)
{
    test::temporaryFolder tmp;
    auto target = tmp.file ("v3.sa");
    // 104 bytes, which is past the version 4 limit and forces version 3, while the ".txt" ending
    // gets the entry enciphered.
    const auto longName = juce::String::repeatedString ("L", 100) + ".txt";
    {
        jSimpleArchiveCreate writer (target.getFullPathName());
        writer.setSeeds (0xdeadbeef, 5);
        writer.add ("plain.bin", juce::String ("abc"));
        writer.add (longName, juce::String ("enciphered text"));
        ASSERT_TRUE (writer.write().wasOk());
    }
    const auto bytes = test::readBytes (target);
    const char* d = bytes.data();
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (d), 3u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (d + 4), 2u);
    // 164 + 528 + 15 + 3 = 710: header, two entries, then the bodies with no padding between them.
    EXPECT_EQ (bytes.size(), 164u + 2 * 264 + 15 + 3);
    EXPECT_EQ (std::string (d + 140, 16), test::md5Of (bytes.substr (164)));
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (d + 156), 0xdeadbeefu);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (d + 160), 5u);
    // Entry 0 (the last added): name in 0..251, flag at 252, size at 256, offset at 260.
    EXPECT_EQ (juce::String (d + 164), longName);
    // The rest of the name field, bytes 104..251, must be zero. The digest covers these bytes too,
    // so they have to be predictable.
    EXPECT_EQ (std::string (d + 164 + 104, 252 - 104), std::string (148, '\0'));
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (d + 164 + 252), 0xffffffffu);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (d + 164 + 256), 15u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (d + 164 + 260), 164u + 2 * 264);
    // Entry 1: plain, right after entry 0's bytes.
    EXPECT_EQ (juce::String (d + 164 + 264), "plain.bin");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (d + 164 + 264 + 252), 0u);
    // 692 is where the bodies begin; entry 0 takes 15 bytes, so this one starts at 707.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (d + 164 + 264 + 260), 164u + 2 * 264 + 15);
    // Index 0 adds nothing to B, so the seeds from the header are used as they stand.
    EXPECT_EQ (bytes.substr (164 + 2 * 264, 15), test::encipher ("enciphered text", 0xdeadbeef, 5));
    EXPECT_EQ (bytes.substr (bytes.size() - 3), "abc");
}

// The same three entries go through each version: an enciphered text, a binary with a zero byte
// and an empty one.
TEST (ArchiveFormat, ReaderReadsEveryVersionBuiltByHand)
{
    test::temporaryFolder tmp;
    for (int version = 1; version <= 4; ++version)
    {
        SCOPED_TRACE (version);
        auto file = test::writeBytes (tmp.file ("v" + juce::String (version) + ".sa"),
                                      test::buildArchive (version,
                                                          { rawEntry { "meta.xml", "<module name=\"x\"/>", true },
                                                            rawEntry { "images/knob.png", std::string ("\x89PNG\0\1", 6) },
                                                            rawEntry { "empty.txt", "", true } }));
        jSimpleArchive archive;
        archive.open (file.getFullPathName());
        ASSERT_TRUE (archive.isValid()) << archive.getError();
        EXPECT_EQ (archive.getVersion(), version);
        // Stops the test on a wrong count, because the next line indexes the list.
        ASSERT_EQ (archive.getEntries().size(), 3u);
        EXPECT_EQ (archive.getEntries()[1].name, "images/knob.png");
        EXPECT_EQ (archive.getStoredDigest().has_value(), version >= 3);

        // Enciphered on disk in versions 3 and 4 (deciphered here), stored plain in versions 1 and 2.
        EXPECT_EQ (test::textOf (archive.createInputStream ("meta.xml").get()), "<module name=\"x\"/>");
        // Asked for in capitals although stored in small letters: lookup ignores case. The
        // expected string has an explicit length of 6, since a bare literal would end at its zero
        // byte.
        EXPECT_EQ (test::textOf (archive.createInputStream ("IMAGES/KNOB.PNG").get()), std::string ("\x89PNG\0\1", 6));
        EXPECT_EQ (test::textOf (archive.createInputStream ("empty.txt").get()), "");

        juce::uint8 digest[16];
        // Versions 1 and 2 store no digest, so the optional may only be dereferenced from version
        // 3 on.
        if (version >= 3)
        {
            ASSERT_TRUE (archive.computeMd5 (digest, 156));
            EXPECT_EQ (juce::MemoryBlock (digest, 16), *archive.getStoredDigest());
        }
    }
}

TEST (ArchiveFormat, EncipheredFlagIsIgnoredInVersions1And2)
{
    test::temporaryFolder tmp;
    // Stored bytes that would decipher to something else: versions 1 and 2 must return them unchanged.
    const std::string stored = test::encipher ("secret text", 5, 6);
    for (int version : { 1, 2 })
    {
        auto file = test::writeBytes (tmp.file ("old.sa"), test::buildArchive (version, { rawEntry { "a.txt", stored, true } }));
        jSimpleArchive archive;
        archive.open (file.getFullPathName());
        ASSERT_TRUE (archive.isValid());
        juce::MemoryBlock back;
        // Read as a block and not with readText, because enciphered bytes need not be valid text
        // and could be altered by decoding.
        ASSERT_TRUE (archive.readMemoryBlock ("a.txt", back));
        EXPECT_EQ (asString (back), stored);
    }
}

// The counters are passed by reference and left advanced by length / 8 + 1, rounded down: 13 bytes
// give 2, 16 bytes give 3.
TEST (ArchiveFormat, KeystreamUsesOnePairPer8BytesPlusOneForTheRest)
{
    // 13 bytes: pairs (A, B) for bytes 0..7 and (A + 1, B + 1) for 8..12; the counters end at A + 2, B + 2.
    std::string bytes = "Thirteen byte";
    ASSERT_EQ (bytes.size(), 13u);
    juce::uint32 a = 0xffffffff, b = 41;
    applyArchiveKeystream (bytes.data(), 13, a, b);
    EXPECT_EQ (a, 1u); // wrapped
    EXPECT_EQ (b, 43u);
    EXPECT_EQ (bytes, test::encipher ("Thirteen byte", 0xffffffff, 41));

    // A multiple of 8 still advances once more.
    std::string sixteen (16, 'x');
    juce::uint32 c = 0, d = 0;
    applyArchiveKeystream (sixteen.data(), 16, c, d);
    // Two pairs cover the 16 bytes; the third step enciphers nothing but still moves the counters.
    EXPECT_EQ (c, 3u);
    EXPECT_EQ (d, 3u);

    // Twice restores.
    juce::uint32 e = 0xffffffff, f = 41;
    // The first run moved a and b, so undoing it needs fresh counters with the same starting
    // values.
    applyArchiveKeystream (bytes.data(), 13, e, f);
    EXPECT_EQ (bytes, "Thirteen byte");
}

// The index counts every directory entry, plain ones included: a.bin is not enciphered, yet it
// still shifts B from 200 to 201 for b.vt.
TEST (ArchiveFormat, EncipheredEntryUsesItsDirectoryIndex)
{
    test::temporaryFolder tmp;
    auto file = test::writeBytes (tmp.file ("idx.sa"),
                                  test::buildArchive (4, { rawEntry { "a.bin", "first" }, rawEntry { "b.vt", "0123456789ABC", true } },
                                                      100, 200));
    // By hand: entry 1 is enciphered with (seed A, seed B + 1).
    auto bytes = test::readBytes (file);
    EXPECT_EQ (bytes.substr (bytes.size() - 13), test::encipher ("0123456789ABC", 100, 201));
    jSimpleArchive archive;
    archive.open (file.getFullPathName());
    EXPECT_EQ (archive.readText ("b.vt"), "0123456789ABC");
}

// With no entries the file is only the header, and the digest is that of zero bytes.
TEST (ArchiveFormat, EmptyListGivesA164ByteFileThatIsNotValid)
{
    test::temporaryFolder tmp;
    auto target = tmp.file ("empty.sa");
    {
        jSimpleArchiveCreate writer (target.getFullPathName());
        writer.setSeeds (1, 2);
    } // the destructor writes
    auto bytes = test::readBytes (target);
    EXPECT_EQ (bytes, test::buildArchive (4, {}, 1, 2));
    EXPECT_EQ (bytes.size(), 164u);
    EXPECT_EQ (bytes.substr (140, 16), test::md5Of (""));

    jSimpleArchive archive;
    archive.open (target.getFullPathName());
    EXPECT_FALSE (archive.isValid());
    // An empty archive is not valid but carries no error text, which sets it apart from a damaged
    // one.
    EXPECT_EQ (archive.getError(), "");
    // The same file gives two answers: reached by adding ".sa" an object comes back even though
    // the archive is not valid, while the exact path gives null.
    EXPECT_NE (openSimpleArchive (tmp.file ("empty").getFullPathName()), nullptr); // found as P + ".sa"
    EXPECT_EQ (openSimpleArchive (target.getFullPathName()), nullptr);             // found as P itself
}

// Case does not matter and only the last ending counts, so "a.xml.bak" stays plain. The bare name
// "xml" has no dot and therefore no ending.
TEST (ArchiveFormat, EncipheredEndings)
{
    for (auto* name : { "meta.vt", "sort.txt", "PANEL.XML", "a/b.key", "x.korvane" })
        EXPECT_TRUE (jSimpleArchiveCreate::isEnciphered (name)) << name;
    for (auto* name : { "screenshot.jpg", "preset.dat", "xml", "a.xml.bak" })
        EXPECT_FALSE (jSimpleArchiveCreate::isEnciphered (name)) << name;
}

// setSeeds is not called, so no file bytes can be predicted; the test checks only what the reader
// gives back.
TEST (ArchiveFormat, RandomSeedsRoundTrip)
{
    test::temporaryFolder tmp;
    auto target = tmp.file ("r.sa");
    // On a little-endian machine this appends the low byte of i, so the data runs through 0..255
    // again and again and holds every byte value, zeros included.
    juce::MemoryBlock binary;
    for (int i = 0; i < 100000; ++i)
        binary.append (&i, 1);
    {
        jSimpleArchiveCreate writer (target.getFullPathName());
        writer.add ("meta.xml", juce::String ("<module/>"));
        writer.add ("big.bin", binary);
        ASSERT_TRUE (writer.write().wasOk());
    }
    jSimpleArchive archive;
    archive.open (target.getFullPathName());
    ASSERT_TRUE (archive.isValid()) << archive.getError();
    juce::MemoryBlock back;
    ASSERT_TRUE (archive.readMemoryBlock ("big.bin", back));
    EXPECT_EQ (back, binary);
    EXPECT_EQ (archive.readText ("meta.xml"), "<module/>");
    // meta.xml was added first and so comes last in the directory, at index 1.
    EXPECT_TRUE (archive.getEntries()[1].enciphered);
    EXPECT_EQ (asString (back).size(), 100000u);
}
} // namespace
} // namespace tubeforge
