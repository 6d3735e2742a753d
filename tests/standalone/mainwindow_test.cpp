// The stand-alone program's window on a live-mode processor: the gig mode's menu items and layout, the requested
// slot's own editor on show after a click or a MIDI program change with exactly that slot pulsing, the main engine's
// editor back when gig mode ends, and the about box from the Help menu.

#include "gui/dialogs/messagedialogs.h"
#include "gui/kinds/aboutdialog.h"
#include "gui/options/shellopen.h"
#include "platform/notifier.h"
#include "hosts/standalone/gigpanel.h"
#include "hosts/standalone/jackdevice.h"
#include "hosts/standalone/mainwindow.h"
#include "tests/gui/guitestsupport.h"
#include "tests/support/childprocess.h"
#include "tests/standalone/livegui.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace tubeforge
{
namespace
{
template <typename Kind>
Kind* findInside (juce::Component& root)
{
    if (auto* found = dynamic_cast<Kind*> (&root))
        return found;
    for (auto* child : root.getChildren())
        if (auto* found = findInside<Kind> (*child))
            return found;
    return nullptr;
}

const juce::PopupMenu::Item* findItem (const juce::PopupMenu& menu, int id)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().itemID == id)
            return &it.getItem();
    return nullptr;
}

struct mainWindowFixture : public ::testing::Test
{
    mainWindowFixture()
    {
        rig.processor.loadSlot (0, rig.bank, "one");
        rig.processor.loadSlot (1, rig.bank, "two");
        mainEditor.reset (rig.processor.createEditorIfNeeded());
        window = std::make_unique<theWindow> (rig.processor, mainEditor.get(), devices);
        test::pumpMessages (100);
    }
    ~mainWindowFixture() override
    {
        window.reset();
        rig.processor.editorBeingDeleted (mainEditor.get());
        mainEditor.reset();
    }

    void programChange (int program)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::programChange (1, program), 0);
        const juce::ScopedLock sl (rig.processor.getCallbackLock());
        rig.processor.processBlock (buffer, midi);
    }

    int activeSlots()
    {
        int mask = 0;
        for (int i = 0; i < jAudioProcessorGigEnabled::numGigSlots; ++i)
            mask |= window->getGigPanel().getSlot (i)->isActive() ? 1 << i : 0;
        return mask;
    }

    test::liveGuiRig rig;
    juce::AudioDeviceManager devices;
    std::unique_ptr<juce::AudioProcessorEditor> mainEditor;
    std::unique_ptr<theWindow> window;
};

// The user guide and the manual pages name menu items ("\fBFile > Audio and Midi Devices...\fP") and the JACK
// client as the program has them: every item they name is in the window's menus, and the client they name is the
// one the program opens.
TEST_F (mainWindowFixture, theGuideAndTheManualPagesNameItsMenuItemsAndJackClientAsItHasThem)
{
    const auto names = window->getMenuBarNames();
    int named = 0, clients = 0;
    for (const char* text : { "content/userguide/userguide.ms", "content/man/tubeforge-standalone.1",
                              "content/man/tubeforge-cli.1" })
    {
        const auto source = test::sourceTree().getChildFile (text).loadFileAsString();
        ASSERT_TRUE (source.isNotEmpty()) << text;
        // Lines joined, as groff typesets them.
        const auto flowing = source.replace ("\n", " ");
        for (int at = flowing.indexOf ("\\fB"); at >= 0; at = flowing.indexOf (at + 1, "\\fB"))
        {
            const auto bold = flowing.substring (at + 3).upToFirstOccurrenceOf ("\\f", false, false);
            if (! bold.contains (" > "))
                continue;
            ++named;
            const auto menuName = bold.upToFirstOccurrenceOf (" > ", false, false).trim();
            const auto itemName = bold.fromFirstOccurrenceOf (" > ", false, false).trim();
            const int index = names.indexOf (menuName);
            ASSERT_GE (index, 0) << text << " names the menu \"" << menuName << "\", which the program has not";
            bool found = false;
            const auto menu = window->getMenuForIndex (index, menuName);
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
                found = found || it.getItem().text == itemName;
            EXPECT_TRUE (found) << text << " names \"" << menuName << " > " << itemName << "\", which is not in the menu";
        }
        for (int at = flowing.indexOf ("client \\(lq"); at >= 0; at = flowing.indexOf (at + 1, "client \\(lq"))
        {
            ++clients;
            EXPECT_EQ (flowing.substring (at + 11).upToFirstOccurrenceOf ("\\(rq", false, false),
                       juce::String (jackDeviceType::programClientName))
                << text << " names another JACK client";
        }
    }
    EXPECT_GE (named, 3);
    EXPECT_GE (clients, 2);
}

