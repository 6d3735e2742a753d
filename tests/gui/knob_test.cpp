// The filmstrip knob driven by mouse events delivered through a desktop window, as a player's clicks would be.
#include "controltestsupport.h"
#include "guitestsupport.h"

#include "gui/controls/bubble.h"
#include "gui/controls/filmstripknob.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tubeforge::test
{
namespace
{
// A panel in a window holding one knob (60 x 76) at (20, 20) bound to "Gain".
struct knobOnPanel
{
    // Builds the fixture in dependency order: the panel goes into the window, the knob into the
    // panel, and then the name, strip and bounds are set. The fixture keeps the knob as a plain
    // pointer and does not delete it itself.
    knobOnPanel()
    {
        window.content().addAndMakeVisible (panel);
        panel.setBounds (0, 0, 200, 140);
        knob = new jControlFilmstrip();
        panel.addControlFromXml (knob, nullptr);
        knob->setMapName ("Gain", 0);
        // The strip has 31 frames, so the frame index runs from 0 to 30; the reversal test relies
        // on both ends.
        knob->setStrip (fixtureArchive::knobFrames (60, 76, 31), 31, {}, 100.0f, false);
        knob->setBounds (20, 20, 60, 76);
    }

    void integerRange (int lo, int hi, int value)
    {
        auto& e = knob->getEntry (0);
        e.isInteger = true;
        e.iMin = lo;
        e.iMax = hi;
        e.value = value;
        // Announced after range and value are both written, so the knob does not react to a
        // half-set entry. realRange makes no such call.
        knob->valueChanged();
    }

    // The default fLog of -1 gives a linear taper: the double-click test expects 5.0 at mid travel
    // of 0 .. 10 with it.
    void realRange (double lo, double hi, double value, double fLog = -1.0)
    {
        auto& e = knob->getEntry (0);
        e.isInteger = false;
        e.fMin = lo;
        e.fMax = hi;
        e.fLog = fLog;
        e.value = value;
    }

    // In panel coordinates, (50, 58) for the bounds set above. The panel lies at (0, 0) of the
    // window's content, so the same point can be handed to the window's mouse calls.
    juce::Point<int> centre() const { return knob->getBounds().getCentre(); }

    // Presses the knob, moves the mouse by (dx, dy) with the button held, lets the drag tick run, releases.
    void drag (int dx, int dy)
    {
        const auto c = centre();
        window.mouseMove (c);
        window.mouseDown (c);
        // A second mouseDown at the new position is the move with the button still held; mouseMove
        // serves for the approach before the press.
        window.mouseDown (c + juce::Point<int> (dx, dy));
        pumpMessages (40);
        window.mouseUp (c + juce::Point<int> (dx, dy));
        // Gives the knob time after the release, so that a test can read the settled animated
        // value as well as the entry.
        pumpMessages (150);
    }

    // Declared before the panel and so destroyed after it: the panel leaves a window that still
    // exists.
    testWindow window { 200, 140 };
    recordingPanel panel;
    jControlFilmstrip* knob = nullptr;
};
} // namespace

TEST (filmstripKnob, anIntegerKnobDraggedTwentyPixelsUpStepsOnceAndSaysOneInteger)
{
    knobOnPanel k;
    k.integerRange (0, 4, 1);
    k.drag (0, -20);
    const auto said = k.panel.saidValues ("Gain");
    // One message for the whole gesture: the press, the drag tick and the release must not repeat
    // the value.
    ASSERT_EQ (said.size(), 1u);
    EXPECT_TRUE (said[0].isInt());
    EXPECT_EQ ((int) said[0], 2);
    EXPECT_EQ ((int) k.knob->getEntry (0).value, 2);
    EXPECT_DOUBLE_EQ (k.knob->getAnimatedValue(), 2.0);
}

// Nine pixels up must give no step and no message, while the twenty pixels of the test above give
// exactly one step.
TEST (filmstripKnob, anIntegerKnobDraggedTenPixelsDoesNotStepYet)
{
    knobOnPanel k;
    k.integerRange (0, 4, 1);
    k.drag (0, -9);
    EXPECT_TRUE (k.panel.saidValues ("Gain").empty());
    EXPECT_EQ ((int) k.knob->getEntry (0).value, 1);
}

TEST (filmstripKnob, aContinuousKnobDraggedUpRisesAndItsGestureReachesTheHost)
{
    knobOnPanel k;
    k.realRange (0.0, 10.0, 5.0);
    // The panel's scripted answer to the knob's query. The number comes back in each automation
    // line checked below, which ties the gesture to this parameter.
    k.panel.answers["get automation type|Gain"] = 2;
    k.drag (0, -30);
    const auto said = k.panel.saidValues ("Gain");
    ASSERT_FALSE (said.empty());
    EXPECT_GT ((double) said.back(), 5.0);
    // At least a begin, one value and an end. The number of values depends on how the drag is
    // delivered, so the end is looked up from the back of the list.
    ASSERT_GE (k.panel.automation.size(), 3);
    EXPECT_EQ (k.panel.automation[0], "begin 2");
    EXPECT_TRUE (k.panel.automation[1].startsWith ("value 2 "));
    EXPECT_EQ (k.panel.automation[k.panel.automation.size() - 1], "end 2");
}

TEST (filmstripKnob, aGestureEndsOnMouseUpEvenWhenTheControlWasDisabledMeanwhile)
{
    knobOnPanel k;
    k.realRange (0.0, 10.0, 5.0);
    k.panel.answers["get automation type|Gain"] = 4;
    const auto c = k.centre();
    k.window.mouseMove (c);
    k.window.mouseDown (c);
    // The index is taken at the press and is -1 when no gesture is open.
    ASSERT_EQ (k.knob->getGestureIndex(), 4);
    // Disabled between press and release. If the release were then ignored, the host would keep a
    // gesture that had begun and not ended.
    k.knob->setEnabled (false);
    k.window.mouseUp (c);
    EXPECT_EQ (k.knob->getGestureIndex(), -1);
    EXPECT_TRUE (k.panel.automation.contains ("end 4"));
}

struct doubleClickCase
{
    const char* name;
    double fLog;
    // The value at half travel of 0 .. 10. For fLog 3 it agrees with 10 * (e^1.5 - 1) / (e^3 - 1)
    // = 10 * 3.4817 / 19.0855 = 1.8243.
    double expected;
};

class filmstripKnobDoubleClick : public ::testing::TestWithParam<doubleClickCase>
{
};

TEST_P (filmstripKnobDoubleClick, resetsToMidTravelAndSaysIt)
{
    knobOnPanel k;
    // Starts at 9, away from both expected results, so a reset that did nothing would fail.
    k.realRange (0.0, 10.0, 9.0, GetParam().fLog);
    const auto c = k.centre();
    k.window.mouseMove (c);
    // Two clicks at one point with no pumping between them, so that they count as a double click.
    k.window.click (c);
    k.window.click (c);
    pumpMessages (30);
    const auto said = k.panel.saidValues ("Gain");
    ASSERT_FALSE (said.empty());
    EXPECT_NEAR ((double) said.back(), GetParam().expected, 1e-3);
    EXPECT_NEAR ((double) k.knob->getEntry (0).value, GetParam().expected, 1e-3);
}

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P (taper, filmstripKnobDoubleClick,
                          ::testing::Values (doubleClickCase { "linear", -1.0, 5.0 },
                                             doubleClickCase { "logarithmic3", 3.0, 1.8243 }),
                          [] (const auto& info) { return std::string (info.param.name); });

// Calls the handler directly, so no press or drag can change the value. The start of 4 is not the
// middle of 0 .. 4, so a reset to 2 would show.
TEST (filmstripKnob, aDoubleClickLeavesAnIntegerKnobAlone)
{
    knobOnPanel k;
    k.integerRange (0, 4, 4);
    k.knob->controlMouseDoubleClick (eventOn (*k.knob, {}, {}, 2));
    EXPECT_TRUE (k.panel.saidValues ("Gain").empty());
    EXPECT_EQ ((int) k.knob->getEntry (0).value, 4);
}

TEST (filmstripKnob, theWheelStepsAnIntegerKnobAndStopsAtItsEnd)
{
    knobOnPanel k;
    k.integerRange (0, 4, 4);
    juce::MouseWheelDetails up { 0.0f, 0.5f, false, false, false };
    const auto e = eventOn (*k.knob);
    // At the top of the range the value stays 4, yet the knob still says it: this is the first of
    // the two messages counted below.
    k.knob->mouseWheelMove (e, up);
    EXPECT_EQ ((int) k.knob->getEntry (0).value, 4);
    juce::MouseWheelDetails down { 0.0f, -0.5f, false, false, false };
    k.knob->mouseWheelMove (e, down);
    EXPECT_EQ ((int) k.knob->getEntry (0).value, 3);
    const auto said = k.panel.saidValues ("Gain");
    ASSERT_EQ (said.size(), 2u);
    EXPECT_EQ ((int) said[1], 3);
}

TEST (filmstripKnob, aReversedKnobShowsItsMaximumOnTheFirstFrame)
{
    knobOnPanel k;
    k.realRange (0.0, 1.0, 1.0);
    k.knob->setReversed (true);
    // Rendered by hand after each change, so the shown frame can be read without waiting for a
    // repaint.
    k.knob->renderFaceNow();
    EXPECT_EQ (k.knob->getShownFrame(), 0);
    k.knob->setReversed (false);
    k.knob->renderFaceNow();
    EXPECT_EQ (k.knob->getShownFrame(), 30);
}

TEST (filmstripKnob, aClickOnATransparentCornerFallsThroughToThePanel)
{
    knobOnPanel k;
    k.realRange (0.0, 1.0, 0.5);
    k.knob->renderFaceNow();
    // Local coordinates: (0, 0) is the corner and (30, 38) the middle of the 60 x 76 face. A false
    // hit test makes JUCE offer the click to what lies behind.
    EXPECT_FALSE (k.knob->hitTest (0, 0));
    EXPECT_TRUE (k.knob->hitTest (30, 38));
}

TEST (filmstripKnob, theReflectionColourAveragesFourPointsOfThePanelPicture)
{
    juce::Image bg (juce::Image::ARGB, 100, 100, true);
    bg.clear ({ 0, 0, 50, 100 }, juce::Colour (0xff400000));
    bg.clear ({ 50, 0, 50, 100 }, juce::Colour (0xff004000));
    const auto c = jControlFilmstrip::reflectionColour (bg, 10, 10, 80, 80);
    // Two sample points fall in each half: red is (0x40 + 0x40 + 0 + 0) / 4 = 0x20, and green
    // likewise. An image that is null gives fully transparent black instead.
    EXPECT_EQ (c.getARGB(), 0xff202000u);
    EXPECT_EQ (jControlFilmstrip::reflectionColour ({}, 0, 0, 10, 10).getARGB(), 0u);
}
} // namespace tubeforge::test

