// Buttons and LEDs: clicks through a desktop window, the momentary value said once, LED conditions.
#include "controltestsupport.h"
#include "guitestsupport.h"

#include "gui/controls/button.h"
#include "gui/controls/led.h"

#include <gtest/gtest.h>

namespace tubeforge::test
{
namespace
{
// Sends mouse input and values to jControlButton and jControlLED and checks what they say to their
// panel, which frame they show and how bright they are. Most button tests use buttonOnPanel: its
// window delivers the pointer events, and its recordingPanel keeps the values said under the map
// name "Boost". Messages are pumped where a result comes later than the call that causes it, as
// with the momentary value. The LED tests go without a window: they evaluate expressions directly,
// set the panel's answers by hand and step the blink timer themselves.
struct buttonOnPanel
{
    explicit buttonOnPanel (const juce::String& mode, int frames = 3)
    {
        window.content().addAndMakeVisible (panel);
        panel.setBounds (0, 0, 120, 60);
        button = new jControlButton();
        panel.addControlFromXml (button, nullptr);
        button->setMapName ("Boost", 0);
        button->setStrip (fixtureArchive::buttonFrames (40, 22, frames), frames, mode);
        button->setBounds (20, 20, 40, 22);
        pumpMessages (20);
    }
    // Parent coordinates serve as window coordinates because the panel starts at (0, 0); with
    // bounds of (20, 20, 40, 22) this gives (40, 31).
    juce::Point<int> centre() const { return button->getBounds().getCentre(); }

