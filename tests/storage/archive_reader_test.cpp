// Reading packed and folder archives: lookups, parent fallback, read helpers, opening by path.

#include "platform/notifier.h"
#include "storage/archive.h"
#include "tests/storage/archive_builder.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

namespace tubeforge
{
namespace
{
using test::rawEntry;

// Serialises the tree in JUCE's binary form. The string is built with an explicit length because
// that form contains zero bytes, which would cut a plain C string short.
std::string treeBytes (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}

// Encodes a 2 x 2 image of one colour in memory. PNG keeps the colour exactly, JPEG only roughly,
// so a test on decoded JPEG pixels needs some tolerance.
std::string imageBytes (const juce::Colour& colour, bool png)
{
    juce::Image image (juce::Image::RGB, 2, 2, true);
    image.clear (image.getBounds(), colour);
    juce::MemoryOutputStream out;
    if (png)
        juce::PNGImageFormat().writeImageToStream (image, out);
    else
        juce::JPEGImageFormat().writeImageToStream (image, out);
    return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}

class ArchiveReader : public ::testing::Test
{
protected:
    juce::File make (const juce::String& name, int version, const std::vector<rawEntry>& entries)
    {
        return test::writeBytes (tmp.file (name), test::buildArchive (version, entries));
    }

    // The result of opening is not checked here; a file that failed to open shows up as failed
    // lookups in the calling test.
    std::unique_ptr<jSimpleArchive> openPacked (const juce::File& f)
    {
        auto a = std::make_unique<jSimpleArchive>();
        a->open (f.getFullPathName());
        return a;
    }

