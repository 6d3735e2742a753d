// The notifier of the editor: requests from any thread become dialogs on the message thread, one after another,
// oldest first.
#include "guitestsupport.h"

#include "gui/dialogs/dialognotifier.h"
#include "gui/dialogs/messagedialogs.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace tubeforge::test
{
namespace
{
// The dialog open over the editor now (the topmost overlay's dialog), or null.
jpseudomodaldialog* openDialog (juce::Component& editor)
{
    // Later children lie in front, so the search runs backwards. A closing dialog lingers as a
    // child until its deferred deletion, and has to be skipped or it would be taken for the open
    // one.
    for (int i = editor.getNumChildComponents(); --i >= 0;)
        if (auto* overlay = dynamic_cast<jInvisibleComponent*> (editor.getChildComponent (i)))
            if (overlay->isVisible() && ! overlay->getDialog()->isClosing())
                return overlay->getDialog();
    return nullptr;
}

// Returns an empty string both when no dialog is open and when the open one is of neither kind.
// The dynamic_cast passes a null dialog through as null.
juce::String openMessage (juce::Component& editor)
{
    if (auto* d = dynamic_cast<dovivovaMessageDialog*> (openDialog (editor)))
        return d->getMessage();
    if (auto* q = dynamic_cast<dovivovaQuestionDialog*> (openDialog (editor)))
        return q->getMessage();
    return {};
}

// Clicks the middle of a button, going by equal shares of the bar. In a bar 300 wide with two
// buttons, w is 150 and index 1 is pressed at x = 225. The max avoids a division by zero for a bar
// without buttons.
void pressButton (testWindow& window, jpseudomodaldialog& dialog, int index)
{
    auto& bar = *dialog.getButtonBar();
    const int w = bar.getWidth() / std::max (1, bar.getButtonCount());
    window.click (window.content().getLocalPoint (&bar, juce::Point<int> (index * w + w / 2, bar.getHeight() / 2)));
}
} // namespace

TEST (dialogNotifier, messagesFromAnotherThreadOpenOneAfterAnotherOldestFirst)
{
    testWindow window (700, 500);
    dialogNotifier notifier;
    notifier.setEditor (&window.content());
    std::thread worker ([&] {
        notifier.message ("first");
        notifier.message ("second");
        notifier.message ("third");
    });
    // The join guarantees that all three requests are queued before the first check, and the
    // message loop has not run since, so a dialog found here would have been opened by the calls
    // themselves.
    worker.join();
    EXPECT_EQ (openDialog (window.content()), nullptr); // nothing opens inside the calls
    pumpMessages (20);
    for (const char* expected : { "first", "second", "third" })
    {
        auto* dialog = openDialog (window.content());
        ASSERT_NE (dialog, nullptr) << expected;
        EXPECT_EQ (openMessage (window.content()), expected);
        EXPECT_EQ (dialog->getTitleBar()->getTitle(), "Notification message");
        pressButton (window, *dialog, 0);
        // The next request opens while messages are being pumped, not inside the click, so each
        // round ends with a pump for the following one.
        pumpMessages (20);
    }
    EXPECT_EQ (openDialog (window.content()), nullptr);
    EXPECT_FALSE (notifier.isShowing());
    EXPECT_EQ (notifier.pendingCount(), 0);
}

TEST (dialogNotifier, questionAnswersTheIndexOfTheChosenButton)
{
    testWindow window (700, 500);
    dialogNotifier notifier;
    notifier.setEditor (&window.content());
    // Neither a button index nor the -1 of a dismissal, so a callback that is not run shows up as
    // a failure.
    int answer = -5;
    notifier.ask ("Replace the cabinet of this rig?", "Cabinet", { "Replace", "Keep" }, [&] (int i) { answer = i; });
    pumpMessages (20);
    auto* dialog = openDialog (window.content());
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getTitleBar()->getTitle(), "Cabinet");
    pressButton (window, *dialog, 1);
    // The answer arrives within the click, before messages are pumped again. The pump that follows
    // gives the closed dialog time to be deleted while the window still exists.
    EXPECT_EQ (answer, 1);
    pumpMessages (20);
}

