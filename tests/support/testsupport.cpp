#include "tests/support/testsupport.h"

namespace tubeforge::test
{
temporaryFolder::temporaryFolder()
{
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                 .getNonexistentChildFile ("tubeforge-test", {}, false);
    folder.createDirectory();
}

temporaryFolder::~temporaryFolder()
{
    folder.deleteRecursively();
}

juce::File sourceTree()
{
    auto env = juce::SystemStats::getEnvironmentVariable ("TUBEFORGE_SOURCE_DIR", {});
    if (env.isNotEmpty())
        return juce::File (env);
    return juce::File::getCurrentWorkingDirectory();
}
} // namespace tubeforge::test
