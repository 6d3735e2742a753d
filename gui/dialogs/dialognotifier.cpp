#include "gui/dialogs/dialognotifier.h"

#include "gui/dialogs/messagedialogs.h"

#include <algorithm>

namespace tubeforge
{
// Lives as long as a posted request or an open dialog may still need it.
struct dialogNotifier::state : public std::enable_shared_from_this<dialogNotifier::state>, private juce::Timer
{
    juce::Component::SafePointer<juce::Component> editor;
    std::deque<guiNotifier::request> queue;
    bool showing = false;
    // The request on show: a repeat of it (or of one queued) is the same action told twice and is dropped; the
    // dialog that shows it goes when its question's subject has changed.
    guiNotifier::request shown;
    juce::Component::SafePointer<jpseudomodaldialog> shownDialog;

    ~state() override { stopTimer(); }

    static bool sameRequest (const guiNotifier::request& a, const guiNotifier::request& b)
    {
        return a.what == b.what && a.title == b.title && a.text == b.text && a.buttons == b.buttons;
    }

    static bool stillAsked (const guiNotifier::request& r)
    {
        return ! r.stillAsked || r.stillAsked();
    }

    void add (guiNotifier::request r)
    {
        const bool repeat = (showing && sameRequest (shown, r))
                            || std::any_of (queue.begin(), queue.end(), [&] (const auto& q) { return sameRequest (q, r); });
        if (repeat)
        {
            if (r.answered)
                r.answered (-1);
            return;
        }
        queue.push_back (std::move (r));
        showNext();
    }

    void timerCallback() override
    {
        if (! showing || stillAsked (shown))
            return;
        stopTimer();
        // The question no longer asks about anything: it goes unanswered.
        auto answered = std::move (shown.answered);
        shown = {};
        if (shownDialog != nullptr && ! shownDialog->isClosing())
            shownDialog->discardAsync();
        if (answered)
            answered (-1);
    }

    // Answers of a question dialog, and the end of any dialog, come back here.
    class answerListener : public genericlistener
    {
    public:
        answerListener (std::weak_ptr<state> s, guiNotifier::request r) : owner (std::move (s)), request (std::move (r)) {}

        void say (const juce::String& key, const juce::var& value1, const juce::var&, const juce::var&) override
        {
            int index = -1;
            if (key == "jControl")
                index = request.buttons.indexOf (value1.toString());
            if (request.answered)
                request.answered (index);
        }

        std::weak_ptr<state> owner;
        guiNotifier::request request;
    };

    // A dialog that tells the notifier when it is gone, whichever way it closed.
    template <typename Dialog>
    class tracked : public Dialog
    {
    public:
        template <typename... Args>
        tracked (std::weak_ptr<state> s, std::unique_ptr<answerListener> l, Args&&... args)
            : Dialog (std::forward<Args> (args)...), owner (std::move (s)), listener (std::move (l))
        {
        }
        ~tracked() override
        {
            if (auto s = owner.lock())
                s->finished();
        }

        std::weak_ptr<state> owner;
        std::unique_ptr<answerListener> listener;
    };

    void finished()
    {
        showing = false;
        shown = {};
        stopTimer();
        // The next request opens later: this runs while the last dialog is being deleted.
        std::weak_ptr<state> weak = shared_from_this();
        juce::MessageManager::callAsync ([weak] {
            if (auto s = weak.lock())
                s->showNext();
        });
    }

    void showNext()
    {
        if (showing)
            return;
        // Questions whose subject changed while they waited are dropped unseen.
        while (! queue.empty() && ! stillAsked (queue.front()))
        {
            auto dropped = std::move (queue.front());
            queue.pop_front();
            if (dropped.answered)
                dropped.answered (-1);
        }
        if (queue.empty())
            return;
        auto r = std::move (queue.front());
        queue.pop_front();
        shown = r;
        shown.answered = {};
        if (editor == nullptr)
        {
            // No editor: the framework's alert windows, one after another as well.
            showing = true;
            auto answered = r.answered;
            std::weak_ptr<state> weak = shared_from_this();
            r.answered = [weak, answered] (int index) {
                if (answered)
                    answered (index);
                if (auto s = weak.lock())
                    s->finished();
            };
            if (r.what != kind::question)
            {
                juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, r.title, r.text, "Ok",
                                                        nullptr, juce::ModalCallbackFunction::create ([a = r.answered] (int) { a (0); }));
                return;
            }
            guiNotifier::showWithAlertWindow (r);
            return;
        }
        showing = true;
        std::weak_ptr<state> weak = shared_from_this();
        if (r.what != kind::question)
        {
            shownDialog = new tracked<dovivovaMessageDialog> (weak, nullptr, editor.getComponent(), r.title, r.text);
            return;
        }
        if (r.stillAsked)
        {
            // The answer goes to the caller only while its subject holds.
            shown.answered = r.answered;
            std::weak_ptr<state> answerOwner = weak;
            r.answered = [answerOwner] (int index) {
                if (auto s = answerOwner.lock())
                {
                    auto answered = std::move (s->shown.answered);
                    const bool holds = stillAsked (s->shown);
                    s->shown.answered = {};
                    if (answered)
                        answered (holds ? index : -1);
                }
            };
            startTimer (100);
        }
        auto listener = std::make_unique<answerListener> (weak, r);
        auto* l = listener.get();
        juce::String labels[3], values[3];
        for (int i = 0; i < std::min (3, r.buttons.size()); ++i)
            labels[i] = values[i] = r.buttons[i];
        if (r.buttons.size() < 2)
        {
            // A one-button question is a message whose button answers 0.
            labels[1] = {};
        }
        shownDialog = new tracked<dovivovaQuestionDialog> (weak, std::move (listener), editor.getComponent(), l, r.title, r.text,
                                             labels[0].isEmpty() ? juce::String ("OK") : labels[0], values[0],
                                             labels[1], values[1], labels[2], values[2]);
    }

    using kind = jNotifier::kind;
};

dialogNotifier::dialogNotifier() : dialogNotifier (std::make_shared<state>()) {}

dialogNotifier::dialogNotifier (std::shared_ptr<state> s)
    : guiNotifier ([weak = std::weak_ptr<state> (s)] (const request& r) {
          if (auto owner = weak.lock())
              owner->add (r);
          else if (r.answered)
          {
              r.answered (-1); // the notifier is gone: dismissed
          }
      }),
      shared (std::move (s))
{
}

dialogNotifier::~dialogNotifier() = default;

void dialogNotifier::setEditor (juce::Component* editor)
{
    shared->editor = editor;
}

int dialogNotifier::pendingCount() const
{
    return (int) shared->queue.size();
}

bool dialogNotifier::isShowing() const
{
    return shared->showing;
}
} // namespace tubeforge
