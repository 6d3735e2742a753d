// The in-editor dialogs, driven by mouse events delivered through a real window on the virtual display.
#include "guitestsupport.h"

#include "gui/dialogs/messagedialogs.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

namespace tubeforge::test
{
namespace
{
// Keeps the message's name and first value; the other two values are dropped.
struct heard
{
    juce::String name;
    juce::var value1;
};

class recordingListener : public genericlistener
{
public:
    void say (const juce::String& key, const juce::var& value1, const juce::var&, const juce::var&) override
    {
        // The message is stored before the hook runs, so a hook may already look at it.
        messages.push_back ({ key, value1 });
        if (onSay)
            onSay();
    }
    std::vector<heard> messages;
    std::function<void()> onSay;
};

// A window standing in for the editor, 800 x 600.
struct editorFixture : public ::testing::Test
{
    testWindow window { 800, 600 };
    juce::Component& editor() { return window.content(); }

    // The centre of a component, in the editor's coordinates.
    juce::Point<int> centreOf (const juce::Component& c) { return editor().getLocalPoint (&c, c.getLocalBounds().getCentre()); }
    // Takes x in the bar's own coordinates, because the tests reason about shares of the bar's
    // width, and uses the middle of its height.
    juce::Point<int> inBar (const jpseudomodaldialogbuttonbar& bar, int x)
    {
        return editor().getLocalPoint (&bar, juce::Point<int> (x, bar.getHeight() / 2));
    }
};

class dialogs : public editorFixture
{
};
} // namespace

TEST_F (dialogs, oneButtonDialogAnswersDoneAndIsDeletedOnlyAfterItsMouseHandler)
{
    recordingListener listener;
    EXPECT_FALSE (isPseudoModalDialogOpen());
    auto* dialog = new jpseudomodaldialog (&editor(), &listener, "Tone stack");
    dialog->centreInParent (300, 100);
    // SafePointers turn null when their component is deleted, so the test can ask whether the
    // dialog still exists without touching freed memory.
    juce::Component::SafePointer<juce::Component> alive (dialog), overlay (dialog->getOverlay());
    ASSERT_EQ (dialog->getButtonBar()->getButtonCount(), 1);
    EXPECT_EQ (dialog->getButtonBar()->getLabel (0), "DONE");
    EXPECT_TRUE (isPseudoModalDialogOpen());

    bool aliveWhileAnswering = false;
    // Samples the state from inside the listener, while the click is still being handled.
    listener.onSay = [&] { aliveWhileAnswering = alive != nullptr; };
    window.click (centreOf (*dialog->getButtonBar()));
    ASSERT_EQ (listener.messages.size(), 1u);
    EXPECT_EQ (listener.messages[0].name, "Done");
    EXPECT_TRUE (aliveWhileAnswering);
    // The mouse handler that closed the dialog is a method of one of its own parts, so deleting
    // the dialog there would pull the object from under the running call. Closing hides the
    // overlay and leaves the deletion to a later message.
    EXPECT_NE (alive, nullptr);                 // still there when the click has been handled ...
    EXPECT_FALSE (overlay->isVisible());        // ... but hidden
    EXPECT_FALSE (isPseudoModalDialogOpen());
    pumpMessages (20);
    EXPECT_EQ (alive, nullptr);                 // deleted later
    EXPECT_EQ (overlay, nullptr);
    EXPECT_EQ (editor().getNumChildComponents(), 0);
}

TEST_F (dialogs, twoButtonQuestionSendsTheValueOfTheHalfThatWasPressed)
{
    for (const bool left : { true, false })
    {
        recordingListener listener;
        auto* dialog = new jpseudomodaldialog (&editor(), &listener, "Delete preset", "Delete!", "delete_confirm",
                                               "Cancel", "");
        dialog->centreInParent (400, 120);
        auto& bar = *dialog->getButtonBar();
        // A quarter and three quarters of the width are the middles of the two halves: 100 and 300
        // in a bar 400 wide.
        window.click (inBar (bar, left ? bar.getWidth() / 4 : bar.getWidth() * 3 / 4));
        ASSERT_EQ (listener.messages.size(), 1u);
        EXPECT_EQ (listener.messages[0].name, "jControl");
        EXPECT_EQ (listener.messages[0].value1.toString(), left ? "delete_confirm" : "");
        // The empty answer value must arrive as an empty string and not as a void var, which would
        // also compare equal to "" as text.
        EXPECT_TRUE (listener.messages[0].value1.isString());
        pumpMessages (10);
    }
}

TEST_F (dialogs, buttonBarBordersBelongToTheHigherButtonWhenPressed)
{
    recordingListener listener;
    auto* two = new jpseudomodaldialog (&editor(), &listener, "t", "A", "a", "B", "b");
    two->centreInParent (400, 100);
    auto& bar2 = *two->getButtonBar();
    // On a 400-pixel bar, x = 200 is exactly the border and a press there belongs to the second
    // button, while x = 199 still hovers the first.
    EXPECT_EQ (bar2.valueForPress (bar2.getWidth() / 2), "b");
    EXPECT_EQ (bar2.buttonForHover (bar2.getWidth() / 2 - 1), 0);
    // An empty name closes the dialog without telling the listener; the count of one message at
    // the end of this test depends on that.
    two->sayAndClose ({});

    // label2 empty but label3 set: three buttons, the middle one unlabelled.
    auto* three = new jpseudomodaldialog (&editor(), &listener, "t", "A", "a", "", "b", "C", "c");
    three->centreInParent (300, 100);
    auto& bar3 = *three->getButtonBar();
    EXPECT_EQ (bar3.getButtonCount(), 3);
    EXPECT_EQ (bar3.getLabel (1), "");
    // The bar is 300 wide, so x = 100 is the border between the first two buttons. Hovering gives
    // the border pixel to the lower button and pressing gives it to the higher one, so the two
    // lookups cannot be swapped for each other.
    window.mouseMove (inBar (bar3, 100));
    EXPECT_EQ (bar3.getHoveredButton(), 0);     // x = W / 3 hovers the first button ...
    window.mouseDown (inBar (bar3, 100));       // ... and a press there answers for the second
    window.mouseUp (inBar (bar3, 100));
    ASSERT_EQ (listener.messages.size(), 1u);
    EXPECT_EQ (listener.messages[0].value1.toString(), "b");
    pumpMessages (10);
}

TEST_F (dialogs, escapeAnswersLikeAClickBesideAndPressesNoButton)
{
    // Brings the content to the front and asks for keyboard focus, as the key press below is
    // delivered through the window's peer.
    window.content().toFront (true);
    for (const bool question : { false, true })
    {
        recordingListener listener;
        auto* dialog = question ? new jpseudomodaldialog (&editor(), &listener, "Delete preset", "Delete!",
                                                          "delete_confirm", "Cancel", "")
                                : new jpseudomodaldialog (&editor(), &listener, "Options");
        dialog->centreInParent (300, 100);
        juce::Component::SafePointer<juce::Component> alive (dialog);
        pumpMessages (20);
        // The return value tells that the key was consumed, so a press that nothing handled fails
        // here rather than at the message count.
        ASSERT_TRUE (window.peer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
        ASSERT_EQ (listener.messages.size(), 1u) << (question ? "question" : "one-button dialog");
        // For the question this is neither the "jControl" of the confirming button nor that of
        // Cancel: escape chooses no button, so no answer value is sent.
        EXPECT_EQ (listener.messages[0].name, "Done");
        EXPECT_FALSE (isPseudoModalDialogOpen());
        pumpMessages (20);
        EXPECT_EQ (alive, nullptr);
    }
}

TEST_F (dialogs, aLongTitleIsShownWholeNotCutOff)
{
    // Two titles that differ only in their last letter look different: nothing of them is cut off.
    juce::Image bars[2];
    for (int i = 0; i < 2; ++i)
    {
        auto* dialog = new jpseudomodaldialog (&editor(), nullptr,
                                               juce::String ("Resistor RPOT_RED_TREBLE_BRIGHT_CAP_") + (i == 0 ? "A" : "B"));
        // Narrow enough to put the long title under pressure; the width is the same for both, so
        // the two bars can be compared pixel by pixel.
        dialog->centreInParent (260, 100);
        pumpMessages (20);
        bars[i] = snapshot (*dialog->getTitleBar(), "dialogs_longTitle_" + juce::String (i));
        // The first dialog is closed and deleted before the second is made, so each title bar is
        // captured with no other dialog open.
        dialog->sayAndClose ({});
        pumpMessages (20);
    }
    // Different sizes would make the pixel loop below compare unrelated places, so this check ends
    // the test first.
    ASSERT_EQ (bars[0].getBounds(), bars[1].getBounds());
    int differing = 0;
    for (int y = 0; y < bars[0].getHeight(); ++y)
        for (int x = 0; x < bars[0].getWidth(); ++x)
            differing += bars[0].getPixelAt (x, y) != bars[1].getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 5) << "the titles' last letters are not shown";
}

TEST_F (dialogs, clickBesideTheDialogAnswersLikeItsSingleButton)
{
    recordingListener listener;
    auto* dialog = new jpseudomodaldialog (&editor(), &listener, "Options");
    dialog->centreInParent (200, 100);
    // The dialog is 200 x 100 in the middle of 800 x 600, so (10, 10) is on the overlay well away
    // from it.
    window.click ({ 10, 10 });
    ASSERT_EQ (listener.messages.size(), 1u);
    EXPECT_EQ (listener.messages[0].name, "Done");
    // A second click before the deletion answers nothing more.
    window.click ({ 10, 10 });
    // No messages were pumped between the clicks, so the closed dialog still exists at the second
    // one and has to stay silent.
    EXPECT_EQ (listener.messages.size(), 1u);
    pumpMessages (10);
}

TEST_F (dialogs, closeAsyncRunsItsHookThenSendsDone)
{
    // Logs the order of the closing hooks. The dialog deletes itself, so its destructor hands the
    // log to the test, which could not read it from the object afterwards.
    struct closingDialog : public jpseudomodaldialog
    {
        using jpseudomodaldialog::jpseudomodaldialog;
        void aboutToClose() override { order.add ("aboutToClose"); }
        void beforeSend (const juce::String& name, juce::var, juce::var, juce::var) override { order.add ("send " + name); }
        juce::StringArray order;
        juce::StringArray* copy = nullptr;
        ~closingDialog() override { *copy = order; }
    };
    recordingListener listener;
    juce::StringArray order;
    auto* dialog = new closingDialog (&editor(), &listener, "Busy");
    // Has to be set before the dialog can be deleted, as the destructor writes through this
    // pointer without checking it.
    dialog->copy = &order;
    dialog->closeAsync ({});
    // Nothing is sent inside closeAsync itself; the hook and the message both come out of the
    // pump.
    EXPECT_TRUE (listener.messages.empty());
    pumpMessages (20);
    ASSERT_EQ (listener.messages.size(), 1u);
    EXPECT_EQ (listener.messages[0].name, "Done");
    EXPECT_EQ (order, juce::StringArray ({ "aboutToClose", "send Done" }));
}

TEST_F (dialogs, sizingFollowsTheParentAndTheBarsFollowTheDialog)
{
    auto* dialog = new jpseudomodaldialog (&editor(), nullptr, "Layout");
    EXPECT_EQ (dialog->getParentHeight(), 600);
    dialog->updateLayout();
    // The width is nine tenths of the parent's, 800 * 0.9 = 720, and the rest is split evenly:
    // (800 - 720) / 2 = 40 and (600 - 500) / 2 = 50.
    EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (40, 50, 720, 500));
    dialog->setBounds (100, 100, 300, 200);
    // Zero sizes mean "keep the present size", so 300 x 200 moves to (800 - 300) / 2 = 250 and
    // (600 - 200) / 2 = 200.
    dialog->centreInParent (0, 0);              // keeps its size, centred again
    EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (250, 200, 300, 200));
    // The bars sit outside the dialog's own bounds: the title bar ends where the dialog starts
    // (200 - 24 = 176) and the button bar begins at its bottom edge (200 + 200 = 400).
    EXPECT_EQ (dialog->getTitleBar()->getBounds(), juce::Rectangle<int> (250, 176, 300, 24));
    EXPECT_EQ (dialog->getButtonBar()->getBounds(), juce::Rectangle<int> (250, 400, 300, 24));
    dialog->sayAndClose ({});
    pumpMessages (10);
}