TEST_F (mainWindowFixture, gigModeShowsThePanelAboveTheEditorAndEnablesTheGigItems)
{
    ASSERT_TRUE (rig.ready);
    ASSERT_NE (mainEditor, nullptr);
    auto file = window->getMenuForIndex (0, "File");
    ASSERT_NE (findItem (file, 8), nullptr);
    EXPECT_FALSE (findItem (file, 8)->isEnabled);
    EXPECT_FALSE (findItem (file, 9)->isEnabled);
    EXPECT_FALSE (findItem (file, 7)->isTicked);
    const int editorHeight = mainEditor->getHeight();
    EXPECT_EQ (window->getContentHolder().getHeight(), editorHeight);

    window->menuItemSelected (7, 0);
    file = window->getMenuForIndex (0, "File");
    EXPECT_TRUE (findItem (file, 7)->isTicked);
    EXPECT_TRUE (findItem (file, 8)->isEnabled);
    EXPECT_TRUE (findItem (file, 9)->isEnabled);
    EXPECT_EQ (window->getContentHolder().getHeight(), editorHeight + 100);
    EXPECT_TRUE (window->getGigPanel().isVisible());
    EXPECT_EQ (window->getGigPanel().getBounds(), juce::Rectangle<int> (0, 0, mainEditor->getWidth(), 100));
    EXPECT_EQ (mainEditor->getY(), 100);

    const auto help = window->getMenuForIndex (1, "Help");
    ASSERT_NE (findItem (help, 3), nullptr);
    EXPECT_EQ (findItem (help, 3)->text, "About...");
}

TEST_F (mainWindowFixture, aSlotChangeShowsThatSlotsOwnEditorAndMarksOnlyThatSlot)
{
    ASSERT_TRUE (rig.ready);
    window->menuItemSelected (7, 0);
    auto* slotEditor1 = rig.processor.getSlotEditor (1);
    auto* slotEditor0 = rig.processor.getSlotEditor (0);
    ASSERT_NE (slotEditor1, nullptr);
    ASSERT_NE (slotEditor0, nullptr);
    ASSERT_NE (slotEditor0, slotEditor1);

    // A click on a loaded slot.
    window->getGigPanel().getSlot (1)->controlMouseDown ({ juce::Desktop::getInstance().getMainMouseSource(),
                                                           { 30.0f, 60.0f }, juce::ModifierKeys::leftButtonModifier,
                                                           0, 0, 0, 0, 0, window->getGigPanel().getSlot (1),
                                                           window->getGigPanel().getSlot (1), juce::Time(),
                                                           { 30.0f, 60.0f }, juce::Time(), 1, false });
    // The window follows on the message thread (its timer looks for slot changes): later on a busy machine.
    test::pumpMessagesUntil ([&] { return window->getShownEditor() == slotEditor1; });
    EXPECT_EQ (window->getShownEditor(), slotEditor1);
    EXPECT_EQ (slotEditor1->getParentComponent(), &window->getContentHolder());
    EXPECT_EQ (mainEditor->getParentComponent(), nullptr) << "the editor that goes off stays with its engine";
    EXPECT_EQ (activeSlots(), 1 << 1);
    EXPECT_EQ (slotEditor1->getY(), 100);
    test::snapshot (window->getContentHolder(), "standalone_gigmode", 0.5f);
    // The window, grown by the gig panel, stays on its screen, frame included.
    test::pumpMessages (50);
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window->getScreenBounds()))
    {
        const auto frame = window->getPeer() != nullptr ? window->getPeer()->getFrameSize() : juce::BorderSize<int>();
        EXPECT_LE (frame.addedTo (window->getScreenBounds()).getBottom(), display->userArea.getBottom())
            << window->getScreenBounds().toString() << " on " << display->userArea.toString();
    }

    // A MIDI program change from the audio thread's block.
    programChange (0);
    test::pumpMessagesUntil ([&] { return window->getShownEditor() == slotEditor0; });
    EXPECT_EQ (window->getShownEditor(), slotEditor0);
    EXPECT_EQ (activeSlots(), 1 << 0);

    // Ending gig mode plays the main engine again and shows its editor; no slot pulses.
    const int editorHeight = mainEditor->getHeight();
    window->menuItemSelected (7, 0);
    test::pumpMessagesUntil ([&] { return window->getShownEditor() == mainEditor.get(); });
    EXPECT_EQ (window->getShownEditor(), mainEditor.get());
    EXPECT_EQ (activeSlots(), 0);
    EXPECT_EQ (window->getContentHolder().getHeight(), editorHeight);
    EXPECT_EQ (mainEditor->getY(), 0);
}

