// tubeforge-guiart, the generator of the GUI folder's pictures: run on a module source folder of its own, it draws
// every strip for every position letter with a valid header, the lamp pairs, the meters, and the faceplate or pedal
// enclosure each front panel asks for, at the size the panel file gives.

#include "tests/support/testsupport.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace tubeforge::test
{
namespace
{
// Runs the picture generator as a child process on two small module folders and checks the files
// it leaves behind. The fixture repeats that run before each test, so a test starts from freshly
// drawn pictures in its own temporary folder and can be run alone. Tests then open pictures by
// file name, either directly as images or through readStrip, which splits a filmstrip into its
// header and its picture. The last test starts the generator a second time over the same folders,
// so it depends on the fixture's run having filled them.
juce::File guiartBinary()
{
    return cliBinary().getSiblingFile ("tubeforge-guiart");
}

// Width and height are those of one frame, not of the whole picture, in which the frames are
// stacked downwards. All three numbers stay 0 and the image stays invalid when the file could not
// be read.
struct strip
{
    int width = 0, height = 0, frames = 0;
    juce::Image image;
};

strip readStrip (const juce::File& file)
{
    strip s;
    juce::MemoryBlock bytes;
    // A file of three bytes or fewer has no picture after its header, so it gives the same empty
    // strip as a missing one. Callers therefore check image.isValid() before they use the numbers.
    if (! file.loadFileAsData (bytes) || bytes.getSize() <= 3)
        return s;
    const auto* b = static_cast<const juce::uint8*> (bytes.getData());
    // Each header field is a single unsigned byte, so a frame's sides and the frame count cannot
    // exceed 255. The encoded picture starts at the fourth byte.
    s.width = b[0];
    s.height = b[1];
    s.frames = b[2];
    s.image = juce::ImageFileFormat::loadFrom (b + 3, bytes.getSize() - 3);
    return s;
}

class guiartTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (guiartBinary().existsAsFile()) << "tubeforge-guiart is not built at "
                                                    << guiartBinary().getFullPathName();
        auto pedal = tmp.file ("modules/fuzz");
        ASSERT_TRUE (pedal.createDirectory());
        pedal.getChildFile ("meta.xml").replaceWithText ("<module name=\"Marigold Fuzz\" UUID=\"1\"/>");
        // The background attribute becomes the picture's file name and cx by cy its size, which
        // drawsTheFaceplateEachFrontPanelAsksFor checks with these same numbers; change them
        // together.
        pedal.getChildFile ("gui_pedal.xml")
            .replaceWithText ("<jControlPanel background=\"pedal_marigold_fuzz\" cx=\"210\" cy=\"330\"/>");
        auto amp = tmp.file ("modules/amp");
        ASSERT_TRUE (amp.createDirectory());
        amp.getChildFile ("meta.xml").replaceWithText ("<module name=\"Solo\" UUID=\"2\"/>");
        amp.getChildFile ("gui_rack.xml")
            .replaceWithText ("<jControlPanel background=\"faceplate_solo\" cx=\"900\" cy=\"170\"/>");
        juce::ChildProcess process;
        ASSERT_TRUE (process.start (juce::StringArray { guiartBinary().getFullPathName(), gui().getFullPathName(),
                                                        tmp.file ("about").getFullPathName(),
                                                        tmp.file ("modules").getFullPathName() }));
        // Reading until the child closes its output comes before the wait, so a full pipe cannot
        // stall the child, and the text is there to explain a failed exit code.
        output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        ASSERT_EQ (process.getExitCode(), 0u) << output;
    }

    juce::File gui() const { return tmp.file ("gui"); }

    temporaryFolder tmp;
    juce::String output;
};