TEST_F (dialogs, parentOf1000By800GivesTheStandardLayout)
{
    // A plain component that is on no desktop: the layout needs just a parent with a size. The
    // larger parent widens the dialog to 900 while its height stays at 500.
    juce::Component big;
    big.setSize (1000, 800);
    auto* dialog = new jpseudomodaldialog (&big, nullptr, "Layout");
    dialog->updateLayout();
    EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (50, 150, 900, 500));
    dialog->sayAndClose ({});
    pumpMessages (10);
    // The overlay must have removed itself from the parent along with its dialog.
    EXPECT_EQ (big.getNumChildComponents(), 0);
}

TEST_F (dialogs, zoomedParentGivesItsVisibleAreaInItsOwnUnits)
{
    // The editor's inner component scaled by a zoom of 1.5 inside a 1200 x 900 window: sized to fit (800 x 600), or
    // left at the window's size and reaching beyond it. Either way 800 x 600 of it can be seen.
    for (const int innerWidth : { 800, 1200 })
    {
        juce::Component outer, zoomed;
        outer.setSize (1200, 900);
        outer.addAndMakeVisible (zoomed);
        zoomed.setSize (innerWidth, innerWidth * 3 / 4);
        zoomed.setTransform (juce::AffineTransform::scale (1.5f));
        auto* dialog = new jpseudomodaldialog (&zoomed, nullptr, "Zoom");
        // The visible area is the outer size divided by the zoom: 1200 / 1.5 = 800 and 900 / 1.5 =
        // 600. With an inner width of 1200 the component covers 1800 x 1350 of the outer one, and
        // the part beyond the edge must not count.
        EXPECT_EQ (dialog->getParentArea(), juce::Rectangle<int> (0, 0, 800, 600)) << innerWidth;
        EXPECT_EQ (dialog->getOverlay()->getBounds(), juce::Rectangle<int> (0, 0, 800, 600));
        dialog->updateLayout();
        EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (40, 50, 720, 500));
        if (innerWidth == 800)
        {
            // 1500 / 1.5 = 1000, so the inner component again fills the outer one exactly. The
            // overlay has to follow the resize by itself, with no new call to the dialog.
            outer.setSize (1500, 900);                // the editor grows with its inner component: the overlay follows
            zoomed.setSize (1000, 600);
            EXPECT_EQ (dialog->getOverlay()->getBounds(), juce::Rectangle<int> (0, 0, 1000, 600));
        }
        dialog->sayAndClose ({});
        pumpMessages (10);
    }
}