TEST_F (mainWindowFixture, emptyingThePlayingSlotBringsTheMainEditorBack)
{
    ASSERT_TRUE (rig.ready);
    window->menuItemSelected (7, 0);
    rig.processor.selectSlot (1);
    // The window follows on the message thread: as soon as it can on a quiet machine, later on a busy one.
    for (int waited = 0; waited < 20000 && window->getShownEditor() != rig.processor.getSlotEditor (1); waited += 20)
        test::pumpMessages (20);
    ASSERT_EQ (window->getShownEditor(), rig.processor.getSlotEditor (1));
    rig.processor.clearSlot (1);
    for (int waited = 0; waited < 20000 && window->getShownEditor() != mainEditor.get(); waited += 20)
        test::pumpMessages (20);
    EXPECT_EQ (window->getShownEditor(), mainEditor.get());
    EXPECT_EQ (activeSlots(), 0);
}

// The question dialogs showing inside the component.
int questionsShowingIn (juce::Component& root)
{
    int count = 0;
    if (auto* q = dynamic_cast<dovivovaQuestionDialog*> (&root); q != nullptr && q->isShowing() && ! q->isClosing())
        ++count;
    for (auto* child : root.getChildren())
        count += questionsShowingIn (*child);
    return count;
}

// The share of the area's pixels that differ between two pictures of one component.
double changedShare (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    area = area.getIntersection (a.getBounds()).getIntersection (b.getBounds());
    if (area.isEmpty())
        return 0.0;
    int changed = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            changed += test::storedPixel (a, x, y) != test::storedPixel (b, x, y) ? 1 : 0;
    return (double) changed / (double) (area.getWidth() * area.getHeight());
}

// A player presses the delete icon of the playing slot in gig mode: the question shows on the window at once, over
// the slot's editor and the gig panel, and goes unanswered when another slot starts playing meanwhile.
TEST_F (mainWindowFixture, theGigQuestionShowsOverThePlayingSlotAndGoesWhenAnotherSlotPlays)
{
    ASSERT_TRUE (rig.ready);
    window->menuItemSelected (7, 0);
    rig.processor.selectSlot (1);
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return window->getShownEditor() == rig.processor.getSlotEditor (1); }));
    test::pumpMessages (300);
    auto& holder = window->getContentHolder();
    const auto before = test::snapshot (holder, "standalone_gig_before_question");

    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);
    auto& slot = *window->getGigPanel().getSlot (1);
    auto inPeer = [&] (juce::Point<int> p) { return peer->globalToLocal (slot.localPointToGlobal (p)); };
    test::sendMouseEvent (*peer, inPeer (slot.getLocalBounds().getCentre()), {});
    test::sendMouseEvent (*peer, inPeer ({ slot.getWidth() - 3, 3 }), {});
    test::sendMouseEvent (*peer, inPeer ({ slot.getWidth() - 3, 3 }), juce::ModifierKeys::leftButtonModifier);
    test::sendMouseEvent (*peer, inPeer ({ slot.getWidth() - 3, 3 }), {});
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return questionsShowingIn (holder) > 0; }, 3000))
        << "no question on the window after a press on the playing slot's delete icon";
    test::pumpMessages (200);
    EXPECT_EQ (questionsShowingIn (holder), 1);
    auto* question = test::findChild<dovivovaQuestionDialog> (holder);
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getMessage(), juce::String (gigSlot::playingSlotQuestion));
    const auto area = holder.getLocalArea (question, question->getLocalBounds());
    const auto after = test::snapshot (holder, "standalone_gig_question");
    EXPECT_GT (changedShare (before, after, area), 0.6) << "the question's place on the window looks as before";
    EXPECT_TRUE (holder.getLocalBounds().contains (area));

    // The player switches to another slot by MIDI: the question spoke of a slot that no longer plays.
    programChange (0);
    EXPECT_TRUE (test::pumpMessagesUntil ([&] { return questionsShowingIn (holder) == 0; }, 3000))
        << "the question stays after the slot it asks about stopped playing";
    test::pumpMessages (100);
    EXPECT_TRUE (rig.processor.isSlotLoaded (1));
}

