#pragma once
// Helpers shared by the test programs.

#include <juce_events/juce_events.h>

#include <functional>
#include <string>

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

// Delivers the messages posted to the message thread until `condition` holds, for up to `milliseconds`; whether it
// came to hold. A busy machine delivers a timer's message late: a test waits for what the timer does, not for the
// timer's nominal time.
bool pumpMessagesUntil (const std::function<bool()>& condition, int milliseconds = 20000);

// A parameterised test case's name from a text: letters and digits stay, every other run of characters becomes one
// underscore, and an empty result becomes "empty".
std::string readableName (const juce::String& text);

// The source tree (for fixtures kept under tests/): TUBEFORGE_SOURCE_DIR when set, else the tree this build was
// configured from.
juce::File sourceTree();

// What the build made, where the build put it (paths configured by CMake, so that a test finds them from any
// working directory): the command-line tool, the stand-alone program, the VST3 bundle and the LV2 bundle.
juce::File cliBinary();
juce::File standaloneBinary();
juce::File builtVst3();
juce::File builtLv2();

// Runs a program with its arguments (the first entry is the program) and returns what it printed; exitCode is its
// exit code, -1 when it could not be started or did not finish within a minute.
juce::String runProgram (const juce::StringArray& command, int& exitCode);
} // namespace tubeforge::test