TEST_F (dialogs, dialogWithoutParentMakesItsOwnWindow)
{
    recordingListener listener;
    auto* dialog = new jpseudomodaldialog (nullptr, &listener, "Standalone");
    // Without a parent the dialog has to supply a desktop window. The rest of the test reaches
    // that window through the top-level component.
    ASSERT_TRUE (dialog->hasOwnWindow());
    auto* top = dialog->getTopLevelComponent();
    EXPECT_TRUE (top->isOnDesktop());
    dialog->centreInParent (440, 120);
    // Here the position is not centred: the window wraps the content, so the dialog starts at x =
    // 0, just below the 24-pixel title bar.
    EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (0, 24, 440, 120));
    EXPECT_EQ (dialog->getOverlay()->getWidth(), 440);
    EXPECT_EQ (dialog->getOverlay()->getHeight(), 24 + 120 + 24);
    EXPECT_GE (top->getHeight(), 24 + 120 + 24);  // the window follows its content (inside a 1-pixel border)
    EXPECT_LE (top->getHeight(), 24 + 120 + 24 + 2);

    // Its title bar drags the window.
    auto* peer = top->getPeer();
    ASSERT_NE (peer, nullptr);
    const auto start = top->getPosition();
    // A press, a move with the button held and a release make one drag. From (100, 12) to (130,
    // 32) the window should travel by (30, 20).
    sendMouseEvent (*peer, { 100, 12 }, juce::ModifierKeys::leftButtonModifier);
    sendMouseEvent (*peer, { 130, 32 }, juce::ModifierKeys::leftButtonModifier);
    sendMouseEvent (*peer, { 130, 32 }, {});
    EXPECT_EQ (top->getPosition(), start + juce::Point<int> (30, 20));

    // Watches the window and not just the dialog, because closing has to remove both.
    juce::Component::SafePointer<juce::Component> window (top);
    dialog->defaultButtonPressed();
    pumpMessages (20);
    EXPECT_EQ (window, nullptr);
    ASSERT_EQ (listener.messages.size(), 1u);
}

