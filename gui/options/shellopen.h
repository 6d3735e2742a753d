#pragma once
// Opening a folder or a document with the desktop's own program. The path goes to xdg-open as one argument of an
// argument vector (never through a shell), and only a path that exists is opened. Nothing is started when xdg-open
// is not on the PATH (the caller then tells the user); a started opener is waited for on the message thread, so no
// finished one is left behind as a defunct child.

#include <juce_core/juce_core.h>

namespace tubeforge
{
// True when xdg-open was started for the existing path.
bool openInShell (const juce::File& path);
// True when xdg-open was started for a target (a path or an address).
bool openWithDesktopProgram (const juce::String& target);
// The xdg-open found on the PATH (a non-existent file when there is none).
juce::File findDesktopOpener();
// Openers started and not yet waited for (message thread).
int runningOpenerCount();
// The argument vector openInShell runs for a path (empty when the path does not exist).
juce::StringArray shellOpenArguments (const juce::File& path);

// The user guide: "userguide.pdf" of the data folder, else the factory data folder's (a data folder of the user's
// own need not hold a copy).
juce::File userGuideFile();
// What to tell when the user guide did not open: that it is missing (naming where it was looked for), or, when it
// is there, that no program could show it, with the guide's path so that the user can open it by hand.
juce::String userGuideProblem (const juce::File& guide);
} // namespace tubeforge
