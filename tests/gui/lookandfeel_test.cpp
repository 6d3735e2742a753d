/*
 * Checks the program's look and feel by the colours it hands out, the rectangles it computes and
 * the pixels it paints. Drawing tests paint into software images and compare stored pixels, either
 * with a second painting or inside an area that must be filled or empty. Tests of behaviour that
 * needs a parent or input build real components, and the slider test sends its wheel event through
 * a window's peer. The generic background asks a replaceable archive source for its texture and
 * paints into a cache image the caller keeps, so its tests vary the source and reuse the cache.
 * Several tests also write PNG pictures for viewing.
 */
#include "guitestsupport.h"

#include "gui/look/lookandfeeltubeforge.h"

#include <gtest/gtest.h>

namespace tubeforge::test
{
TEST (lookAndFeel, isTheDefaultLookAndFeelOfEveryComponent)
{
    // The label has no parent and no look of its own, so it reports the default one. That default
    // must be installed before this test runs.
    juce::Label label;
    EXPECT_NE (dynamic_cast<lookAndFeelTubeforge*> (&label.getLookAndFeel()), nullptr);
    EXPECT_EQ (label.findColour (juce::Label::textColourId), palette::accentColour());
}

// Exact values are checked where other drawing depends on them, and mere relations elsewhere: dark
// means a brightness below 0.1, amber means more red than blue.
TEST (lookAndFeel, paletteIsADarkWarmGreyWithAmberAccents)
{
    lookAndFeelTubeforge look;
    EXPECT_EQ (look.baseColour, juce::Colour (0xff474340));
    EXPECT_EQ (look.blackColour, juce::Colour (0xff000000));
    EXPECT_EQ (look.highlightTextColour, juce::Colours::black);
    EXPECT_LT (look.darkColour.getBrightness(), 0.1f);
    EXPECT_GT (look.accentColour.getRed(), look.accentColour.getBlue());
    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xff000000));
    // Fully transparent, so a tree shows whatever its parent painted behind it.
    EXPECT_EQ (look.findColour (juce::TreeView::backgroundColourId), juce::Colour (0x00000000));
    EXPECT_EQ (look.findColour (juce::TextButton::textColourOnId), look.accentColour);
    EXPECT_EQ (look.findColour (panelTextColourId), look.accentColour);
}

TEST (lookAndFeel, buttonSnapshotIsWrittenAsPng)
{
    juce::Component panel;
    panel.setSize (160, 60);
    juce::TextButton button ("Bright");
    panel.addAndMakeVisible (button);
    button.setBounds (20, 15, 120, 30);
    // The name given here becomes the file name looked up below, with .png added.
    const auto image = snapshot (panel, "lookAndFeel_button");
    EXPECT_EQ (image.getWidth(), 160);
    EXPECT_TRUE (screenshotFolder().getChildFile ("lookAndFeel_button.png").existsAsFile());
}
} // namespace tubeforge::test

#include "gui/look/glasswindowbutton.h"
#include "gui/look/imageops.h"
#include "gui/look/sliderlabelcomp.h"
#include "storage/archive.h"
#include "tests/support/testsupport.h"

