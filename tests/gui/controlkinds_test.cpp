// Faders, meters, text displays, the slideshow, the group frame, the decoration and the file selector.
#include "controltestsupport.h"
#include "guitestsupport.h"

#include "gui/controls/barmeter.h"
#include "gui/controls/bubble.h"
#include "gui/controls/decoration.h"
#include "gui/controls/fader.h"
#include "gui/controls/fileselector.h"
#include "gui/controls/groupframe.h"
#include "gui/controls/needledisplay.h"
#include "gui/controls/slideshow.h"
#include "gui/controls/textdisplay.h"
#include "gui/panel/builderrules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tubeforge::test
{
// The strip is set first because it gives the fader its cap. The cap then decides the height: of
// the 40 pixels asked for, the fader keeps the cap's 30. The travel is the width left beside the
// cap, 200 - 20 = 180.
TEST (fader, takesTheHeightOfItsCapAndTravelsTheRest)
{
    recordingPanel panel;
    panel.setSize (300, 100);
    auto* fader = addControl<jControlHSlider> (panel);
    fader->setStrip (fixtureArchive::faderCap (20, 30, 4), 4, 20, 30);
    fader->setBounds (0, 0, 200, 40);
    EXPECT_EQ (fader->getHeight(), 30);
    EXPECT_EQ (fader->getTravel(), 180);
}

// Each case asks for a fader height and states what follows for a strip of 8 frames with a cap 20
// pixels high. The travel is the height less the cap: 100 - 20 = 80 and 60 - 20 = 40. At full
// value the long fader shows the last frame, 7, while the short one gets no further than frame 4.
struct verticalCase
{
    const char* name;
    int height;
    int travel;
    int frameAtTop;
};

class verticalFader : public ::testing::TestWithParam<verticalCase>
{
};

TEST_P (verticalFader, shortFadersUseOnlyTheFirstFrames)
{
    const auto& p = GetParam();
    recordingPanel panel;
    panel.setSize (100, 200);
    auto* fader = addControl<jControlVSlider> (panel);
    fader->setStrip (fixtureArchive::faderCap (40, 20, 8), 8, 40, 20);
    fader->setBounds (0, 0, 40, p.height);
    // The value sits at the maximum, so the cap stands at the top of its travel, where the frame
    // is compared with frameAtTop.
    setRealRange (*fader, 0.0, 1.0, 1.0);
    // The shown frame is read after a drawing, so the face is rendered before the checks.
    fader->renderFaceNow();
    EXPECT_EQ (fader->getTravel(), p.travel);
    EXPECT_EQ (fader->getShownFrame(), p.frameAtTop);
}

INSTANTIATE_TEST_SUITE_P (fader, verticalFader,
                          ::testing::Values (verticalCase { "long", 100, 80, 7 }, verticalCase { "short", 60, 40, 4 }),
                          [] (const auto& info) { return std::string (info.param.name); });

// Runs the fader inside a real window, so that the drag goes through JUCE's mouse handling and not
// straight into the control. The panel is declared after the window and is therefore destroyed
// before it.
TEST (fader, followsTheMousePixelForPixelAndTwentyTimesFinerWithShift)
{
    testWindow window (300, 100);
    recordingPanel panel;
    window.content().addAndMakeVisible (panel);
    panel.setBounds (0, 0, 300, 100);
    auto* fader = addControl<jControlHSlider> (panel, "Level");
    fader->setStrip (fixtureArchive::faderCap (20, 30, 4), 4, 20, 30);
    fader->setLabel ("LEVEL %1", 11.0f, juce::Colours::white, nullptr);
    fader->setBounds (10, 10, 220, 30);
    setRealRange (*fader, 0.0, 1.0, 0.5);
    fader->renderFaceNow();
    // The fader starts at x = 10 and travels 220 - 20 = 200 pixels, so half travel is 100, and
    // half the 20 pixel cap adds 10: x = 120. The vertical centre is 10 + 30 / 2 = 25.
    const juce::Point<int> cap (10 + 100 + 10, 25); // the cap's centre at half travel
    window.mouseMove (cap);
    window.mouseDown (cap);
    // The button is already down, so this second press at another place acts as a drag. Moving 20
    // of 200 pixels changes the value by 0.1, from 0.5 to 0.6.
    window.mouseDown (cap + juce::Point<int> (20, 0));
    EXPECT_NEAR ((double) fader->getEntry (0).value, 0.6, 1e-6);
    // Keyboard modifiers of mouse events come from the keyboard's state, not from the mouse event.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withFlags (juce::ModifierKeys::shiftModifier);
    window.mouseDown (cap + juce::Point<int> (40, 0));
    // The modifiers are global to the process. Left set, Shift would still count as held in the
    // tests that run afterwards.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutFlags (juce::ModifierKeys::shiftModifier);
    // With Shift the next 20 pixels count for a twentieth: 0.1 / 20 = 0.005 on top of 0.6. The
    // fine step continues from the value reached so far and does not start again from the press.
    EXPECT_NEAR ((double) fader->getEntry (0).value, 0.605, 1e-6);
    window.mouseUp (cap + juce::Point<int> (40, 0));
    EXPECT_FALSE (panel.saidValues ("Level").empty());
    snapshot (panel, "fader_dragged");
}

TEST (fader, aFaderMadeWithoutAStripTakesTheDefaultCap)
{
    // The source of default strips is static and shared by the faders, so the old one is kept and
    // put back once both faders are set up.
    const auto previous = jControlHSlider::defaultStripSource;
    juce::StringArray asked;
    // The lambda holds a reference to the local list, so it must not stay installed after this
    // test ends. It notes each name asked for and answers with a small cap of 16 by 24 pixels.
    jControlHSlider::defaultStripSource = [&asked] (const juce::String& name) {
        asked.add (name);
        return panelxml::encodeFilmstrip (fixtureArchive::faderCap (16, 24, 2), 16, 24, 2);
    };
    recordingPanel panel;
    panel.setSize (300, 100);
    auto* horizontal = addControl<jControlHSlider> (panel);
    horizontal->setBounds (0, 0, 100, 40);
    auto* vertical = addControl<jControlVSlider> (panel);
    vertical->setBounds (0, 0, 40, 100);
    jControlHSlider::defaultStripSource = previous;
    EXPECT_TRUE (asked.contains ("horizdefaultfader_E.h.filmstrip"));
    EXPECT_TRUE (asked.contains ("vertdefaultfader_E.v.filmstrip"));
    EXPECT_EQ (horizontal->getHeight(), 24);
    // Travel is measured with the default cap: 100 - 16 = 84. The vertical fader likewise gives up
    // its 40 pixels of width for the cap's 16.
    EXPECT_EQ (horizontal->getTravel(), 84);
    EXPECT_EQ (vertical->getWidth(), 16);
}

TEST (fader, aDoubleClickSetsMidTravel)
{
    recordingPanel panel;
    panel.setSize (300, 100);
    auto* fader = addControl<jControlHSlider> (panel, "Level");
    fader->setStrip (fixtureArchive::faderCap (20, 30, 4), 4, 20, 30);
    fader->setBounds (0, 0, 200, 30);
    setRealRange (*fader, 0.0, 1.0, 0.9);
    // The handler is called directly, so no window is needed. The value jumps from 0.9 to the
    // middle of the range, wherever on the fader the click falls, and the panel hears of it
    // exactly once.
    fader->mouseDoubleClick (eventOn (*fader));
    EXPECT_DOUBLE_EQ ((double) fader->getEntry (0).value, 0.5);
    ASSERT_EQ (panel.saidValues ("Level").size(), 1u);
}

// Two plain colours stand for the lit and the dim picture, so a single pixel tells which of them
// was drawn on a row. At 0.5 a meter of 100 rows shows the dim picture on rows 0 to 49 and the lit
// one on rows 50 to 99; the rows on both sides of that border are checked to catch a shift by one.
TEST (barMeter, aVerticalMeterAtHalfIsDimAboveRowFortyNineAndLitBelow)
{
    recordingPanel panel;
    panel.setSize (100, 200);
    auto* meter = addControl<jControlMeters> (panel);
    juce::Image lit (juce::Image::ARGB, 10, 100, true), dim (juce::Image::ARGB, 10, 100, true);
    lit.clear (lit.getBounds(), juce::Colour (0xff00ff00));
    dim.clear (dim.getBounds(), juce::Colour (0xff000040));
    meter->setImages (lit, dim, false);
    meter->setBounds (0, 0, 10, 100);
    EXPECT_EQ (meter->getPollPeriod(), 25);
    setRealRange (*meter, 0.0, 1.0, 0.5);
    meter->renderFaceNow();
    const auto& face = meter->getFaceImage();
    EXPECT_EQ (face.getPixelAt (5, 48).getARGB(), 0xff000040u);
    EXPECT_EQ (face.getPixelAt (5, 49).getARGB(), 0xff000040u);
    EXPECT_EQ (face.getPixelAt (5, 50).getARGB(), 0xff00ff00u);
    EXPECT_EQ (face.getPixelAt (5, 99).getARGB(), 0xff00ff00u);
}

// Checks one step of the spring by its numbers. With speed 1, damping 0.99 and target 1, a step of
// 25 gives a velocity of 0.25 times 0.99 to the power 25, about 0.25 * 0.778 = 0.1945, and the
// needle moves from rest by that same amount.
TEST (needleDisplay, theSpringFollowsItsFirstStep)
{
    jControlNeedleDisplay needle;
    needle.setDynamics (1.0f, 0.99f);
    needle.stepNeedle (25.0, 1.0f);
    EXPECT_NEAR (needle.getNeedleVelocity(), 0.25 * std::pow (0.99, 25.0), 1e-4);
    EXPECT_NEAR (needle.getNeedlePosition(), 0.1945, 1e-3);
    // Values out of range are limited, not refused: speed 20 becomes 10, and damping 2 becomes
    // 0.999. Damping has to stay below 1, since a factor of 1 or more would never let the velocity
    // die away.
    needle.setDynamics (20.0f, 2.0f);
    EXPECT_FLOAT_EQ (needle.getSpeed(), 10.0f);
    EXPECT_FLOAT_EQ (needle.getDamping(), 0.999f);
}

TEST (needleDisplay, drawsItsNeedleOverTheDial)
{
    recordingPanel panel;
    panel.setSize (200, 120);
    auto* needle = addControl<jControlNeedleDisplay> (panel);
    juce::Image dial (juce::Image::ARGB, 120, 100, true);
    dial.clear (dial.getBounds(), juce::Colour (0xfff0e6c8));
    needle->setImages (dial, {}, {}, {}, {}, nullptr);
    // The pivot is at 60, 90 and the needle is 70 long, swinging from -45 to 45 degrees. The value
    // 0.5 is therefore 0 degrees, a line straight up that crosses row 50.
    needle->setGeometry (60.0f, 90.0f, 70.0f, -45.0f, 45.0f);
    needle->setBounds (40, 10, 120, 100);
    setRealRange (*needle, 0.0, 1.0, 0.5);
    for (int i = 0; i < 30; ++i) // the needle moves with the time between frames
    {
        needle->invalidateFace();
        needle->renderFaceNow();
        // Real time has to pass between two drawings, or the needle would hardly move. Thirty
        // rounds of 25 ms give it at least 750 ms to settle near 0.5.
        juce::Thread::sleep (25);
    }
    EXPECT_NEAR (needle->getNeedlePosition(), 0.5f, 0.05f);
    // Straight up at half scale: the line passes above the pivot.
    float darkest = 1.0f;
    // The position may be off by 0.05, which is 4.5 degrees, or about 3 pixels at 40 pixels above
    // the pivot. Searching 10 pixels to either side for the darkest one allows for that.
    for (int x = 50; x <= 70; ++x)
        darkest = std::min (darkest, needle->getFaceImage().getPixelAt (x, 50).getBrightness());
    EXPECT_LT (darkest, 0.6f);
    // A point 40 pixels to the side of the needle keeps the dial's own brightness, about 0.94,
    // which shows that the dark pixel found before belongs to the needle.
    EXPECT_GT (needle->getFaceImage().getPixelAt (20, 50).getBrightness(), 0.8f);
}

struct shortenCase
{
    const char* name;
    const char* path;
    bool library;
    const char* expected;
};

class fileNameShortening : public ::testing::TestWithParam<shortenCase>
{
};

// A file inside an archive is named by the archive's stem and its own, without folder or ending.
// The library form puts the file first and a sentence about the archive after a ^ mark. A path
// outside an archive keeps its folder and loses only an audio ending, so notes.txt stays whole.
TEST_P (fileNameShortening, makesReadableNames)
{
    EXPECT_EQ (shortenFileName (GetParam().path, GetParam().library), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (
    textDisplay, fileNameShortening,
    ::testing::Values (shortenCase { "insideAnArchive", "C:\\IRs\\cabs.sa/Green 4x12.wav", false, "cabs: Green 4x12" },
                       shortenCase { "insideAnArchiveLibraryForm", "C:\\IRs\\cabs.sa/Green 4x12.wav", true,
                                     "Green 4x12^Part of the \"cabs\" library." },
                       shortenCase { "plainOpus", "/data/mike.opus", false, "/data/mike" },
                       shortenCase { "noAudioEnding", "/data/notes.txt", false, "/data/notes.txt" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (textDisplay, showsTheListEntryOrThreeDotsPastTheList)
{
    recordingPanel panel;
    panel.setSize (200, 100);
    auto* display = addControl<jControlTextDisplay> (panel, "Mode");
    display->setBounds (0, 0, 100, 22);
    display->setTextList ({ "Clean", "Crunch", "Lead" });
    // The list sets the range of the binding: three texts give the indices 0 to 2.
    EXPECT_EQ (display->getEntry (0).iMax, 2);
    // Index 3 is one past the last text. The display answers with dots and does not read beyond
    // the list.
    display->getEntry (0).value = 3;
    EXPECT_EQ (display->getShownText(), "...");
    display->getEntry (0).value = 1;
    EXPECT_EQ (display->getShownText(), "Crunch");
}

// A display without a command takes no clicks. Setting one ends that, and the second argument,
// true here, makes the command wait for a double click: the single press must leave the panel's
// record empty.
TEST (textDisplay, aCommandIsSaidOnDoubleClickAndMakesTheDisplayClickable)
{
    recordingPanel panel;
    panel.setSize (200, 100);
    auto* display = addControl<jControlTextDisplay> (panel);
    display->setBounds (0, 0, 100, 22);
    EXPECT_TRUE (display->isDisplayOnly());
    display->setCommand ("OPEN_BROWSER", true);
    EXPECT_FALSE (display->isDisplayOnly());
    display->mouseDown (eventOn (*display, { 5, 5 }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (panel.said.empty());
    display->mouseDoubleClick (eventOn (*display, { 5, 5 }, {}, 2));
    ASSERT_EQ (panel.said.size(), 1u);
    EXPECT_EQ (panel.said[0].a.toString(), "OPEN_BROWSER");
}

// A path longer than its field shows its end, the file's name: two paths that differ only in the file's name look
// different in the field (as wide as the IR Cabinet's), and the name's last letters lie inside it.
TEST (textDisplay, aLongPathShowsItsEnd)
{
    recordingPanel panel;
    panel.setSize (400, 100);
    auto* display = addControl<jControlTextDisplay> (panel, "cFileName");
    display->setBounds (0, 0, 264, 22);
    display->setFont (juce::Colour (0xffeee3c8), 12.0, nullptr, 1.0f, true);
    const juce::String folder = "/home/player/.local/share/tubeforge4/impulses/My collection of cabinets/";
    // A juce::Image shares its pixels when it is copied by value, so createCopy is needed to keep
    // one face from changing when the next is drawn.
    auto faceOf = [&] (const juce::String& file) {
        display->getEntry (0).value = folder + file;
        display->renderFace();
        return display->getFaceImage().createCopy();
    };
    const auto closed = faceOf ("Brown 4x12 Closed Back SM57.wav");
    const auto open = faceOf ("Brown 4x12 Open Back SM57.wav");
    writePng (closed, "textdisplay_long_path_closed");
    writePng (open, "textdisplay_long_path_open");
    // The right half is compared because the end of the path is shown there. If the field showed
    // the start instead, both faces would hold the same folder text and no pixel would differ.
    int differing = 0;
    for (int y = 0; y < closed.getHeight(); ++y)
        for (int x = closed.getWidth() / 2; x < closed.getWidth(); ++x)
            differing += closed.getPixelAt (x, y) != open.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 20) << "the field shows the same text for two files of one folder";
    // The end of the name ("SM57") is drawn: the last eighth of the field holds text.
    int lit = 0;
    // An empty value gives the field without text. Pixels that differ from it are counted as text,
    // whatever the background looks like.
    const auto bare = faceOf ("");
    for (int y = 0; y < closed.getHeight(); ++y)
        for (int x = closed.getWidth() * 7 / 8; x < closed.getWidth(); ++x)
            lit += closed.getPixelAt (x, y) != bare.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (lit, 10) << "the end of the path is cut off";
}

// Hovering a text button (a caption from its list) shows no bubble; hovering a file read-out shows its short name.
TEST (textDisplay, hoverBubbleOnlyForShownValuesNotForButtonCaptions)
{
    testWindow window (300, 100);
    recordingPanel panel;
    window.content().addAndMakeVisible (panel);
    panel.setBounds (0, 0, 300, 100);
    auto* button = addControl<jControlTextDisplay> (panel, "load");
    button->setBounds (10, 10, 60, 22);
    button->setTextList ({ "Load" });
    button->getEntry (0).value = 0;
    button->setCommand ("load", false);
    // The hover goes through the window, since the bubble is made in answer to real mouse
    // movement. The caption comes from the button's one-entry list at index 0.
    window.mouseMove (button->getBounds().getCentre());
    EXPECT_EQ (button->getBubble(), nullptr) << "a bubble over a button caption";

    auto* file = addControl<jControlTextDisplay> (panel, "IR");
    file->setBounds (100, 10, 150, 22);
    file->getEntry (0).value = "/data/impulses/Green 4x12.wav";
    file->setCommand ("browse", false);
    window.mouseMove (file->getBounds().getCentre());
    // The bubble is dereferenced on the next line, so the test must stop here if there is none.
    ASSERT_NE (file->getBubble(), nullptr);
    EXPECT_TRUE (file->getBubble()->getPlainText().contains ("Click for more")) << file->getBubble()->getPlainText();
    // The pointer leaves both controls, the file display ending at x = 250, and pending messages
    // are handled while the window and the panel still exist.
    window.mouseMove ({ 290, 90 });
    pumpMessages (50);
}

// The tick follows the control's area: 400 * 100 ticks every 33 ms and 400 * 200 every 66 ms, so a
// larger picture is redrawn less often. The step is the tick divided by the fade time of 500 ms,
// 33 / 500 = 0.066 and 66 / 500 = 0.132, which keeps the length of the fade the same.
struct slideshowCase
{
    const char* name;
    int width, height;
    int tick;
    float step;
};

class slideshowTiming : public ::testing::TestWithParam<slideshowCase>
{
};

TEST_P (slideshowTiming, fadesInTicksThatFollowTheControlsArea)
{
    const auto& p = GetParam();
    // Declared before the panel, the archive is destroyed after it and so outlives the slideshow
    // that was given it.
    fixtureArchive archive;
    archive.addText ("slides.xml", "<slideshow fade_type=\"1\"><slide filename=\"a\" display_ms=\"1000\" fade_away_ms=\"500\"/>"
                                   "<slide filename=\"b\"/><other/><slide filename=\"c\"/></slideshow>");
    recordingPanel panel;
    panel.setSize (500, 300);
    auto* show = addControl<jControlSlideshow> (panel);
    show->setArchive (archive.get(), "slides.xml");
    show->setBounds (0, 0, p.width, p.height);
    // The foreign element between the slides is skipped without ending the reading, which leaves
    // a, b and c.
    ASSERT_EQ (show->getSlides().size(), 3u);
    EXPECT_EQ (show->getFadeCurve(), 1);
    show->renderFaceNow();
    EXPECT_EQ (show->getTickPeriod(), p.tick);
    // The display timer is fired by hand, so the test need not wait out the first slide's 1000 ms
    // before the fade begins.
    show->timerCallbackOther (jControlSlideshow::displayTimerId);
    EXPECT_NEAR (show->getFadeStep(), p.step, 1e-4);
}

INSTANTIATE_TEST_SUITE_P (slideshow, slideshowTiming,
                          ::testing::Values (slideshowCase { "small", 400, 100, 33, 0.066f },
                                             slideshowCase { "large", 400, 200, 66, 0.132f }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (slideshow, aDescriptionWithoutSlidesLeavesTheControlEmpty)
{
    fixtureArchive archive;
    archive.addText ("none.xml", "<slideshow/>");
    jControlSlideshow show;
    show.setArchive (archive.get(), "none.xml");
    EXPECT_TRUE (show.getSlides().empty());
    // With nothing to show no display timer may run. A file that is missing from the archive
    // likewise ends in an empty list.
    EXPECT_FALSE (show.isTimerRunning (jControlSlideshow::displayTimerId));
    show.setArchive (archive.get(), "missing.xml");
    EXPECT_TRUE (show.getSlides().empty());
}

TEST (groupFrame, takesNoClicksAndDrawsItsTitle)
{
    recordingPanel panel;
    panel.setSize (200, 120);
    auto* group = addControl<jControlGroup> (panel);
    group->setStyle (juce::Colour (0xffe8a33c), 2.0f, 6.0f, "EQ", nullptr, 12.0f);
    group->setBounds (10, 10, 180, 100);
    // The frame lies around other controls, so its middle must refuse the mouse and stay fully
    // transparent; otherwise it would take their clicks or cover them.
    EXPECT_FALSE (group->hitTest (90, 50));
    group->renderFaceNow();
    EXPECT_EQ (group->getFaceImage().getPixelAt (90, 50).getAlpha(), 0);
    // The outline is 2 pixels wide at the left edge. The alpha of two neighbouring columns is
    // added, so the test does not depend on which of them carries the line.
    EXPECT_GT (group->getFaceImage().getPixelAt (1, 50).getAlpha() + group->getFaceImage().getPixelAt (2, 50).getAlpha(), 0);
}

TEST (decoration, aBoundDecorationSaysItsValueOnceAfterTheFlash)
{
    recordingPanel panel;
    panel.setSize (200, 120);
    auto* decoration = addControl<jControlDecoration> (panel);
    juce::Image picture (juce::Image::ARGB, 40, 20, true);
    picture.clear (picture.getBounds(), juce::Colour (0xff404040));
    decoration->setImage (picture);
    // No bounds were set: the decoration takes its size from the picture.
    EXPECT_EQ (decoration->getWidth(), 40);
    decoration->setMapName ("Logo", 0);
    decoration->getEntry (0).value = 1;
    decoration->mouseDown (eventOn (*decoration, { 5, 5 }, juce::ModifierKeys::leftButtonModifier));
    decoration->renderFaceNow();
    // While pressed the picture is drawn brighter, its 0x40 grey becoming 0x60. The value is not
    // said yet; that waits for the end of the flash.
    EXPECT_EQ (decoration->getFaceImage().getPixelAt (5, 5).getRed(), 0x60);
    EXPECT_TRUE (panel.said.empty());
    // The flash lasts its quarter of a second however long a busy machine takes to deliver the timer (up to 10 s).
    for (int i = 0; i < 1000 && panel.saidValues ("Logo").empty(); ++i)
        pumpMessages (10);
    // Messages run a little longer, so that a value said a second time would be caught by the
    // count below.
    pumpMessages (50);
    ASSERT_EQ (panel.saidValues ("Logo").size(), 1u);
    EXPECT_FALSE (decoration->isPressed());
}

TEST (fileSelector, takesAChosenFileSaysItAndClosesTheChoice)
{
    // Stands in for the open file dialog and counts how often it is closed. The test keeps its own
    // pointer to it, so the count can still be read after the selector has let go of the choice.
    struct fakeChoice : jControlFileSelector::openChoice
    {
        void close() override { ++*closed; }
        std::shared_ptr<int> closed = std::make_shared<int> (0);
    };
    auto choice = std::make_shared<fakeChoice>();
    const auto previous = jControlFileSelector::fileChoiceOpener;
    // The opener is static, so this replaces the dialog for all selectors. Returning a choice
    // object is what makes hasOpenChoice true after the click.
    jControlFileSelector::fileChoiceOpener = [choice] (const jControlFileSelector::choiceRequest&) { return choice; };

    recordingPanel panel;
    panel.setSize (200, 120);
    auto* selector = addControl<jControlFileSelector> (panel, "IR");
    selector->setChoice ("impulses", "*.wav", true, false, -1);
    selector->setBounds (0, 0, 120, 22);
    selector->mouseDown (eventOn (*selector, { 5, 5 }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (selector->getLastRequest().wildcard, "*.wav");
    EXPECT_TRUE (selector->hasOpenChoice());
    // A word that brings no file is not passed on to the panel.
    selector->say ("done");
    EXPECT_TRUE (panel.said.empty());
    // Of the texts that come with the file, the last one, the path relative to the impulse folder,
    // becomes the value. It is said once under the control's name, the choice is closed once, and
    // asking for the file afterwards gives the same path.
    selector->say ("file", "a.wav", "/x/impulses/a.wav", "impulses/a.wav");
    ASSERT_EQ (panel.saidValues ("IR").size(), 1u);
    EXPECT_EQ (panel.saidValues ("IR")[0].toString(), "impulses/a.wav");
    EXPECT_EQ (*choice->closed, 1);
    EXPECT_FALSE (selector->hasOpenChoice());
    EXPECT_EQ (selector->ask ("file").toString(), "impulses/a.wav");
    jControlFileSelector::fileChoiceOpener = previous;
}
} // namespace tubeforge::test
