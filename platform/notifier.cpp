#include "platform/notifier.h"

#include <atomic>
#include <iostream>

namespace tubeforge
{
namespace
{
std::atomic<jNotifier*> installed { nullptr };

juce::String titleOrDefault (const juce::String& title)
{
    return title.isEmpty() ? juce::String (jNotifier::defaultAlertTitle) : title;
}
} // namespace

jNotifier& jNotifier::get()
{
    if (auto* n = installed.load())
        return *n;
    static consoleNotifier fallback;
    return fallback;
}

jNotifier* jNotifier::install (jNotifier* notifier)
{
    return installed.exchange (notifier);
}

void consoleNotifier::alert (const juce::String& text, const juce::String& title)
{
    std::cerr << titleOrDefault (title) << ": " << text << std::endl;
}

void consoleNotifier::message (const juce::String& text)
{
    std::cerr << messageDialogTitle << ": " << text << std::endl;
}

void consoleNotifier::ask (const juce::String& text, const juce::String& title, const juce::StringArray&,
                           std::function<void (int)> answered)
{
    std::cerr << titleOrDefault (title) << ": " << text << std::endl;
    if (answered)
        answered (-1);
}

void recordingNotifier::alert (const juce::String& text, const juce::String& title)
{
    const juce::ScopedLock sl (lock);
    recorded.push_back ({ kind::alert, titleOrDefault (title), text, juce::StringArray ("Ok") });
}

void recordingNotifier::message (const juce::String& text)
{
    const juce::ScopedLock sl (lock);
    recorded.push_back ({ kind::message, messageDialogTitle, text, juce::StringArray ("Ok") });
}

void recordingNotifier::ask (const juce::String& text, const juce::String& title, const juce::StringArray& buttons,
                             std::function<void (int)> answered)
{
    int answer = -1;
    {
        const juce::ScopedLock sl (lock);
        recorded.push_back ({ kind::question, titleOrDefault (title), text, buttons });
        if (! answers.empty())
        {
            answer = answers.front();
            answers.erase (answers.begin());
        }
    }
    if (answered)
        answered (answer);
}

std::vector<recordingNotifier::entry> recordingNotifier::entries() const
{
    const juce::ScopedLock sl (lock);
    return recorded;
}

juce::StringArray recordingNotifier::texts() const
{
    const juce::ScopedLock sl (lock);
    juce::StringArray out;
    for (auto& e : recorded)
        out.add (e.text);
    return out;
}

void recordingNotifier::clear()
{
    const juce::ScopedLock sl (lock);
    recorded.clear();
    answers.clear();
}

void recordingNotifier::queueAnswer (int buttonIndex)
{
    const juce::ScopedLock sl (lock);
    answers.push_back (buttonIndex);
}
} // namespace tubeforge
