// A render whose rig does not play as stored fails and says why, as it does for a state it cannot read: a stored
// state that names a program its module lacks, a module not installed, a module that does not load, a program that
// does not compile, a stored value the module refuses. Nothing is rendered then. A program that stops while the
// render plays fails it too, with the file written as it was heard.

#include "storage/staterecord.h"
#include "tests/engine/programmodule.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace tubeforge
{
namespace
{
using namespace test;

// Changes the stored rig: a module's record (its kind) and its state tree.
using stateEdit = std::function<void (parsedStateRecord&)>;

// Uuid of the test module with a tube stage (tests/modules/tube).
const char* const tubeUuid = "7e57000000000000000000000000000b";

struct rigFaultCase
{
    const char* name;
    juce::String source;  // the program module's program
    const char* module;   // the module whose record is edited
    stateEdit edit;       // what the stored state says differently from the rig it was saved from
    const char* message;  // a part of what the render says
    bool rendered;        // the fault shows only while playing: the file is written as heard
};

std::ostream& operator<< (std::ostream& os, const rigFaultCase& c)
{
    return os << c.name;
}

// The first tree below (or at) `tree` that has the property.
juce::ValueTree findWithProperty (const juce::ValueTree& tree, const juce::Identifier& name)
{
    if (tree.hasProperty (name))
        return tree;
    for (const auto& child : tree)
        if (auto found = findWithProperty (child, name); found.isValid())
            return found;
    return {};
}

// The stream with one module's record edited, written and sealed as the engine writes it.
juce::MemoryBlock edited (const juce::MemoryBlock& stream, const char* module, const stateEdit& edit)
{
    auto parsed = parseStateStream (stream.getData(), stream.getSize());
    EXPECT_TRUE (parsed.ok()) << parsed.detail;
    juce::MemoryBlock result;
    {
        juce::MemoryOutputStream out (result, false);
        for (auto& record : parsed.records)
        {
            if (record.kind == juce::Uuid (module) && edit)
                edit (record);
            writeStateRecord (out, record.tree, record.optional, record.kind);
        }
    }
    sealStateStream (result);
    return result;
}

stateEdit renamedTo (const char* uuid)
{
    return [uuid] (parsedStateRecord& r) { r.kind = juce::Uuid (uuid); };
}

stateEdit storedProperty (const char* name, juce::var value)
{
    return [name, value] (parsedStateRecord& r) {
        auto holder = findWithProperty (r.tree, name);
        ASSERT_TRUE (holder.isValid()) << name << " is not stored: " << r.tree.toXmlString();
        holder.setProperty (name, value, nullptr);
    };
}

std::vector<rigFaultCase> rigFaultCases()
{
    const auto playing = program ("", "");
    return {
        { "programMissingFromItsModule", playing, hostileUuid,
          storedProperty ("m_cProgramName", "c source code/gone.c"),
          "The circuit's program \"c source code/gone.c\" is not in the module \"hostile.sa\"", false },
        { "programThatDoesNotCompile", "this is no program", hostileUuid, {}, "could not be compiled", false },
        { "moduleNotInstalled", playing, hostileUuid, renamedTo ("7e5700000000000000000000000000ff"),
          "not installed on this computer", false },
        { "moduleWithoutAnOutput", playing, hostileUuid, renamedTo (brokenUuid), "is broken or incompatible", false },
        { "moduleOfUnknownCircuits", playing, hostileUuid, renamedTo (unknownUuid),
          "refers to circuit(s): no_such_circuit", false },
        { "supplyBeyondTheDeckLimits", playing, tubeUuid, storedProperty ("VHT", 1e12), "In circuit tubecircuit_standard_01",
          false },
        { "unknownTubeModel", playing, tubeUuid, storedProperty ("V1a", "NO_SUCH_TUBE"),
          "In circuit tubecircuit_standard_01", false },
        { "programThatCrashesWhilePlaying",
          program ("static int calls;", "if (++calls > 20) *(volatile int*) 0 = 1;"), hostileUuid, {},
          "the circuit's program stopped", true },
        // It hangs in the render's last block (the render plays 48 000 samples in blocks of 512): the render ends
        // right after the program missed its deadline, and still hears of it.
        { "programThatHangsInTheLastBlock", program ("static int calls;", "if (++calls > 47700) for (;;) {}"),
          hostileUuid, {}, "did not return in time", true },
    };
}

// The rig every case starts from, saved by the command itself: the program's module (a well-behaved program), a
// gain and a tube stage.
const juce::MemoryBlock& savedRig()
{
    static temporaryFolder folder;
    static const juce::MemoryBlock state = [] {
        const auto data = dataFolderFor (folder, program ("", ""));
        int code = 0;
        runTool ({ "di", "--seconds", "0.2", folder.file ("in.wav").getFullPathName() }, code);
        const auto log = runTool ({ "render", "--data", data.getFullPathName(), "--module", hostileUuid, "--module",
                                    "Test Gain", "--module", "Test Tube", "--save-state",
                                    folder.file ("rig.dat").getFullPathName(),
                                    folder.file ("in.wav").getFullPathName(), folder.file ("out.wav").getFullPathName() },
                                  code);
        EXPECT_EQ (code, 0) << log;
        juce::MemoryBlock bytes;
        folder.file ("rig.dat").loadFileAsData (bytes);
        return bytes;
    }();
    return state;
}

// A second of the synthetic DI rendered through the state with the data folder: the command's exit code and output;
// `out` is the file it writes.
struct renderRun
{
    int code = -1;
    juce::String log;
};

renderRun renderState (const temporaryFolder& folder, const juce::File& data, const juce::MemoryBlock& state,
                       const juce::File& out)
{
    renderRun run;
    folder.file ("state.dat").replaceWithData (state.getData(), state.getSize());
    const auto in = folder.file ("in.wav");
    runTool ({ "di", "--seconds", "1", in.getFullPathName() }, run.code);
    if (run.code != 0)
        return run;
    run.log = runTool ({ "render", "--data", data.getFullPathName(), "--state",
                         folder.file ("state.dat").getFullPathName(), in.getFullPathName(), out.getFullPathName() },
                       run.code);
    return run;
}

class renderedRigFault : public ::testing::TestWithParam<rigFaultCase>
{
};

TEST_P (renderedRigFault, failsTheRenderWithItsMessage)
{
    ASSERT_TRUE (cliBinary().existsAsFile()) << "tubeforge-cli not built at " << cliBinary().getFullPathName();
    const auto& c = GetParam();
    ASSERT_GT (savedRig().getSize(), 0u);
    temporaryFolder folder;
    const auto data = dataFolderFor (folder, c.source);
    const auto out = folder.file ("out.wav");
    const auto run = renderState (folder, data, edited (savedRig(), c.module, c.edit), out);
    EXPECT_EQ (run.code, 1) << run.log;
    EXPECT_TRUE (run.log.contains (c.message)) << run.log;
    EXPECT_EQ (out.existsAsFile(), c.rendered) << run.log;
}

INSTANTIATE_TEST_SUITE_P (faults, renderedRigFault, ::testing::ValuesIn (rigFaultCases()),
                          [] (const auto& info) { return std::string (info.param.name); });

// The same rig as stored renders with nothing to say.
TEST (renderedRigFault, theRigAsSavedRendersQuietly)
{
    ASSERT_TRUE (cliBinary().existsAsFile()) << "tubeforge-cli not built at " << cliBinary().getFullPathName();
    ASSERT_GT (savedRig().getSize(), 0u);
    temporaryFolder folder;
    const auto data = dataFolderFor (folder, program ("", ""));
    const auto out = folder.file ("out.wav");
    const auto run = renderState (folder, data, savedRig(), out);
    EXPECT_EQ (run.code, 0) << run.log;
    EXPECT_FALSE (run.log.contains ("render: ")) << run.log;
    EXPECT_TRUE (out.existsAsFile());
}

// A stored cabinet name that leads out of the data folder: the cabinet is not loaded, and the render says so and
// fails instead of playing the rig without its cabinet.
TEST (renderedRigFault, aCabinetNameLeadingOutOfTheDataFolderFailsTheRender)
{
    ASSERT_TRUE (cliBinary().existsAsFile()) << "tubeforge-cli not built at " << cliBinary().getFullPathName();
    const auto factory = dataFolderLocation::factory();
    juce::MemoryBlock stream;
    ASSERT_TRUE (factory.getChildFile ("default_preset.dat").loadFileAsData (stream));
    auto parsed = parseStateStream (stream.getData(), stream.getSize());
    ASSERT_TRUE (parsed.ok()) << parsed.detail;
    int named = 0;
    juce::MemoryBlock hostile;
    {
        juce::MemoryOutputStream out (hostile, false);
        for (auto& record : parsed.records)
        {
            if (auto holder = findWithProperty (record.tree, "cab_name"); holder.isValid())
            {
                holder.setProperty ("cab_name", "../../../../../../../../etc/passwd", nullptr);
                ++named;
            }
            writeStateRecord (out, record.tree, record.optional, record.kind);
        }
    }
    sealStateStream (hostile);
    ASSERT_GT (named, 0) << "the default preset names no cabinet";
    temporaryFolder folder;
    const auto run = renderState (folder, factory, hostile, folder.file ("out.wav"));
    EXPECT_EQ (run.code, 1) << run.log;
    EXPECT_TRUE (run.log.contains ("leads out")) << run.log;
}

// The data folder's default preset, which a render without a state plays, as a pipe or a link to a device: the
// render fails at once with a message instead of waiting for a writer or reading without end.
TEST (renderedRigFault, aDefaultPresetThatIsAPipeOrADeviceFailsTheRenderAtOnce)
{
    ASSERT_TRUE (cliBinary().existsAsFile()) << "tubeforge-cli not built at " << cliBinary().getFullPathName();
    for (const bool pipe : { true, false })
    {
        temporaryFolder folder;
        const auto data = folder.file ("data");
        data.createDirectory();
        const auto preset = data.getChildFile ("default_preset.dat");
        if (pipe)
            ASSERT_EQ (mkfifo (preset.getFullPathName().toRawUTF8(), 0600), 0);
        else
            ASSERT_EQ (symlink ("/dev/zero", preset.getFullPathName().toRawUTF8()), 0);
        const auto in = folder.file ("in.wav"), out = folder.file ("out.wav");
        int code = 0;
        runTool ({ "di", "--seconds", "0.2", in.getFullPathName() }, code);
        ASSERT_EQ (code, 0);
        // Run under a time limit of its own: a render that waits on the pipe must fail the test, not hang it.
        juce::ChildProcess process;
        ASSERT_TRUE (process.start (juce::StringArray { "timeout", "-s", "KILL", "60", cliBinary().getFullPathName(),
                                                        "render", "--data", data.getFullPathName(),
                                                        in.getFullPathName(), out.getFullPathName() }));
        const auto log = process.readAllProcessOutput();
        process.waitForProcessToFinish (-1);
        EXPECT_EQ (process.getExitCode(), 1u) << log;
        EXPECT_TRUE (log.contains ("default_preset.dat") && log.contains (pipe ? "pipe" : "device")) << log;
        EXPECT_FALSE (out.exists());
    }
}
} // namespace
} // namespace tubeforge