namespace tubeforge::test
{
namespace
{
// Walks the area of a and stops at the first difference. b must have the same size: a larger b
// would have its extra pixels ignored.
bool anyPixelDiffers (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (storedPixel (a, x, y) != storedPixel (b, x, y))
                return true;
    return false;
}

// Tests the alpha byte alone, so a pixel of any colour with alpha 0 counts as empty. The area must
// lie inside the image; an empty area gives false.
bool anyVisiblePixelIn (const juce::Image& image, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if ((storedPixel (image, x, y) >> 24) != 0)
                return true;
    return false;
}

// Paints into a new image of the button's size, so setSize must come first. Hover is passed in and
// pressed is fixed to false, while the toggle state is the button's own.
juce::Image paintedButton (glassWindowButton& button, bool over)
{
    auto image = newSoftwareImage (button.getWidth(), button.getHeight());
    juce::Graphics g (image);
    button.paintButton (g, over, false);
    return image;
}
} // namespace

TEST (titleBarButtons, existForCloseMinimiseAndMaximiseOnly)
{
    lookAndFeelTubeforge look;
    // The numbers are JUCE's title bar button flags: minimise 1, maximise 2, close 4.
    const std::pair<int, const char*> kinds[] = { { 4, "close" }, { 1, "minimise" }, { 2, "maximise" } };
    for (const auto& [type, name] : kinds)
    {
        // The look returns a new button that the caller owns, hence the unique_ptr here and in the
        // loop below.
        std::unique_ptr<juce::Button> button (look.createDocumentWindowButton (type));
        ASSERT_NE (button, nullptr) << name;
        EXPECT_EQ (button->getName(), name);
    }
    // 3 is minimise and maximise together: flags cannot be combined into one button, and such a
    // request gives null, as 0 and 8 do.
    for (int other : { 0, 3, 8 })
        EXPECT_EQ (std::unique_ptr<juce::Button> (look.createDocumentWindowButton (other)), nullptr);
}

TEST (titleBarButtons, fadeAwayFromTheMouseAndWhenDisabledAndMaximiseTurnsIntoBoxes)
{
    auto button = glassWindowButton::create (juce::DocumentWindow::maximiseButton);
    button->setSize (24, 24);
    EXPECT_FLOAT_EQ (button->currentAlpha (true), 1.0f);
    EXPECT_FLOAT_EQ (button->currentAlpha (false), 0.8f);
    const auto plus = paintedButton (*button, true);
    // Painted before and after with the same arguments, so the toggle state alone accounts for the
    // difference.
    button->setToggleState (true, juce::dontSendNotification);
    const auto boxes = paintedButton (*button, true);
    EXPECT_TRUE (anyPixelDiffers (plus, boxes));
    button->setEnabled (false);
    // Half of the 0.8 an enabled button has when the mouse is elsewhere.
    EXPECT_FLOAT_EQ (button->currentAlpha (false), 0.4f);

    // A row as a title bar shows it.
    auto row = newSoftwareImage (3 * 28, 28);
    juce::Graphics g (row);
    g.fillAll (palette::darkColour());
    int x = 2;
    for (int type : { 1, 2, 4 })
    {
        auto b = glassWindowButton::create (type);
        b->setSize (24, 24);
        g.drawImageAt (paintedButton (*b, false), x, 2);
        x += 28;
    }
    writePng (row, "titleBar_buttons");
}

TEST (tooltip, titleIsBoldAndTheExplanationFollowsAfterAnEmptyLine)
{
    const auto titleOnly = lookAndFeelTubeforge::layoutTooltipText ("Presence", juce::Colours::black);
    const auto twoPart = lookAndFeelTubeforge::layoutTooltipText ("Presence^Lifts the highs after the power amp.",
                                                                  juce::Colours::black);
    EXPECT_EQ (titleOnly.getNumLines(), 1);
    // Title, empty line and explanation: the text after the caret must be short enough not to
    // wrap, or the count would be higher.
    EXPECT_EQ (twoPart.getNumLines(), 3);
    EXPECT_GT (twoPart.getHeight(), 2.5f * titleOnly.getHeight());
    // Guards the index into the runs on the next line; an empty line would have none.
    ASSERT_GE (titleOnly.getLine (0).runs.size(), 1);
    EXPECT_TRUE (titleOnly.getLine (0).runs[0]->font.isBold());
    EXPECT_FALSE (twoPart.getLine (2).runs[0]->font.isBold());
    // The explanation is set fainter than the title by its alpha, not by another colour argument.
    EXPECT_LT (twoPart.getLine (2).runs[0]->colour.getAlpha(), 255);
}

TEST (tooltip, isPlacedBesideTheMouseAwayFromTheNearerEdges)
{
    lookAndFeelTubeforge look;
    const juce::Rectangle<int> parent (0, 0, 1000, 800);
    const auto layout = lookAndFeelTubeforge::layoutTooltipText ("Bass", juce::Colours::black);
    // The box is the text plus 14 across and 8 down, cut to whole pixels. The same rounding is
    // needed here for the rectangles to match exactly.
    const int w = (int) (layout.getWidth() + 14.0f), h = (int) (layout.getHeight() + 8.0f);
    // The mouse is in the upper left of the parent, so the box goes right and below: 100 + 24 and
    // 100 + 6.
    EXPECT_EQ (look.getTooltipBounds ("Bass", { 100, 100 }, parent), juce::Rectangle<int> (124, 106, w, h));
    // In the lower right it goes left and above: its right edge ends 12 before the mouse and its
    // bottom edge 6 above it.
    EXPECT_EQ (look.getTooltipBounds ("Bass", { 800, 700 }, parent), juce::Rectangle<int> (800 - w - 12, 700 - h - 6, w, h));
}

TEST (tooltip, betaMarkerIsNotDrawn)
{
    lookAndFeelTubeforge look;
    auto draw = [&] (const juce::String& text) {
        auto image = newSoftwareImage (200, 60);
        juce::Graphics g (image);
        look.drawTooltip (g, text, 200, 60);
        return image;
    };
    const auto plain = draw ("Octaver^Adds a note an octave down.");
    // Pixel for pixel the same as without the marker, so it must be removed before the text is
    // laid out; merely hiding it would shift a centred title. Both spellings are tried, as case
    // must not matter.
    EXPECT_FALSE (anyPixelDiffers (plain, draw ("Octaver<BETA>^Adds a note an octave down.")));
    EXPECT_FALSE (anyPixelDiffers (plain, draw ("Octaver<beta>^Adds a note an octave down.")));
    writePng (plain, "tooltip_twoPart");
}

TEST (comboBoxFill, isLighterAtTheTopOfItsPanel)
{
    juce::Component panel;
    panel.setSize (200, 100);
    juce::ComboBox top, bottom;
    // Added without being made visible: the factor depends on the box's place in its parent, and
    // nothing is painted.
    panel.addChildComponent (top);
    panel.addChildComponent (bottom);
    top.setBounds (0, 0, 100, 20);
    // Placed at 100, the full height of the panel, to reach the dark end. The factor falls from
    // 1.5 at y 0 to 0.5 here.
    bottom.setBounds (0, 100, 100, 20);
    EXPECT_FLOAT_EQ (lookAndFeelTubeforge::comboBrightnessFactor (top), 1.5f);
    EXPECT_FLOAT_EQ (lookAndFeelTubeforge::comboBrightnessFactor (bottom), 0.5f);
}

TEST (tickBox, tooNarrowForItsOutlineDrawsNoCircle)
{
    lookAndFeelTubeforge look;
    juce::ToggleButton button;
    auto image = newSoftwareImage (10, 10);
    juce::Graphics g (image);
    // Hovered, the outline is 1.1 thick: a box of 0.7 x 1.5 = 1.05 is not drawn.
    look.drawTickBox (g, button, 1.0f, 1.0f, 1.5f, 1.5f, false, true, true, false);
    EXPECT_FALSE (anyVisiblePixelIn (image, image.getBounds()));
    // Drawn into the same image, which the check above has shown to be empty, so visible pixels
    // can come from this call alone. The box is 8 wide and not hovered.
    look.drawTickBox (g, button, 1.0f, 1.0f, 8.0f, 8.0f, false, true, false, false);
    EXPECT_TRUE (anyVisiblePixelIn (image, image.getBounds()));
}

TEST (sliderTextBox, ignoresTheWheelAndFadesWhenDisabled)
{
    testWindow window (300, 80);
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    slider.setRange (0.0, 10.0, 0.1);
    slider.setValue (5.0);
    window.content().addAndMakeVisible (slider);
    slider.setBounds (10, 10, 280, 30);
    juce::Label* box = nullptr;
    // Finds the text box by its class among the slider's children. It stays null, and the test
    // stops below, if the look did not supply its own label.
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<sliderLabelCompTubeforge*> (child))
            box = label;
    ASSERT_NE (box, nullptr);
    juce::MouseWheelDetails wheel { 0.0f, 0.5f, false, false, false };
    // The peer expects window coordinates, so the middle of the box is converted from the label's
    // own.
    const auto at = window.content().getLocalPoint (box, box->getLocalBounds().getCentre()).toFloat();
    window.peer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at, 5000, wheel);
    // A JUCE slider turns with the wheel by default, so the label must keep the event from it for
    // the value to stay at 5.
    EXPECT_DOUBLE_EQ (slider.getValue(), 5.0);
    box->setEnabled (false);
    // JUCE stores a component's alpha in 8 bits: 0.33 becomes 84 / 255 = 0.3294, hence the
    // tolerance.
    EXPECT_NEAR (box->getAlpha(), 0.33f, 0.005f);
    box->setEnabled (true);
    EXPECT_FLOAT_EQ (box->getAlpha(), 1.0f);
}

