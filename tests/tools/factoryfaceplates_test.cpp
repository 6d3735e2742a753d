// The factory amplifiers' faceplates as tubeforge-guiart draws them from the module sources: each amplifier has a
// plate colour of its own, and a plate whose name has no maker prints the name alone, with no other maker above it.
// The plates are written to build/gui-screenshots/faceplate_*.png.

#include "tests/support/testsupport.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>

namespace tubeforge::test
{
namespace
{
const char* const amplifiers[] = { "korvane_8808", "quill_ac30", "ember_tc30",    "utility_80",  "sundowner",
                                   "parlour_40",   "ironhill_2", "ashgrove_dual", "kelmar_m36" };

juce::Colour meanOf (const juce::Image& image, juce::Rectangle<int> area)
{
    double r = 0, g = 0, b = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            r += c.getRed();
            g += c.getGreen();
            b += c.getBlue();
        }
    const double n = (double) area.getWidth() * area.getHeight();
    return juce::Colour ((juce::uint8) (r / n), (juce::uint8) (g / n), (juce::uint8) (b / n));
}

double distance (juce::Colour a, juce::Colour b)
{
    return std::hypot (a.getRed() - b.getRed(), a.getGreen() - b.getGreen(), a.getBlue() - b.getBlue());
}

// Pixels of the nameplate (its inset block at the plate's left) close to the cream of a model's name.
int creamPixelsOnTheNameplate (const juce::Image& plate)
{
    const juce::Colour cream (0xffeee3c8);
    int count = 0;
    for (int y = 30; y < 100; ++y)
        for (int x = 40; x < 230; ++x)
            if (distance (plate.getPixelAt (x, y), cream) < 45.0)
                ++count;
    return count;
}

class factoryFaceplates : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const auto guiart = cliBinary().getSiblingFile ("tubeforge-guiart");
        ASSERT_TRUE (guiart.existsAsFile()) << guiart.getFullPathName();
        folder = std::make_unique<temporaryFolder>();
        juce::ChildProcess process;
        ASSERT_TRUE (process.start (juce::StringArray {
            guiart.getFullPathName(), folder->file ("gui").getFullPathName(), folder->file ("about").getFullPathName(),
            juce::File (TUBEFORGE_TEST_SOURCE_ROOT).getChildFile ("content/modules").getFullPathName() }));
        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (120000);
        ASSERT_EQ (process.getExitCode(), 0u) << output;
        const auto shots = juce::File (TUBEFORGE_TEST_BINARY_ROOT).getChildFile ("gui-screenshots");
        shots.createDirectory();
        for (const auto* amp : amplifiers)
        {
            const auto shot = shots.getChildFile (juce::String ("faceplate_") + amp + ".png");
            shot.deleteFile();
            juce::FileOutputStream out (shot);
            juce::PNGImageFormat().writeImageToStream (plate (amp), out);
        }
    }
    static void TearDownTestSuite() { folder.reset(); }

    static juce::Image plate (const juce::String& amp)
    {
        return juce::ImageFileFormat::loadFrom (folder->file ("gui/faceplate_" + amp + ".jpg"));
    }

    static std::unique_ptr<temporaryFolder> folder;
};

std::unique_ptr<temporaryFolder> factoryFaceplates::folder;

TEST_F (factoryFaceplates, everyAmplifierHasAPlateColourOfItsOwn)
{
    std::vector<juce::Colour> colours;
    for (const auto* amp : amplifiers)
    {
        const auto image = plate (amp);
        ASSERT_TRUE (image.isValid()) << amp;
        // The bare plate right of the nameplate, where the panel's knobs stand.
        colours.push_back (meanOf (image, { 260, 30, 560, 100 }));
        std::cout << amp << ": plate " << colours.back().toDisplayString (false) << "\n";
    }
    for (size_t i = 0; i < colours.size(); ++i)
        for (size_t j = i + 1; j < colours.size(); ++j)
            EXPECT_GT (distance (colours[i], colours[j]), 20.0) << amplifiers[i] << " and " << amplifiers[j];
}

// A maker's plate prints its model in cream under the maker; a name without a maker is printed alone in the house's
// lettering, so no cream line shows (a plate that printed a made-up maker above it had one).
TEST_F (factoryFaceplates, aNameWithoutAMakerIsPrintedAlone)
{
    for (const auto* amp : { "sundowner", "utility_80" })
    {
        const auto image = plate (amp);
        ASSERT_TRUE (image.isValid()) << amp;
        std::cout << amp << ": " << creamPixelsOnTheNameplate (image) << " cream pixels\n";
        EXPECT_LT (creamPixelsOnTheNameplate (image), 20) << amp;
    }
    for (const auto* amp : { "korvane_8808", "parlour_40", "ironhill_2", "ember_tc30" })
    {
        const auto image = plate (amp);
        ASSERT_TRUE (image.isValid()) << amp;
        std::cout << amp << ": " << creamPixelsOnTheNameplate (image) << " cream pixels\n";
        EXPECT_GT (creamPixelsOnTheNameplate (image), 50) << amp;
    }
}
} // namespace
} // namespace tubeforge::test