    test::temporaryFolder tmp;
    recordingNotifier notes;
    // Holds on to the notifier declared just above, so it has to stay below it: members are
    // destroyed in reverse order, and the scope must end while the recorder still exists.
    scopedNotifier scope { notes };
};

TEST_F (ArchiveReader, NamesCompareWithoutCaseAndTheFirstOfEqualNamesWins)
{
    auto a = openPacked (make ("a.sa", 4, { rawEntry { "meta.xml", "first" }, rawEntry { "META.xml", "second" } }));
    EXPECT_EQ (a->readText ("META.XML"), "first");
    EXPECT_TRUE (a->contains ("Meta.Xml"));
    // The whole name has to match. No ending is tried for text, unlike the image lookup, which
    // adds one itself.
    EXPECT_FALSE (a->contains ("meta"));
    EXPECT_EQ (a->createInputStream ("missing"), nullptr);
}

TEST_F (ArchiveReader, LookupsFallBackToTheParent)
{
    auto parent = openPacked (make ("gui.sa", 4, { rawEntry { "shared.txt", "from parent" }, rawEntry { "both.txt", "parent's" },
                                                   rawEntry { "tree.vt", treeBytes (juce::ValueTree ("fromParent")) } }));
    // A version 3 child works with a version 4 parent. "both.txt" and "tree.vt" exist in both
    // archives, so each reader has to choose: text takes the child's entry as it is, while a tree
    // that cannot be parsed sends the lookup on to the parent.
    auto child = openPacked (make ("mod.sa", 3, { rawEntry { "both.txt", "child's" }, rawEntry { "tree.vt", "no tree here" },
                                                  rawEntry { "own.bin", "x" } }));
    // A plain pointer that the test sets after opening. The parent stays owned by the local above,
    // which is declared first and therefore outlives the child.
    child->parent = parent.get();

    EXPECT_EQ (child->readText ("shared.txt"), "from parent");
    EXPECT_EQ (child->readText ("both.txt"), "child's");
    EXPECT_TRUE (child->contains ("SHARED.TXT"));
    EXPECT_EQ (child->readValueTree ("tree.vt").getType().toString(), "fromParent"); // bytes that are no tree
    EXPECT_EQ (child->readLines ("shared.txt"), juce::StringArray ("from parent"));
    // A name found nowhere gives an empty string, the same result as an entry that is empty.
    EXPECT_EQ (child->readText ("nowhere"), "");
    EXPECT_FALSE (child->readValueTree ("nowhere").isValid());

    juce::StringArray found;
    // The pattern ignores case, and equal names are not merged: "both.txt" is listed once for each
    // archive that has it.
    child->findEntries ("*.TXT", found);
    EXPECT_EQ (found, juce::StringArray ({ "both.txt", "shared.txt", "both.txt" })); // own first, then the parent's

    // The block starts out with two bytes to show that reading appends to the destination and does
    // not replace it.
    juce::MemoryBlock block ("ab", 2);
    EXPECT_TRUE (child->readMemoryBlock ("shared.txt", block));
    EXPECT_EQ (block.toString(), "abfrom parent");
    EXPECT_FALSE (child->readMemoryBlock ("nowhere", block));
}

TEST_F (ArchiveReader, ReadHelpersOnEmptyAndBrokenEntries)
{
    auto a = openPacked (make ("h.sa", 4, { rawEntry { "empty.xml", "", true }, rawEntry { "broken.xml", "<a><b></a>", true },
                                            rawEntry { "ok.xml", "<panel w=\"3\"/>", true },
                                            rawEntry { "lines.txt", "one\r\ntwo\rthree\nfour", true },
                                            rawEntry { "tree.vt", treeBytes (juce::ValueTree ("bank").setProperty ("n", 2, nullptr)), true } }));
    // Empty and malformed XML both come back as null, so callers have to test the pointer before
    // using it.
    EXPECT_EQ (a->readXml ("empty.xml"), nullptr);
    EXPECT_EQ (a->readXml ("broken.xml"), nullptr);
    auto ok = a->readXml ("ok.xml");
    ASSERT_NE (ok, nullptr);
    EXPECT_EQ (ok->getIntAttribute ("w"), 3);
    // "\r\n" counts as one break, and a lone "\r" or "\n" as one each. The four words therefore
    // give four lines with no empty one between them.
    EXPECT_EQ (a->readLines ("lines.txt"), juce::StringArray ({ "one", "two", "three", "four" }));
    auto tree = a->readValueTree ("tree.vt");
    EXPECT_TRUE (tree.hasType ("bank"));
    EXPECT_EQ ((int) tree["n"], 2);
}

TEST_F (ArchiveReader, ImagesPreferJpgThenPngAndKeepGivenEndings)
{
    auto red = imageBytes (juce::Colours::red, true);
    auto blue = imageBytes (juce::Colours::blue, false);
    // The PNG is stored before the JPEG under the same base name, so the blue result below comes
    // from the preferred ending and not from the entry order.
    auto a = openPacked (make ("img.sa", 4, { rawEntry { "knob.png", red }, rawEntry { "knob.jpg", blue },
                                              rawEntry { "only.png", red }, rawEntry { "bad.png", "not an image" } }));
    auto bytesOf = [] (const juce::MemoryBlock& b) { return std::string (static_cast<const char*> (b.getData()), b.getSize()); };
    auto decoded = [] (const juce::MemoryBlock& b) { return juce::ImageFileFormat::loadFrom (b.getData(), b.getSize()); };
    EXPECT_EQ (bytesOf (a->readImageData ("knob")), blue); // the ".jpg" entry, bytes as stored
    // The threshold leaves room for JPEG loss; pure blue would be 255.
    EXPECT_GT (decoded (a->readImageData ("knob")).getPixelAt (0, 0).getBlue(), 200);
    EXPECT_EQ (bytesOf (a->readImageData ("only")), red);
    EXPECT_EQ (bytesOf (a->readImageData ("KNOB.PNG")), red); // the ending is kept, no other is tried
    EXPECT_FALSE (decoded (a->readImageData ("bad.png")).isValid());
    EXPECT_TRUE (a->readImageData ("missing").isEmpty());
}

TEST_F (ArchiveReader, OpenActsOnlyOnce)
{
    auto first = make ("first.sa", 4, { rawEntry { "a", "1" } });
    auto second = make ("second.sa", 4, { rawEntry { "b", "2" } });
    jSimpleArchive a;
    a.open (first.getFullPathName());
    // The second call neither replaces nor adds to what the first one loaded: path and entries
    // both stay those of the first file.
    a.open (second.getFullPathName());
    EXPECT_EQ (a.getPath(), first.getFullPathName());
    EXPECT_TRUE (a.contains ("a"));
    EXPECT_FALSE (a.contains ("b"));
}

TEST_F (ArchiveReader, FolderArchiveReadsLikeAPackedOne)
{
    test::writeBytes (tmp.file ("gui/gui_rack.xml"), "<rack/>");
    test::writeBytes (tmp.file ("gui/Images/Knob.PNG"), imageBytes (juce::Colours::green, true));
    test::writeBytes (tmp.file ("gui/.hidden"), "h");
    // Lies beside the "gui" folder, not in it, so the escaping names further down point at a file
    // that really exists.
    test::writeBytes (tmp.file ("secret.txt"), "outside");
    auto parent = openPacked (make ("p.sa", 4, { rawEntry { "fallback.txt", "parent" } }));

    jSimpleArchiveDirectory folder;
    folder.open (tmp.file ("gui").getFullPathName());
    folder.parent = parent.get();
    ASSERT_TRUE (folder.isValid());
    EXPECT_TRUE (folder.isFolder());

    // One leading slash or backslash is ignored, and so is case, even where the file system itself
    // tells cases apart.
    for (auto* name : { "gui_rack.xml", "/gui_rack.xml", "\\gui_rack.xml", "GUI_RACK.XML" })
        EXPECT_EQ (folder.readText (name), "<rack/>") << name;
    EXPECT_TRUE (folder.contains ("images\\knob.png"));
    // Without an ending the lookup finds "Knob.PNG" inside "Images", although folder, name and
    // ending are all spelt in another case.
    const auto knob = folder.readImageData ("images/knob");
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (knob.getData(), knob.getSize()).isValid());
    EXPECT_EQ (folder.readText ("fallback.txt"), "parent");
    // Names that would leave the folder find nothing there (and nothing in the parent either).
    EXPECT_EQ (folder.readText ("../secret.txt"), "");
    // Goes down one folder and up two, which ends beside "gui". Checking only for a leading ".."
    // would let this name through.
    EXPECT_EQ (folder.readText ("images/../../secret.txt"), "");
    EXPECT_FALSE (folder.contains (tmp.file ("secret.txt").getFullPathName()));

