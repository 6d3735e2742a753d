#pragma once
// Helpers shared by the test programs.

#include <juce_events/juce_events.h>

namespace tubeforge::test
{
// A fresh folder below the system's temporary folder, deleted with everything in it at the end of the scope.
class temporaryFolder
{
public:
    temporaryFolder();
    ~temporaryFolder();
    temporaryFolder (const temporaryFolder&) = delete;
    temporaryFolder& operator= (const temporaryFolder&) = delete;

    const juce::File& path() const { return folder; }
    juce::File file (const juce::String& relative) const { return folder.getChildFile (relative); }

private:
    juce::File folder;
};

// Delivers the messages posted to the message thread (call it on the test's main thread) until none is pending
// and at least `milliseconds` have passed.
void pumpMessages (int milliseconds = 0);

// The source tree (for fixtures kept under tests/).
juce::File sourceTree();

// The built command-line tool: bin/tubeforge-cli beside the test programs' folder (build/bin beside build/tests).
juce::File cliBinary();
} // namespace tubeforge::test
