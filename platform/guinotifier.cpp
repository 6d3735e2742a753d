/*
 * Turns each alert, message and question into one request and hands it to a presenter on JUCE's
 * message thread. The four public calls differ only in the request they fill in; post queues it,
 * and the presenter, showWithAlertWindow unless the constructor was given another, opens the box.
 * For a question the presenter also translates JUCE's result into the index of the pressed button.
 * The presenter is set at construction and not changed afterwards, so calls from several threads
 * share no changing state here.
 */
#include "platform/guinotifier.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tubeforge
{
guiNotifier::guiNotifier() : show (&guiNotifier::showWithAlertWindow) {}

guiNotifier::guiNotifier (presenter customPresenter) : show (std::move (customPresenter)) {}

void guiNotifier::alert (const juce::String& text, const juce::String& title)
{
    post ({ kind::alert, title.isEmpty() ? juce::String (defaultAlertTitle) : title, text, juce::StringArray ("Ok"), {}, {} });
}

void guiNotifier::message (const juce::String& text)
{
    post ({ kind::message, messageDialogTitle, text, juce::StringArray ("Ok"), {}, {} });
}

void guiNotifier::ask (const juce::String& text, const juce::String& title, const juce::StringArray& buttons,
                       std::function<void (int)> answered)
{
    post ({ kind::question, title.isEmpty() ? juce::String (defaultAlertTitle) : title, text, buttons,
            std::move (answered), {} });
}

void guiNotifier::askWhile (const juce::String& text, const juce::String& title, const juce::StringArray& buttons,
                            std::function<bool()> stillAsked, std::function<void (int)> answered)
{
    request r { kind::question, title.isEmpty() ? juce::String (defaultAlertTitle) : title, text, buttons,
                std::move (answered), std::move (stillAsked) };
    post (std::move (r));
}

void guiNotifier::post (request r)
{
    // Always asynchronous, also on the message thread: the caller may hold an engine lock.
    auto presenterCopy = show;
    // The queued call holds its own copies of the presenter and the request, so it doesn't reach
    // back into this notifier, which may be gone by the time the message loop gets to it.
    if (! juce::MessageManager::callAsync ([presenterCopy, r = std::move (r)] { presenterCopy (r); }))
    {
        // No message loop (shutting down): the answer is "dismissed".
        if (r.answered)
            r.answered (-1);
    }
}

void guiNotifier::showWithAlertWindow (const request& r)
{
    auto icon = r.what == kind::question ? juce::MessageBoxIconType::QuestionIcon : juce::MessageBoxIconType::WarningIcon;
    if (r.what != kind::question)
    {
        juce::AlertWindow::showMessageBoxAsync (icon, r.title, r.text, "Ok");
        return;
    }
    auto answered = r.answered;
    auto buttons = r.buttons;
    // With one button or none there is nothing to choose, so the answer is index 0 whatever result
    // the box reports.
    if (buttons.size() <= 1)
    {
        juce::AlertWindow::showMessageBoxAsync (icon, r.title, r.text, buttons.isEmpty() ? "Ok" : buttons[0], nullptr,
                                                juce::ModalCallbackFunction::create ([answered] (int) {
                                                    if (answered)
                                                        answered (0);
                                                }));
        return;
    }
    // Up to three buttons; JUCE's results are 1, 2, 0 for the first, second and third button.
    auto mapResult = [n = buttons.size()] (int result) {
        // For two buttons 1 becomes index 0 and 0 becomes index 1; for three, the results 1, 2, 0
        // become 0, 1, 2.
        if (n == 2)
            return result == 1 ? 0 : 1;
        return result == 1 ? 0 : result == 2 ? 1 : 2;
    };
    auto callback = juce::ModalCallbackFunction::create ([answered, mapResult] (int result) {
        if (answered)
            answered (mapResult (result));
    });
    if (buttons.size() == 2)
        juce::AlertWindow::showOkCancelBox (icon, r.title, r.text, buttons[0], buttons[1], nullptr, callback);
    else
        juce::AlertWindow::showYesNoCancelBox (icon, r.title, r.text, buttons[0], buttons[1], buttons[2], nullptr, callback);
}
} // namespace tubeforge