TEST_F (guiartTool, drawsEveryStripForEveryPositionLetter)
{
    // The fader appears twice because it has a lying and a standing strip under one name, told
    // apart by suffix. Nine entries by ten letters make 90 files.
    const std::pair<const char*, const char*> strips[] = {
        { "knob", ".r" }, { "knobsmall", ".r" }, { "toggle", ".b" }, { "push", ".b" },
        { "stomp", ".b" }, { "fader", ".h" },   { "fader", ".v" },  { "title_stomps", ".b" },
        { "title_prev", ".b" } };
    for (const auto& [name, suffix] : strips)
        for (char letter = 'A'; letter <= 'J'; ++letter)
        {
            const auto file = gui().getChildFile (juce::String (name) + "_" + juce::String::charToString (letter)
                                                  + suffix + ".filmstrip");
            const auto s = readStrip (file);
            ASSERT_TRUE (s.image.isValid()) << file.getFileName();
            EXPECT_GT (s.frames, 1) << file.getFileName();
            EXPECT_EQ (s.image.getWidth(), s.width) << file.getFileName();
            // Knobs carry a reflection map below their frames.
            const int parts = juce::String (suffix) == ".r" ? 2 : 1;
            // For example, 10 frames of 40 px need a picture 400 px high, or 800 px for a knob
            // with its second set.
            EXPECT_EQ (s.image.getHeight(), parts * s.frames * s.height) << file.getFileName();
        }
    for (const auto* name : { "horizdefaultfader_E.h.filmstrip", "vertdefaultfader_E.v.filmstrip" })
        EXPECT_TRUE (readStrip (gui().getChildFile (name)).image.isValid()) << name;
}

TEST_F (guiartTool, lightsEachLetterFromItsOwnSide)
{
    // The knob at the right end ("_A") is lit from its upper left, the one at the left end ("_J") from its upper
    // right: the brighter half of the middle frame's cap is on the lamp's side.
    auto brightness = [] (const strip& s, bool leftHalf) {
        // The rows sampled run from 8 px above the cap's centre down to it, and the centre column
        // is left out. Both halves thus sum 72 pixels and compare without averaging.
        const int frame = s.frames / 2, cx = s.width / 2, cy = (int) (0.58f * (float) s.height);
        float sum = 0.0f;
        for (int dy = -8; dy <= 0; ++dy)
            for (int dx = 1; dx <= 8; ++dx)
                sum += s.image.getPixelAt (leftHalf ? cx - dx : cx + dx, frame * s.height + cy + dy).getBrightness();
        return sum;
    };
    const auto right = readStrip (gui().getChildFile ("knob_A.r.filmstrip"));
    const auto left = readStrip (gui().getChildFile ("knob_J.r.filmstrip"));
    ASSERT_TRUE (right.image.isValid() && left.image.isValid());
    EXPECT_GT (brightness (right, true), brightness (right, false));
    EXPECT_GT (brightness (left, false), brightness (left, true));
}

TEST_F (guiartTool, drawsTheFaceplateEachFrontPanelAsksFor)
{
    const auto pedal = juce::ImageFileFormat::loadFrom (gui().getChildFile ("pedal_marigold_fuzz.png"));
    ASSERT_TRUE (pedal.isValid());
    EXPECT_EQ (pedal.getWidth(), 210);
    EXPECT_EQ (pedal.getHeight(), 330);
    const auto rack = juce::ImageFileFormat::loadFrom (gui().getChildFile ("faceplate_solo.jpg"));
    ASSERT_TRUE (rack.isValid());
    EXPECT_EQ (rack.getWidth(), 900);
    EXPECT_EQ (rack.getHeight(), 170);
    for (const auto* lamp : { "led_red.png", "ledbg_red.png", "meter_v_min.png", "meter_v_max.png",
                              "integrity_error.png", "generic_background.jpg", "generic_speaker_cone.png",
                              "selected_dot.png", "open_fs.png" })
        EXPECT_TRUE (juce::ImageFileFormat::loadFrom (gui().getChildFile (lamp)).isValid()) << lamp;
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (tmp.file ("about/about_background.jpg")).isValid());
}

TEST_F (guiartTool, rewritesNothingThatDidNotChange)
{
    const auto knob = gui().getChildFile ("knob_E.r.filmstrip");
    const auto before = knob.getLastModificationTime();
    // File times may be kept only to the second, so without a pause longer than that a rewritten
    // file could show an unchanged time.
    juce::Thread::sleep (1100);
    juce::ChildProcess again;
    ASSERT_TRUE (again.start (juce::StringArray { guiartBinary().getFullPathName(), gui().getFullPathName(),
                                                  tmp.file ("about").getFullPathName(),
                                                  tmp.file ("modules").getFullPathName() }));
    again.waitForProcessToFinish (60000);
    EXPECT_EQ (knob.getLastModificationTime(), before) << "the pictures are drawn the same every time";
}
} // namespace
} // namespace tubeforge::test
