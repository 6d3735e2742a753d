// The control panel: loading a panel file (a small fixture), the factory's table, the builder rules, bad files.
#include "controltestsupport.h"
#include "guitestsupport.h"

#include "gui/controls/barmeter.h"
#include "gui/controls/button.h"
#include "gui/controls/fader.h"
#include "gui/controls/filmstripknob.h"
#include "gui/controls/led.h"
#include "gui/controls/textdisplay.h"
#include "gui/controls/textlabel.h"
#include "gui/panel/builderrules.h"
#include "gui/panel/controlfactory.h"
#include "platform/notifier.h"

#include <gtest/gtest.h>

namespace tubeforge::test
{
namespace
{
// The pointers still belong to the panel, so they are valid only as long as it keeps its controls.
// Children that are not jControl objects, such as a plain text button, are not in the list.
std::vector<jControl*> controlsOf (const jControlPanel& panel)
{
    std::vector<jControl*> out;
    panel.getControls (out);
    return out;
}

// The small fixture panel, loaded.
struct smallPanel
{
    smallPanel()
    {
        // The file has to be in the archive before the panel is loaded from it.
        archive.addFixture ("smallpanel.xml");
        loaded = panel.loadFromXml (archive.get(), "smallpanel.xml");
    }
    // Members are destroyed in reverse order, so the archive, declared first, outlives the panel
    // that was loaded from it.
    fixtureArchive archive;
    recordingPanel panel;
    bool loaded = false;
};

// Counts by dynamic_cast, so a control of a class derived from Kind is counted as well.
template <typename Kind>
int countOf (const jControlPanel& panel)
{
    int n = 0;
    for (auto* c : controlsOf (panel))
        if (dynamic_cast<Kind*> (c) != nullptr)
            ++n;
    return n;
}
} // namespace

TEST (controlPanel, loadsTheSmallFixturePanelWithEveryKnownControl)
{
    recordingNotifier notes;
    // Declared after the recorder, the scope ends first, so the notifier in use never points at a
    // destroyed recorder.
    scopedNotifier scope (notes);
    smallPanel fixture;
    ASSERT_TRUE (fixture.loaded);
    auto& panel = fixture.panel;
    // The background picture gives the size, not cx and cy.
    EXPECT_EQ (panel.getWidth(), 400);
    EXPECT_EQ (panel.getHeight(), 160);
    EXPECT_EQ (countOf<jControlFilmstrip> (panel), 3);
    EXPECT_EQ (countOf<jControlButton> (panel), 2);
    EXPECT_EQ (countOf<jControlHSlider> (panel), 1);
    EXPECT_EQ (countOf<jControlLED> (panel), 1);
    EXPECT_EQ (countOf<jControlMeters> (panel), 1);
    EXPECT_EQ (countOf<jControlTextLabel> (panel), 1);
    EXPECT_EQ (countOf<jControlTextDisplay> (panel), 1);
    // The kinds counted above add up to 3 + 2 + 1 + 1 + 1 + 1 + 1 = 10, so the total also covers a
    // control of another kind.
    EXPECT_EQ (controlsOf (panel).size(), 11u);

    // The unknown tag is reported and skipped; the elements after it were still read.
    ASSERT_EQ (panel.getLoadProblems().size(), 1);
    EXPECT_EQ (panel.getLoadProblems()[0], "Unknown control kind <jControlMysteryKnob>.");
    // An unknown tag goes into the panel's list of problems and is not shown to the user.
    EXPECT_TRUE (notes.texts().isEmpty());

    // The name is written in small letters here and as Gain in other tests: controls are found
    // without regard to case.
    auto* gain = dynamic_cast<jControlFilmstrip*> (panel.findControl ("gain"));
    ASSERT_NE (gain, nullptr);
    EXPECT_EQ (gain->getBounds(), juce::Rectangle<int> (20, 30, 60, 76));
    EXPECT_DOUBLE_EQ ((double) gain->getEntry (0).value, 6.5);
    // Loading connects the control to the panel in both roles. Without them the panel would
    // neither hear of changes nor receive what the control says.
    EXPECT_EQ (gain->getListener(), &panel);
    EXPECT_EQ (gain->getMessageTarget(), &panel);

    auto* channel = panel.findControl ("Channel");
    ASSERT_NE (channel, nullptr);
    EXPECT_TRUE (channel->getEntry (0).isInteger);
    EXPECT_EQ (channel->tipformat_integer, juce::StringArray ({ "Clean", "Crunch", "Lead" }));

    auto* boost = dynamic_cast<jControlButton*> (panel.findControl ("Boost"));
    ASSERT_NE (boost, nullptr);
    EXPECT_TRUE (boost->isMomentary());

    // The text button without a label.
    juce::TextButton* textButton = nullptr;
    // The text button is a plain JUCE button and no jControl, so it can't be reached through
    // findControl and is looked for among the child components.
    for (auto* child : panel.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child))
            textButton = b;
    ASSERT_NE (textButton, nullptr);
    EXPECT_EQ (textButton->getButtonText(), "<error>");
}

