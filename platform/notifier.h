#pragma once
// Every alert, question and message box goes through one notifier. The program's notifier shows the dialog on
// the message thread, asynchronously, so no caller ever blocks on it (the audio thread and holders of engine
// locks included). Tests install a recording notifier that keeps the exact texts.

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace tubeforge
{
class jNotifier
{
public:
    enum class kind
    {
        alert,    // a native alert box ("Ok")
        message,  // an in-editor message dialog
        question  // a question with buttons; the answer arrives through a callback
    };

    // The default alert title, used when a caller gives none.
    static constexpr const char* defaultAlertTitle = "Attention";
    // The title of in-editor message dialogs.
    static constexpr const char* messageDialogTitle = "Notification message";
    // The program's own title.
    static constexpr const char* programTitle = "Tubeforge 4";

    virtual ~jNotifier() = default;

    // Shows an alert with the single button "Ok". An empty title becomes "Attention". Never blocks.
    virtual void alert (const juce::String& text, const juce::String& title = {}) = 0;

    // Shows an in-editor message dialog titled "Notification message". Never blocks.
    virtual void message (const juce::String& text) = 0;

    // Asks a question; `answered` receives the index of the chosen button (or -1 when dismissed), later, on the
    // message thread. Never blocks.
    virtual void ask (const juce::String& text, const juce::String& title, const juce::StringArray& buttons,
                      std::function<void (int)> answered) = 0;

    // Asks about a subject that may change before the user answers (a slot that stops playing): a question whose
    // stillAsked() turned false is not shown, or taken away when it shows, and `answered` receives -1. A notifier
    // that shows nothing asks at once, as ask does.
    virtual void askWhile (const juce::String& text, const juce::String& title, const juce::StringArray& buttons,
                           std::function<bool()> stillAsked, std::function<void (int)> answered)
    {
        juce::ignoreUnused (stillAsked);
        ask (text, title, buttons, std::move (answered));
    }

    // The notifier in effect: the installed one, else a notifier that writes to standard error (and answers
    // questions with -1) when no GUI runs.
    static jNotifier& get();

    // Installs a notifier (not owned; nullptr restores the default). Returns the previous one.
    static jNotifier* install (jNotifier* notifier);

    // A program with an editor starts before its editor exists, and a plug-in's editor may be closed: while holding
    // is on, what is told with no notifier installed (alerts and messages; questions are answered -1 at once) is kept,
    // besides being written to standard error, until the notifier of the next editor takes it over. At most
    // maxHeldMessages are kept; those after them are counted and told as one message.
    static void holdMessagesUntilShown (bool on);
    // Tells `to`, oldest first, what was kept while no notifier was installed, and forgets it.
    static void handOverHeldMessages (jNotifier& to);
    static constexpr int maxHeldMessages = 32;

    // Convenience forms of the installed notifier.
    static void showAlert (const juce::String& text, const juce::String& title = {}) { get().alert (text, title); }
    static void showMessage (const juce::String& text) { get().message (text); }
};

// Writes every notification to standard error; questions are answered with -1 at once.
class consoleNotifier : public jNotifier
{
public:
    void alert (const juce::String& text, const juce::String& title) override;
    void message (const juce::String& text) override;
    void ask (const juce::String& text, const juce::String& title, const juce::StringArray& buttons,
              std::function<void (int)> answered) override;
};

// Keeps every notification; questions are answered from a queue of prepared answers (-1 when it is empty).
class recordingNotifier : public jNotifier
{
public:
    struct entry
    {
        kind what;
        juce::String title;
        juce::String text;
        juce::StringArray buttons;
    };

    void alert (const juce::String& text, const juce::String& title) override;
    void message (const juce::String& text) override;
    void ask (const juce::String& text, const juce::String& title, const juce::StringArray& buttons,
              std::function<void (int)> answered) override;

    std::vector<entry> entries() const;
    juce::StringArray texts() const;
    void clear();
    void queueAnswer (int buttonIndex);

private:
    mutable juce::CriticalSection lock;
    std::vector<entry> recorded;
    std::vector<int> answers;
};

// Installs a notifier for the lifetime of a scope and restores the previous one afterwards.
class scopedNotifier
{
public:
    explicit scopedNotifier (jNotifier& n) : previous (jNotifier::install (&n)) {}
    ~scopedNotifier() { jNotifier::install (previous); }
    scopedNotifier (const scopedNotifier&) = delete;
    scopedNotifier& operator= (const scopedNotifier&) = delete;

private:
    jNotifier* previous;
};
} // namespace tubeforge