TEST_F (dialogs, fitToChildrenLeavesEqualMarginsAndCanResetChildColours)
{
    auto* dialog = new jpseudomodaldialog (&editor(), nullptr, "Fit");
    auto* label = new juce::Label ({}, "Sag");
    label->setColour (juce::Label::textColourId, juce::Colours::red);
    dialog->addAndMakeVisible (label);
    label->setBounds (20, 10, 100, 30);
    // The margins on the right and bottom copy the child's offset at the left and top: 20 + 100 +
    // 20 = 140 wide and 10 + 30 + 10 = 50 high, then centred in 800 x 600. The argument also asks
    // for the children's own colours to be removed.
    dialog->fitToChildren (true);
    EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (400 - 70, 300 - 25, 140, 50));
    EXPECT_FALSE (label->isColourSpecified (juce::Label::textColourId));
    dialog->sayAndClose ({});
    pumpMessages (10);
}

TEST_F (dialogs, invisibleOverlayPaintsNothingButStillCatchesClicks)
{
    recordingListener listener;
    auto* dialog = new jpseudomodaldialog (&editor(), &listener, "Drop here");
    dialog->centreInParent (200, 100);
    dialog->setOverlayInvisible();
    const auto image = snapshot (*dialog->getOverlay(), "dialog_invisibleOverlay");
    // The top byte of the stored pixel is its alpha, so zero means nothing at all was painted
    // there, not merely something dark.
    EXPECT_EQ (storedPixel (image, 5, 5) >> 24, 0u);
    // An empty panel area means that this overlay covers none of the controls behind it, even
    // though it still takes their clicks.
    EXPECT_TRUE (dialog->getOverlay()->getPanelArea().isEmpty());
    window.click ({ 5, 5 });
    ASSERT_EQ (listener.messages.size(), 1u);
    pumpMessages (10);
}