TEST_F (mainWindowFixture, helpAboutOpensTheAboutBoxOverTheEditor)
{
    ASSERT_TRUE (rig.ready);
    window->menuItemSelected (3, 1);
    test::pumpMessages (100);
    auto* about = findInside<jAbout> (*window);
    ASSERT_NE (about, nullptr);
    EXPECT_EQ (about->getTitleBar()->getTitle(), jAbout::title);
    about->sayAndClose ("Done");
    test::pumpMessages (100);
}

// Children of this process that have finished and were never waited for.
int defunctChildren()
{
    int count = 0;
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        if (! entry.getFileName().containsOnly ("0123456789"))
            continue;
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        // pid (name) state ppid ...: the name may hold spaces, so read after its closing parenthesis.
        const auto rest = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});
        if (rest.size() > 2 && rest[1] == "Z" && rest[2].getIntValue() == (int) getpid())
            ++count;
    }
    return count;
}

// PATH for the time of a test.
struct scopedPath
{
    explicit scopedPath (const juce::String& path) : before (juce::SystemStats::getEnvironmentVariable ("PATH", {}))
    {
        setenv ("PATH", path.toRawUTF8(), 1);
    }
    ~scopedPath() { setenv ("PATH", before.toRawUTF8(), 1); }
    juce::String before;
};

TEST_F (mainWindowFixture, helpUserGuideWithoutAnOpenerShowsTheGuidesPathAndLeavesNoDefunctChild)
{
    ASSERT_TRUE (rig.ready);
    test::temporaryFolder empty;
    recordingNotifier heard;
    scopedNotifier scope (heard);
    const int defunctBefore = defunctChildren();
    {
        scopedPath path (empty.path().getFullPathName());
        window->menuItemSelected (4, 2);
        test::pumpMessagesUntil ([&] { return ! heard.texts().isEmpty(); });
        test::pumpMessages (300);
    }
    const auto texts = heard.texts();
    ASSERT_EQ (texts.size(), 1) << texts.joinIntoString ("\n");
    EXPECT_TRUE (texts[0].contains (userGuideFile().getFullPathName())) << texts[0];
    EXPECT_EQ (defunctChildren(), defunctBefore);
}

TEST_F (mainWindowFixture, helpUserGuideWaitsForTheOpenerItStarted)
{
    ASSERT_TRUE (rig.ready);
    ASSERT_TRUE (userGuideFile().existsAsFile());
    test::temporaryFolder bin;
    const auto opener = bin.file ("xdg-open");
    opener.replaceWithText ("#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/opened\"\n", false, false, "\n");
    opener.setExecutePermission (true);
    recordingNotifier heard;
    scopedNotifier scope (heard);
    const int defunctBefore = defunctChildren();
    {
        scopedPath path (bin.path().getFullPathName() + ":/usr/bin:/bin");
        window->menuItemSelected (4, 2);
        for (int i = 0; i < 50 && (runningOpenerCount() > 0 || ! bin.file ("opened").existsAsFile()); ++i)
            test::pumpMessages (100);
    }
    EXPECT_TRUE (heard.texts().isEmpty()) << heard.texts().joinIntoString ("\n");
    EXPECT_EQ (bin.file ("opened").loadFileAsString().trim(), userGuideFile().getFullPathName());
    EXPECT_EQ (runningOpenerCount(), 0);
    EXPECT_EQ (defunctChildren(), defunctBefore) << "the finished opener is left as a defunct child";
}