// The answers are keyed by the controls' names. A repoll asks for each of them and puts the answer
// into the binding, so values can be read back from the panel afterwards. The path ends up as the
// short name on the display, which shows that the answer also reached the control's text.
TEST (controlPanel, aRepollAsksEveryControlAndDeliversTheAnswers)
{
    smallPanel fixture;
    ASSERT_TRUE (fixture.loaded);
    auto& panel = fixture.panel;
    panel.answers["Gain"] = 2.5;
    panel.answers["Channel"] = 2;
    panel.answers["Cabinet"] = "C:\\IRs\\cabs.sa/Green 4x12.wav";
    panel.repollControls (false);
    EXPECT_DOUBLE_EQ ((double) panel.getControlValue ("Gain"), 2.5);
    EXPECT_EQ ((int) panel.getControlValue ("Channel"), 2);
    auto* display = dynamic_cast<jControlTextDisplay*> (panel.findControl ("Cabinet"));
    ASSERT_NE (display, nullptr);
    EXPECT_EQ (display->getShownText(), "cabs: Green 4x12");
}

TEST (controlPanel, snapshotsAtZoomOneAndOneAndAHalfShowTheControls)
{
    smallPanel fixture;
    ASSERT_TRUE (fixture.loaded);
    auto& panel = fixture.panel;
    panel.answers["OutputLevel"] = 0.7;
    panel.answers["Cabinet"] = "cabs.sa/Green 4x12.wav";
    panel.answers["Bright"] = 1;
    // The answers are put into the controls before the picture is taken; otherwise it would show
    // the values from the file.
    panel.repollControls (false);
    for (auto* c : controlsOf (panel))
        if (auto* led = dynamic_cast<jControlLED*> (c))
            led->checkValue();
    testWindow window (400, 160);
    window.content().addAndMakeVisible (panel);
    // The same panel is drawn at both sizes. The picture must grow with the zoom, from 400 pixels
    // wide to 400 * 1.5 = 600, and each size gets its own file name so that the second does not
    // overwrite the first.
    for (const float zoom : { 1.0f, 1.5f })
    {
        const auto name = "controlPanel_smallPanel_zoom" + juce::String (zoom == 1.0f ? "100" : "150");
        const auto image = snapshot (panel, name, zoom);
        EXPECT_EQ (image.getWidth(), juce::roundToInt (400 * zoom));
        EXPECT_TRUE (screenshotFolder().getChildFile (name + ".png").existsAsFile());
        // The knob's amber pointer is on the picture (not just the background).
        const auto gain = panel.findControl ("Gain")->getBounds();
        int amberish = 0;
        // Bounds are in panel units and the picture is in pixels, so they are multiplied by the
        // zoom. At 1.5 the knob at 20, 30 with 60 by 76 covers columns 30 to 119 and rows 45 to
        // 158.
        for (int y = (int) (gain.getY() * zoom); y < (int) (gain.getBottom() * zoom); ++y)
            for (int x = (int) (gain.getX() * zoom); x < (int) (gain.getRight() * zoom); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                // Amber means much red, a fair amount of green and little blue. Limits are used
                // instead of one exact colour because smoothing and scaling blend the pointer's
                // edges.
                if (c.getRed() > 180 && c.getGreen() > 110 && c.getBlue() < 110)
                    ++amberish;
            }
        EXPECT_GT (amberish, 10) << name;
    }
}