TEST_F (dialogs, dialogOverAClosingEditorGoesWithIt)
{
    auto parent = std::make_unique<juce::Component>();
    parent->setSize (400, 300);
    auto* dialog = new jpseudomodaldialog (parent.get(), nullptr, "Orphan");
    juce::Component::SafePointer<juce::Component> alive (dialog);
    // The parent dies first, with the dialog still open over it. The dialog must stop counting as
    // open at once, while its own deletion may wait for the message loop.
    parent.reset();
    EXPECT_FALSE (isPseudoModalDialogOpen());
    pumpMessages (10);
    EXPECT_EQ (alive, nullptr);
}

TEST_F (dialogs, openDialogsCanBeHiddenAndShownTogether)
{
    auto* a = new jpseudomodaldialog (&editor(), nullptr, "A");
    auto* b = new jpseudomodaldialog (&editor(), nullptr, "B");
    setPseudoModalDialogsVisible (false);
    EXPECT_FALSE (a->getOverlay()->isVisible());
    EXPECT_FALSE (b->getOverlay()->isVisible());
    // Closed while both are hidden. Showing the dialogs again must not bring this one back during
    // the time it waits for its deletion.
    b->sayAndClose ({});
    setPseudoModalDialogsVisible (true);
    EXPECT_TRUE (a->getOverlay()->isVisible());
    EXPECT_FALSE (b->getOverlay()->isVisible()); // closed in between: skipped
    a->sayAndClose ({});
    pumpMessages (10);
    EXPECT_FALSE (isPseudoModalDialogOpen());
}

