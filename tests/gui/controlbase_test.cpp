// The control base: receiving polled values, saying values, host-automation reports, the mapping menu, the typed
// value and the value bubble's text.
#include "controltestsupport.h"
#include "guitestsupport.h"

#include "gui/controls/automationnames.h"
#include "gui/controls/bubble.h"
#include "gui/controls/filmstripknob.h"
#include "gui/controls/textlabel.h"
#include "gui/controls/typedvalueitem.h"

#include <gtest/gtest.h>

namespace tubeforge::test
{
namespace
{
// A control of no particular kind (display-only when asked).
class plainControl : public jControl
{
public:
    explicit plainControl (bool display = false) : displayOnly (display) {}
    void renderFace() override { ++renders; }
    bool isDisplayOnly() override { return displayOnly; }
    int getMidiMappingType() override { return midimappingtype::continuous; }
    bool acceptsTypedValue() override { return true; }
    // Read from a field, so a test can turn a control into a follower after creating it.
    bool followsSiblingChanges() override { return follows; }
    void valueChanged() override { ++changes; }
    bool displayOnly;
    bool follows = false;
    int renders = 0;
    int changes = 0;
};

// One control with binding 0 named "Drive" on a panel that records what it is told. The control is
// handed to the panel on construction, and this struct never deletes it; the member is only a
// pointer for the tests to use.
struct controlOnPanel
{
    explicit controlOnPanel (bool display = false) : control (new plainControl (display))
    {
        panel.setSize (200, 100);
        panel.addControlFromXml (control, nullptr);
        control->setMapName ("Drive", 0);
        control->setBounds (10, 10, 40, 40);
    }
    // Writes straight into binding 0, past receiveValue() and sayValue(). Setting up a range
    // therefore neither raises the change count nor leaves a message in the panel's records.
    void realRange (double lo, double hi, double value)
    {
        auto& e = control->getEntry (0);
        e.fMin = lo;
        e.fMax = hi;
        e.value = value;
    }
    recordingPanel panel;
    plainControl* control;
};

// Installs three automation names for one test.
struct automationNames
{
    automationNames()
    {
        // The first function gives the number of names, the second the name at an index from 0 to
        // 2.
        installAutomationNames ({ [] { return 3; }, [] (int i) { return juce::StringArray { "Amp gain", "Bass", "Treble" }[i]; } });
    }
    // The names are installed globally, so an empty pair replaces them when the test ends;
    // otherwise later tests would see these three.
    ~automationNames() { installAutomationNames ({}); }
};

struct menuEntry
{
    juce::String text;
    int id;
    bool enabled, ticked, separator;
};

// Copies one level of the menu into a vector, so tests can check entries by position. Separators
// are kept and take up an index; entries of sub-menus are not included and are reached through
// subMenuOf().
std::vector<menuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<menuEntry> out;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        out.push_back ({ item.text, item.itemID, item.isEnabled, item.isTicked, item.isSeparator });
    }
    return out;
}

// The pointer returned belongs to the menu passed in, which must outlive its use. Null means
// either that no entry has this text or that the first one with it has no sub-menu.
const juce::PopupMenu* subMenuOf (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
            return it.getItem().subMenu.get();
    return nullptr;
}
} // namespace

// Two answers received one after the other, and what binding 0 must hold after each. The test
// gives it the range 0 to 5 and the starting value 1.
struct receiveCase
{
    const char* name;
    bool displayOnly;
    double first, second;
    double storedFirst, storedSecond;
    bool dirtyAfterSecond;
};

class controlReceivesARealValue : public ::testing::TestWithParam<receiveCase>
{
};

TEST_P (controlReceivesARealValue, clampsUnlessDisplayOnly)
{
    const auto& p = GetParam();
    controlOnPanel c (p.displayOnly);
    c.realRange (0.0, 5.0, 1.0);
    c.control->receiveValue ("Drive", p.first);
    EXPECT_DOUBLE_EQ ((double) c.control->getEntry (0).value, p.storedFirst);
    EXPECT_TRUE (c.control->isFaceDirty());
    // Rendering clears the dirty mark left so far. The last check then sees only what the second
    // answer did, which is what lets the equal-value case expect a clean face.
    c.control->renderFaceNow();
    c.control->receiveValue ("Drive", p.second);
    EXPECT_DOUBLE_EQ ((double) c.control->getEntry (0).value, p.storedSecond);
    EXPECT_EQ (c.control->isFaceDirty(), p.dirtyAfterSecond);
}