// An editor as tall as the screen: in gig mode the panel comes above it and the whole window stays on the screen,
// the editor shown smaller; out of gig mode it is its own size again.
TEST_F (mainWindowFixture, gigModeKeepsTheWholeWindowOnTheScreenAboveATallEditor)
{
    ASSERT_TRUE (rig.ready);
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    const auto area = display->userArea;
    const int width = mainEditor->getWidth();
    mainEditor->setSize (width, area.getHeight() - 20);
    window->setGigMode (true);
    test::pumpMessages (300);
    const auto frame = window->getPeer() != nullptr ? window->getPeer()->getFrameSize() : juce::BorderSize<int>();
    const auto outer = frame.addedTo (window->getScreenBounds());
    EXPECT_TRUE (area.contains (outer)) << "window " << outer.toString() << " on a screen of " << area.toString();
    auto& holder = window->getContentHolder();
    const auto shown = mainEditor->getBoundsInParent();
    EXPECT_EQ (shown.getY(), theWindow::gigPanelHeight) << "the editor sits right below the panel";
    EXPECT_LE (shown.getBottom(), holder.getHeight()) << "the editor's lower edge is cut off";
    EXPECT_NEAR (shown.getCentreX(), window->getGigPanel().getBounds().getCentreX(), 2) << "the editor sits centred";
    EXPECT_TRUE (window->getGigPanel().isVisible());
    test::writePng (holder.createComponentSnapshot (holder.getLocalBounds()), "gigMode_tallEditor");

    window->setGigMode (false);
    test::pumpMessages (100);
    EXPECT_TRUE (mainEditor->getTransform().isIdentity());
    EXPECT_EQ (mainEditor->getBoundsInParent(), juce::Rectangle<int> (0, 0, width, area.getHeight() - 20));
}

// Live mode on a full-HD screen (1920x1080, the screen a player takes to a gig): with the gig panel on, the whole
// window, frame and all, is on the screen and the editor under the panel is shown whole, for the main engine's
// editor at the height it opens with and at the tallest it opens with, and for a slot's own. The GUI tests' own display has another size, so the case runs itself again on a
// virtual display of that size and takes that run's verdict.
TEST (liveModeOnAFullHdScreen, showsTheWholeWindowOnTheScreen)
{
    const auto* primary = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (primary, nullptr);
    if (primary->totalArea.getWidth() != 1920 || primary->totalArea.getHeight() != 1080)
    {
        test::temporaryFolder logs;
        test::virtualDisplay screen (logs.file ("xvfb.log"), "1920x1080x24");
        ASSERT_TRUE (screen.ready()) << "Xvfb could not be started: " << logs.file ("xvfb.log").loadFileAsString();
        const juce::String before (std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "");
        setenv ("DISPLAY", screen.name.c_str(), 1);
        test::process run ({ juce::File ("/proc/self/exe").getLinkedTarget().getFullPathName().toStdString(),
                             "--gtest_filter=liveModeOnAFullHdScreen.showsTheWholeWindowOnTheScreen" },
                           logs.file ("run.log"));
        setenv ("DISPLAY", before.toRawUTF8(), 1);
        ASSERT_TRUE (run.started());
        // However long a busy machine takes (up to ten minutes, then it counts as failed).
        for (int wait = 0; wait < 6000 && run.running(); ++wait)
            juce::Thread::sleep (100);
        const int status = run.stop();
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << run.report();
        EXPECT_TRUE (logs.file ("run.log").loadFileAsString().contains ("[  PASSED  ] 1 test")) << run.report();
        for (const auto& line : juce::StringArray::fromLines (logs.file ("run.log").loadFileAsString()))
            if (line.contains (": window "))
                std::cout << line << "\n";
        return;
    }
    test::liveGuiRig rig;
    ASSERT_TRUE (rig.ready);
    rig.processor.loadSlot (0, rig.bank, "one");
    rig.processor.loadSlot (1, rig.bank, "two");
    juce::AudioDeviceManager devices;
    std::unique_ptr<juce::AudioProcessorEditor> mainEditor (rig.processor.createEditorIfNeeded());
    ASSERT_NE (mainEditor, nullptr);
    {
        auto window = std::make_unique<theWindow> (rig.processor, mainEditor.get(), devices);
        test::pumpMessages (100);
        window->setGigMode (true);
        test::pumpMessages (300);
        auto wholeWindowShown = [&] (const juce::String& what)
        {
            const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window->getScreenBounds());
            ASSERT_NE (display, nullptr);
            const auto frame = window->getPeer() != nullptr ? window->getPeer()->getFrameSize() : juce::BorderSize<int>();
            const auto outer = frame.addedTo (window->getScreenBounds());
            EXPECT_TRUE (display->userArea.contains (outer))
                << what << ": window " << outer.toString() << " on a screen of " << display->userArea.toString();
            auto& holder = window->getContentHolder();
            EXPECT_TRUE (window->getGigPanel().isVisible()) << what;
            EXPECT_TRUE (holder.getLocalBounds().contains (window->getGigPanel().getBounds())) << what;
            for (auto* shown : holder.getChildren())
                if (shown != &window->getGigPanel() && shown->isVisible())
                    EXPECT_LE (shown->getBoundsInParent().getBottom(), holder.getHeight()) << what << ": the editor is cut off";
            std::cout << what << ": window " << outer.toString() << " on " << display->userArea.toString() << "\n";
        };
        wholeWindowShown ("the main editor");
        test::writePng (window->getContentHolder().createComponentSnapshot (window->getContentHolder().getLocalBounds()),
                        "gigMode_fullHd_window");
        // The tallest editor the program opens (1024 px, as on a taller screen or with its height forced in the
        // options): the gig panel and the window's chrome leave less room than that.
        window->setGigMode (false);
        test::pumpMessages (100);
        mainEditor->setSize (mainEditor->getWidth(), 1024);
        window->setGigMode (true);
        test::pumpMessages (300);
        wholeWindowShown ("the tallest editor");
        test::writePng (window->getContentHolder().createComponentSnapshot (window->getContentHolder().getLocalBounds()),
                        "gigMode_fullHd_tallestEditor");
        {
            juce::AudioBuffer<float> buffer (2, 256);
            buffer.clear();
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::programChange (1, 1), 0);
            const juce::ScopedLock sl (rig.processor.getCallbackLock());
            rig.processor.processBlock (buffer, midi);
        }
        test::pumpMessages (300);
        wholeWindowShown ("a slot's editor");
        window->setGigMode (false);
        test::pumpMessages (100);
    }
    rig.processor.editorBeingDeleted (mainEditor.get());
}