TEST_F (dialogs, overlayPaintsItsPanelAndRegistersItOnce)
{
    // Added before the dialog, so it lies below the overlay in z-order; a control in front would
    // not count as covered wherever it was placed.
    juce::Component probe; // a control of the editor, there before the dialog
    editor().addAndMakeVisible (probe);
    auto* dialog = new jpseudomodaldialog (&editor(), nullptr, "Cabinet");
    dialog->centreInParent (300, 150);
    auto image = snapshot (editor(), "dialog_overlay");
    const auto panel = dialog->getOverlay()->getPanelArea();
    // The dialog is at (250, 225), 300 x 150. With 24-pixel bars above and below it spans rows 201
    // to 399, and one more pixel on each side gives 249, 200, 302 x 200.
    EXPECT_EQ (panel, juce::Rectangle<int> (249, 200, 302, 200));  // dialog and bars, one pixel wider all round
    EXPECT_EQ (storedPixel (image, panel.getX(), panel.getY() + 50) >> 24, 0xffu);
    dialog->setBounds (dialog->getBounds().translated (10, 0));
    // The picture itself is not examined. Painting is what brings the registered area up to date
    // after the move.
    snapshot (editor(), "dialog_overlay_moved");
    EXPECT_EQ (dialog->getOverlay()->getPanelArea().getX(), 259);
    // One entry per overlay: the component under the old place is no longer covered.
    probe.setBounds (252, 250, 5, 5);
    // The probe at x = 252 .. 257 lies inside the old panel, which began at 249, but left of the
    // new one at 259. A leftover entry for the old place would still report it as covered.
    EXPECT_FALSE (isCoveredByDialogOverlay (&probe, getZOrderPath (&probe)));
    probe.setBounds (262, 250, 5, 5);
    EXPECT_TRUE (isCoveredByDialogOverlay (&probe, getZOrderPath (&probe)));
    editor().removeChildComponent (&probe);
    dialog->sayAndClose ({});
    pumpMessages (10);
}

namespace
{
// A rack face of one flat colour behind the dialog.
class flatRack : public juce::Component
{
public:
    // The colour is public so that a test can change what lies behind the dialog without
    // rebuilding the component tree.
    explicit flatRack (juce::Colour c) : colour (c) {}
    void paint (juce::Graphics& g) override { g.fillAll (colour); }
    juce::Colour colour;
};
} // namespace

