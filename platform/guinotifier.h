#pragma once
// The notifier of the programs with an editor: every notification is carried to the message thread and shown there
// asynchronously (JUCE's async message boxes), whichever thread asked and whatever locks it holds. The caller never
// waits for the dialog.

#include "platform/notifier.h"

#include <juce_events/juce_events.h>

namespace tubeforge
{
class guiNotifier : public jNotifier
{
public:
    struct request
    {
        kind what;
        juce::String title;
        juce::String text;
        juce::StringArray buttons;
        std::function<void (int)> answered;  // questions only; called on the message thread
        std::function<bool()> stillAsked;    // questions only; empty: always
    };

    // Shows one request on the message thread. The default presenter opens JUCE's asynchronous alert windows.
    using presenter = std::function<void (const request&)>;

    guiNotifier();
    explicit guiNotifier (presenter customPresenter);

    void alert (const juce::String& text, const juce::String& title) override;
    void message (const juce::String& text) override;
    void ask (const juce::String& text, const juce::String& title, const juce::StringArray& buttons,
              std::function<void (int)> answered) override;
    void askWhile (const juce::String& text, const juce::String& title, const juce::StringArray& buttons,
                   std::function<bool()> stillAsked, std::function<void (int)> answered) override;

    static void showWithAlertWindow (const request& r);

private:
    void post (request r);

    presenter show;
};
} // namespace tubeforge
