// The gig panel and its slots in a window on the virtual desktop: the slots' places, their bubbles, a click that
// plays a loaded slot or opens the preset manager on an empty one, loading through the manager's "load preset", and
// the delete icon, which empties a slot only after the pointer has moved onto it.

#include "gui/controls/bubble.h"
#include "gui/controls/filmstripknob.h"
#include "gui/presets/presetmanager.h"
#include "hosts/standalone/gigpanel.h"
#include "platform/notifier.h"
#include "tests/gui/guitestsupport.h"
#include "tests/standalone/livegui.h"

#include <gtest/gtest.h>

namespace tubeforge
{
namespace
{
// Drives a real gig panel, built over a live processor whose slots 0 and 2 are loaded, and checks
// what the pointer, messages and gig data do to it. Input goes in three ways: clicks through the
// window, mouse events handed straight to a slot, and say() calls. The processor holds the truth
// about what is loaded, while a slot keeps its own view for drawing, so many tests pump the
// message loop before they compare the two. The tests first assert rig.ready, since without the
// rig their other checks mean nothing.
struct gigPanelFixture : public ::testing::Test
{
    // The presets go in before the panel exists, so its first look at the processor already finds
    // slots 0 and 2 filled and the other six empty.
    gigPanelFixture()
    {
        rig.processor.loadSlot (0, rig.bank, "one");
        rig.processor.loadSlot (2, rig.bank, "three");
        panel = std::make_unique<gigPanel> (&window.content(), &rig.processor);
        window.content().addAndMakeVisible (*panel);
        panel->setBounds (0, 0, 758, 100);
        test::pumpMessages (1200); // the first poll renders every slot
    }
    // The panel holds a pointer to the processor and sits in the window, so it is taken down here,
    // before the members go and while messages can still be delivered.
    ~gigPanelFixture() override
    {
        panel.reset();
        test::pumpMessages (50); // pickers closed by their slots go
    }

    // Builds a single left-button event at p, in the slot's own coordinates, for calling the
    // slot's handlers directly. This lets a test send an enter without a move, or leave out a
    // step, which a whole click through the window does not allow.
    juce::MouseEvent eventAt (gigSlot& slot, juce::Point<int> p)
    {
        const auto t = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(),
                                 juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &slot, &slot,
                                 t, p.toFloat(), t, 1, false);
    }

