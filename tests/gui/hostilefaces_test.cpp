// Hostile module faces: a module's panel file, description, network and pictures as a module shared by someone else
// may bring them, each installed as a module folder and shown the way the editor shows an installed module: its tile
// in the module picker, its panel in the rack, its slideshow and its network as the tweak page reads it. Whatever the
// files hold, the program stays up, its memory stays under a bound and the user is told once (or not at all when
// nothing the user asked for is missing).

#include "gui/controls/slideshow.h"
#include "gui/editor/modulepanel.h"
#include "gui/editor/modulepicker.h"
#include "gui/look/picturegate.h"
#include "gui/tweak/schematicnode.h"
#include "platform/notifier.h"
#include "storage/archive.h"
#include "tests/gui/factorydatafolder.h"
#include "tests/gui/guitestsupport.h"
#include "tests/support/testpictures.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include <jpeglib.h>  // after <cstdio>: it needs FILE

namespace tubeforge::test
{
namespace
{
// The peak memory the program may reach while it shows every hostile face (the editor itself takes a few hundred
// megabytes; one picture of the size the hostile ones claim would take 1.6 GB).
constexpr long peakMegabytes = 1200;

long peakResidentMegabytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

juce::MemoryBlock bytesOf (const std::string& text)
{
    return juce::MemoryBlock (text.data(), text.size());
}

std::string repeated (const std::string& piece, int times)
{
    std::string out;
    out.reserve (piece.size() * (size_t) times);
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// A real PNG picture (one bit a pixel, all black) of that size: a few kilobytes that decode to width x height pixels.
juce::MemoryBlock blackPng (int width, int height)
{
    return bytesOf (blackPngBytes (width, height));
}

const std::string panelHead = R"(<?xml version="1.0" encoding="UTF-8"?>)";
const std::string plainPanel = panelHead + R"(<jControlPanel cx="300" cy="90" col="ff203040"/>)";
const std::string plainMeta = panelHead + R"(<module name="Face" UUID="7e57000000000000000000000000fa00" description="A module."/>)";
const std::string plainNetwork = panelHead + R"(<circuitnetwork><circuit stockname="moduleinput" SUID="1"/></circuitnetwork>)";

struct hostileFace
{
    const char* name;
    std::map<std::string, juce::MemoryBlock> files;  // over the plain module's files
    const char* told;                                  // what the one message says; "" when nothing is said
};

std::ostream& operator<< (std::ostream& os, const hostileFace& c)
{
    return os << c.name;
}

// A progressive JPEG of a flat grey picture whose last scan comes `repeats` more times before its end: each scan is
// a few bytes (the picture's blocks are all alike) and the decoder runs every one over the whole picture.
juce::MemoryBlock progressiveJpeg (int width, int height, int repeats)
{
    jpeg_compress_struct c {};
    jpeg_error_mgr errors {};
    c.err = jpeg_std_error (&errors);
    jpeg_create_compress (&c);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest (&c, &out, &outSize);
    c.image_width = (JDIMENSION) width;
    c.image_height = (JDIMENSION) height;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults (&c);
    jpeg_simple_progression (&c);
    jpeg_start_compress (&c, TRUE);
    std::vector<unsigned char> row ((size_t) width * 3, 128);
    while (c.next_scanline < c.image_height)
    {
        JSAMPROW r = row.data();
        jpeg_write_scanlines (&c, &r, 1);
    }
    jpeg_finish_compress (&c);
    jpeg_destroy_compress (&c);
    const std::string bytes ((const char*) out, outSize);
    free (out);
    // The last scan runs from the last start-of-scan marker to the end-of-picture marker.
    const auto end = bytes.size() - 2;
    const auto last = bytes.rfind ("\xff\xda");
    std::string result = bytes.substr (0, end);
    for (int i = 0; i < repeats; ++i)
        result += bytes.substr (last, end - last);
    result += "\xff\xd9";
    return juce::MemoryBlock (result.data(), result.size());
}

std::vector<hostileFace> hostileFaces()
{
    const auto deep = repeated ("<g>", 700000);  // 2 MB of nesting
    const auto bomb = std::string (R"(<!DOCTYPE p [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">)")
                      + R"(<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">]>)";
    const auto huge = blackPng (20000, 20000);
    return {
        { "deeplyNestedPanel", { { "gui_rack.xml", bytesOf (panelHead + "<jControlPanel cx=\"300\" cy=\"90\">" + deep) } },
          "The panel file \"gui_rack.xml\" is not valid XML: its elements are nested more than 256 deep." },
        { "instructionBeforeTheText",
          { { "gui_rack.xml", bytesOf ("<jControlPanel cx=\"300\" cy=\"90\"><?tubeforge spin?>text</jControlPanel>") } },
          "The panel file \"gui_rack.xml\" is not valid XML: it holds a processing instruction after its start." },
        { "entityBombPanel", { { "gui_rack.xml", bytesOf (bomb + "<jControlPanel cx=\"300\" cy=\"90\">&d;&d;</jControlPanel>") } },
          "The panel file \"gui_rack.xml\" is not valid XML: it declares a document type or entities." },
        { "deeplyNestedDescription", { { "meta.xml", bytesOf (panelHead + "<module name=\"Face\">" + deep) } }, "" },
        { "deeplyNestedNetwork", { { "circuitnetwork.xml", bytesOf (panelHead + "<circuitnetwork>" + deep) } }, "" },
        { "deeplyNestedSlideshow", { { "slides.xml", bytesOf ("<slideshow>" + deep) } }, "" },
        { "hugeThumbnail", { { "select_micro_thumb.png", huge } }, "" },
        { "hugePanelBackground",
          { { "gui_rack.xml", bytesOf (panelHead + R"(<jControlPanel cx="300" cy="90" background="wall.png"/>)") },
            { "wall.png", huge } },
          "The picture \"wall.png\" of the panel file \"gui_rack.xml\" was refused: it is 20000 x 20000 pixels, more "
          "than a picture may have." },
        { "hugeSlide", { { "slides.xml", bytesOf (R"(<slideshow><slide filename="wall.png"/></slideshow>)") },
                         { "wall.png", huge } }, "" },
        // Ten scans of its own and ten thousand more: 23 s to decode.
        { "progressiveJpegOfTenThousandScans",
          { { "gui_rack.xml", bytesOf (panelHead + R"(<jControlPanel cx="300" cy="90" background="wall.jpg"/>)") },
            { "wall.jpg", progressiveJpeg (4096, 4096, 10000) } },
          "The picture \"wall.jpg\" of the panel file \"gui_rack.xml\" was refused: it is decoded in 10010 scans, more "
          "than the 100 a picture may have." },
    };
}

class hostileModuleFace : public ::testing::TestWithParam<hostileFace>
{
};

TEST_P (hostileModuleFace, isShownWithoutHarmAndToldOnce)
{
    const auto& c = GetParam();
    factoryDataFolder data;
    ASSERT_TRUE (data.isReady());
    recordingNotifier notes;
    scopedNotifier scope (notes);

    temporaryFolder folder;
    std::map<std::string, juce::MemoryBlock> files { { "meta.xml", bytesOf (plainMeta) },
                                                     { "gui_rack.xml", bytesOf (plainPanel) },
                                                     { "circuitnetwork.xml", bytesOf (plainNetwork) } };
    for (const auto& [name, bytes] : c.files)
        files[name] = bytes;
    for (const auto& [name, bytes] : files)
        ASSERT_TRUE (folder.file (name).replaceWithData (bytes.getData(), bytes.getSize()));

    // The picker's tile: its description, its thumbnail or the face its panel names.
    {
        auto archive = std::make_unique<jSimpleArchiveDirectory>();
        archive->open (folder.path().getFullPathName());
        const juce::Image* images[4] = {};
        moduleunit tile (nullptr, std::move (archive), "Face", images);
        snapshot (tile, juce::String ("hostileface_tile_") + c.name);
    }
    // The rack's panel: a refused panel file gives the plain panel.
    jSimpleArchiveDirectory archive;
    archive.open (folder.path().getFullPathName());
    {
        jModuleGUI panel (nullptr, &archive, -1, nullptr, false);
        const bool refused = juce::String (c.told).contains ("is not valid XML");
        EXPECT_EQ (panel.isPlain(), refused);
        EXPECT_GT (panel.getWidth(), 0);
        snapshot (panel, juce::String ("hostileface_rack_") + c.name);
    }
    // The tweak page's reading of the network, and a slideshow of the module's pictures.
    readNetwork (archive.readText ("circuitnetwork.xml"));
    {
        jControlSlideshow slides;
        slides.setSize (200, 100);
        slides.setArchive (&archive, "slides.xml");
        snapshot (slides, juce::String ("hostileface_slides_") + c.name);
    }

    EXPECT_LT (peakResidentMegabytes(), peakMegabytes);
    const auto told = notes.texts();
    if (juce::String (c.told).isEmpty())
        EXPECT_TRUE (told.isEmpty()) << told.joinIntoString ("\n");
    else
    {
        ASSERT_EQ (told.size(), 1) << told.joinIntoString ("\n");
        EXPECT_EQ (told[0], c.told);
    }
}

INSTANTIATE_TEST_SUITE_P (faces, hostileModuleFace, ::testing::ValuesIn (hostileFaces()),
                          [] (const auto& info) { return std::string (info.param.name); });
// The gate reads the size from the header of each kind of picture and refuses one larger than its bounds before
// decoding it: a small picture of each kind passes, the same picture claiming a huge size does not.
juce::MemoryBlock withSize (juce::MemoryBlock bytes, size_t at, int width, int height, bool bigEndian, bool heightFirst)
{
    auto* b = static_cast<juce::uint8*> (bytes.getData());
    const int first = heightFirst ? height : width, second = heightFirst ? width : height;
    if (bigEndian)
    {
        b[at] = (juce::uint8) (first >> 8); b[at + 1] = (juce::uint8) first;
        b[at + 2] = (juce::uint8) (second >> 8); b[at + 3] = (juce::uint8) second;
    }
    else
    {
        b[at] = (juce::uint8) first; b[at + 1] = (juce::uint8) (first >> 8);
        b[at + 2] = (juce::uint8) second; b[at + 3] = (juce::uint8) (second >> 8);
    }
    return bytes;
}

juce::MemoryBlock cutAt (const juce::MemoryBlock& bytes, size_t size)
{
    return juce::MemoryBlock (bytes.getData(), std::min (size, bytes.getSize()));
}

// The bytes from `from` on replaced by a fixed pseudo-random pattern.
juce::MemoryBlock garbleFrom (juce::MemoryBlock bytes, size_t from)
{
    auto* b = static_cast<juce::uint8*> (bytes.getData());
    juce::uint32 state = 12345;
    for (size_t i = from; i < bytes.getSize(); ++i)
    {
        state = state * 1664525u + 1013904223u;
        b[i] = (juce::uint8) (state >> 24);
    }
    return bytes;
}

juce::MemoryBlock fromHex (const char* text)
{
    juce::MemoryBlock bytes;
    bytes.loadFromHexString (text);
    return bytes;
}

size_t jpegFrameSize (const juce::MemoryBlock& bytes)
{
    const auto* b = static_cast<const juce::uint8*> (bytes.getData());
    for (size_t at = 2; at + 4 < bytes.getSize();)
    {
        const int marker = b[at + 1];
        if (marker == 0xc0 || marker == 0xc2)
            return at + 5;
        at += 2 + (size_t) ((b[at + 2] << 8) | b[at + 3]);
    }
    return 0;
}

TEST (pictureGate, refusesEveryKindOfPictureClaimingMoreThanItsBoundsBeforeDecodingIt)
{
    factoryDataFolder data;
    ASSERT_TRUE (data.isReady());
    juce::MemoryBlock jpeg;
    ASSERT_TRUE (dataFolderLocation::factory().getChildFile ("gui/tubeforge 4/mixer_output.jpg").loadFileAsData (jpeg));
    const size_t frame = jpegFrameSize (jpeg);
    ASSERT_GT (frame, 0u);
    // A GIF of 2 x 2 pixels: screen, palette, one image.
    const std::string gifText = std::string ("GIF89a\x02\x00\x02\x00\x80\x00\x00", 13) + std::string ("\x00\x00\x00\xff\xff\xff", 6)
                                + std::string (",\x00\x00\x00\x00\x02\x00\x02\x00\x00", 10) + std::string ("\x02\x02\x44\x01\x00;", 6);
    const auto gif = bytesOf (gifText);
    struct pictureCase
    {
        const char* name;
        juce::MemoryBlock bytes;
        int width, height;  // 0: refused; -1: decoded, of any size; -2: either
    };
    const pictureCase cases[] = {
        { "png", blackPng (30, 20), 30, 20 },
        { "png_claiming_20000_squared", blackPng (20000, 20000), 0, 0 },
        { "png_too_long_a_side", blackPng (70000, 1), 0, 0 },
        // A broken picture is refused, never a crash: a wrong checksum, a stream cut short, garbage for pixels.
        { "png_with_a_wrong_checksum", withSize (blackPng (30, 20), 16, 0, 40, true, false), 0, 0 },
        { "png_cut_short", cutAt (blackPng (300, 200), 60), 0, 0 },
        { "jpeg", jpeg, -1, -1 },
        { "jpeg_cut_short", cutAt (jpeg, frame + 40), 0, 0 },
        { "jpeg_with_garbage_after_its_header", garbleFrom (jpeg, frame + 200), -2, -2 },
        { "jpeg_claiming_60000_squared", withSize (jpeg, frame, 60000, 60000, true, true), 0, 0 },
        { "gif", gif, 2, 2 },
        { "gif_image_claiming_60000_squared", withSize (gif, 19 + 5, 60000, 60000, false, false), 0, 0 },
        // Found by fuzzing: JUCE's decoder took its codes (14 bits) as colour indices, reading past its palette.
        { "gif_with_codes_past_its_palette", fromHex (
        "47494638396102000200800000000000ffffff21f904ffff21f90400000000012c000000000200020100000e0e0e0e0e"
        "0e0e0e0ef2fb0e0e0ef2f1f1f20e0e0e0e00002c00000d4948445200004e2000004e2008060000001f15c4890000000d"
        "49444154789c63687050f80f00040401e0f2eb80f90000000049454e44ae426000000000020002000200440201003b"), 0, 0 },
        { "no_picture", bytesOf ("BM not a picture at all"), 0, 0 },
    };
    for (const auto& c : cases)
    {
        juce::String problem;
        const auto image = decodePicture (c.bytes, &problem);
        if (c.width == -2)
            continue;  // it came back
        if (c.width == 0)
        {
            EXPECT_FALSE (image.isValid()) << c.name;
            EXPECT_TRUE (problem.isNotEmpty()) << c.name;
        }
        else
        {
            ASSERT_TRUE (image.isValid()) << c.name << ": " << problem;
            if (c.width > 0)
            {
                EXPECT_EQ (image.getWidth(), c.width) << c.name;
                EXPECT_EQ (image.getHeight(), c.height) << c.name;
            }
        }
    }
    EXPECT_LT (peakResidentMegabytes(), peakMegabytes);
}
} // namespace
} // namespace tubeforge::test