TEST (fileBrowser, rowsShowSizesOfFilesOnlyWhenWide)
{
    lookAndFeelTubeforge look;
    // The thread is not started and no folder is scanned; the list exists because the row drawing
    // takes a file list component.
    juce::TimeSliceThread thread ("scan");
    juce::DirectoryContentsList list (nullptr, thread);
    juce::FileListComponent fileList (list);
    // Paints one row on a transparent image, so visible pixels in a column mean that something was
    // written there.
    auto row = [&] (int width, bool directory) {
        auto image = newSoftwareImage (width, 20);
        juce::Graphics g (image);
        look.drawFileBrowserRow (g, width, 20, {}, "Greenback.wav", nullptr, "1.2 MB", "yesterday", directory, false, 0,
                                 fileList);
        return image;
    };
    const auto wide = row (600, false);
    // The size column starts at 85 percent of the width, 510 of 600. The checked area ends 8
    // before the right edge.
    const int sizeX = juce::roundToInt (600 * 0.85f);
    EXPECT_TRUE (anyVisiblePixelIn (wide, { sizeX, 0, 600 - sizeX - 8, 20 }));
    EXPECT_FALSE (anyVisiblePixelIn (row (600, true), { sizeX, 0, 600 - sizeX - 8, 20 }));
    // At 450 the part right of 300 must stay empty although size and date texts are passed in.
    EXPECT_FALSE (anyVisiblePixelIn (row (450, false), { 300, 0, 150, 20 }));
}

