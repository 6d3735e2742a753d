// The dialog a preset that depends on input tone matching opens when it is restored: it lists the player's own
// instrument profiles, records a new one, or keeps the question for this preset.
#include "guitestsupport.h"

#include "gui/tonematch/inputtmxreset.h"
#include "platform/datafolder.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

namespace tubeforge::test
{
namespace
{
// Stands in for the host of the dialog: it notes what the dialog says and asks, in order, and
// gives back one prepared answer.
class answeringListener : public genericlistener
{
public:
    // Only the first value is kept; the other two are dropped. A message without a value reads as
    // the key with a bare equals sign, such as "Done=".
    void say (const juce::String& key, const juce::var& value1, const juce::var&, const juce::var&) override
    {
        messages.add (key + "=" + value1.toString());
    }
    // The same answer goes to any key, so the tests check separately which key was asked.
    juce::var ask (const juce::String& key, const juce::var&, const juce::var&, const juce::var&) override
    {
        asked.add (key);
        return answer;
    }
    juce::StringArray messages, asked;
    juce::var answer;
};

struct resetDialogWorld
{
    // The order matters: the folder override and the profile files come first, then the answer,
    // then the dialog, so that it finds all of them in place when it is constructed.
    explicit resetDialogWorld (juce::StringArray profileNames, juce::var answer = {})
    {
        dataFolderLocation::setOverride (folder.path());
        // With no names the profile folder is not created at all, which is how the missing-folder
        // case is set up.
        if (! profileNames.isEmpty())
        {
            const auto profiles = folder.path().getChildFile ("profiles/input_options");
            profiles.createDirectory();
            for (const auto& name : profileNames)
                profiles.getChildFile (name).replaceWithText ("x");
        }
        listener.answer = answer;
        // Nothing here deletes the dialog. Once it may have closed, use alive, which turns null
        // when the component is deleted; the raw pointer would dangle.
        dialog = new input_tmx_reset_ir (&window.content(), &listener);
        alive = dialog;
    }
    // The body runs before the members are destroyed, so the override is gone before the temporary
    // folder is.
    ~resetDialogWorld() { dataFolderLocation::setOverride ({}); }

    // Sorted without regard to case, so the tests do not depend on the order in which the files
    // are found.
    juce::StringArray items()
    {
        juce::StringArray out;
        auto& combo = dialog->getProfiles().getCombo();
        for (int i = 0; i < combo.getNumItems(); ++i)
            out.add (combo.getItemText (i));
        out.sort (true);
        return out;
    }

    // Declared first and so destroyed last, after the window and the listener.
    temporaryFolder folder;
    testWindow window { 800, 600 };
    answeringListener listener;
    input_tmx_reset_ir* dialog = nullptr;
    juce::Component::SafePointer<juce::Component> alive;
};
} // namespace

TEST (inputTmxReset, listsOnlyTheProfileFilesUnderTheirNamesAndAsksForTheToggle)
{
    // The names are out of alphabetical order, and notes.txt checks that other extensions are left
    // out. The answer 1 is what switches the toggle on.
    resetDialogWorld w ({ "Strat neck.tmxprofile", "Les Paul.tmxprofile", "notes.txt" }, 1);
    EXPECT_EQ (w.items(), juce::StringArray ({ "Les Paul", "Strat neck" }));
    EXPECT_EQ (w.listener.asked, juce::StringArray ({ "reset_input_tmx_on_reload" }));
    EXPECT_TRUE (w.dialog->getAskToggle().getToggleState());
    ASSERT_NE (w.dialog->getButtonBar(), nullptr);
    EXPECT_EQ (w.dialog->getButtonBar()->getButtonCount(), 2);
    EXPECT_EQ (w.dialog->getProfiles().getBounds(), juce::Rectangle<int> (64, 143, 216, 24));
    pumpMessages (50);
    snapshot (w.window.content(), "input_tmx_reset");
}

TEST (inputTmxReset, aMissingFolderGivesAnEmptyListAndAnyOtherAnswerLeavesTheToggleOff)
{
    // The answer 2 shows that the toggle does not treat just any non-zero value as yes.
    resetDialogWorld w ({}, 2);
    EXPECT_TRUE (w.items().isEmpty());
    EXPECT_FALSE (w.dialog->getAskToggle().getToggleState());
    EXPECT_TRUE (w.dialog->isVisible());
}

TEST (inputTmxReset, choosingAProfileLoadsItByNameAndClosesWithDone)
{
    resetDialogWorld w ({ "Tele bridge.tmxprofile" });
    // The synchronous notification runs the handler before this call returns; pumping messages
    // afterwards gives the dialog time to close.
    w.dialog->getProfiles().getCombo().setSelectedItemIndex (0, juce::sendNotificationSync);
    pumpMessages (100);
    EXPECT_EQ (w.listener.messages, juce::StringArray ({ "user_profile_dropdown_load=Tele bridge", "Done=" }));
    EXPECT_EQ (w.alive.getComponent(), nullptr);
}

TEST (inputTmxReset, recordStartsAnInstrumentCaptureAndCloses)
{
    resetDialogWorld w ({});
    // triggerClick only posts the click, so nothing is recorded until messages are pumped. Unlike
    // choosing a profile, this path says no "Done".
    w.dialog->getRecordButton().triggerClick();
    pumpMessages (100);
    EXPECT_EQ (w.listener.messages, juce::StringArray ({ "pickupprofilenow=" }));
    EXPECT_EQ (w.alive.getComponent(), nullptr);
}

TEST (inputTmxReset, theToggleSaysEachChangeAndTheDialogStays)
{
    // Starting from the answer 1 makes the first call below a real change: a JUCE button sends
    // nothing when set to the state it already has.
    resetDialogWorld w ({}, 1);
    w.dialog->getAskToggle().setToggleState (false, juce::sendNotificationSync);
    w.dialog->getAskToggle().setToggleState (true, juce::sendNotificationSync);
    // The exact list also shows that setting the toggle from the answer at the start said nothing.
    EXPECT_EQ (w.listener.messages,
               juce::StringArray ({ "reset_input_tmx_on_reload=0", "reset_input_tmx_on_reload=1" }));
    EXPECT_NE (w.alive.getComponent(), nullptr);
}
} // namespace tubeforge::test