// The window resized by the user (here its right edge dragged out by half): the editor fills it at the new size, in
// its own proportions, and the window takes the height those proportions give; made narrower again it follows.
TEST_F (mainWindowFixture, aResizedWindowShowsTheEditorLargerInItsProportions)
{
    ASSERT_TRUE (rig.ready);
    auto& holder = window->getContentHolder();
    const auto natural = mainEditor->getBounds();
    ASSERT_GT (natural.getWidth(), 100);
    const double proportion = (double) natural.getHeight() / (double) natural.getWidth();
    for (const double factor : { 1.5, 0.75 })
    {
        window->setSize ((int) std::lround (natural.getWidth() * factor), window->getHeight());
        test::pumpMessages (200);
        const auto shown = mainEditor->getBoundsInParent();
        EXPECT_NEAR (shown.getWidth(), natural.getWidth() * factor, 2.0) << "at " << factor;
        EXPECT_NEAR ((double) shown.getHeight() / (double) shown.getWidth(), proportion, 0.01) << "at " << factor;
        EXPECT_NEAR (holder.getWidth(), shown.getWidth(), 1) << "the editor fills the window's width at " << factor;
        EXPECT_NEAR (holder.getHeight(), shown.getBottom(), 1) << "the window takes the editor's height at " << factor;
        if (factor > 1.0)
            test::writePng (holder.createComponentSnapshot (holder.getLocalBounds()), "standaloneWindow_resizedLarger");
    }
}

struct gigScaleCase
{
    const char* name;
    int editor, screen, chrome;
    float expected;
};

class gigEditorScale : public ::testing::TestWithParam<gigScaleCase>
{
};

TEST_P (gigEditorScale, fitsThePanelAndTheEditorOnTheScreen)
{
    const auto& c = GetParam();
    EXPECT_FLOAT_EQ (theWindow::gigEditorScale (c.editor, c.screen, c.chrome), c.expected);
    if (c.expected < 1.0f)
        EXPECT_LE (c.editor * c.expected + theWindow::gigPanelHeight + c.chrome, (float) c.screen + 0.5f);
}

INSTANTIATE_TEST_SUITE_P (
    gigMode, gigEditorScale,
    ::testing::Values (gigScaleCase { "fullHdWithTheTallestEditor", 1024, 1080, 54, 926.0f / 1024.0f },
                       gigScaleCase { "fullHdWithAnEditorThatFits", 880, 1080, 54, 1.0f },
                       gigScaleCase { "noRoomLeavesTheEditorAlone", 900, 120, 54, 1.0f }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace tubeforge