TEST (fileBrowser, layoutPutsPathAndUpButtonOnTopAndTheNameUnderTheList)
{
    lookAndFeelTubeforge look;
    temporaryFolder folder;
    juce::FileBrowserComponent browser (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                        folder.path(), nullptr, nullptr);
    // 616 is a content width of 600 with margins of 8 on both sides.
    browser.setSize (616, 400);
    juce::TimeSliceThread thread ("scan");
    juce::DirectoryContentsList list (nullptr, thread);
    juce::FileListComponent fileList (list);
    juce::ComboBox path;
    juce::TextEditor name;
    std::unique_ptr<juce::Button> up (look.createFileBrowserGoUpButton());
    // Separate controls are handed in, not the browser's own, so their bounds can be read
    // directly. There is no preview component.
    look.layoutFileBrowserComponent (browser, &fileList, nullptr, &path, &name, up.get());
    // The path box ends at 552, a gap of 6 follows, and the up button runs from 558 to 608, the
    // right margin. The list fills 30 to 370, and the name box ends at 396, 4 above the bottom.
    EXPECT_EQ (path.getBounds(), juce::Rectangle<int> (8, 4, 544, 22));
    EXPECT_EQ (up->getBounds(), juce::Rectangle<int> (558, 4, 50, 22));
    EXPECT_EQ (fileList.getBounds(), juce::Rectangle<int> (8, 30, 600, 340));
    EXPECT_EQ (name.getBounds(), juce::Rectangle<int> (58, 374, 550, 22));
    EXPECT_EQ (up->getName(), "up");
}