    // Declared before the panel, so that the panel is destroyed first, while the window it sits in
    // still exists.
    testWindow window { 120, 60 };
    recordingPanel panel;
    jControlButton* button = nullptr;
};
} // namespace

TEST (momentaryButton, saysItsValueOnceAfterItsPressedFrameAndFallsBackSilently)
{
    buttonOnPanel b ("Momentary");
    b.button->setMomentaryValue (7);
    b.window.mouseMove (b.centre());
    b.window.mouseDown (b.centre());
    EXPECT_TRUE (b.button->isPressed());
    EXPECT_TRUE (b.panel.saidValues ("Boost").empty()) << "said before the pressed frame was drawn";
    b.window.mouseUp (b.centre());
    pumpMessages (60);
    // Frame 2 is the last of the three, the pressed one; it is still shown after the mouse button
    // went up.
    EXPECT_EQ (b.button->getShownFrame(), 2);
    auto said = b.panel.saidValues ("Boost");
    ASSERT_EQ (said.size(), 1u);
    EXPECT_EQ ((int) said[0], 7);
    // Its release comes by a timer, late on a busy machine: waited for, not timed.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! b.button->isPressed(); }));
    EXPECT_FALSE (b.button->isPressed());
    EXPECT_EQ ((int) b.button->getEntry (0).value, 0);
    // The count is still one, so the fall back to 0 changed the entry without being said.
    EXPECT_EQ (b.panel.saidValues ("Boost").size(), 1u);
}

TEST (momentaryButton, aButtonOffScreenStillSaysItsValueOnce)
{
    recordingPanel panel;
    panel.setSize (100, 50);
    auto* button = addControl<jControlButton> (panel, "Tap");
    button->setStrip (fixtureArchive::buttonFrames (40, 22, 2), 2, "Momentary");
    button->setBounds (0, 0, 40, 22);
    // The panel is in no window, so the events are handed straight to the button and no drawing of
    // a pressed frame can be waited for.
    button->mouseDown (eventOn (*button, { 20, 10 }, juce::ModifierKeys::leftButtonModifier));
    button->mouseUp (eventOn (*button, { 20, 10 }));
    pumpMessages (30);
    ASSERT_EQ (panel.saidValues ("Tap").size(), 1u);
    // No momentary value was set here, so the button says 1.
    EXPECT_EQ ((int) panel.saidValues ("Tap")[0], 1);
}

TEST (toggleButton, flipsAndSaysAndShowsTheOnFrameForAnyValueButZero)
{
    buttonOnPanel b ("Toggle", 2);
    b.window.click (b.centre());
    auto said = b.panel.saidValues ("Boost");
    ASSERT_EQ (said.size(), 1u);
    EXPECT_EQ ((int) said[0], 1);
    // On means not zero, rather than one or positive: -3 must show frame 1, and the next click
    // must turn it off and say 0.
    b.button->receiveValue ("Boost", -3);
    b.button->renderFaceNow();
    EXPECT_EQ (b.button->getShownFrame(), 1);
    b.window.mouseMove (b.centre() + juce::Point<int> (1, 0));
    b.window.click (b.centre());
    said = b.panel.saidValues ("Boost");
    ASSERT_EQ (said.size(), 2u);
    EXPECT_EQ ((int) said[1], 0);
    EXPECT_EQ (b.button->getMidiMappingType(), midimappingtype::toggle);
}

TEST (toggleButton, aThreeFrameStripShowsTheHoverFrameWhileOff)
{
    buttonOnPanel b ("Toggle", 3);
    b.button->renderFaceNow();
    EXPECT_EQ (b.button->getShownFrame(), 0);
    b.window.mouseMove (b.centre());
    b.button->renderFaceNow();
    EXPECT_EQ (b.button->getShownFrame(), 1);
    // The pointer is still over the button, so the on frame, 2, has to win over the hover frame,
    // 1.
    b.button->receiveValue ("Boost", 1);
    b.button->renderFaceNow();
    EXPECT_EQ (b.button->getShownFrame(), 2);
}

TEST (groupButton, saysOneEvenWhenAlreadyOnAndPollsEveryQuarterSecond)
{
    buttonOnPanel b ("Group button", 2);
    EXPECT_EQ (b.button->getPollPeriod(), 250);
    // The button is on before the click. A toggle would say 0 now; a group button has to say 1
    // again.
    b.button->receiveValue ("Boost", 1);
    b.window.click (b.centre());
    const auto said = b.panel.saidValues ("Boost");
    ASSERT_EQ (said.size(), 1u);
    EXPECT_EQ ((int) said[0], 1);
    EXPECT_EQ (b.button->getMidiMappingType(), midimappingtype::momentary);
}

TEST (stateReflectionButton, reportsAClickBySayingTheValueItShows)
{
    buttonOnPanel b ("State reflection", 2);
    EXPECT_EQ (b.button->getPollPeriod(), 125);
    // The click must leave the value as it is: 5 is said as 5, neither flipped to 0 nor reduced to
    // 1.
    b.button->receiveValue ("Boost", 5);
    b.window.click (b.centre());
    const auto said = b.panel.saidValues ("Boost");
    ASSERT_EQ (said.size(), 1u);
    EXPECT_EQ ((int) said[0], 5);
    EXPECT_EQ (b.button->getMidiMappingType(), midimappingtype::notMappable);
}

struct expressionCase
{
    const char* name;
    const char* expression;
    double x;
    double brightness;
};

class ledExpression : public ::testing::TestWithParam<expressionCase>
{
};

TEST_P (ledExpression, isEvaluatedWithTheVariableX)
{
    const auto& p = GetParam();
    EXPECT_NEAR (jControlLED::evaluateExpression (p.expression, p.x), p.brightness, 1e-9);
}

// Results are held between 0 and 1: 0.5 * 4 = 2 gives 1.0, and 3 - 5 = -2 gives 0.0. Text that
// can't be evaluated gives 0.0 as well. The max case has an x inside a function's name, which must
// not be taken for the variable.
INSTANTIATE_TEST_SUITE_P (
    led, ledExpression,
    ::testing::Values (expressionCase { "plainX", "X", 0.25, 0.25 }, expressionCase { "clampedAboveOne", "x * 4", 0.5, 1.0 },
                       expressionCase { "maxStaysAFunction", "max(x, 0.5)", 0.25, 0.5 },
                       expressionCase { "comparisonLike", "x - 2", 3.0, 1.0 },
                       expressionCase { "negativeIsDark", "x - 5", 3.0, 0.0 },
                       expressionCase { "doesNotParse", "x +* 2", 1.0, 0.0 },
                       expressionCase { "unknownName", "y", 1.0, 0.0 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (led, isLitExactlyForItsConditionValue)
{
    recordingPanel panel;
    panel.setSize (100, 50);
    auto* led = addControl<jControlLED> (panel, "Channel");
    juce::Image lit (juce::Image::ARGB, 16, 16, true);
    lit.clear (lit.getBounds(), juce::Colours::red);
    led->setImages (lit, {}, 1.0f);
    led->setCondition (2);
    EXPECT_EQ (led->getWidth(), 16);
    EXPECT_TRUE (led->tipformat.isEmpty());
    // The condition is an equality, not a threshold: with a condition of 2, the value 3 is as dark
    // as 1.
    for (const auto& [value, expected] : std::vector<std::pair<int, double>> { { 2, 1.0 }, { 1, 0.0 }, { 3, 0.0 } })
    {
        panel.answers["Channel"] = value;
        led->checkValue();
        EXPECT_DOUBLE_EQ (led->getBrightness(), expected) << value;
    }
}

TEST (led, blinksAtItsFrequency)
{
    jControlLED led;
    recordingPanel panel;
    led.setListener (&panel);
    led.setBlinkFrequency (2.0);
    // One second of 25 ms ticks: the factor falls through one half twice (two cycles).
    int fallingCrossings = 0;
    // Starting previous at 0 keeps the first tick from counting as a fall.
    double previous = 0.0, lowest = 1.0, highest = 0.0;
    for (int tick = 0; tick < 40; ++tick)
    {
        // The callback is called by hand, so 40 ticks stand for one second however slow the
        // machine is; at 2 Hz a cycle takes 20 ticks.
        led.timerCallbackOther (jControlLED::blinkTimerId);
        const double f = led.getBlinkFactor();
        // One side is strict and the other is not, so a sample of exactly 0.5 counts once: 0.6 to
        // 0.5 is a fall, 0.5 to 0.4 is not.
        if (previous > 0.5 && f <= 0.5)
            ++fallingCrossings;
        lowest = std::min (lowest, f);
        highest = std::max (highest, f);
        previous = f;
    }
    EXPECT_EQ (fallingCrossings, 2);
    EXPECT_LT (lowest, 0.01);
    EXPECT_GT (highest, 0.99);
}
} // namespace tubeforge::test
