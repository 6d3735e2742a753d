// tubeforge-cli reference-bundle, as the build runs it: the factory bundle of reference recordings is the same file on
// every run from the same engine, so a build that changes nothing of the sound installs the same bytes.

#include "platform/datafolder.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tubeforge::test
{
TEST (referenceBundle, isTheSameBytesOnEveryRun)
{
    ASSERT_TRUE (cliBinary().existsAsFile()) << cliBinary().getFullPathName() << " is not built";
    const auto data = dataFolderLocation::factory();
    const auto built = data.getChildFile ("profiles/output/Factory Amps.sa");
    ASSERT_TRUE (built.existsAsFile()) << "the build made no " << built.getFullPathName();
    temporaryFolder here;
    const auto again = here.file ("Factory Amps.sa");
    // The command reads the data folder it renders from, as the build runs it.
    const char* const before = std::getenv ("TUBEFORGE_DATA_DIR");
    const std::string previous = before != nullptr ? before : "";
    ::setenv ("TUBEFORGE_DATA_DIR", data.getFullPathName().toRawUTF8(), 1);
    juce::ChildProcess process;
    const bool started = process.start (
        juce::StringArray { cliBinary().getFullPathName(), "reference-bundle",
                            sourceTree().getChildFile ("content/references/factory_amps.xml").getFullPathName(),
                            data.getFullPathName(),
                            cliBinary().getParentDirectory().getSiblingFile ("content/reference_pictures/generic.jpg").getFullPathName(),
                            again.getFullPathName() });
    if (before != nullptr)
        ::setenv ("TUBEFORGE_DATA_DIR", previous.c_str(), 1);
    else
        ::unsetenv ("TUBEFORGE_DATA_DIR");
    ASSERT_TRUE (started);
    const auto said = process.readAllProcessOutput();
    ASSERT_TRUE (process.waitForProcessToFinish (300000));
    ASSERT_EQ (process.getExitCode(), 0u) << said;
    EXPECT_GT (again.getSize(), 400000) << "four recordings of ten seconds are missing";
    EXPECT_TRUE (again.hasIdenticalContentTo (built)) << "a second run gave other bytes: " << said;
}
} // namespace tubeforge::test