// findTag returns the place of a tag in the table, from 0 to 27, or -1 when there is none. The
// last check matters most: jControlMeter is the beginning of two known tags and must still not
// match.
TEST (controlFactory, hasTwentyEightTagsMatchedWholeAndIgnoringCase)
{
    EXPECT_EQ (controlfactory::tags().size(), 28);
    EXPECT_EQ (controlfactory::findTag ("JCONTROLFILMSTRIP"), 0);
    EXPECT_EQ (controlfactory::findTag ("jcontrolmeters"), 3);
    EXPECT_EQ (controlfactory::findTag ("jControlMetersStandard"), 24);
    EXPECT_EQ (controlfactory::findTag ("jGraph"), 27);
    EXPECT_EQ (controlfactory::findTag ("jControlMeter"), -1);
}

TEST (controlFactory, everyKindOfThisFolderIsRegistered)
{
    // A tag can be in the table without having a builder, so the builders are checked separately.
    // The tag is added to the message, because the loop would otherwise not tell which one failed.
    for (const auto* tag : { "jControlFilmstrip", "jControlTextDisplay", "jControlFileSelector", "jControlMeters",
                             "jControlNeedleDisplay", "jControlButton", "jControlTextLabel", "jControlDecoration",
                             "jControlHSlider", "jControlVSlider", "jControlSlideshow", "jControlLED", "jControlGroup" })
        EXPECT_TRUE (controlfactory::hasBuilder (tag)) << tag;
}

// The letters run from _A at the right end to _J at the left. The threshold is a panel width below
// which the place no longer counts: 300 is above 285, so a knob at x = 0 gets _J, but it is below
// 385, so a button at the same place gets _E.
struct letterCase
{
    const char* name;
    int panelWidth, x, cx, threshold;
    const char* letter;
};

class positionLetter : public ::testing::TestWithParam<letterCase>
{
};

TEST_P (positionLetter, followsThePlaceOnThePanel)
{
    const auto& p = GetParam();
    EXPECT_EQ (panelxml::positionLetter (p.panelWidth, p.x, p.cx, p.threshold), p.letter);
}

INSTANTIATE_TEST_SUITE_P (
    builderRules, positionLetter,
    ::testing::Values (letterCase { "rightEnd", 900, 850, 40, 285, "_A" }, letterCase { "leftEnd", 900, 0, 40, 285, "_J" },
                       letterCase { "secondFromLeft", 900, 100, 40, 285, "_I" },
                       letterCase { "middle", 900, 430, 40, 285, "_E" },
                       letterCase { "narrowPanelKnob", 300, 0, 40, 285, "_J" },
                       letterCase { "narrowPanelButton", 300, 0, 40, 385, "_E" }),
    [] (const auto& info) { return std::string (info.param.name); });