    // Members are destroyed in reverse order, so the rig with the processor outlives the window
    // and the panel.
    test::liveGuiRig rig;
    test::testWindow window { 760, 600 };
    std::unique_ptr<gigPanel> panel;
};

TEST_F (gigPanelFixture, placesEightSlotsSixtyEightPixelsWideFromTheLeft)
{
    ASSERT_TRUE (rig.ready);
    EXPECT_EQ (gigPanel::slotWidthFor (100), 68);
    // Slot i starts at 8 + 68 * i: slot 7 runs from x = 484 to 552, which leaves the rest of the
    // 758 pixels to the equaliser.
    for (int i = 0; i < jAudioProcessorGigEnabled::numGigSlots; ++i)
        EXPECT_EQ (panel->getSlot (i)->getBounds(), juce::Rectangle<int> (8 + 68 * i, 0, 68, 100)) << "slot " << i;
    EXPECT_TRUE (panel->getLoadProblems().isEmpty()) << panel->getLoadProblems().joinIntoString ("\n");
    std::vector<jControl*> controls;
    panel->getControls (controls);
    EXPECT_EQ (controls.size(), 8u + 8u) << "the slots and the panel file's equaliser controls and lamp";
    const auto image = test::snapshot (*panel, "gigpanel");
    // Every equaliser knob is named in dark text under it, on the panel's grey.
    int knobs = 0;
    // Of the eight controls that are not slots, seven are film strip knobs. The count after the
    // loop keeps the test from passing when the cast finds none.
    for (auto* c : controls)
        if (auto* knob = dynamic_cast<jControlFilmstrip*> (c))
        {
            ++knobs;
            const auto b = knob->getBounds();
            int dark = 0;
            // The name is looked for in the lowest 11 pixel rows of the knob's bounds. Those
            // bounds serve directly as image coordinates, which works because the snapshot is of
            // the panel that holds the knobs.
            for (int y = b.getBottom() - 11; y < b.getBottom(); ++y)
                for (int x = b.getX(); x < b.getRight(); ++x)
                    dark += image.getPixelAt (x, y).getBrightness() < 0.3f;
            EXPECT_GT (dark, 25) << knob->getEntry (0).MapName << " has no name under it";
        }
    EXPECT_EQ (knobs, 7);
}

TEST_F (gigPanelFixture, loadedSlotsShowTheirEditorAndEmptySlotsADashedFrame)
{
    ASSERT_TRUE (rig.ready);
    auto* loaded = panel->getSlot (0);
    auto* empty = panel->getSlot (1);
    ASSERT_TRUE (loaded->isLoaded());
    ASSERT_FALSE (empty->isLoaded());
    ASSERT_TRUE (loaded->getPicture().isValid()) << "no thumbnail of the slot's editor";
    // The thumbnail must leave six pixels in each direction, so it is at most 62 by 94 in a slot
    // of 68 by 100; the empty slot's picture takes the full width.
    EXPECT_LE (loaded->getPicture().getWidth(), 68 - 6);
    EXPECT_LE (loaded->getPicture().getHeight(), 100 - 6);
    EXPECT_EQ (empty->getPicture().getWidth(), 68);
    EXPECT_EQ (loaded->getBubbleDelayMs(), 0);
    EXPECT_EQ (empty->getBubbleDelayMs(), 1000);
    EXPECT_TRUE (loaded->tipformat.startsWith ("one^")) << loaded->tipformat;
    EXPECT_TRUE (empty->tipformat.startsWith ("Click to bring up the preset manager.^")) << empty->tipformat;
}

// The bubble of a hovered slot stands below the strip, covering none of the other slots.
TEST_F (gigPanelFixture, aSlotsBubbleCoversNoOtherSlot)
{
    ASSERT_TRUE (rig.ready);
    // The first, a middle and the last slot: a bubble may be shifted sideways near either end of
    // the strip, and must still cover no neighbour.
    for (const int i : { 0, 3, 7 })
    {
        auto* slot = panel->getSlot (i);
        // The panel lies at the content's origin, so a slot's x in the panel is also its x in the
        // window's content.
        const juce::Point<int> over (slot->getX() + 30, 60);
        juce::Desktop::setMousePosition (window.content().localPointToGlobal (over));
        window.mouseMove (over);
        slot->showBubbleNow();
        test::pumpMessages (100);
        auto* bubble = slot->getBubble();
        ASSERT_NE (bubble, nullptr) << "slot " << i;
        const auto box = bubble->getScreenBounds();
        for (int j = 0; j < jAudioProcessorGigEnabled::numGigSlots; ++j)
            if (j != i)
                EXPECT_FALSE (box.intersects (panel->getSlot (j)->getScreenBounds()))
                    << "the bubble of slot " << i << " covers slot " << j;
    }
    // This point is far below the 100 pixel strip, so the pointer has left the slots before the
    // fixture is taken down.
    window.mouseMove ({ 700, 500 });
    test::pumpMessages (50);
}

// Slots count from 0 but the tip counts programs from 1, so slot 7 must end with program change 8,
// even though it is empty.
struct slotTip
{
    const char* name;
    int slot;
    const char* ending;
};

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class gigSlotTip : public gigPanelFixture, public ::testing::WithParamInterface<slotTip>
{
};

TEST_P (gigSlotTip, namesTheProgramChangeThatPlaysIt)
{
    ASSERT_TRUE (rig.ready);
    EXPECT_TRUE (panel->getSlot (GetParam().slot)->tipformat.endsWith (GetParam().ending))
        << panel->getSlot (GetParam().slot)->tipformat;
}

INSTANTIATE_TEST_SUITE_P (slots, gigSlotTip,
                          ::testing::Values (slotTip { "loadedFirst", 0, "MIDI PROGRAM CHANGE 1." },
                                             slotTip { "loadedThird", 2, "MIDI PROGRAM CHANGE 3." },
                                             slotTip { "emptyLast", 7, "MIDI PROGRAM CHANGE 8." }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (gigPanelFixture, aClickOnALoadedSlotRequestsItAndAnEmptySlotOpensThePresetManager)
{
    ASSERT_TRUE (rig.ready);
    // x = 8 + 136 + 30 = 174 lies 30 pixels inside slot 2, which spans 144 to 212.
    window.click ({ 8 + 68 * 2 + 30, 60 });
    EXPECT_EQ (rig.processor.getRequestedSlot(), 2);
    EXPECT_EQ (panel->getSlot (1)->getPresetManager(), nullptr);

    window.click ({ 8 + 68 + 30, 60 });
    test::pumpMessages (100);
    // The cast gives null both when no manager is open and when the slot opened some other
    // component.
    auto* manager = dynamic_cast<presetmanagerPRESETS*> (panel->getSlot (1)->getPresetManager());
    ASSERT_NE (manager, nullptr) << "an empty slot opens the preset manager";
    EXPECT_EQ (rig.processor.getRequestedSlot(), 2) << "opening the manager plays nothing else";
    test::snapshot (window.content(), "gigpanel_presetmanager");

    // The manager's answer loads the slot; the manager closes.
    panel->getSlot (1)->say ("LOAD PRESET", rig.bank, "two");
    test::pumpMessages (100);
    EXPECT_TRUE (rig.processor.isSlotLoaded (1));
    EXPECT_EQ (rig.processor.getSlotPresetId (1), "two");
    EXPECT_EQ (panel->getSlot (1)->getPresetManager(), nullptr);
    EXPECT_NE (rig.processor.getSlotEditor (1), nullptr) << "the slot's engine has an editor of its own";
    // The processor has the preset already, but the slot's own view follows with the panel's poll,
    // so the wait is a little over a second.
    test::pumpMessages (1100);
    EXPECT_TRUE (panel->getSlot (1)->isLoaded());
}

TEST_F (gigPanelFixture, aPickerStillOpenWhenThePanelGoesClosesWithoutAnAnswer)
{
    ASSERT_TRUE (rig.ready);
    window.click ({ 8 + 68 * 5 + 30, 60 });
    test::pumpMessages (100);
    // A SafePointer turns null when its component is deleted, so it can still be tested after the
    // panel and its slots are gone.
    juce::Component::SafePointer<juce::Component> manager (panel->getSlot (5)->getPresetManager());
    ASSERT_NE (manager.getComponent(), nullptr);
    panel.reset();
    // Right after the panel goes the picker may still exist, but it must not be visible; its
    // deletion may wait for the message loop.
    EXPECT_TRUE (manager == nullptr || ! manager->isShowing());
    test::pumpMessages (200);
    EXPECT_EQ (manager.getComponent(), nullptr) << "the picker is deleted with nobody left to answer";
}

TEST_F (gigPanelFixture, aGigFileReachesTheSlotsWithinASecond)
{
    ASSERT_TRUE (rig.ready);
    // The gig names slot 5 alone. Loading replaces the whole set-up, so slot 0, filled by the
    // fixture, must come out empty.
    juce::XmlElement gig ("gig");
    auto* slot = gig.createNewChildElement ("slot");
    slot->setAttribute ("bank_suid", rig.bank);
    slot->setAttribute ("preset_suid", "two");
    slot->setAttribute ("slot_number", 5);
    ASSERT_TRUE (rig.processor.loadGig (gig));
    test::pumpMessages (1100);
    EXPECT_TRUE (panel->getSlot (5)->isLoaded());
    EXPECT_FALSE (panel->getSlot (0)->isLoaded()) << "a gig file leaves out what it does not name";
    EXPECT_TRUE (panel->getSlot (5)->tipformat.startsWith ("two^"));
}

TEST_F (gigPanelFixture, aPresetThatDoesNotLoadLeavesTheSlotEmpty)
{
    ASSERT_TRUE (rig.ready);
    panel->getSlot (4)->say ("load preset", rig.bank, "gone");
    EXPECT_FALSE (rig.processor.isSlotLoaded (4));
    // Brings the slot's view up to date at once, so that isLoaded() is not merely the state from
    // before the failed load.
    panel->getSlot (4)->renderFaceNow();
    EXPECT_FALSE (panel->getSlot (4)->isLoaded());
}

// The bubble of an emptied slot goes with its preset.
TEST_F (gigPanelFixture, anEmptiedSlotsBubbleGoes)
{
    ASSERT_TRUE (rig.ready);
    auto& slot = *panel->getSlot (2);
    // Three pixels in from the right and top edges: (65, 3) in a slot 68 wide, which is on the
    // delete icon.
    const juce::Point<int> onIcon (slot.getWidth() - 3, 3);
    slot.mouseEnter (eventAt (slot, onIcon));
    // The move onto the icon is what arms it; without this call the press below would play the
    // slot and leave its preset in place.
    slot.mouseMove (eventAt (slot, onIcon));
    ASSERT_NE (slot.getBubble(), nullptr) << "no bubble over a loaded slot";
    slot.mouseDown (eventAt (slot, onIcon));
    slot.mouseUp (eventAt (slot, onIcon));
    ASSERT_FALSE (rig.processor.isSlotLoaded (2));
    test::pumpMessages (100);
    EXPECT_EQ (slot.getBubble(), nullptr) << "the emptied slot still shows the bubble of its preset";
}

// Emptying the slot that plays asks first; "Cancel" keeps it playing, "Empty the slot" empties it.
TEST_F (gigPanelFixture, emptyingThePlayingSlotAsksFirst)
{
    ASSERT_TRUE (rig.ready);
    auto& slot = *panel->getSlot (0);
    rig.processor.selectSlot (0);
    ASSERT_EQ (rig.processor.getRequestedSlot(), 0);
    recordingNotifier heard;
    scopedNotifier scope (heard);
    const juce::Point<int> onIcon (slot.getWidth() - 3, 3);
    // The answer is an index into the buttons: 1 is "Cancel", 0 is "Empty the slot". Cancel has to
    // come first, because it leaves the slot loaded and playing for the second round.
    for (const int answer : { 1, 0 })
    {
        // Dropping the first round's question lets the count of one below hold for each round by
        // itself.
        heard.clear();
        heard.queueAnswer (answer);
        slot.mouseEnter (eventAt (slot, onIcon));
        slot.mouseMove (eventAt (slot, onIcon));
        slot.mouseDown (eventAt (slot, onIcon));
        slot.mouseUp (eventAt (slot, onIcon));
        test::pumpMessages (50);
        ASSERT_EQ (heard.entries().size(), 1u);
        EXPECT_EQ (heard.entries()[0].text, juce::String (gigSlot::playingSlotQuestion));
        EXPECT_EQ (heard.entries()[0].buttons, juce::StringArray ({ "Empty the slot", "Cancel" }));
        EXPECT_EQ (rig.processor.isSlotLoaded (0), answer == 1);
        EXPECT_EQ (rig.processor.getRequestedSlot() == 0, answer == 1);
    }
}

// One sequence of pointer events on a loaded slot that is not playing, and whether it empties the
// slot. Such a slot is emptied without a question, so the result can be checked right after the
// release.
struct deleteCase
{
    const char* name;
    bool moveOntoIconFirst;
    bool pressOnIcon;
    bool deletes;
};

class gigSlotDelete : public gigPanelFixture, public ::testing::WithParamInterface<deleteCase>
{
};

TEST_P (gigSlotDelete, needsAPressOnTheIconAfterAMoveOntoIt)
{
    ASSERT_TRUE (rig.ready);
    auto& slot = *panel->getSlot (0);
    const auto icon = slot.getDeleteArea();
    ASSERT_FALSE (icon.isEmpty()) << "no delete icon in the GUI folder";
    const juce::Point<int> onIcon (slot.getWidth() - 3, 3), inside (slot.getWidth() / 2, slot.getHeight() / 2);
    const auto press = GetParam().pressOnIcon ? onIcon : inside;

    // The enter happens at the point of the press, so in the case without a move the pointer
    // arrives directly on the icon, and that alone must not arm it.
    slot.mouseEnter (eventAt (slot, press));
    if (GetParam().moveOntoIconFirst)
        slot.mouseMove (eventAt (slot, onIcon));
    slot.mouseDown (eventAt (slot, press));
    slot.mouseUp (eventAt (slot, press));

    EXPECT_EQ (! rig.processor.isSlotLoaded (0), GetParam().deletes);
    EXPECT_EQ (! slot.isLoaded(), GetParam().deletes);
    if (! GetParam().deletes)
        EXPECT_EQ (rig.processor.getRequestedSlot(), 0) << "a press that does not delete plays the slot";
}

// Only the move and the press together delete. The third case arms the icon and then presses at
// the slot's centre, (34, 50), which must play the slot.
INSTANTIATE_TEST_SUITE_P (
    presses, gigSlotDelete,
    ::testing::Values (deleteCase { "moveOntoIconThenPress", true, true, true },
                       deleteCase { "enterAndPressOnIconWithoutMove", false, true, false },
                       deleteCase { "moveOntoIconThenPressElsewhere", true, false, false }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (gigPanelFixture, theRequestedSlotPulsesAndTheOthersStop)
{
    ASSERT_TRUE (rig.ready);
    auto& slot = *panel->getSlot (2);
    slot.setActive (true);
    test::pumpMessages (230);
    EXPECT_GT (slot.getBlinkPhase(), 0.0);
    EXPECT_LT (slot.getBlinkPhase(), 1.0);
    slot.setActive (false);
    // The phase is read before any message runs, so stopping must reset it at once; the second
    // reading, 150 ms later, shows that no timer moves it on.
    const double stopped = slot.getBlinkPhase();
    test::pumpMessages (150);
    EXPECT_EQ (stopped, 0.0);
    EXPECT_EQ (slot.getBlinkPhase(), 0.0);
}

TEST_F (gigPanelFixture, theEqualiserControlsReachTheProcessorByName)
{
    ASSERT_TRUE (rig.ready);
    // The message name is in capitals here and in lower case in the ask below, and both must reach
    // the same value. An ask under another message name answers with a void value.
    panel->say ("JCONTROL", "m_hs_db", -6.0);
    EXPECT_DOUBLE_EQ ((double) rig.processor.getGigValue ("m_hs_db"), -6.0);
    EXPECT_DOUBLE_EQ ((double) panel->ask ("jcontrol", "m_hs_db"), -6.0);
    EXPECT_TRUE (panel->ask ("other", "m_hs_db").isVoid());
}
} // namespace
} // namespace tubeforge
