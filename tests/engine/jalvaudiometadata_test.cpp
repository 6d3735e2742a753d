// The LV2 plug-in in jalv, started from a state whose IR Cabinet plays a user's impulse file that holds hostile
// metadata (tests/support/hostileaudiometadata.h: deep, entity and processing-instruction XML in every metadata chunk
// of a WAV or an AIFF). jalv comes up, plays the whole tone through and says nothing about the file: its samples are
// read, its metadata never parsed. A file the gate refuses (a header claiming a gigabyte) is the check that the state
// reached the plug-in: that one is told, by name. Fails when the tool or the LV2 has not been built.

#include "platform/datafolder.h"
#include "tests/engine/builtplugin.h"
#include "tests/engine/clitool.h"
#include "tests/engine/enginefixture.h"
#include "tests/support/hostileaudiometadata.h"
#include "tests/support/jalvondummyjack.h"
#include "tests/support/wavfixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tubeforge::test
{
namespace
{
const std::string pluginUri = "https://korvane-electronics.com/plugins/tubeforge4";

struct impulseCase
{
    const char* name;
    bool aiff;
    int payloadIndex;  // a payload (deep, entity, instruction), or -1: the refused file
};

void PrintTo (const impulseCase& c, std::ostream* os) { *os << c.name; }

juce::MemoryBlock impulseBytes (const impulseCase& c)
{
    if (c.payloadIndex < 0)
        return lyingWav (1, 1u << 30, 9600);
    return withEveryMetadataChunk (c.aiff, (payload) c.payloadIndex);
}

class jalvImpulseMetadata : public ::testing::TestWithParam<impulseCase>
{
};

TEST_P (jalvImpulseMetadata, playsTheStatesImpulseFileOrSaysWhyNot)
{
    const auto& c = GetParam();
    ASSERT_TRUE (builtLv2().isDirectory()) << "the LV2 is not built at " << builtLv2().getFullPathName();
    ASSERT_TRUE (cliBinary().existsAsFile()) << "tubeforge-cli not built at " << cliBinary().getFullPathName();
    temporaryFolder tmp, data;
    ASSERT_TRUE (dataFolderLocation::factory().copyDirectoryTo (data.path()));
    const juce::String relative = c.aiff ? "impulses/Hostile/cab.aif" : "impulses/Hostile/cab.wav";
    const auto impulse = data.file (relative);
    ASSERT_TRUE (impulse.getParentDirectory().createDirectory().wasOk());

    // The state is saved with a plain file of that name; the hostile one comes in its place afterwards.
    const auto plain = c.aiff ? aiffWithChunk ("FVER", juce::MemoryBlock (4, true)) : plainWav (48000, 4800);
    ASSERT_TRUE (impulse.replaceWithData (plain.getData(), plain.getSize()));
    ASSERT_TRUE (tmp.file ("silence.wav").replaceWithData (plainWav (48000, 480).getData(), 960));
    int code = -1;
    const auto stateFile = tmp.file ("state.dat");
    const auto report = runTool ({ "render", "--data", data.path().getFullPathName(), "--module", "IR Cabinet",
                                   "--set", "IR Cabinet:cFileName=" + relative, "--save-state",
                                   stateFile.getFullPathName(), tmp.file ("silence.wav").getFullPathName(),
                                   tmp.file ("out.wav").getFullPathName() },
                                 code);
    ASSERT_EQ (code, 0) << report;
    juce::MemoryBlock state;
    ASSERT_TRUE (stateFile.loadFileAsData (state));
    const auto bytes = impulseBytes (c);
    ASSERT_TRUE (impulse.replaceWithData (bytes.getData(), bytes.getSize()));

    // The state as jalv loads it: the plug-in's state string, its bytes in base64.
    const auto stateFolder = tmp.file ("state");
    ASSERT_TRUE (stateFolder.createDirectory().wasOk());
    ASSERT_TRUE (stateFolder.getChildFile ("manifest.ttl")
                     .replaceWithText ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                       "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                       "<state.ttl> a pset:Preset ; lv2:appliesTo <" + juce::String (pluginUri) + "> .\n"));
    ASSERT_TRUE (stateFolder.getChildFile ("state.ttl")
                     .replaceWithText ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                       "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                       "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                       "<> a pset:Preset ; lv2:appliesTo <" + juce::String (pluginUri) + "> ;\n"
                                       "  state:state [ <" + juce::String (pluginUri) + ":StateString> \""
                                       + state.toBase64Encoding() + "\" ] .\n"));

    std::vector<float> input ((size_t) (2.0 * 48000.0));
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = (float) (0.1 * std::sin (2.0 * M_PI * 220.0 * (double) i / 48000.0));
    const std::string client = "tfirmeta";
    const auto log = tmp.file ("jalv.log");
    jalvOnDummyJack host ("tfjalvm" + std::to_string (getpid()), client, pluginUri, input, builtLv2().getParentDirectory(),
                          data.path(), log, { "-l", stateFolder.getFullPathName().toStdString() });
    ASSERT_TRUE (host.problem.isEmpty()) << host.problem;
    juce::String failure;
    const auto played = host.io.run (client, [&] { return host.jalv.running(); }, failure);
    EXPECT_TRUE (host.jalv.running()) << "jalv ended: " << host.jalv.report();
    ASSERT_EQ (played.size(), input.size()) << "jalv did not play the tone through: " << failure << "\n"
                                            << host.jalv.report();
    double energy = 0.0;
    for (const float v : played)
    {
        ASSERT_TRUE (std::isfinite (v));
        energy += (double) v * v;
    }
    EXPECT_GT (std::sqrt (energy / (double) played.size()), 1e-4) << "jalv played silence";
    host.jalv.stop();
    const auto said = log.loadFileAsString();
    if (c.payloadIndex < 0)
        EXPECT_TRUE (said.contains (impulse.getFileName())) << "the refused file was not told:\n" << said;
    else
        EXPECT_FALSE (said.contains (impulse.getFileName())) << said;
}

INSTANTIATE_TEST_SUITE_P (
    files, jalvImpulseMetadata,
    ::testing::Values (impulseCase { "wavDeepXml", false, (int) payload::deepXml },
                       impulseCase { "wavEntityXml", false, (int) payload::entityXml },
                       impulseCase { "wavInstructionXml", false, (int) payload::instructionXml },
                       impulseCase { "aiffDeepXml", true, (int) payload::deepXml },
                       impulseCase { "aiffEntityXml", true, (int) payload::entityXml },
                       impulseCase { "aiffInstructionXml", true, (int) payload::instructionXml },
                       impulseCase { "refusedHeader", false, -1 }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace tubeforge::test