// At x = 610 on a panel 900 wide both controls ask for the strip with _C, and both of those files
// are deleted before loading. The button is still built with another letter's strip, while the
// knob is left out and leaves no empty child behind.
TEST (builderRules, aButtonFallsBackToAnotherLetterWhileAKnobGivesUp)
{
    fixtureArchive archive;
    archive.folder().getChildFile ("button_C.b.filmstrip").deleteFile();
    archive.folder().getChildFile ("knob_C.r.filmstrip").deleteFile();
    archive.addText ("panel.xml", "<jControlPanel cx=\"900\" cy=\"100\">"
                                  "<jControlButton x=\"610\" y=\"0\" cx=\"40\" filmstrip_p=\"button\" MapName=\"B\"/>"
                                  "<jControlFilmstrip x=\"610\" y=\"0\" cx=\"40\" filmstrip_p=\"knob\" MapName=\"K\"/>"
                                  "</jControlPanel>");
    recordingPanel panel;
    panel.loadFromXml (archive.get(), "panel.xml");
    EXPECT_NE (panel.findControl ("B"), nullptr);
    EXPECT_EQ (panel.findControl ("K"), nullptr);
    EXPECT_EQ (panel.getNumChildComponents(), 1);
    // Asks the rule directly which strip replaces the missing one: the letter changes to _A and
    // the rest of the name stays.
    EXPECT_EQ (jControlButton::fallbackStripName (archive.get(), "button_C.b.filmstrip", "_C"), "button_A.b.filmstrip");
}

// Holds the attributes as they stand in the panel file and the binding expected from them. The
// value is compared as text, so an empty string means that no value was set.
struct commonAttributeCase
{
    const char* name;
    const char* attributes;
    bool isInteger;
    double fMin, fMax;
    int iMin, iMax;
    const char* value;
};

class commonAttributes : public ::testing::TestWithParam<commonAttributeCase>
{
};

TEST_P (commonAttributes, setTheFirstBinding)
{
    const auto& p = GetParam();
    fixtureArchive archive;
    // The attributes are placed into the XML as they are, so each case has to bring its own
    // quotes.
    archive.addText ("panel.xml", juce::String ("<jControlPanel cx=\"100\" cy=\"100\"><jControlTextLabel MapName=\"V\" ")
                                      + p.attributes + "/></jControlPanel>");
    recordingPanel panel;
    panel.loadFromXml (archive.get(), "panel.xml");
    auto* c = panel.findControl ("V");
    ASSERT_NE (c, nullptr);
    const auto& e = c->getEntry (0);
    EXPECT_EQ (e.isInteger, p.isInteger);
    EXPECT_DOUBLE_EQ (e.fMin, p.fMin);
    EXPECT_DOUBLE_EQ (e.fMax, p.fMax);
    EXPECT_EQ (e.iMin, p.iMin);
    EXPECT_EQ (e.iMax, p.iMax);
    EXPECT_EQ (e.value.toString(), p.value);
}

// A lower limit is what creates a range. fMin alone gives a real binding whose maximum is 1 and
// whose value is 0.5, whatever the minimum; fMax alone changes nothing. When both kinds are given
// the binding is an integer one starting at 0, but the real limits 1 and 2 are still stored.
INSTANTIATE_TEST_SUITE_P (
    builderRules, commonAttributes,
    ::testing::Values (commonAttributeCase { "realFromMinAlone", "fMin=\"10\"", false, 10.0, 1.0, 0, 0, "0.5" },
                       commonAttributeCase { "maxWithoutMinIsIgnored", "fMax=\"10\"", false, 0.0, 0.0, 0, 0, "" },
                       commonAttributeCase { "integerRange", "iMin=\"0\" iMax=\"3\" iInitialValue=\"2\"", true, 0.0, 0.0, 0, 3, "2" },
                       commonAttributeCase { "bothMakeAnIntegerBinding", "fMin=\"1\" fMax=\"2\" iMin=\"0\" iMax=\"5\"", true,
                                             1.0, 2.0, 0, 5, "0" }),
    [] (const auto& info) { return std::string (info.param.name); });

// Centring is switched on by the text 1 alone, and true does not count, unlike the more generous
// parseBool. The second name becomes a second binding of the same control and not a name by which
// the control can be found.
TEST (builderRules, centredTextOnlyForOneAndTheSecondNameAppendsABinding)
{
    fixtureArchive archive;
    archive.addText ("panel.xml", "<jControlPanel cx=\"100\" cy=\"100\">"
                                  "<jControlTextLabel MapName=\"A\" bCentreText=\"1\" MapName2nd=\"A2\"/>"
                                  "<jControlTextLabel MapName=\"B\" bCentreText=\"true\"/></jControlPanel>");
    recordingPanel panel;
    panel.loadFromXml (archive.get(), "panel.xml");
    ASSERT_NE (panel.findControl ("A"), nullptr);
    ASSERT_NE (panel.findControl ("B"), nullptr);
    EXPECT_TRUE (panel.findControl ("A")->bCentreText);
    EXPECT_FALSE (panel.findControl ("B")->bCentreText);
    EXPECT_EQ (panel.findControl ("A")->getNumEntries(), 2);
    EXPECT_EQ (panel.findControl ("B")->getNumEntries(), 1);
    EXPECT_EQ (panel.findControl ("A2"), nullptr);
}

