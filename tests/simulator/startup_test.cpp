// The simulator starts without running anybody else's start-up scripts (".spiceinit", "spinit").

#include "circuits/spice/simulator/startup.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tubeforge
{
namespace
{
// A folder holding start-up scripts that each create a file of their own when run: ".spiceinit" and "spice.rc" in
// the folder, and "scripts/spinit" for SPICE_SCRIPTS.
struct hostileStartUpFolder
{
    hostileStartUpFolder()
    {
        EXPECT_TRUE (folder.file ("scripts").createDirectory());
        EXPECT_TRUE (folder.file (".spiceinit").replaceWithText ("shell touch " + mark ("from-spiceinit") + "\n"));
        EXPECT_TRUE (folder.file ("spice.rc").replaceWithText ("shell touch " + mark ("from-spice-rc") + "\n"));
        EXPECT_TRUE (folder.file ("scripts/spinit").replaceWithText ("shell touch " + mark ("from-spinit") + "\n"));
    }

    juce::String mark (const char* name) const { return folder.file (name).getFullPathName(); }

    juce::StringArray marksMade() const
    {
        juce::StringArray made;
        for (auto* name : { "from-spiceinit", "from-spice-rc", "from-spinit" })
            if (folder.file (name).exists())
                made.add (name);
        return made;
    }

    // Runs a program with the folder as working directory, SPICE_SCRIPTS at its spinit and HOME at the folder.
    int run (const juce::String& commandLine, juce::String& output) const
    {
        const auto path = folder.path().getFullPathName().quoted ('\'');
        juce::ChildProcess process;
        if (! process.start (juce::StringArray { "/bin/sh", "-c",
                                                 "cd " + path + " && SPICE_SCRIPTS=" + path + "/scripts HOME=" + path
                                                     + " exec " + commandLine },
                             juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return -1;
        output = process.readAllProcessOutput();
        process.waitForProcessToFinish (60000);
        return (int) process.getExitCode();
    }

    test::temporaryFolder folder;
};

juce::String fixture (const char* name)
{
    return test::sourceTree().getChildFile ("tests/simulator/fixtures").getChildFile (name).getFullPathName();
}
} // namespace

TEST (SimulatorStartUp, TheHostileFolderRunsItsScriptsInAPlainSimulator)
{
    // The fixture attacks: ngspice itself, started there, runs its ".spiceinit" and the "spinit" of SPICE_SCRIPTS.
    hostileStartUpFolder hostile;
    juce::String output;
    hostile.run ("ngspice -b " + fixture ("rlc_bandpass.cir").quoted ('\''), output);
    EXPECT_TRUE (hostile.marksMade().contains ("from-spiceinit")) << output;
    EXPECT_TRUE (hostile.marksMade().contains ("from-spinit")) << output;
}

TEST (SimulatorStartUp, TheCommandLineToolRunsNoneOfThem)
{
    hostileStartUpFolder hostile;
    const auto cli = test::cliBinary();
    ASSERT_TRUE (cli.existsAsFile()) << cli.getFullPathName();
    juce::String output;
    EXPECT_EQ (0, hostile.run (cli.getFullPathName().quoted ('\'') + " netlist "
                                   + fixture ("tubestage01_dc.cir").quoted ('\'') + " --op",
                               output))
        << output;
    EXPECT_TRUE (output.containsIgnoreCase ("VOutA")) << output;
    EXPECT_EQ (juce::StringArray(), hostile.marksMade());
}

TEST (SimulatorStartUp, InitialisationRunsInAPrivateFolderOfEmptyScripts)
{
    const auto processFolder = juce::File::getCurrentWorkingDirectory();
    juce::File seen;
    juce::StringArray files;
    juce::int64 bytes = -1;
    juce::String scripts;
    juce::String error;
    ASSERT_TRUE (spice_detail::runSimulatorStartUp (
        [&] {
            seen = juce::File::getCurrentWorkingDirectory();
            bytes = 0;
            for (auto& f : seen.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            {
                files.add (f.getFileName());
                bytes += f.getSize();
            }
            files.sort (false);
            scripts = std::getenv ("SPICE_SCRIPTS");
            // The process keeps its own working directory meanwhile (where the system lets the thread have its
            // own): at least it is back afterwards.
        },
        error))
        << error;
    EXPECT_NE (processFolder, seen);
    EXPECT_EQ (juce::StringArray ({ ".spiceinit", "spinit" }), files);
    EXPECT_EQ (0, bytes);
    EXPECT_EQ (juce::String ("."), scripts);
    EXPECT_FALSE (seen.exists());
    EXPECT_EQ (processFolder, juce::File::getCurrentWorkingDirectory());
}
} // namespace tubeforge