TEST (genericBackground, placeholderUntilTheArchiveOpensThenItsTexture)
{
    temporaryFolder folder;
    auto texture = newSoftwareImage (300, 400);
    fillImageWithColour (&texture, juce::Colour (0xff2a6f3b));
    {
        juce::FileOutputStream out (folder.file ("generic_background.jpg"));
        // PNG is lossless, which allows the exact colour comparison at the end of this test.
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (texture, out)); // the bytes decide the format
    }
    jSimpleArchiveDirectory archive;
    archive.open (folder.path().getFullPathName());
    bool open = false;
    lookAndFeelTubeforge look;
    // Captures the flag by reference, so the archive can appear between two draws without a new
    // source being set.
    look.setArchiveSource ([&] { return open ? &archive : nullptr; });

    std::unique_ptr<juce::Image> cache;
    look.drawGenericBackground (cache, 0, 120, 80, false);
    EXPECT_TRUE (look.isGenericBackgroundPlaceholder());
    EXPECT_NEAR (cache->getPixelAt (60, 40).getBrightness(), palette::baseColour().getBrightness(), 0.05f);
    open = true;
    // Same cache, seed and size as before. The cache holds the placeholder, so the look has to
    // notice that the archive is now there and paint again.
    look.drawGenericBackground (cache, 0, 120, 80, false);
    EXPECT_FALSE (look.isGenericBackgroundPlaceholder());
    EXPECT_EQ (cache->getPixelAt (60, 40), juce::Colour (0xff2a6f3b));
}

TEST (genericBackground, isShiftedByTheSeedAndShadedAtTheBottom)
{
    lookAndFeelTubeforge look;
    // With no archive the placeholder is drawn, so the shift and the shading are tested without a
    // texture file.
    look.setArchiveSource ([] { return nullptr; });
    std::unique_ptr<juce::Image> first, second, shaded;
    look.drawGenericBackground (first, 0, 100, 120, false);
    look.drawGenericBackground (second, 137, 100, 120, false); // 137 mod 100: 37 rows up
    // Row 0 of the shifted picture must equal row 37 of the unshifted one, tried at both edges and
    // the middle.
    for (int x : { 0, 50, 99 })
        EXPECT_EQ (storedPixel (*second, x, 0), storedPixel (*first, x, 37));
    look.drawGenericBackground (shaded, 0, 100, 120, true);
    // The last row keeps less than 0.6 of its brightness, and the shade deepens from row 118 to
    // 119. Row 100 must equal the unshaded picture, so the shading is confined to the rows near
    // the bottom.
    EXPECT_LT (shaded->getPixelAt (50, 119).getBrightness(), first->getPixelAt (50, 119).getBrightness() * 0.6f);
    EXPECT_LT (shaded->getPixelAt (50, 119).getBrightness(), shaded->getPixelAt (50, 118).getBrightness());
    EXPECT_EQ (storedPixel (*shaded, 50, 100), storedPixel (*first, 50, 100));
}

TEST (alertBox, isTexturedWithAFaintGlyphAndADoubleOutline)
{
    juce::AlertWindow alert ("Tubeforge 4", "The preset file is damaged: the amplifier section could not be read.",
                             juce::MessageBoxIconType::WarningIcon);
    alert.addButton ("Ok", 1);  // lays the box out for its text
    const auto image = snapshot (alert, "alertBox_warning");
    // Half height keeps the outline samples away from the corners: black at the edge, white one
    // pixel further in.
    const int middle = image.getHeight() / 2;
    EXPECT_EQ (storedPixel (image, 0, middle), 0xff000000u);
    EXPECT_EQ (storedPixel (image, 1, middle), 0xffffffffu);
    // Sampled close to the lower right corner, away from the text. The tolerance of 0.12 leaves
    // room for the texture.
    EXPECT_NEAR (image.getPixelAt (image.getWidth() - 10, image.getHeight() - 6).getBrightness(),
                 palette::baseColour().getBrightness(), 0.12f);
}

