#include "tests/support/testsupport.h"

#include <filesystem>
#include <system_error>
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
    // Whatever a test made in it goes, sockets and pipes as well as files (JUCE's own removal leaves those and then
    // the folder behind).
    std::error_code ignored;
    std::filesystem::remove_all (folder.getFullPathName().toStdString(), ignored);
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

bool pumpMessagesUntil (const std::function<bool()>& condition, int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, milliseconds);
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        pumpMessages (1);
    }
    return true;
}

std::string readableName (const juce::String& text)
{
    std::string name;
    bool gap = false;
    for (auto c : text)
    {
        if (juce::CharacterFunctions::isLetterOrDigit (c) && c < 128)
        {
            if (gap && ! name.empty())
                name += '_';
            name += (char) c;
            gap = false;
        }
        else
            gap = true;
    }
    return name.empty() ? "empty" : name;
}

juce::File sourceTree()
{
    auto env = juce::SystemStats::getEnvironmentVariable ("TUBEFORGE_SOURCE_DIR", {});
    if (env.isNotEmpty())
        return juce::File (env);
    return juce::File (TUBEFORGE_TEST_SOURCE_DIR);
}

juce::File standaloneBinary()
{
    return juce::File (TUBEFORGE_TEST_STANDALONE);
}

juce::File cliBinary()
{
    return juce::File (TUBEFORGE_TEST_CLI);
}

juce::String runProgram (const juce::StringArray& command, int& exitCode)
{
    juce::ChildProcess process;
    if (! process.start (command))
    {
        exitCode = -1;
        return {};
    }
    const auto output = process.readAllProcessOutput();
    exitCode = process.waitForProcessToFinish (60000) ? (int) process.getExitCode() : -1;
    return output;
}

juce::File builtVst3()
{
    return juce::File (TUBEFORGE_TEST_VST3);
}

juce::File builtLv2()
{
    return juce::File (TUBEFORGE_TEST_LV2);
}
} // namespace tubeforge::test
