// The command line's argument errors: each bad argument, value, state file, input file or full disk gives a clear
// message and a non-zero exit code, and nothing is rendered or replaced.
#include "platform/datafolder.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace tubeforge
{
namespace
{
struct cliResult
{
    // Stays -1 when the command could not be started. The cases expect 0, 1 or 2, so a failed
    // launch does not match any of them.
    int code = -1;
    juce::String output;
};

// ChildProcess captures standard output and standard error together by default, so the cases find
// a message in the output whichever stream the command wrote it to.
cliResult runCli (juce::StringArray command)
{
    cliResult result;
    juce::ChildProcess process;
    if (! process.start (command))
        return result;
    // The output is read to its end before the wait. A command that filled the pipe while nobody
    // drained it would block, and the wait would then run out its 120 seconds.
    result.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    result.code = (int) process.getExitCode();
    return result;
}

// The files the cases name: a short DI, states empty, cut short or with a tail, a WAV whose header claims 2 GB in
// less than 5 KB.
class CliArguments : public ::testing::Test
{
protected:
    // Runs before every case built on this fixture. A failed ASSERT here makes googletest skip the
    // test body, so a case does not run on half-made input files.
    void SetUp() override
    {
        ASSERT_TRUE (test::cliBinary().existsAsFile()) << "tubeforge-cli is not built at " << test::cliBinary().getFullPathName();
        const auto factory = dataFolderLocation::factory();
        ASSERT_TRUE (factory.getChildFile ("default_preset.dat").loadFileAsData (state));
        // Set in this process because the commands inherit its environment. It therefore has to
        // come before the first runCli, which follows at once.
        setenv ("TUBEFORGE_DATA_DIR", factory.getFullPathName().toRawUTF8(), 1);
        // The command itself makes the input that the cases name as @in.wav, and liar.wav is
        // derived from it below. Exit code 0 also shows that the command works before its errors
        // are tested.
        ASSERT_EQ (runCli ({ test::cliBinary().getFullPathName(), "di", "--seconds", "0.1", tmp.file ("in.wav").getFullPathName() }).code, 0);
        tmp.file ("empty.dat").create();
        // The first 155 bytes end inside the first record, so the case expects the same "holds no
        // record" message as for the empty file.
        tmp.file ("short.dat").replaceWithData (state.getData(), 155);
        auto tail = state;
        // Exactly four bytes are added, without the string's terminating zero. The stateWithATail
        // case expects the message to count them: "4 bytes follow its last record".
        tail.append ("junk", 4);
        tmp.file ("tail.dat").replaceWithData (tail.getData(), tail.getSize());
        // The DI's data chunk, its size changed to 2 GB and the file cut 4800 bytes after its start.
        juce::MemoryBlock wav;
        tmp.file ("in.wav").loadFileAsData (wav);
        auto* bytes = static_cast<char*> (wav.getData());
        // Walks the RIFF chunks. The first one starts at 12, after "RIFF", the file size and
        // "WAVE"; each has a 4-byte name and a 4-byte little-endian size ahead of its contents.
        // The bound keeps the 8 header bytes inside the block before they are read.
        for (size_t at = 12; at + 8 <= wav.getSize(); at += 8 + juce::ByteOrder::littleEndianInt (bytes + at + 4))
            if (memcmp (bytes + at, "data", 4) == 0)
            {
                // 0x7ffffff0 is 2147483632, just below 2^31, so it stays positive even when read
                // as a signed 32-bit number. The swap puts the bytes in little-endian order on any
                // host.
                const auto claimed = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x7ffffff0u);
                memcpy (bytes + at + 4, &claimed, 4);
                wav.setSize (at + 8 + 4800);
                // Leaving here matters: the loop's step would read the size just overwritten, and
                // through a pointer taken before setSize, which may have moved the block.
                break;
            }
        // Checks that the file really was cut. With the data chunk at 36, for instance, it is 36 +
        // 8 + 4800 = 4844 bytes long.
        ASSERT_LT (wav.getSize(), 6000u);
        tmp.file ("liar.wav").replaceWithData (wav.getData(), wav.getSize());
    }

    // Keeps the variable from reaching later tests of the same process. It also runs when an
    // ASSERT in SetUp failed, and unsetting a variable that was not set does no harm.
    void TearDown() override { unsetenv ("TUBEFORGE_DATA_DIR"); }

    // The command with its placeholders replaced: "@name" is a file of the temporary folder, "DATA" the test
    // modules' data folder.
    juce::StringArray command (const std::vector<std::string>& args) const
    {
        juce::StringArray result (test::cliBinary().getFullPathName());
        for (auto& a : args)
        {
            const juce::String arg (a);
            if (arg == "DATA")
                result.add (test::cliBinary().getParentDirectory().getSiblingFile ("testdata").getFullPathName());
            else
                result.add (arg.startsWithChar ('@') ? tmp.file (arg.substring (1)).getFullPathName() : arg);
        }
        return result;
    }

    // googletest builds a new fixture object for each test, so each case has its own folder and no
    // file of one case is seen by another.
    test::temporaryFolder tmp;
    juce::MemoryBlock state;
};

// In the table, code 2 goes with a bad option, value or parameter name, and code 1 with a preset,
// module, file or circuit that cannot be used. The message is a part of the output, not the whole
// of it. The name becomes part of the test's name, so it must be unique and hold no spaces.
struct argumentCase
{
    const char* name;
    std::vector<std::string> args;
    int code;
    const char* message;
};

// googletest prints a failing case's parameter through this operator; without it the report would
// show the struct's raw bytes.
std::ostream& operator<< (std::ostream& os, const argumentCase& c) { return os << c.name; }

// The fixture comes from CliArguments and GetParam from WithParamInterface, so the plain TEST_F
// cases and the table share one SetUp.
class CliArgumentErrors : public CliArguments, public ::testing::WithParamInterface<argumentCase>
{
};

TEST_P (CliArgumentErrors, ExitWithTheirCodeAndMessage)
{
    const auto result = runCli (command (GetParam().args));
    EXPECT_EQ (result.code, GetParam().code) << result.output;
    EXPECT_TRUE (result.output.contains (GetParam().message)) << result.output;
    // SetUp makes no out.wav, so one found here can only come from the command under test.
    EXPECT_FALSE (tmp.file ("out.wav").exists()) << "nothing is rendered";
}

// Ends with "--set", so the list joined to it must begin with a MODULE:PARAMETER=VALUE argument.
const std::vector<std::string> gain { "render", "--data", "DATA", "--module", "Test Gain", "--set" };

// Takes its first list by value and extends the copy, so the shared gain list stays as it is for
// the next case.
std::vector<std::string> with (std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// Where several cases share a message, the first pins its full wording and the others only the
// part that quotes the bad value. Values lie on both sides of a range: 1e9 and 0.001 against 8000
// to 384000, 7 and -0.5 against 0 to 1. "12abc" shows that leading digits alone do not make a
// number.
INSTANTIATE_TEST_SUITE_P (
    table, CliArgumentErrors,
    ::testing::Values (
        argumentCase { "rateTooHigh", { "render", "--rate", "1e9", "@in.wav", "@out.wav" }, 2, "--rate wants a sample rate from 8000 to 384000 Hz, not \"1e9\"" },
        argumentCase { "rateInfinite", { "render", "--rate", "inf", "@in.wav", "@out.wav" }, 2, "not \"inf\"" },
        argumentCase { "rateTooLow", { "render", "--rate", "0.001", "@in.wav", "@out.wav" }, 2, "not \"0.001\"" },
        argumentCase { "rateNotANumber", { "render", "--rate", "nan", "@in.wav", "@out.wav" }, 2, "not \"nan\"" },
        argumentCase { "rateText", { "render", "--rate", "abc", "@in.wav", "@out.wav" }, 2, "not \"abc\"" },
        argumentCase { "blockWithText", { "render", "--block", "12abc", "@in.wav", "@out.wav" }, 2, "--block wants a whole number of samples from 1 to 65536, not \"12abc\"" },
        argumentCase { "blockZero", { "render", "--block", "0", "@in.wav", "@out.wav" }, 2, "not \"0\"" },
        argumentCase { "rateWithoutValue", { "render", "@in.wav", "@out.wav", "--rate" }, 2, "--rate needs a value" },
        argumentCase { "automateUnknownParameter", { "render", "--automate", "loudness@100=0.5", "@in.wav", "@out.wav" }, 2, "--automate wants PARAMETER@SAMPLE=VALUE (a host parameter's id or index, a sample from 0, a value from 0 to 1), not \"loudness@100=0.5\"" },
        argumentCase { "automateValueAboveOne", { "render", "--automate", "bass@100=1.5", "@in.wav", "@out.wav" }, 2, "not \"bass@100=1.5\"" },
        argumentCase { "automateSampleBetweenSamples", { "render", "--automate", "1@10.5=0.5", "@in.wav", "@out.wav" }, 2, "not \"1@10.5=0.5\"" },
        argumentCase { "automateWithoutSample", { "render", "--automate", "bass=0.5", "@in.wav", "@out.wav" }, 2, "not \"bass=0.5\"" },
        argumentCase { "moduleValueText", with (gain, { "Test Gain:fGain=abc", "@in.wav", "@out.wav" }), 2, "refused \"abc\" for fGain: it wants a finite number" },
        argumentCase { "moduleValueSigns", with (gain, { "Test Gain:fGain=++", "@in.wav", "@out.wav" }), 2, "refused \"++\" for fGain" },
        argumentCase { "moduleValueInfinite", with (gain, { "Test Gain:fGain=inf", "@in.wav", "@out.wav" }), 2, "refused \"inf\" for fGain" },
        argumentCase { "moduleValueOutOfRange", { "render", "--module", "Korvane 8808", "--set", "Korvane 8808:fGain=7", "@in.wav", "@out.wav" }, 2, "the module \"Korvane 8808\" refused 7 for fGain: it takes 0 to 1" },
        argumentCase { "moduleValueBelowRange", { "render", "--module", "Korvane 8808", "--set", "Korvane 8808:fGain=-0.5", "@in.wav", "@out.wav" }, 2, "refused -0.5 for fGain: it takes 0 to 1" },
        argumentCase { "unknownPreset", { "render", "--preset", "Factory Amps/No Such Preset", "@in.wav", "@out.wav" }, 1, "no preset \"Factory Amps/No Such Preset\"" },
        argumentCase { "unknownModuleParameter", with (gain, { "Test Gain:VHT=1", "@in.wav", "@out.wav" }), 2, "the module \"Test Gain\" has no parameter \"VHT\"" },
        argumentCase { "unknownModule", with (gain, { "Nobody:fGain=1", "@in.wav", "@out.wav" }), 1, "no module \"Nobody\" in chain A" },
        argumentCase { "globalNotANumber", { "render", "--set", "global:outputadjustdb=nan", "@in.wav", "@out.wav" }, 2, "The value \"nan\" of outputadjustdb is not a finite number" },
        argumentCase { "globalText", { "render", "--set", "global:chain_mix=half", "@in.wav", "@out.wav" }, 2, "The value \"half\" of chain_mix is not a finite number" },
        argumentCase { "unknownGlobal", { "render", "--set", "global:nosuch=1", "@in.wav", "@out.wav" }, 2, "no global setting \"nosuch\"" },
        argumentCase { "emptyState", { "render", "--state", "@empty.dat", "@in.wav", "@out.wav" }, 1, "is no state stream: it holds no record" },
        argumentCase { "stateShorterThanARecord", { "render", "--state", "@short.dat", "@in.wav", "@out.wav" }, 1, "is no state stream: it holds no record" },
        argumentCase { "stateWithATail", { "render", "--state", "@tail.dat", "@in.wav", "@out.wav" }, 1, "is no state stream: 4 bytes follow its last record" },
        argumentCase { "missingState", { "render", "--state", "@nofile.dat", "@in.wav", "@out.wav" }, 1, "cannot read the state stream" },
        argumentCase { "wavClaimingMoreThanItHolds", { "render", "@liar.wav", "@out.wav" }, 1, "is damaged: its header claims" },
        argumentCase { "unknownOption", { "render", "--frobnicate", "@in.wav", "@out.wav" }, 2, "unknown option --frobnicate" },
        argumentCase { "moduleInputAlone", { "circuit", "moduleinput", "--impulse", "--out", "@outdir" }, 1, "\"moduleinput\" is a module's own input or output" },
        argumentCase { "moduleOutputAlone", { "circuit", "moduleoutput secondary", "--response", "100" }, 1, "runs only inside a module" }),
    [] (const ::testing::TestParamInfo<argumentCase>& info) { return std::string (info.param.name); });

// A finite global value outside its range is limited and the render goes on with code 0, whereas a
// module's parameter out of range is refused with code 2.
TEST_F (CliArguments, AnOutOfRangeGlobalGainIsLimitedAndSaid)
{
    const auto result = runCli (command ({ "render", "--set", "global:outputadjustdb=1000", "@in.wav", "@out.wav" }));
    EXPECT_EQ (result.code, 0) << result.output;
    EXPECT_TRUE (result.output.contains ("outputadjustdb = 1000.0 is out of range; using 40.0")) << result.output;
}

TEST_F (CliArguments, ModulesBeyondAChainsCapAreLeftOutAndSaid)
{
    // A state of one module and one of two give the bytes of one module record; the big state repeats it.
    const std::vector<std::string> one { "render", "--data", "DATA", "--module", "Test Gain" };
    ASSERT_EQ (runCli (command (with (one, { "--save-state", "@one.dat", "@in.wav", "@out.wav" }))).code, 0);
    ASSERT_EQ (runCli (command (with (one, { "--module", "Test Gain", "--save-state", "@two.dat", "@in.wav", "@out.wav" }))).code, 0);
    juce::MemoryBlock first, second;
    tmp.file ("one.dat").loadFileAsData (first);
    tmp.file ("two.dat").loadFileAsData (second);
    // Guards the subtraction below: the sizes are unsigned, so a second state no longer than the
    // first would give a huge length or an empty record.
    ASSERT_GT (second.getSize(), first.getSize());
    auto big = first;
    // The bytes of two.dat beyond the length of one.dat are one module record. One module plus 40
    // copies makes 41, and 41 - 32 leaves the 9 that the message counts.
    for (int i = 0; i < 40; ++i)
        big.append (static_cast<const char*> (second.getData()) + first.getSize(), second.getSize() - first.getSize());
    tmp.file ("big.dat").replaceWithData (big.getData(), big.getSize());

    auto result = runCli (command ({ "render", "--data", "DATA", "--state", "@big.dat", "@in.wav", "@out.wav" }));
    EXPECT_EQ (result.code, 0) << result.output;
    EXPECT_TRUE (result.output.contains ("has 41 modules in chain A; a chain holds at most 32, the last 9 are left out"))
        << result.output;

    // 33 is one more than the cap. Modules asked for on the command line are refused with code 1,
    // unlike a stored state, which is loaded without its surplus.
    std::vector<std::string> many { "render", "--data", "DATA" };
    for (int i = 0; i < 33; ++i)
        many.insert (many.end(), { "--module", "Test Gain" });
    result = runCli (command (with (many, { "@in.wav", "@out2.wav" })));
    EXPECT_EQ (result.code, 1) << result.output;
    EXPECT_TRUE (result.output.contains ("can't be inserted into chain A: a chain holds at most 32 modules")) << result.output;
}

// Writes on a full disk (a file-size limit set for the command by the shell): the command fails and the old file
// stays.
struct fullDiskCase
{
    const char* name;
    std::vector<std::string> args;
    const char* kept; // the file of the temporary folder that must keep its old contents
};

std::ostream& operator<< (std::ostream& os, const fullDiskCase& c) { return os << c.name; }

class CliFullDisk : public CliArguments, public ::testing::WithParamInterface<fullDiskCase>
{
};

TEST_P (CliFullDisk, FailsAndKeepsTheOldFile)
{
    tmp.file ("source").createDirectory();
    tmp.file ("source/a.bin").replaceWithText (juce::String::repeatedString ("x", 3000));
    // Packed before any limit applies, because the archiveUnpack case needs a complete packed.sa
    // as its input.
    ASSERT_EQ (runCli (command ({ "archive", "pack", "@source", "@packed.sa" })).code, 0);
    tmp.file ("unpacked").createDirectory();
    const auto kept = tmp.file (GetParam().kept);
    // Written after the setup's own pack, so that only the limited command could change it.
    kept.replaceWithText ("old contents");

    // The limit is in blocks of 512 bytes; the shell ignores the signal the limit would send, so writes just fail.
    juce::StringArray limited { "/bin/sh", "-c", "trap '' XFSZ; ulimit -f 2; exec \"$0\" \"$@\"" };
    // After "-c" and its script, the shell takes the next argument as $0 and the rest as "$@", so
    // the command runs with its arguments intact, spaces included. The limit of 2 * 512 = 1024
    // bytes and the ignored signal both survive exec, and the exit code read is the command's own.
    limited.addArray (command (GetParam().args));
    const auto result = runCli (limited);
    EXPECT_EQ (result.code, 1) << result.output;
    EXPECT_TRUE (result.output.contains ("Could not write ")) << result.output;
    EXPECT_EQ (kept.loadFileAsString(), "old contents");
}

// The unpack case keeps unpacked/a.bin because the archive holds a file of that name. Its 3000
// bytes do not fit under the limit of 1024, so the old file has to outlive a write that fails
// partway.
INSTANTIATE_TEST_SUITE_P (
    writers, CliFullDisk,
    ::testing::Values (
        fullDiskCase { "renderSaveState", { "render", "--save-state", "@state.dat", "@in.wav", "@out.wav" }, "state.dat" },
        fullDiskCase { "archivePack", { "archive", "pack", "@source", "@packed2.sa" }, "packed2.sa" },
        fullDiskCase { "archiveUnpack", { "archive", "unpack", "@packed.sa", "@unpacked" }, "unpacked/a.bin" }),
    [] (const ::testing::TestParamInfo<fullDiskCase>& info) { return std::string (info.param.name); });
} // namespace
} // namespace tubeforge
