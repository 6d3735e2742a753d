/*
 * Holds the process-wide choice of notifier and implements the two that need no GUI: one writes to
 * standard error, the other records what it is told. Calls reach the installed notifier, or the
 * console one while none is installed. While holding is on, the console notifier also puts alerts
 * and messages aside, and handOverHeldMessages later replays them to the notifier it is given.
 */
#include "platform/notifier.h"

#include <atomic>
#include <iostream>
#include <mutex>
#include <utility>
#include <vector>

namespace tubeforge
{
namespace
{
// Swapped by one atomic exchange in install, so get may run on another thread meanwhile. The
// notifier isn't owned and must outlive its time as the installed one, including calls still
// running in it.
std::atomic<jNotifier*> installed { nullptr };

juce::String titleOrDefault (const juce::String& title)
{
    return title.isEmpty() ? juce::String (jNotifier::defaultAlertTitle) : title;
}

// What was told while no notifier was installed, for the next editor's notifier.
struct heldMessages
{
    std::mutex lock;
    bool on = false;
    std::vector<std::pair<juce::String, juce::String>> kept; // title (empty: an in-editor message), text
    int more = 0;

    static heldMessages& get()
    {
        static heldMessages held;
        return held;
    }

    // With the limit of 32, 35 notifications leave the first 32 in kept and count the last 3 in
    // more.
    void keep (const juce::String& title, const juce::String& text)
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (! on)
            return;
        if ((int) kept.size() < jNotifier::maxHeldMessages)
            kept.emplace_back (title, text);
        else
            ++more;
    }
};
} // namespace

void jNotifier::holdMessagesUntilShown (bool on)
{
    auto& held = heldMessages::get();
    const std::lock_guard<std::mutex> guard (held.lock);
    held.on = on;
    // Switching holding off discards what was kept, so a hand-over has to come before it.
    if (! on)
    {
        held.kept.clear();
        held.more = 0;
    }
}

void jNotifier::handOverHeldMessages (jNotifier& to)
{
    // The list is swapped out under the lock but told after its release: the mutex isn't
    // recursive, so a notifier that led back to keep would otherwise deadlock. The swap also
    // ensures that no two hand-overs tell the same message. Holding itself stays as it was.
    std::vector<std::pair<juce::String, juce::String>> kept;
    int more = 0;
    {
        auto& held = heldMessages::get();
        const std::lock_guard<std::mutex> guard (held.lock);
        kept.swap (held.kept);
        std::swap (more, held.more);
    }
    for (const auto& [title, text] : kept)
        title.isEmpty() ? to.message (text) : to.alert (text, title);
    if (more > 0)
        to.message (juce::String (more) + " more messages were written to the program's standard error output.");
}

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
    heldMessages::get().keep (titleOrDefault (title), text);
}

void consoleNotifier::message (const juce::String& text)
{
    std::cerr << messageDialogTitle << ": " << text << std::endl;
    heldMessages::get().keep ({}, text);
}

void consoleNotifier::ask (const juce::String& text, const juce::String& title, const juce::StringArray&,
                           std::function<void (int)> answered)
{
    std::cerr << titleOrDefault (title) << ": " << text << std::endl;
    // The callback runs before ask returns, on the caller's thread and under whatever locks the
    // caller holds.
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
    // The lock is released before the callback runs, so other threads can go on recording while it
    // works.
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