TEST_F (dialogs, panelIsOpaqueOverABrightRack)
{
    // The same scene is captured twice with just the rack's colour changed, so a difference inside
    // the panel can come from nothing but the rack showing through.
    flatRack rack (juce::Colours::black);
    rack.setBounds (editor().getLocalBounds());
    editor().addAndMakeVisible (rack);
    auto* dialog = new jpseudomodaldialog (&editor(), nullptr, "Overwrite preset");
    dialog->centreInParent (300, 150);
    const auto overDark = snapshot (editor(), "dialog_overDarkRack");
    rack.colour = juce::Colour (0xff40ff40);
    rack.repaint();
    dialog->getOverlay()->repaint();
    const auto overBright = snapshot (editor(), "dialog_overBrightRack");
    // Every pixel of the panel is the same whatever lies behind it: none of the rack shows through.
    const auto panel = dialog->getOverlay()->getPanelArea();
    int differing = 0;
    // Compares the panel's rectangle alone; the area around it may well differ, since the rack is
    // visible there.
    for (int y = panel.getY(); y < panel.getBottom(); ++y)
        for (int x = panel.getX(); x < panel.getRight(); ++x)
            differing += storedPixel (overDark, x, y) != storedPixel (overBright, x, y);
    EXPECT_EQ (differing, 0) << "of " << panel.getWidth() * panel.getHeight() << " panel pixels";
    dialog->sayAndClose ({});
    pumpMessages (10);
    // The rack is a local of this test, while the editor belongs to the fixture and outlives it.
    editor().removeChildComponent (&rack);
}

//======================================================================================================================
namespace
{
struct coverCase
{
    const char* name;
    // Read like a z-order path: the first index that differs decides, and the higher one is in
    // front. { 0, 5 } is above { 0, 3, 2 } because 5 > 3, and { 0, 2 } is below it.
    std::vector<int> overlayPath; // the overlay's place: indices from the root
    juce::Rectangle<int> panel;   // in the overlay's coordinates
    bool covered;
};

// Lets the test framework print a failing case by its name instead of dumping the bytes of the
// struct.
std::ostream& operator<< (std::ostream& out, const coverCase& c) { return out << c.name; }

// The control lies at path [0, 3, 2], at (10, 10, 20, 20) in a root 200 x 200 (every component at 0, 0 and full
// size except the control).
const coverCase coverCases[] = {
    { "overlayAboveAndPanelContainingTheControl", { 0, 5 }, { 0, 0, 100, 100 }, true },
    { "overlayBelowTheControl", { 0, 2 }, { 0, 0, 100, 100 }, false },
    { "overlayWithTheControlsOwnPath", { 0, 3, 2 }, { 0, 0, 100, 100 }, false },
    { "overlayThatIsAnAncestorOfTheControl", { 0, 3 }, { 0, 0, 100, 100 }, false },
    { "overlayInsideTheControl", { 0, 3, 2, 0 }, { -50, -50, 100, 100 }, true },
    { "controlHalfOutsideThePanel", { 0, 5 }, { 20, 0, 100, 100 }, false },
};

// Covering needs both a place in front and a panel that contains the whole control. An ancestor's
// path, { 0, 3 }, does not count as in front, but a descendant's, { 0, 3, 2, 0 }, does. That
// overlay starts at the control's (10, 10), so its panel from -50 to 50 spans -40 to 60 in the
// root and contains 10 to 30. A panel starting at x = 20 cuts the control in half and does not
// cover it.
class dialogCover : public ::testing::TestWithParam<coverCase>
{
};

// A tree in which every node has six children (created on demand) down the given paths.
juce::Component* nodeAt (juce::Component& root, const std::vector<int>& path, std::vector<std::unique_ptr<juce::Component>>& keep)
{
    auto* node = &root;
    for (int index : path)
    {
        // Adds siblings up to the index asked for and reuses those already there, so a second path
        // through the same tree shares its nodes with the first and leaves their indices
        // unchanged.
        while (node->getNumChildComponents() <= index)
        {
            keep.push_back (std::make_unique<juce::Component>());
            node->addAndMakeVisible (*keep.back());
            // Each new node starts at (0, 0) with its parent's full size, so its coordinates match
            // the root's unless an ancestor was moved.
            keep.back()->setBounds (node->getLocalBounds());
        }
        node = node->getChildComponent (index);
    }
    return node;
}
} // namespace

