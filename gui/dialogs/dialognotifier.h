#pragma once
// The notifier of a program with an editor: alerts, messages and questions from any thread are carried to the
// message thread and shown there one after another, oldest first; the next one opens when the user has answered the
// one before. While an editor is open they are in-editor dialogs over it (a message dialog titled "Notification
// message", a question dialog with up to three buttons); without one they are the framework's alert windows
// (asynchronous). No caller ever waits. A request that repeats the one on show or one waiting (the same action told
// twice) is dropped, and a question asked while its subject holds (askWhile) goes, unanswered, once it no longer does.

#include "platform/guinotifier.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <memory>

namespace tubeforge
{
// The GUI notifier carries every request to the message thread; this one queues it there and presents it.
class dialogNotifier : public guiNotifier
{
public:
    dialogNotifier();
    ~dialogNotifier() override;

    // The component the dialogs open over (message thread): the editor, or a window's content that holds whichever
    // editor it shows; null when it closes. A dialog open over a closing editor goes with it, and the queue goes on
    // with the next request.
    void setEditor (juce::Component* editor);

    // Requests waiting behind the one shown (message thread).
    int pendingCount() const;
    bool isShowing() const;

    struct state;

private:
    explicit dialogNotifier (std::shared_ptr<state> s);

    std::shared_ptr<state> shared;
};
} // namespace tubeforge