// A colour is read from its last eight hex digits, so 12ff102030 gives ff102030 and a leading 0x
// does no harm. The boolean reader ignores leading spaces and case and takes an empty text as
// false.
TEST (builderRules, colourAndBooleanTextsFollowThePanelFormat)
{
    EXPECT_EQ (panelxml::parseColour ("0xff000000").getARGB(), 0xff000000u);
    EXPECT_EQ (panelxml::parseColour ("ff102030").getARGB(), 0xff102030u);
    EXPECT_EQ (panelxml::parseColour ("12ff102030").getARGB(), 0xff102030u);
    EXPECT_TRUE (panelxml::parseBool ("  yes"));
    EXPECT_TRUE (panelxml::parseBool ("True"));
    EXPECT_FALSE (panelxml::parseBool ("no"));
    EXPECT_FALSE (panelxml::parseBool (""));
}

// A failed load is not remembered: two requests give two messages. The null result is how a caller
// learns that there is no such typeface.
TEST (builderRules, aMissingTypefaceIsToldEveryTimeItIsAskedFor)
{
    recordingNotifier notes;
    scopedNotifier scope (notes);
    fixtureArchive archive;
    recordingPanel panel;
    EXPECT_EQ (panel.loadTypeface ("Fancy", archive.get()), nullptr);
    EXPECT_EQ (panel.loadTypeface ("Fancy", archive.get()), nullptr);
    ASSERT_EQ (notes.texts().size(), 2);
    EXPECT_EQ (notes.texts()[0], "Missing font \"Fancy\". Will use default font instead, but you may want to recover "
                                 "the missing font.");
}

// controlsBuilt tells how much of the panel survives the fault, and toldToUser whether the message
// also goes to the notifier or stays in the panel's list.
struct badPanelCase
{
    const char* name;
    const char* text;
    int controlsBuilt;
    const char* problem;  // the start of the first problem reported
    bool toldToUser;
};

class badPanelFile : public ::testing::TestWithParam<badPanelCase>
{
};

// The result of loading is not looked at, since some of these files still give a usable panel.
// What counts is how many controls were built, how the first problem begins and whether the user
// was told.
TEST_P (badPanelFile, getsAClearErrorAndBuildsWhatItCan)
{
    const auto& p = GetParam();
    recordingNotifier notes;
    scopedNotifier scope (notes);
    fixtureArchive archive;
    archive.addText ("bad.xml", p.text);
    recordingPanel panel;
    panel.loadFromXml (archive.get(), "bad.xml");
    EXPECT_EQ ((int) controlsOf (panel).size(), p.controlsBuilt);
    // The first problem is read on the next line, so the test stops here when the list is empty.
    ASSERT_FALSE (panel.getLoadProblems().isEmpty());
    EXPECT_TRUE (panel.getLoadProblems()[0].startsWith (p.problem)) << panel.getLoadProblems()[0];
    EXPECT_EQ (notes.texts().size() == 1, p.toldToUser);
    if (p.toldToUser)
    {
        // The user gets the same words that the panel keeps in its list.
        EXPECT_EQ (notes.texts()[0], panel.getLoadProblems()[0]);
    }
}

