#pragma once
// Opening a folder or a document with the desktop's own program. The path goes to xdg-open as one argument of an
// argument vector (never through a shell), and only a path that exists is opened.

#include <juce_core/juce_core.h>

namespace tubeforge
{
// True when xdg-open was started for the existing path.
bool openInShell (const juce::File& path);
// The argument vector openInShell runs for a path (empty when the path does not exist).
juce::StringArray shellOpenArguments (const juce::File& path);
} // namespace tubeforge
