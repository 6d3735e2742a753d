// The command line as a newcomer meets it: every command answers --help and -h with its usage on standard output
// (status 0), refuses an option it does not know (status 2) and never takes an option-like word (a number included)
// for a file or folder to write; the listings print on standard output only what a script hands on, and the presets a
// user can name render by name as their stored state does.

#include "platform/datafolder.h"
#include "storage/archive.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace tubeforge
{
namespace
{
struct run
{
    int code = -1;
    juce::String out;
};

// The command's standard output only (its errors are left out), run from `where`.
run runCli (const juce::StringArray& args, const juce::File& where, bool standardOutputOnly = true)
{
    juce::StringArray command (test::cliBinary().getFullPathName());
    command.addArray (args);
    const auto previous = juce::File::getCurrentWorkingDirectory();
    where.setAsCurrentWorkingDirectory();
    juce::ChildProcess process;
    run result;
    const bool started = process.start (command, standardOutputOnly ? juce::ChildProcess::wantStdOut
                                                                    : juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
    previous.setAsCurrentWorkingDirectory();
    if (! started)
        return result;
    result.out = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    result.code = (int) process.getExitCode();
    return result;
}

// The commands `tubeforge-cli --help` lists ("  NAME USAGE" lines).
std::vector<std::string> listedCommands()
{
    std::vector<std::string> names;
    test::temporaryFolder here;
    juce::StringArray lines;
    lines.addLines (runCli ({ "--help" }, here.path()).out);
    for (auto& line : lines)
        if (line.startsWith ("  ") && ! line.startsWith ("   "))
            names.push_back (line.trim().upToFirstOccurrenceOf (" ", false, false).toStdString());
    return names;
}

TEST (commandLine, answersHelpOnStandardOutputAndListsEveryCommand)
{
    ASSERT_TRUE (test::cliBinary().existsAsFile()) << test::cliBinary().getFullPathName() << " is not built";
    test::temporaryFolder here;
    for (const char* help : { "--help", "-h" })
    {
        const auto r = runCli ({ help }, here.path());
        EXPECT_EQ (r.code, 0) << help;
        EXPECT_TRUE (r.out.startsWith ("usage: tubeforge-cli")) << help << ": " << r.out;
    }
    const auto names = listedCommands();
    for (const char* expected : { "render", "di", "modules", "presets", "circuit", "archive" })
        EXPECT_NE (std::find (names.begin(), names.end(), expected), names.end()) << expected << " is not listed";
}

class everyCommand : public ::testing::TestWithParam<std::string>
{
};

TEST_P (everyCommand, answersHelpAndRefusesUnknownOptionsWithoutWritingAFile)
{
    ASSERT_TRUE (test::cliBinary().existsAsFile()) << test::cliBinary().getFullPathName() << " is not built";
    const juce::String name (GetParam());
    struct attempt
    {
        juce::StringArray args;
        int code;
    };
    // An option where a command wants a file or folder, alone or after the other arguments.
    for (const auto& [args, code] : std::vector<attempt> { { { name, "--help" }, 0 },
                                                           { { name, "-h" }, 0 },
                                                           { { name, "out.wav", "--help" }, 0 },
                                                           { { name, "--bogus" }, 2 },
                                                           { { name, "-x" }, 2 },
                                                           { { name, "-1" }, 2 },
                                                           { { name, "folder", "--frobnicate" }, 2 } })
    {
        test::temporaryFolder here;
        const auto words = args.joinIntoString (" ");
        const auto out = runCli (args, here.path());
        EXPECT_EQ (out.code, code) << words << ": " << out.out;
        if (code == 0)
            EXPECT_TRUE (out.out.startsWith ("usage: tubeforge-cli " + name + " ")) << words << ": " << out.out;
        else
            EXPECT_TRUE (runCli (args, here.path(), false).out.contains ("unknown option")) << words;
        EXPECT_EQ (here.path().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0)
            << words << " wrote into the folder it ran in";
    }
}

INSTANTIATE_TEST_SUITE_P (listed, everyCommand, ::testing::ValuesIn (listedCommands()),
                          [] (const auto& info) {
                              auto n = info.param;
                              std::replace (n.begin(), n.end(), '-', '_');
                              return n;
                          });

// What `presets` and `modules` print on standard output is only their names, one a line, each of them taken by
// render (a script reads the lines straight into --preset and --module); the count goes to standard error.
struct listingCase
{
    const char* command;
    const char* renderOption;
    const char* count;
};

std::ostream& operator<< (std::ostream& os, const listingCase& c) { return os << c.command; }

class listing : public ::testing::TestWithParam<listingCase>
{
};

TEST_P (listing, printsOnlyNamesThatRenderTakes)
{
    ASSERT_TRUE (test::cliBinary().existsAsFile()) << test::cliBinary().getFullPathName() << " is not built";
    test::temporaryFolder here;
    const auto data = dataFolderLocation::factory().getFullPathName();
    const auto standardOutput = runCli ({ GetParam().command, "--data", data }, here.path());
    ASSERT_EQ (standardOutput.code, 0) << standardOutput.out;
    const auto everything = runCli ({ GetParam().command, "--data", data }, here.path(), false).out;
    EXPECT_TRUE (everything.contains (GetParam().count)) << "the count is not said: " << everything;
    juce::StringArray lines;
    lines.addLines (standardOutput.out.trimEnd());
    ASSERT_GE (lines.size(), 10) << standardOutput.out;
    ASSERT_EQ (runCli ({ "di", "--seconds", "0.05", "in.wav" }, here.path()).code, 0);
    // Every line's name is taken; the first and the last are rendered (the last is where a count used to be).
    for (const auto& line : { lines[0], lines[lines.size() - 1] })
    {
        const auto name = line.upToFirstOccurrenceOf ("\t", false, false);
        const auto r = runCli ({ "render", "--data", data, GetParam().renderOption, name, "in.wav", "out.wav" },
                               here.path(), false);
        EXPECT_EQ (r.code, 0) << "\"" << line << "\" is no name render takes: " << r.out;
    }
    for (const auto& line : lines)
        EXPECT_TRUE (line.contains ("\t")) << "\"" << line << "\" is not a listed name";
}

INSTANTIATE_TEST_SUITE_P (commands, listing,
                          ::testing::Values (listingCase { "presets", "--preset", "36 presets" },
                                             listingCase { "modules", "--module", " modules" }),
                          [] (const auto& info) { return std::string (info.param.command); });

// Every factory preset renders by its name ("BANK/NAME", as `presets` lists it) as the preset's stored state does.
class factoryBank : public ::testing::TestWithParam<std::string>
{
};

TEST_P (factoryBank, rendersEveryPresetByNameAsItsStoredState)
{
    ASSERT_TRUE (test::cliBinary().existsAsFile()) << test::cliBinary().getFullPathName() << " is not built";
    test::temporaryFolder here;
    const auto data = dataFolderLocation::factory();
    jSimpleArchive bank;
    bank.open (data.getChildFile ("presets_packed").getChildFile (GetParam()).getFullPathName());
    ASSERT_TRUE (bank.isValid()) << GetParam();
    const auto bankName = bank.readValueTree ("meta.vt").getProperty ("name").toString();
    const auto ids = bank.readLines ("sort.txt");
    ASSERT_GE (ids.size(), 5);

    juce::StringArray listed;
    listed.addLines (runCli ({ "presets", "--data", data.getFullPathName() }, here.path()).out);
    ASSERT_EQ (runCli ({ "di", "--seconds", "0.25", "in.wav" }, here.path()).code, 0);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto samples = [&] (const juce::File& f) {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (f));
        juce::AudioBuffer<float> b (reader != nullptr ? (int) reader->numChannels : 0,
                                    reader != nullptr ? (int) reader->lengthInSamples : 0);
        if (reader != nullptr)
            reader->read (&b, 0, b.getNumSamples(), 0, true, true);
        return b;
    };
    for (auto& id : ids)
    {
        if (id.trim().isEmpty())
            continue;
        const auto name = bankName + "/" + bank.readValueTree (id + "/meta.vt").getProperty ("name").toString();
        EXPECT_TRUE (listed.contains (name + "\tfactory")) << name << " is not listed by `presets`";
        juce::MemoryBlock stored;
        ASSERT_TRUE (bank.readMemoryBlock (id + "/preset.dat", stored)) << id;
        const auto state = here.file ("preset.dat"), byName = here.file ("byname.wav"), byState = here.file ("bystate.wav");
        ASSERT_TRUE (state.replaceWithData (stored.getData(), stored.getSize()));
        const auto a = runCli ({ "render", "--data", data.getFullPathName(), "--preset", name, "in.wav", "byname.wav" },
                               here.path(), false);
        ASSERT_EQ (a.code, 0) << name << ": " << a.out;
        const auto b = runCli ({ "render", "--data", data.getFullPathName(), "--state", "preset.dat", "in.wav",
                                 "bystate.wav" },
                               here.path(), false);
        ASSERT_EQ (b.code, 0) << name << ": " << b.out;
        const auto x = samples (byName), y = samples (byState);
        ASSERT_EQ (x.getNumSamples(), y.getNumSamples()) << name;
        ASSERT_GT (x.getNumSamples(), 0) << name;
        for (int c = 0; c < x.getNumChannels(); ++c)
            for (int k = 0; k < x.getNumSamples(); ++k)
                ASSERT_EQ (x.getSample (c, k), y.getSample (c, k)) << name << " at sample " << k;
    }
}

INSTANTIATE_TEST_SUITE_P (packed, factoryBank, ::testing::Values ("factory_amps.sa", "factory_rigs.sa"),
                          [] (const auto& info) { return juce::String (info.param).upToFirstOccurrenceOf (".", false, false).toStdString(); });

} // namespace
} // namespace tubeforge