    juce::StringArray found;
    // Lists the top level only: "Images" appears as a folder, but the picture inside it does not.
    // Hidden files are included, capitals sort before small letters, and the parent's entries
    // follow last.
    folder.findEntries ("*", found);
    EXPECT_EQ (found, juce::StringArray ({ ".hidden", "Images", "gui_rack.xml", "fallback.txt" }));
}

TEST_F (ArchiveReader, OpenSimpleArchivePrefersFolderThenPackedThenPlainFile)
{
    test::writeBytes (tmp.file ("bank/meta.vt"), "folder");
    // Now both "bank" and "bank.sa" exist, so the folder flag below shows which of the two was
    // chosen.
    make ("bank.sa", 4, { rawEntry { "meta.vt", "packed" } });
    auto a = openSimpleArchive (tmp.file ("bank").getFullPathName());
    ASSERT_NE (a, nullptr);
    EXPECT_TRUE (a->isFolder());

    make ("mod.sa", 4, { rawEntry { "meta.xml", "packed" } });
    auto b = openSimpleArchive (tmp.file ("mod").getFullPathName());
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (b->readText ("meta.xml"), "packed");

    // The contents decide here, not the ending: archive bytes under another name open, while other
    // bytes give null.
    make ("plain.bin", 4, { rawEntry { "x", "y" } });
    EXPECT_NE (openSimpleArchive (tmp.file ("plain.bin").getFullPathName()), nullptr);
    test::writeBytes (tmp.file ("junk.bin"), "not an archive at all");
    EXPECT_EQ (openSimpleArchive (tmp.file ("junk.bin").getFullPathName()), nullptr);
    EXPECT_EQ (openSimpleArchive (tmp.file ("nothing").getFullPathName()), nullptr);
    EXPECT_TRUE (notes.entries().empty()); // files without ".sa" are probed silently
}
} // namespace
} // namespace tubeforge