TEST (dialogNotifier, questionDismissedBesideTheDialogAnswersMinusOne)
{
    testWindow window (700, 500);
    dialogNotifier notifier;
    notifier.setEditor (&window.content());
    int answer = -5;
    notifier.ask ("Keep the tuner on?", {}, { "Yes", "No" }, [&] (int i) { answer = i; });
    pumpMessages (20);
    ASSERT_NE (openDialog (window.content()), nullptr);
    // A point near the corner lies on the overlay, outside the centred dialog.
    window.click ({ 5, 5 });
    EXPECT_EQ (answer, -1);
    pumpMessages (20);
}

TEST (dialogNotifier, closingEditorLetsTheNextRequestWaitForTheAlertWindows)
{
    // Held by pointer so that the test can destroy the window halfway through, while the notifier
    // lives on.
    auto window = std::make_unique<testWindow> (600, 400);
    dialogNotifier notifier;
    notifier.setEditor (&window->content());
    notifier.message ("shown in the editor");
    notifier.alert ("shown without the editor", "Tubeforge 4");
    pumpMessages (20);
    EXPECT_EQ (openMessage (window->content()), "shown in the editor");
    // The request being shown no longer counts as pending; the one left is the alert.
    EXPECT_EQ (notifier.pendingCount(), 1);
    // The notifier is told before the component goes, so the request still waiting finds no editor
    // and takes the alert window route.
    notifier.setEditor (nullptr);
    window.reset();                               // the editor closes with its dialog open
    pumpMessages (50);
    auto* modal = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (modal, nullptr);                   // the next request became an alert window
    EXPECT_EQ (modal->getName(), "Tubeforge 4");
    modal->exitModalState (0);
    pumpMessages (50);
    EXPECT_FALSE (notifier.isShowing());
}
} // namespace tubeforge::test

#include "gui/dialogs/messageboxes.h"

namespace tubeforge::test
{
namespace
{
// Presses the button of the open alert window whose text is given (as the user would, through the button).
bool pressAlertButton (const juce::String& text)
{
    // Reports false when no alert window is modal or none of its buttons has the text, which lets
    // the caller assert on the press itself.
    auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    if (alert == nullptr)
        return false;
    for (auto* child : alert->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            if (button->getButtonText() == text)
            {
                // triggerClick posts the click instead of running it, so it takes effect during
                // the pump. The function then returns at once, because the alert and the child
                // list being walked may be gone.
                button->triggerClick();
                pumpMessages (30);
                return true;
            }
    return false;
}
} // namespace

TEST (messageBoxes, okCancelBoxAnswersTrueForTheFirstButtonOnly)
{
    for (const auto& [press, expected] : { std::pair<const char*, bool> { "Try again", true }, { "Abandon", false } })
    {
        int answers = 0;
        // Starts as the opposite of what is expected, so a missing answer cannot pass. The counter
        // catches a callback that runs twice.
        bool answer = ! expected;
        showOkCancelBox ("The audio device could not be opened.", "Try again", "Abandon", [&] (bool a) {
            answer = a;
            ++answers;
        });
        EXPECT_EQ (answers, 0); // never answered inside the call
        pumpMessages (30);
        auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (alert->getName(), "Tubeforge 4");
        ASSERT_TRUE (pressAlertButton (press));
        EXPECT_EQ (answers, 1);
        EXPECT_EQ (answer, expected) << press;
    }
}

TEST (messageBoxes, messageBoxAskedFromAnotherThreadOpensOnTheMessageThread)
{
    bool closed = false;
    // The callback refers to a local of the test, which is still alive when the box is answered
    // further down.
    std::thread worker ([&] { showMessageBox ("No data folder was found.", [&] { closed = true; }); });
    worker.join();
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr); // opened on the message thread, later
    pumpMessages (30);
    auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getNumButtons(), 1);
    ASSERT_TRUE (pressAlertButton ("Ok"));
    EXPECT_TRUE (closed);
}
} // namespace tubeforge::test
