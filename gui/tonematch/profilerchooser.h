#pragma once
// The file choices of the amplifier profiler: the recording to import, the recorded test-tone file, where the
// test-tone file and the A/B clip are saved. Each is the framework's own file chooser (not the system's), opened
// asynchronously on the message thread; the load choosers carry the audition preview, which plays the selected
// recording through the engine's audition player and stops it when the chooser closes. One choice is open at a time:
// a new one cancels an open one. A request for several files opens the chooser in its open mode for several files.
#include "framework/genericlistener.h"
#include "framework/realtimeitems.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tubeforge
{
class profilerFileChooser
{
public:
    // The chosen file's full path, or "" when the choice was cancelled.
    using answer = std::function<void (const juce::String& path)>;

    // The chosen files' full paths in the chooser's order, or none when the choice was cancelled.
    using answers = std::function<void (const juce::StringArray& paths)>;

    // Opens the choice; engine is the audition preview's listener (may be null). Message thread. The single answer
    // is the first chosen file.
    static void open (const realtimeItemHost::fileRequest& request, genericlistener* engine, answer done);
    static void openSeveral (const realtimeItemHost::fileRequest& request, genericlistener* engine, answers done);
    // The chooser on screen (null when none is open).
    static juce::FileChooser* current();
    // Closes an open choice as cancelled.
    static void cancel();

    // Tests replace the dialog: while set, open asks this function with the request and the preview the chooser
    // would carry (null for a save choice) instead of showing a chooser; an empty File is a cancelled choice.
    using testChoice = std::function<juce::File (const realtimeItemHost::fileRequest&, juce::FilePreviewComponent*)>;
    static void setForTesting (testChoice choice);
    // The same for a choice of several files (an empty array is a cancelled choice); without it such a choice asks
    // the single stand-in above and answers its file alone.
    using testChoices = std::function<juce::Array<juce::File> (const realtimeItemHost::fileRequest&,
                                                               juce::FilePreviewComponent*)>;
    static void setForTestingSeveral (testChoices choice);
};
} // namespace tubeforge