// A file that is not valid XML, or has the wrong root, builds nothing and is told to the user; the
// unclosed element shows that not even the label read before the break is kept. An empty file also
// builds nothing but is only listed. Faults of a single element or of the background are listed
// too, and the label after them is still built.
INSTANTIATE_TEST_SUITE_P (
    controlPanel, badPanelFile,
    ::testing::Values (
        badPanelCase { "notXml", "this is not xml", 0, "The panel file \"bad.xml\" is not valid XML", true },
        badPanelCase { "unclosedElement", "<jControlPanel cx=\"10\" cy=\"10\"><jControlTextLabel MapName=\"A\">", 0,
                       "The panel file \"bad.xml\" is not valid XML", true },
        badPanelCase { "wrongRoot", "<panel cx=\"10\" cy=\"10\"/>", 0,
                       "The panel file \"bad.xml\" starts with <panel> instead of <jControlPanel>.", true },
        badPanelCase { "emptyFile", "", 0, "The panel file \"bad.xml\" is missing or empty.", false },
        badPanelCase { "kindOfAnotherFolder",
                       "<jControlPanel cx=\"10\" cy=\"10\"><jControlKnob/><jControlTextLabel MapName=\"A\"/></jControlPanel>", 1,
                       "Unknown control kind <jControlKnob>.", false },
        badPanelCase { "knobWithoutStrip",
                       "<jControlPanel cx=\"10\" cy=\"10\"><jControlFilmstrip x=\"1\" y=\"2\" filmstrip_p=\"nothing\"/>"
                       "<jControlTextLabel MapName=\"A\"/></jControlPanel>",
                       1, "The control <jControlFilmstrip> at 1, 2 could not be built", false },
        badPanelCase { "missingBackground",
                       "<jControlPanel background=\"gone\" cx=\"10\" cy=\"10\"><jControlTextLabel MapName=\"A\"/></jControlPanel>",
                       1, "The background image \"gone\" is missing.", false }),
    [] (const auto& info) { return std::string (info.param.name); });

// Removing a child in JUCE does not delete it, so from here on the control belongs to the test.
// The panel must notice the removal by itself: the next repoll leaves the control out, the count
// falls from 11 to 10 and the name is no longer found.
TEST (controlPanel, aControlRemovedByASubclassIsNeitherPolledNorKept)
{
    smallPanel fixture;
    ASSERT_TRUE (fixture.loaded);
    auto& panel = fixture.panel;
    auto* gain = panel.findControl ("Gain");
    panel.removeChildComponent (gain);
    panel.repollControls (true);
    EXPECT_EQ (controlsOf (panel).size(), 10u);
    EXPECT_EQ (panel.findControl ("Gain"), nullptr);
    // Deleted at the end, after the last use of the panel's list, because the panel will no longer
    // do it.
    delete gain;
}
} // namespace tubeforge::test

namespace tubeforge::test
{
TEST (controlPanel, asksTheLookAndFeelForItsBackgroundAndFillsWithItsColour)
{
    fixtureArchive archive;
    archive.addText ("shaded.xml", "<jControlPanel cx=\"120\" cy=\"60\" background_look_and_feel=\"yes\"/>");
    // This panel has no cx and cy and takes its size from the picture. The colour is opaque black,
    // so the pixel checked at 200, 80 must be black and not a part of the picture.
    archive.addText ("black.xml", "<jControlPanel background=\"panel\" col=\"ff000000\"/>");
    recordingPanel shaded, black;
    ASSERT_TRUE (shaded.loadFromXml (archive.get(), "shaded.xml"));
    ASSERT_TRUE (black.loadFromXml (archive.get(), "black.xml"));
    const auto shadedImage = snapshot (shaded, "controlPanel_lookAndFeelBackground");
    // The middle of the 120 by 60 panel must be opaque: with neither picture nor colour in the
    // file, the look and feel is what has to fill it.
    EXPECT_EQ (shadedImage.getPixelAt (60, 30).getAlpha(), 255);
    const auto blackImage = black.createComponentSnapshot (black.getLocalBounds());
    EXPECT_EQ (blackImage.getPixelAt (200, 80).getARGB(), 0xff000000u);
}
} // namespace tubeforge::test
