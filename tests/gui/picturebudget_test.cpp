// Pictures that add up: a module's panel naming one large picture many times, or many large pictures, and installed
// modules with large thumbnails, shown as the editor shows them (the module's panel in the rack, the picker's tiles).
// A picture named many times is decoded once and every control naming it shows it; the distinct pictures of a panel
// are held to their budget and what is left out past it is told once; the tiles hold no more than they show. The
// program's memory grows by less than 512 MB in each case (before: 4.0 GB for ten decals of one picture).

#include "gui/editor/modulepanel.h"
#include "gui/editor/modulepicker.h"
#include "gui/look/imageops.h"
#include "gui/look/picturestore.h"
#include "gui/panel/builderrules.h"
#include "platform/notifier.h"
#include "storage/archive.h"
#include "tests/gui/factorydatafolder.h"
#include "tests/gui/guitestsupport.h"
#include "tests/support/testpictures.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <vector>

namespace tubeforge::test
{
namespace
{
constexpr long growthMegabytes = 512;

long peakResidentMegabytes()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

long residentMegabytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    return resident * sysconf (_SC_PAGESIZE) / (1024 * 1024);
}

// A black picture of 4096 x 4096 pixels less `narrower` columns: 65 KB of PNG, 64 MB decoded; each width its own
// bytes.
juce::MemoryBlock largePicture (int narrower = 0)
{
    const auto bytes = blackPngBytes (4096 - narrower, 4096);
    return juce::MemoryBlock (bytes.data(), bytes.size());
}

const juce::Colour panelColour (0xff203040);

struct decalCase
{
    const char* name;
    int decals;
    bool distinct;      // each decal names a picture of its own (else all name one)
    int shown;          // the decals that show their picture
    const char* told;   // what the one message says; "" when nothing is said
};

void PrintTo (const decalCase& c, std::ostream* os) { *os << c.name; }

class largeDecals : public ::testing::TestWithParam<decalCase>
{
};

// The decals stand side by side from the right (decal i a step left of decal i - 1), each picture reaching to the
// panel's edge, so that the strip between one decal's left edge and the next one's is the first decal's alone.
TEST_P (largeDecals, showInTheRackWithinTheBudgetAndAreToldOnceWhenLeftOut)
{
    const auto& c = GetParam();
    factoryDataFolder data;
    ASSERT_TRUE (data.isReady());
    recordingNotifier notes;
    scopedNotifier scope (notes);
    temporaryFolder folder;
    const int step = std::min (40, 560 / c.decals);
    juce::String panel = R"(<?xml version="1.0" encoding="UTF-8"?><jControlPanel cx="600" cy="120" col="ff203040">)";
    for (int i = 0; i < c.decals; ++i)
    {
        const auto picture = c.distinct ? "decal" + juce::String (i) + ".png" : juce::String ("decal.png");
        if (! folder.file (picture).existsAsFile())
        {
            const auto bytes = largePicture (c.distinct ? i : 0);
            ASSERT_TRUE (folder.file (picture).replaceWithData (bytes.getData(), bytes.getSize()));
        }
        panel << "<jControlDecal x=\"" << (560 - step * i) << "\" y=\"10\" cTopLabel=\"1\" bg=\"" << picture << "\"/>";
    }
    panel << "</jControlPanel>";
    ASSERT_TRUE (folder.file ("gui_rack.xml").replaceWithText (panel));
    ASSERT_TRUE (folder.file ("meta.xml").replaceWithText (
        R"(<?xml version="1.0" encoding="UTF-8"?><module name="Decals" UUID="7e57000000000000000000000000fa01"/>)"));

    const long before = residentMegabytes();
    jSimpleArchiveDirectory archive;
    archive.open (folder.path().getFullPathName());
    {
        jModuleGUI rack (nullptr, &archive, -1, nullptr, false);
        ASSERT_FALSE (rack.isPlain());
        const auto shot = snapshot (rack, juce::String ("largedecals_") + c.name);
        for (int i = 0; i < c.decals; ++i)
        {
            // The strip of decal i alone, below the top edge of the panel.
            const auto pixel = shot.getPixelAt (560 - step * i + step / 2, 60);
            if (i < c.shown)
                EXPECT_EQ (pixel.getBrightness(), 0.0f) << "decal " << i << " does not show its picture";
            else
                EXPECT_NE (pixel.getBrightness(), 0.0f) << "decal " << i << " shows a picture left out";
        }
    }
    const long grown = peakResidentMegabytes() - before;
    std::cout << c.name << ": the program's memory grew by " << grown << " MB\n";
    EXPECT_LT (grown, growthMegabytes);
    const auto told = notes.texts();
    if (juce::String (c.told).isEmpty())
        EXPECT_TRUE (told.isEmpty()) << told.joinIntoString ("\n");
    else
    {
        ASSERT_EQ (told.size(), 1) << told.joinIntoString ("\n");
        EXPECT_EQ (told[0], c.told);
    }
}

INSTANTIATE_TEST_SUITE_P (
    panels, largeDecals,
    ::testing::Values (decalCase { "onePictureNamedByFiveDecals", 5, false, 5, "" },
                       decalCase { "onePictureNamedByTwelveDecals", 12, false, 12, "" },
                       decalCase { "onePictureNamedByFortyDecals", 40, false, 40, "" },
                       decalCase { "twelvePicturesOfTheirOwn", 12, true, 4,
                                   "8 pictures of the panel file \"gui_rack.xml\" were left out: the pictures read "
                                   "with it would take more than 256 MB decoded." }),
    [] (const auto& info) { return std::string (info.param.name); });

// Twelve installed modules, each with a thumbnail of 4096 x 4096 pixels of its own, in the picker's tiles at once:
// each tile shows the middle of its thumbnail once it is decoded, and the tiles together hold no more than they show.
TEST (largeThumbnails, showInThePickersTilesWithinTheBudget)
{
    factoryDataFolder data;
    ASSERT_TRUE (data.isReady());
    recordingNotifier notes;
    scopedNotifier scope (notes);
    temporaryFolder folders;
    const long before = residentMegabytes();
    std::vector<std::unique_ptr<moduleunit>> tiles;
    const juce::Image* images[4] = {};
    for (int i = 0; i < 12; ++i)
    {
        const auto folder = folders.file ("module" + juce::String (i));
        ASSERT_TRUE (folder.createDirectory().wasOk());
        const auto bytes = largePicture (i);
        ASSERT_TRUE (folder.getChildFile ("select_micro_thumb.png").replaceWithData (bytes.getData(), bytes.getSize()));
        auto archive = std::make_unique<jSimpleArchiveDirectory>();
        archive->open (folder.getFullPathName());
        tiles.push_back (std::make_unique<moduleunit> (nullptr, std::move (archive), "Module " + juce::String (i), images));
        // The first paint asks for the thumbnail; it is decoded off the message thread and shown when it arrives.
        const auto asked = snapshot (*tiles.back(), "largethumbnail_asked_" + juce::String (i));
        // Meanwhile the tile is drawn at once, its plate where the thumbnail comes.
        EXPECT_NE (asked.getPixelAt (100, moduleunit::tileHeight / 2).getBrightness(), 0.0f) << "tile " << i;
        ASSERT_TRUE (pumpMessagesUntil ([&] { return tiles.back()->thumbnailSettled(); })) << "tile " << i;
        const auto shot = snapshot (*tiles.back(), "largethumbnail_" + juce::String (i));
        // The thumbnail is drawn centred on the tile's left part: there the tile is its black picture.
        EXPECT_EQ (shot.getPixelAt (100, moduleunit::tileHeight / 2).getBrightness(), 0.0f) << "tile " << i;
    }
    const long grown = peakResidentMegabytes() - before;
    std::cout << "twelve tiles: the program's memory grew by " << grown << " MB, the pictures shown hold "
              << (shownPictureBytes() >> 20) << " MB\n";
    EXPECT_LT (grown, growthMegabytes);
    EXPECT_TRUE (notes.texts().isEmpty()) << notes.texts().joinIntoString ("\n");
}
// A picture named in two places is one decode; a change made to it in one place (a control tinting what it shows)
// shows there only.
TEST (sharedPictures, aChangeInOnePlaceLeavesTheOtherAsItWas)
{
    temporaryFolder folder;
    const auto bytes = blackPngBytes (64, 64);
    ASSERT_TRUE (folder.file ("lamp.png").replaceWithData (bytes.data(), bytes.size()));
    jSimpleArchiveDirectory archive;
    archive.open (folder.path().getFullPathName());
    auto first = panelxml::readImage (&archive, "lamp.png");
    const auto second = panelxml::readImage (&archive, "lamp.png");
    ASSERT_TRUE (first.isValid() && second.isValid());
    tintImage (&first, juce::Colours::red);
    fillImageWithColour (&first, juce::Colours::red);
    EXPECT_EQ (first.getPixelAt (10, 10), juce::Colours::red);
    EXPECT_EQ (second.getPixelAt (10, 10), juce::Colours::black) << "the change reached the other place";
    EXPECT_EQ (panelxml::readImage (&archive, "lamp.png").getPixelAt (10, 10), juce::Colours::black)
        << "the change reached the picture read again";
}

// Past what the shown pictures may take together, a picture is refused undecoded and the panel says so once; one
// already shown is shown again at no cost.
TEST (sharedPictures, areHeldToTheProcesssBudget)
{
    factoryDataFolder data;
    ASSERT_TRUE (data.isReady());
    setShownPictureLimit (shownPictureBytes() + ((juce::int64) 130 << 20));
    temporaryFolder folder;
    for (int i = 0; i < 3; ++i)
    {
        const auto bytes = largePicture (i);
        ASSERT_TRUE (folder.file ("wall" + juce::String (i) + ".png").replaceWithData (bytes.getData(), bytes.getSize()));
    }
    jSimpleArchiveDirectory archive;
    archive.open (folder.path().getFullPathName());
    juce::String problem;
    const auto first = panelxml::readImage (&archive, "wall0.png", &problem);
    const auto second = panelxml::readImage (&archive, "wall1.png", &problem);
    EXPECT_TRUE (first.isValid() && second.isValid()) << problem;
    const auto third = panelxml::readImage (&archive, "wall2.png", &problem);
    EXPECT_FALSE (third.isValid());
    EXPECT_TRUE (problem.startsWith ("the pictures shown take ")) << problem;
    EXPECT_TRUE (problem.contains (", and together they may take ")) << problem;
    EXPECT_TRUE (panelxml::readImage (&archive, "wall0.png", &problem).isValid()) << problem;
    setShownPictureLimit (0);
}
} // namespace
} // namespace tubeforge::test