TEST_P (dialogCover, decidesByPathAndScreenArea)
{
    const auto& c = GetParam();
    juce::Component root;
    root.setSize (200, 200);
    // Owns the nodes, as a JUCE component does not delete its children. Declared after the root,
    // so the nodes are destroyed while it still exists.
    std::vector<std::unique_ptr<juce::Component>> keep;
    auto* control = nodeAt (root, { 0, 3, 2 }, keep);
    // Placed before the overlay's node is made, so an overlay inside the control takes on the
    // control's small size.
    control->setBounds (10, 10, 20, 20);
    for (auto* child : control->getChildren())
        child->setBounds (0, 0, 20, 20);
    auto* overlay = nodeAt (root, c.overlayPath, keep);
    registerDialogOverlayArea (overlay, c.panel);
    EXPECT_EQ (getZOrderPath (control), (std::vector<int> { 0, 3, 2 }));
    EXPECT_EQ (isCoveredByDialogOverlay (control, getZOrderPath (control)), c.covered);
    // The registry outlasts this test, so an entry left behind would refer to a deleted component
    // and could affect the cases that follow.
    unregisterDialogOverlayArea (overlay);
}

INSTANTIATE_TEST_SUITE_P (dialogs, dialogCover, ::testing::ValuesIn (coverCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//======================================================================================================================
TEST (messageDialog, heightGivesTwoLinesPlusOneFor400PixelsOfText)
{
    // The results fit 40 + lineHeight * (2 + textWidth / 400), cut to a whole number. For 100
    // pixels of text that is 40 + 15 * 2.25 = 73.75, giving 73; empty text gives 70 and 800 pixels
    // give 100.
    EXPECT_EQ (messageDialogHeight (100.0f, 15.0f), 73);
    EXPECT_EQ (messageDialogHeight (0.0f, 15.0f), 70);
    EXPECT_EQ (messageDialogHeight (800.0f, 15.0f), 100);
}

TEST_F (dialogs, messageDialogClosesOnAClickOnItsBody)
{
    auto* dialog = showMessageDialog (&editor(), "The cabinet \"Greenback 4x12\" could not be read.");
    EXPECT_EQ (dialog->getWidth(), 440);
    EXPECT_EQ (dialog->getHeight(), messageDialogHeight (dialog->getMessage()));
    EXPECT_EQ (dialog->getTitleBar()->getTitle(), "Notification message");
    juce::Component::SafePointer<juce::Component> alive (dialog);
    snapshot (editor(), "dialog_message");
    // This dialog has no choice to make, so a click on its body is enough to dismiss it, unlike
    // the question dialog below.
    window.click (centreOf (*dialog));
    pumpMessages (10);
    EXPECT_EQ (alive, nullptr);
}

TEST_F (dialogs, questionDialogNeedsAListenerAndIgnoresClicksOnItsBody)
{
    // Without a listener the answer could reach nobody, so the call returns null and opens
    // nothing.
    EXPECT_EQ (showQuestionDialog (&editor(), nullptr, "Save", "Save the preset?", "Save", "save", "Discard", "discard"),
               nullptr);
    EXPECT_FALSE (isPseudoModalDialogOpen());
    recordingListener listener;
    auto* dialog = showQuestionDialog (&editor(), &listener, "Unsaved changes",
                                       "The preset \"Crunch\" has unsaved changes. Save them before loading another?",
                                       "Save", "save", "Discard", "discard");
    ASSERT_NE (dialog, nullptr);
    snapshot (editor(), "dialog_question");
    snapshot (editor(), "dialog_question_zoom150", 1.5f);
    // A click on the body of a question must not pick an answer. The dialog stays open, which the
    // press on its button bar afterwards relies on.
    window.click (centreOf (*dialog));
    EXPECT_TRUE (listener.messages.empty());
    // x = 10 falls in the left of the two buttons, whose value is "save".
    window.click (inBar (*dialog->getButtonBar(), 10));
    ASSERT_EQ (listener.messages.size(), 1u);
    EXPECT_EQ (listener.messages[0].value1.toString(), "save");
    pumpMessages (10);
}
} // namespace tubeforge::test