namespace tubeforge::test
{
namespace
{
// The knob's window placed at x on the screen, the knob at 6.5 of 0 .. 10, the mouse over it: its bubble.
jBubbleMessageComponent* hoverKnobAt (knobOnPanel& k, int x)
{
    k.window.content().setTopLeftPosition (x, 200);
    pumpMessages (20);
    k.realRange (0.0, 10.0, 6.5);
    // The caret parts title and explanation; the bubble's plain text has an empty line in its
    // place.
    k.knob->tipformat = "Gain %.1f^Turn up for more drive";
    k.window.mouseMove (k.centre());
    // The first move enters the knob, this one moves within it.
    k.window.mouseMove (k.centre() + juce::Point<int> (1, 0));
    return k.knob->getBubble();
}
} // namespace

TEST (filmstripKnob, hoveringShowsTheValueInABubbleBesideTheKnob)
{
    knobOnPanel k;
    auto* bubble = hoverKnobAt (k, 400); // room for the bubble on the left
    ASSERT_NE (bubble, nullptr);
    EXPECT_EQ (bubble->getDelay(), 250);
    EXPECT_EQ (bubble->getPlainText(), "Gain 6.5\n\nTurn up for more drive");
    // Shows the bubble without waiting for its delay of 250.
    k.knob->showBubbleNow();
    EXPECT_TRUE (bubble->isShown());
    EXPECT_GE (bubble->getFade(), 1.0f);
    EXPECT_FLOAT_EQ (bubble->getAlpha(), 1.0f);
    // Left of the knob, pointing at its middle.
    const auto knobOnScreen = k.knob->getScreenBounds();
    // With the window at 400 the knob starts at 420 on the screen, so the bubble points at 404.
    EXPECT_EQ (bubble->getTarget().getX(), knobOnScreen.getX() - 16);
    EXPECT_LT (bubble->getBounds().getRight(), knobOnScreen.getX());
    snapshot (*bubble, "filmstripKnob_valueBubble");
    // Inside the panel but outside the knob, which ends at (80, 96). The bubble pointer must not
    // be used after this.
    k.window.mouseMove ({ 190, 130 });
    EXPECT_EQ (k.knob->getBubble(), nullptr);
}

// A knob at the left edge of the screen shows its bubble on its right rather than cut off by the edge.
TEST (filmstripKnob, theBubbleOfAKnobAtTheScreensEdgeStaysOnTheScreen)
{
    knobOnPanel k;
    // The knob now starts 20 pixels from the screen's edge, too little for a bubble on its left.
    auto* bubble = hoverKnobAt (k, 0);
    ASSERT_NE (bubble, nullptr);
    k.knob->showBubbleNow();
    const auto knobOnScreen = k.knob->getScreenBounds();
    EXPECT_GT (bubble->getScreenBounds().getX(), knobOnScreen.getRight());
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (knobOnScreen);
    ASSERT_NE (display, nullptr);
    EXPECT_TRUE (display->userArea.contains (bubble->getScreenBounds())) << bubble->getScreenBounds().toString();
    k.window.mouseMove ({ 190, 130 });
}
} // namespace tubeforge::test