// In the clamped case 7 and 8 are both stored as 5, yet the second answer still marks the face
// dirty, because 8 is not the 5 already held. The display-only case stores 8 unclamped and expects
// its face to stay clean. Receiving 2 twice changes nothing and leaves the face clean as well.
INSTANTIATE_TEST_SUITE_P (
    controlBase, controlReceivesARealValue,
    ::testing::Values (receiveCase { "clampedAboveTheRange", false, 7.0, 8.0, 5.0, 5.0, true },
                       receiveCase { "displayOnlyKeepsItAsItCame", true, 7.0, 8.0, 7.0, 8.0, false },
                       receiveCase { "insideTheRange", false, 2.0, 3.0, 2.0, 3.0, true },
                       receiveCase { "equalValueLeavesTheFaceClean", false, 2.0, 2.0, 2.0, 2.0, false }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (controlBase, integerBindingsUseTheirOwnRanges)
{
    controlOnPanel c;
    auto& e0 = c.control->getEntry (0);
    e0.isInteger = true;
    e0.iMin = 0;
    e0.iMax = 1;
    c.control->setMapName ("Mode", 1);
    auto& e1 = c.control->getEntry (1);
    e1.isInteger = true;
    e1.iMin = 0;
    e1.iMax = 8;
    // The same answer, 3, goes to both bindings: the range 0 to 1 cuts it to 1, while 0 to 8 lets
    // it through. Limits must therefore be taken from the binding whose name matches.
    c.control->receiveValue ("Drive", 3);
    c.control->receiveValue ("Mode", 3);
    EXPECT_EQ ((int) c.control->getEntry (0).value, 1);
    EXPECT_EQ ((int) c.control->getEntry (1).value, 3);
    // A binding without a range takes the integer as it comes.
    c.control->setMapName ("Free", 2);
    c.control->receiveValue ("Free", 42);
    EXPECT_EQ ((int) c.control->getEntry (2).value, 42);
}

TEST (controlBase, aBooleanAnswerChangesNothingAndAnArrayEndsTheReceive)
{
    controlOnPanel c;
    c.realRange (0.0, 5.0, 1.0);
    // A boolean leaves the stored 1.0 alone but still runs to the end, so valueChanged() is called
    // once. The array and the void answer below stop earlier, and the count stays at 1.
    c.control->receiveValue ("Drive", true);
    EXPECT_DOUBLE_EQ ((double) c.control->getEntry (0).value, 1.0);
    EXPECT_EQ (c.control->changes, 1);
    c.control->receiveValue ("Drive", juce::var (juce::Array<juce::var> { 1, 2 }));
    EXPECT_EQ (c.control->changes, 1);
    c.control->receiveValue ("Drive", juce::var());
    EXPECT_EQ (c.control->changes, 1);
}

TEST (controlBase, pollingAsksOnlyForNamedBindingsAndOnlyWithAListener)
{
    controlOnPanel c;
    c.realRange (0.0, 5.0, 1.0);
    c.panel.answers["Drive"] = 4.0;
    c.control->timerCallback (jControl::pollTimerId);
    EXPECT_DOUBLE_EQ ((double) c.control->getEntry (0).value, 4.0);

    // This control was never added to a panel, so it has no one to ask or tell. Polling and saying
    // must both cope with that and leave the value void.
    plainControl lonely;
    lonely.setMapName ("Drive", 0);
    lonely.timerCallback (jControl::pollTimerId);
    lonely.pollNow();
    lonely.sayValue (false, 0);
    EXPECT_TRUE (lonely.getEntry (0).value.isVoid());
}

TEST (controlBase, sayingDuringAGestureReportsTheNormalisedValueFirst)
{
    controlOnPanel c;
    auto& e = c.control->getEntry (0);
    e.isInteger = true;
    e.iMin = 0;
    e.iMax = 4;
    e.value = 2;
    // The panel answers that "Drive" is bound to automation parameter 1; that number appears in
    // the begin, value and end reports.
    c.panel.answers["get automation type|Drive"] = 1;
    c.control->mouseDown (eventOn (*c.control, { 5, 5 }, juce::ModifierKeys::leftButtonModifier));
    c.control->sayValue (true, 0);
    ASSERT_EQ (c.panel.automation.size(), 2);
    EXPECT_EQ (c.panel.automation[0], "begin 1");
    // The value 2 on the range 0 to 4 is reported half a step up: (2 + 0.5) / 4 = 0.625, not 0.5.
    // The report falls between "begin", sent by the mouse press, and "end", sent by the release.
    EXPECT_EQ (c.panel.automation[1], "value 1 0.6250");
    ASSERT_EQ (c.panel.saidValues ("Drive").size(), 1u);
    c.control->mouseUp (eventOn (*c.control, { 5, 5 }));
    EXPECT_EQ (c.panel.automation[2], "end 1");
}

// The first argument of sayValue() decides who is polled again. With true only controls that
// follow their siblings ask for their value; with false the others on the panel do so too.
TEST (controlBase, aSayRepollsTheFollowersOfThePanel)
{
    controlOnPanel c;
    auto* follower = new plainControl();
    follower->follows = true;
    c.panel.addControlFromXml (follower, nullptr);
    follower->setMapName ("Shown", 0);
    auto* other = new plainControl();
    c.panel.addControlFromXml (other, nullptr);
    other->setMapName ("Other", 0);
    c.panel.answers["Shown"] = "yes";
    c.panel.answers["Other"] = "no";
    c.realRange (0.0, 1.0, 0.5);
    c.control->sayValue (true, 0);
    EXPECT_EQ (follower->getEntry (0).value.toString(), "yes");
    // Still void, which proves that this control was not polled: its answer was already waiting in
    // the panel.
    EXPECT_TRUE (other->getEntry (0).value.isVoid());
    c.control->sayValue (false, 0);
    EXPECT_EQ (other->getEntry (0).value.toString(), "no");
}

TEST (controlBase, enablementFollowsTheAskedValue)
{
    controlOnPanel c;
    c.control->setEnablementCondition ("Power", 1, 0.4);
    c.panel.answers["Power"] = 0;
    c.control->timerCallback (jControl::enablementTimerId);
    EXPECT_FALSE (c.control->isEnabled());
    c.panel.answers["Power"] = "on";
    // A text is not a number that can meet the condition, so the control stays disabled until the
    // answer becomes 1.
    c.control->timerCallback (jControl::enablementTimerId);
    EXPECT_FALSE (c.control->isEnabled());
    c.panel.answers["Power"] = 1;
    c.control->timerCallback (jControl::enablementTimerId);
    EXPECT_TRUE (c.control->isEnabled());
}

// A channel's controls named after its volume knob: faded while the volume is at its bottom, live above it.
TEST (controlBase, enablementFollowsAKnobAboveItsBottom)
{
    controlOnPanel c;
    c.control->setEnablementCondition ("Channel volume", 1, 0.4);
    // The volume crosses its bottom in both directions. At 0.05 the control must already be live,
    // although that is far below both the 1 and the 0.4 given to the condition.
    for (const auto& [volume, enabled] : { std::pair { 0.0, false }, std::pair { 0.05, true }, std::pair { 0.0, false },
                                           std::pair { 1.0, true } })
    {
        c.panel.answers["Channel volume"] = volume;
        c.control->timerCallback (jControl::enablementTimerId);
        EXPECT_EQ (c.control->isEnabled(), enabled) << "volume " << volume;
    }
}

// A switch that decides what a later process does is only faded by its condition: it still takes clicks.
TEST (controlBase, aFadeThatKeepsClicksLeavesTheControlEnabled)
{
    controlOnPanel c;
    c.control->setEnablementCondition ("Running", 1, 0.4);
    // Separates the look from the behaviour: the condition now drives isShownInactive() only, and
    // isEnabled() stays true throughout.
    c.control->setEnablementKeepsClicks (true);
    for (const auto& [running, faded] : { std::pair { 0, true }, std::pair { 1, false }, std::pair { 0, true } })
    {
        c.panel.answers["Running"] = running;
        c.control->timerCallback (jControl::enablementTimerId);
        EXPECT_EQ (c.control->isShownInactive(), faded) << "running " << running;
        EXPECT_TRUE (c.control->isEnabled()) << "running " << running;
    }
}

TEST (controlBase, aNotificationTextPulsesUntilTheAnswerIsNoLongerAText)
{
    controlOnPanel c;
    c.control->setNotificationMapName ("Warning");
    c.panel.answers["Warning"] = "Clipping!";
    c.control->timerCallback (jControl::notificationTimerId);
    EXPECT_EQ (c.control->getNotificationText(), "Clipping!");
    EXPECT_TRUE (c.control->isTimerRunning (jControl::notificationRepaintTimerId));
    c.panel.answers["Warning"] = 0;
    c.control->timerCallback (jControl::notificationTimerId);
    EXPECT_TRUE (c.control->getNotificationText().isEmpty());
    // Polling a non-text answer clears the text, but the pulse has a timer of its own, which stops
    // itself on its next tick after finding no text. The test makes that tick by hand.
    c.control->timerCallback (jControl::notificationRepaintTimerId);
    EXPECT_FALSE (c.control->isTimerRunning (jControl::notificationRepaintTimerId));
}

TEST (mappingMenu, showsHostAutomationMidiMappingAndTheTypedValue)
{
    automationNames names;
    controlOnPanel c;
    c.realRange (0.0, 1.0, 0.5);
    // The current parameter is 1, counted from zero, so "Bass" must carry the tick. The next
    // answer is what makes the MIDI sub-menu appear.
    c.panel.answers["get automation type|Drive"] = 1;
    c.panel.answers["midi_mapping_enabled"] = 1;
    float typed = 0.0f;
    const auto menu = c.control->buildMappingMenu (&typed);
    const auto top = entriesOf (menu);
    ASSERT_EQ (top.size(), 5u);
    EXPECT_EQ (top[0].id, jControl::menuTypedValue);
    EXPECT_TRUE (top[1].separator);
    EXPECT_EQ (top[2].text, "Host automation mapping...");
    EXPECT_TRUE (top[3].separator);
    EXPECT_EQ (top[4].text, "MIDI mapping...");

    const auto host = entriesOf (*subMenuOf (menu, "Host automation mapping..."));
    // The removal entry, a separator and the three installed names.
    ASSERT_EQ (host.size(), 5u);
    EXPECT_EQ (host[0].text, "Remove automation name mapping");
    EXPECT_TRUE (host[0].enabled);
    EXPECT_EQ (host[2].text, "\"Amp gain\"");
    EXPECT_FALSE (host[2].ticked);
    EXPECT_EQ (host[3].text, "\"Bass\"");
    EXPECT_TRUE (host[3].ticked);
    // Entries for names use 1000 plus the index as their id, which keeps them clear of the small
    // fixed ids such as those for removing and creating mappings.
    EXPECT_EQ (host[3].id, 1001);

    const auto midi = entriesOf (*subMenuOf (menu, "MIDI mapping..."));
    ASSERT_EQ (midi.size(), 3u);
    EXPECT_EQ (midi[0].text, "Remove midi mapping for this control");
    // The panel has no mapping text for "Drive", so there is nothing to remove and only creation
    // is offered.
    EXPECT_FALSE (midi[0].enabled);
    EXPECT_EQ (midi[2].text, "Create midi mapping for this control");
    EXPECT_TRUE (midi[2].enabled);
}

TEST (mappingMenu, withAMappingOffersItsRemovalAndNoCreation)
{
    controlOnPanel c;
    // Without a host the automation sub-menu is left out altogether, not merely disabled.
    c.panel.hosted = false;
    c.panel.answers["midi_mapping_enabled"] = 1;
    c.panel.answers["get midi automation string|Drive"] = "CC 7";
    const auto menu = c.control->buildMappingMenu (nullptr);
    EXPECT_EQ (subMenuOf (menu, "Host automation mapping..."), nullptr);
    const auto midi = entriesOf (*subMenuOf (menu, "MIDI mapping..."));
    EXPECT_EQ (midi[0].text, "Remove midi mapping for this control: CC 7");
    EXPECT_TRUE (midi[0].enabled);
    EXPECT_FALSE (midi[2].enabled);
}

// A menu id and the single message it must lead to. The message's first value is the control's map
// name; secondValue is compared as text, so an empty string also matches a void value.
struct menuChoiceCase
{
    const char* name;
    int id;
    const char* message;
    const char* secondValue;
};

class mappingMenuChoice : public ::testing::TestWithParam<menuChoiceCase>
{
};

TEST_P (mappingMenuChoice, saysItsMessage)
{
    const auto& p = GetParam();
    controlOnPanel c;
    // The result is passed in directly, as if the menu had returned it, so no menu has to be
    // opened.
    c.control->handleMappingMenuResult (p.id, 0.0f);
    ASSERT_EQ (c.panel.said.size(), 1u);
    EXPECT_EQ (c.panel.said[0].name, p.message);
    EXPECT_EQ (c.panel.said[0].a.toString(), "Drive");
    EXPECT_EQ (c.panel.said[0].b.toString(), p.secondValue);
}

// Id 1002 stands for the name at index 1002 - 1000 = 2, and that index is what the message
// carries. Ids 1 to 3 are the fixed commands.
INSTANTIATE_TEST_SUITE_P (
    mappingMenu, mappingMenuChoice,
    ::testing::Values (menuChoiceCase { "automationName", 1002, "set automation type", "2" },
                       menuChoiceCase { "removeAutomation", 1, "remove automation type", "" },
                       menuChoiceCase { "removeMidi", 2, "remove midi mapping", "" },
                       menuChoiceCase { "createMidi", 3, "create midi mapping", "0" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (mappingMenu, aRightClickOpensItAndASecondOneIsIgnoredWhileItIsOpen)
{
    automationNames names;
    testWindow window (200, 100);
    recordingPanel panel;
    window.content().addAndMakeVisible (panel);
    panel.setBounds (0, 0, 200, 100);
    auto* knob = addControl<jControlFilmstrip> (panel, "Gain");
    knob->setStrip (fixtureArchive::knobFrames (60, 76, 31), 31, {}, 100.0f, false);
    knob->setBounds (10, 10, 60, 76);
    knob->getEntry (0).fMax = 1.0;
    knob->getEntry (0).value = 0.5;
    panel.answers["midi_mapping_enabled"] = 1;
    const auto c = knob->getBounds().getCentre();
    // The knob covers 60 by 76 pixels from (10, 10), so its centre is (40, 48). The pointer is
    // moved there before the button goes down.
    window.mouseMove (c);
    window.mouseDown (c, juce::ModifierKeys::rightButtonModifier);
    // The menu window opens at once (only its result comes later).
    EXPECT_TRUE (jControl::isMappingMenuOpen());
    ASSERT_NE (knob->getBubble(), nullptr);
    EXPECT_TRUE (knob->getBubble()->getPlainText().startsWith ("To enable host automation of a GUI control"));
    // The menu and its help on screen.
    auto& desktop = juce::Desktop::getInstance();
    // Menu and help are desktop windows of their own, so they are looked for there. The width
    // limit skips tiny windows, and the test's own content is left out.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* top = desktop.getComponent (i); top->isShowing() && top->getWidth() > 60 && top != &window.content())
            writePng (top->createComponentSnapshot (top->getLocalBounds()), "mappingMenu_open");
    // A second right click while the menu is open does nothing.
    knob->mouseDown (eventOn (*knob, { 30, 30 }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (jControl::isMappingMenuOpen());
    window.mouseUp (c);
    // Closing without a choice delivers its result through the message loop. Only after pumping
    // are the open flag and the help bubble gone, and nothing may have been said to the panel.
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (50);
    EXPECT_FALSE (jControl::isMappingMenuOpen());
    EXPECT_EQ (knob->getBubble(), nullptr);
    EXPECT_TRUE (panel.said.empty());
}

TEST (typedValue, aNumberOnTheTipRangeSetsTheBoundValue)
{
    controlOnPanel c;
    auto& e = c.control->getEntry (0);
    e.fMin = 0.0;
    e.fMax = 1.0;
    e.fTipMin = 0.0;
    e.fTipMax = 10.0;
    e.value = 0.2;
    // The field works on the tip range, not on the stored one: 0.2 of 0 to 1 is shown as 2 of 0 to
    // 10. Typing 5 goes the other way and stores 0.5, which is said to the panel once.
    EXPECT_FLOAT_EQ (c.control->getTypedValueShown(), 2.0f);
    c.control->applyTypedValue (5.0f);
    EXPECT_DOUBLE_EQ ((double) c.control->getEntry (0).value, 0.5);
    ASSERT_EQ (c.panel.saidValues ("Drive").size(), 1u);
}

TEST (typedValue, theFieldTakesTypingAsSoonAsTheMenuOpens)
{
    automationNames names;
    testWindow window (200, 100);
    recordingPanel panel;
    window.content().addAndMakeVisible (panel);
    panel.setBounds (0, 0, 200, 100);
    auto* knob = addControl<jControlFilmstrip> (panel, "Gain");
    knob->setStrip (fixtureArchive::knobFrames (60, 76, 31), 31, {}, 100.0f, false);
    knob->setBounds (10, 10, 60, 76);
    auto& e = knob->getEntry (0);
    e.fMin = 0.0;
    e.fMax = 1.0;
    e.fTipMin = 0.0;
    e.fTipMax = 10.0;
    e.value = 0.5;
    // Key presses need a focused window, so the content is brought to the front with focus before
    // the menu opens.
    window.content().toFront (true);
    const auto c = knob->getBounds().getCentre();
    window.mouseMove (c);
    window.mouseDown (c, juce::ModifierKeys::rightButtonModifier);
    window.mouseUp (c);
    // Gives the open menu time to put the keyboard focus into its field. The assertion that
    // follows stops the test if no menu is there to receive the keys.
    pumpMessages (100);
    ASSERT_TRUE (jControl::isMappingMenuOpen());
    // No click into the field: the keys go where the player's typing goes.
    for (const char ch : { '7', '.', '5' })
        window.peer()->handleKeyPress (juce::KeyPress (ch, {}, (juce::juce_wchar) ch));
    // Return accepts the field's text. The 7.5 typed on the tip range 0 to 10 must arrive as 0.75
    // on the knob's range 0 to 1.
    window.peer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages (100);
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (50);
    EXPECT_FALSE (jControl::isMappingMenuOpen());
    EXPECT_NEAR ((double) knob->getEntry (0).value, 0.75, 1e-6) << "the typed 7.5 did not reach the knob";
}

TEST (typedValue, returnClampsToTheTipRangeAndEscapeRestoresTheShownValue)
{
    float result = 0.0f;
    // The item writes through the pointer, so result must outlive it; declaring result first
    // ensures that.
    TEcustomcomponent item (0.0f, 10.0f, 3.0f, &result);
    EXPECT_EQ (item.getTitle(), "Set value (0 ... 10):");
    item.getEditor().setText ("20", true);
    item.applyReturn();
    EXPECT_FLOAT_EQ (result, 10.0f);
    // The field is rewritten as well, so the player sees the 10 that was taken and not the 20 that
    // was typed.
    EXPECT_EQ (item.getEditor().getText(), "10");
    item.getEditor().setText ("7", true);
    // Goes back to the 3 the item was created with, not to the 10 accepted by the earlier Return.
    item.applyEscape();
    EXPECT_FLOAT_EQ (result, 3.0f);
}

// tipformat is the format for one value, and lines holds one text per integer value, separated by
// line breaks. The type held by value matters: a real, an integer and a text take different paths.
struct bubbleCase
{
    const char* name;
    const char* tipformat;
    const char* lines;
    juce::var value;
    double tipMin, tipMax;
    const char* expected;
};

class valueBubbleText : public ::testing::TestWithParam<bubbleCase>
{
};

TEST_P (valueBubbleText, followsTheTipFormats)
{
    const auto& p = GetParam();
    controlOnPanel c;
    auto& e = c.control->getEntry (0);
    // Both ranges are filled and isInteger is not touched, so only the type of the value differs
    // between the real and the integer cases.
    e.fMin = 0.0;
    e.fMax = 1.0;
    e.iMin = 0;
    e.iMax = 4;
    e.fTipMin = p.tipMin;
    e.fTipMax = p.tipMax;
    e.value = p.value;
    c.control->tipformat = p.tipformat;
    c.control->tipformat_integer.clear();
    if (juce::String (p.lines).isNotEmpty())
        c.control->tipformat_integer.addLines (p.lines);
    EXPECT_EQ (c.control->buildValueBubbleText(), p.expected);
}

// A gain of 1.0 is 0 dB; the word jGain2Db is dropped from the text but the space before it stays.
// On the tip range 0 to 10, 0.25 reads 2.5. Integer lines count from zero, so 2 gives "Lead",
// while 4 is allowed by the range but has no line and gives an empty text. The "^" between head
// and explanation is still in the string at this stage.
INSTANTIATE_TEST_SUITE_P (
    valueBubble, valueBubbleText,
    ::testing::Values (bubbleCase { "decibelsOfAGain", "%.1f dB jGain2Db", "", 1.0, 0.0, 1.0, "0.0 dB " },
                       bubbleCase { "realOnTheTipRange", "Drive %.1f", "", 0.25, 0.0, 10.0, "Drive 2.5" },
                       bubbleCase { "integerLine", "", "Clean\nCrunch\nLead", 2, 0.0, 0.0, "Lead" },
                       bubbleCase { "integerPastTheLines", "", "Clean\nCrunch\nLead", 4, 0.0, 0.0, "" },
                       bubbleCase { "textValue", "Cabinet: %s", "", "Green 4x12", 0.0, 0.0, "Cabinet: Green 4x12" },
                       bubbleCase { "headAndExplanation", "Gain^Turn it up", "", "x", 0.0, 0.0, "Gain^Turn it up" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (valueBubble, appearsAfterItsDelayAndFadesInOverFourTicks)
{
    // The bubble is created at once but stays hidden until its delay has passed, so it can be
    // examined before any message is pumped.
    auto* b = dynamic_cast<jBubbleMessageComponent*> (showBubbleMessage ("Hello", 100, 100));
    ASSERT_NE (b, nullptr);
    EXPECT_FALSE (b->isShown());
    EXPECT_EQ (b->getDelay(), 100);
    // Its timer's ticks come late on a busy machine: waited for, not timed.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return b->isShown() && b->getFade() >= 1.0f; }));
    EXPECT_TRUE (b->isShown());
    EXPECT_GE (b->getFade(), 1.0f);
    dismissBubbleMessage (b);
    // Null and components that are not bubbles must be ignored. The label lives on the stack, so
    // deleting it here would be an error.
    dismissBubbleMessage (nullptr);
    juce::Label notABubble;
    dismissBubbleMessage (&notABubble);
}

TEST (controlBase, aLabelThatPollsGrowsWithItsValue)
{
    recordingPanel panel;
    panel.setSize (200, 100);
    auto* label = addControl<jControlTextLabel> (panel, "Name");
    label->setPollPeriod (100);
    label->setText ("A", 14.0, juce::Colours::white, nullptr, 1.0, false, 0, 0);
    const int narrow = label->getWidth();
    // The part after "^" is help and must not be drawn. The width has to follow the received text,
    // or the longer name would be cut to the room needed for "A".
    label->receiveValue ("Name", "A much longer name^with help");
    EXPECT_GT (label->getWidth(), narrow);
    EXPECT_EQ (label->getShownText(), "A much longer name");
    EXPECT_EQ (label->tipformat, "%s");
}
} // namespace tubeforge::test
