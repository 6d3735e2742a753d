// The tools that write whole folders (the schematics and the GUI art) answer --help and refuse any other option
// instead of taking it for the folder to fill: "--help" once became a folder of 341 files.

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace tubeforge
{
namespace
{
struct writerCase
{
    const char* tool;
    const char* caseName;
};

class folderWriter : public ::testing::TestWithParam<writerCase>
{
};

TEST_P (folderWriter, answersHelpAndTakesNoOptionForAFolder)
{
    const auto binary = test::cliBinary().getSiblingFile (GetParam().tool);
    ASSERT_TRUE (binary.existsAsFile()) << binary.getFullPathName() << " is not built";
    test::temporaryFolder here;
    for (const char* option : { "--help", "-h", "--bogus" })
    {
        juce::ChildProcess tool;
        // Run from a folder of the test's own, so that a folder made from the option would show there.
        const auto previous = juce::File::getCurrentWorkingDirectory();
        here.path().setAsCurrentWorkingDirectory();
        ASSERT_TRUE (tool.start (juce::StringArray { binary.getFullPathName(), option }));
        const auto output = tool.readAllProcessOutput();
        tool.waitForProcessToFinish (30000);
        previous.setAsCurrentWorkingDirectory();
        const bool help = juce::String (option) != "--bogus";
        EXPECT_EQ (tool.getExitCode(), help ? 0u : 2u) << option << ": " << output;
        EXPECT_TRUE (output.startsWith ("usage: ")) << option << ": " << output;
        EXPECT_EQ (here.path().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << option;
    }
}

INSTANTIATE_TEST_SUITE_P (tools, folderWriter,
                          ::testing::Values (writerCase { "tubeforge-schematics", "schematics" },
                                             writerCase { "tubeforge-guiart", "guiart" }),
                          [] (const auto& info) { return std::string (info.param.caseName); });
} // namespace
} // namespace tubeforge