namespace tubeforge::test
{
// A knob in a scrolled rack: after a click on it, Up and Down turn the knob and leave the rack where it is.
TEST (filmstripKnob, upAndDownOnAClickedKnobTurnItAndDoNotScrollTheRack)
{
    testWindow window (200, 140);
    juce::Viewport rack;
    recordingPanel panel;
    window.content().addAndMakeVisible (rack);
    rack.setBounds (0, 0, 200, 140);
    panel.setSize (180, 600);
    // With false the viewport does not own the panel, which is a local of this test.
    rack.setViewedComponent (&panel, false);
    auto* knob = new jControlFilmstrip();
    panel.addControlFromXml (knob, nullptr);
    knob->setMapName ("Gain", 0);
    knob->setStrip (fixtureArchive::knobFrames (60, 76, 31), 31, {}, 100.0f, false);
    knob->setBounds (20, 120, 60, 76);
    auto& e = knob->getEntry (0);
    e.fMin = 0.0;
    e.fMax = 1.0;
    e.value = 0.5;
    // The panel is 600 high in a view of 140, so from 100 the rack could scroll either way. The
    // knob at 120 appears 20 below the top of the view.
    rack.setViewPosition (0, 100);
    window.content().toFront (true);
    pumpMessages (20);

    // Converted through the scrolled view: the knob's middle at (50, 158) in the panel is (50, 58)
    // in the window.
    const auto c = window.content().getLocalPoint (knob, knob->getLocalBounds().getCentre());
    window.mouseMove (c);
    window.mouseDown (c);
    window.mouseUp (c);
    pumpMessages (150);
    // Read after the click has settled, and the messages are cleared, so what follows is due to
    // the keys alone.
    const double before = (double) knob->getEntry (0).value;
    panel.said.clear();
    for (int i = 0; i < 3; ++i)
        window.peer()->handleKeyPress (juce::KeyPress (juce::KeyPress::upKey));
    pumpMessages (20);
    EXPECT_EQ (rack.getViewPositionY(), 100) << "the rack scrolled";
    EXPECT_GT ((double) knob->getEntry (0).value, before + 0.05) << "Up did not turn the knob";
    EXPECT_FALSE (panel.saidValues ("Gain").empty()) << "the turned value was not said";
    const double up = (double) knob->getEntry (0).value;
    window.peer()->handleKeyPress (juce::KeyPress (juce::KeyPress::downKey));
    pumpMessages (20);
    EXPECT_LT ((double) knob->getEntry (0).value, up);
    EXPECT_EQ (rack.getViewPositionY(), 100);
    // Detached by hand because the panel, declared later, is destroyed before the rack.
    rack.setViewedComponent (nullptr, false);
}
} // namespace tubeforge::test
