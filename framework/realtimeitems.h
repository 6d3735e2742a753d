#pragma once
// realtimeItemHost: the dialogs a circuit can put in front of the user while an editor is open. The editor installs
// itself as the host of its engine while it is open; a circuit finds the host through its module's engine. Without
// an open editor there is no host and nothing is shown.
//
// An item is a small dialog named after its purpose: a text, an optional progress bar and up to three buttons. The
// caption of the button the user presses (or a value posted to the item) comes back to the owning circuit as
// parameterChanged (item name, caption) on the message thread, once, and the item is gone. A file choice comes back
// the same way: parameterChanged (answer name, the chosen file's full path, or "" when the choice was cancelled); a
// choice of several files answers with an array of their full paths in the chooser's order.
//
// Every operation may be called from any thread; the host only records the request and has the message thread
// show it.

#include <juce_core/juce_core.h>

namespace tubeforge
{
class II_circuit;
class II_engine;

class realtimeItemHost
{
public:
    virtual ~realtimeItemHost() = default;

    // Opens the item (or reuses an open one of that name) with its texts; empty captions are no buttons.
    virtual void openRealtimeItem (II_circuit* owner, const juce::String& name, const juce::String& title,
                                   const juce::String& text, const juce::String& button1,
                                   const juce::String& button2, const juce::String& button3) = 0;
    // The progress of every open item of that name; from, to and unit change only when unit is not empty.
    virtual void setRealtimeItem (const juce::String& name, const juce::String& header, double value, double from,
                                  double to, const juce::String& unit) = 0;
    // Ends the open item of that name with value as its answer.
    virtual void postRealtimeMessage (const juce::String& name, const juce::String& value) = 0;

    struct fileRequest
    {
        juce::String answerName; // the owner's parameterChanged name for the answer
        juce::String title;
        juce::File folder;       // where the chooser starts
        juce::String patterns;   // such as "*.wav;*.ogg;*.opus"
        bool save = false;       // save mode, with the question before an existing file is replaced
        bool audition = false;   // the chooser plays the selected recording on request
        bool several = false;    // open mode for several files: the answer is an array of full paths
    };
    // Asks the user for a file; the answer comes back as described above.
    virtual void chooseFile (II_circuit* owner, const fileRequest& request) = 0;

    // The editor of an engine registers itself while it is open (one host per engine).
    static void install (II_engine* engine, realtimeItemHost* host);
    static void uninstall (II_engine* engine, realtimeItemHost* host);

    // Runs f with the engine's host, under the registry's lock (so the host stays open meanwhile); false when the
    // engine has no host.
    template <typename F>
    static bool with (II_engine* engine, F&& f)
    {
        const juce::ScopedLock sl (registryLock());
        auto* host = find (engine);
        if (host == nullptr)
            return false;
        f (*host);
        return true;
    }
    static bool isInstalled (II_engine* engine);

private:
    static juce::CriticalSection& registryLock();
    static realtimeItemHost* find (II_engine* engine);
};
} // namespace tubeforge
