#include "tests/support/testsupport.h"

#include <unistd.h>

namespace juce
{
// JUCE's own message pump step (declared in its messaging sources, not in a header).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace tubeforge::test
{
temporaryFolder::temporaryFolder()
{
    // Test programs run in parallel: the name must be unique across processes, not only free at this moment.
    auto base = juce::File::getSpecialLocation (juce::File::tempDirectory);
    for (;;)
    {
        folder = base.getChildFile ("tubeforge-test-" + juce::String (::getpid()) + "-" + juce::Uuid().toString());
        if (! folder.exists() && folder.createDirectory())
            break;
    }
}

temporaryFolder::~temporaryFolder()
{
    folder.deleteRecursively();
}

void pumpMessages (int milliseconds)
{
    auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, milliseconds);
    for (;;)
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        if (juce::Time::getMillisecondCounter() >= end)
            return;
        juce::Thread::sleep (1);
    }
}

juce::File sourceTree()
{
    auto env = juce::SystemStats::getEnvironmentVariable ("TUBEFORGE_SOURCE_DIR", {});
    if (env.isNotEmpty())
        return juce::File (env);
    return juce::File::getCurrentWorkingDirectory();
}

juce::File cliBinary()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory()
        .getSiblingFile ("bin")
        .getChildFile ("tubeforge-cli");
}
} // namespace tubeforge::test