//======================================================================================================================
namespace
{
// The controls of the framework in the program's look, on a panel background, as a guitarist would meet them.
class showcase : public juce::Component
{
public:
    // The controls are members, so the parent merely shows them and does not own them. Boost and
    // Gate are switched on beside Bright and Tight, which stay off, so both states appear in one
    // picture.
    showcase()
    {
        for (auto* c : std::initializer_list<juce::Component*> { &bright, &boost, &gate, &tight, &amp, &level, &name,
                                                                &group, &progress, &scroll })
            addAndMakeVisible (c);
        boost.setClickingTogglesState (true);
        boost.setToggleState (true, juce::dontSendNotification);
        gate.setToggleState (true, juce::dontSendNotification);
        amp.addItem ("Plexi 1959", 1);
        amp.addItem ("Lead 800", 2);
        amp.setSelectedId (1, juce::dontSendNotification);
        level.setRange (-24.0, 12.0, 0.1);
        level.setValue (-3.5);
        level.setTextValueSuffix (" dB");
        name.setText ("Crunch rhythm", juce::dontSendNotification);
        group.setText ("Noise gate");
        scroll.setRangeLimits (0.0, 100.0);
        scroll.setCurrentRange (20.0, 30.0);
    }

    // Fixed places for a panel of 490 x 200, the size the test sets; the scroll bar reaches x 482
    // and y 190.
    void resized() override
    {
        bright.setBounds (20, 20, 110, 30);
        boost.setBounds (140, 20, 110, 30);
        amp.setBounds (270, 22, 190, 26);
        group.setBounds (10, 64, 250, 90);
        gate.setBounds (24, 88, 100, 24);
        tight.setBounds (24, 116, 100, 24);
        level.setBounds (270, 70, 190, 30);
        name.setBounds (270, 112, 190, 24);
        progress.setBounds (20, 168, 440, 16);
        scroll.setBounds (470, 10, 12, 180);
    }

    void paint (juce::Graphics& g) override
    {
        // The background comes from the program's own look; under a different one nothing is
        // painted here.
        if (auto* look = dynamic_cast<lookAndFeelTubeforge*> (&getLookAndFeel()))
        {
            look->drawGenericBackground (background, 0, getWidth(), getHeight(), true);
            g.drawImageAt (*background, 0, 0);
        }
    }

    juce::TextButton bright { "Bright" }, boost { "Boost" };
    juce::ToggleButton gate { "Gate" }, tight { "Tight" };
    juce::ComboBox amp;
    juce::Slider level { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    juce::TextEditor name;
    juce::GroupComponent group;
    // Must be declared before the progress bar, which keeps a reference to this number.
    double progressValue = 0.6;
    juce::ProgressBar progress { progressValue };
    juce::ScrollBar scroll { true };
    std::unique_ptr<juce::Image> background;
};
} // namespace

class lookAndFeelShowcase : public ::testing::TestWithParam<float>
{
};

TEST_P (lookAndFeelShowcase, isWrittenAtTheZoomAndShowsAmberLettering)
{
    const float zoom = GetParam();
    showcase panel;
    panel.setSize (490, 200);
    // Each zoom writes its own picture, so the two cases do not overwrite one another.
    const auto image = snapshot (panel, zoom == 1.0f ? "lookAndFeel_showcase_zoom100" : "lookAndFeel_showcase_zoom150",
                                 zoom);
    EXPECT_EQ (image.getWidth(), juce::roundToInt (490 * zoom));
    // The tick of the "Gate" box is drawn in the accent colour.
    const auto accent = palette::accentColour();
    int amberPixels = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // A pixel counts when each channel is within 20 of the accent colour, which admits
            // slightly blended ones.
            if (std::abs (c.getRed() - accent.getRed()) < 20 && std::abs (c.getGreen() - accent.getGreen()) < 20
                && std::abs (c.getBlue() - accent.getBlue()) < 20)
                ++amberPixels;
        }
    // The threshold grows with the area: 200 pixels at zoom 1 and 450 at 1.5.
    EXPECT_GT (amberPixels, (int) (200 * zoom * zoom));
}

INSTANTIATE_TEST_SUITE_P (lookAndFeel, lookAndFeelShowcase, ::testing::Values (1.0f, 1.5f),
                          [] (const auto& info) { return info.param == 1.0f ? std::string ("zoom100") : std::string ("zoom150"); });
} // namespace tubeforge::test
