// `tubeforge-cli render` end to end: the test gain module scales the input, and the state it saved renders the same
// output again. Fails when the tool has not been built.

#include "tests/engine/clitool.h"
#include "tests/engine/enginefixture.h"

namespace tubeforge::test
{
namespace
{
// One exit code variable serves all the runs, so each result has to be checked before the next
// call overwrites it.
TEST (renderTool, gainModuleScalesTheInputAndItsSavedStateRendersTheSame)
{
    ASSERT_TRUE (cliBinary().existsAsFile()) << "tubeforge-cli not built at " << cliBinary().getFullPathName();
    temporaryFolder tmp;
    const auto data = testDataFolder().getFullPathName();
    const auto in = tmp.file ("in.wav"), out = tmp.file ("out.wav"), again = tmp.file ("again.wav"),
               state = tmp.file ("preset.dat");
    int code = 0;
    runTool ({ "di", "--seconds", "0.5", in.getFullPathName() }, code);
    ASSERT_EQ (code, 0);
    // The gain is set and the state saved in one run, so the stored preset should hold the changed
    // value, not the module's default.
    const auto report = runTool ({ "render", "--data", data, "--module", "Test Gain", "--set", "Test Gain:fGain=1.2",
                                   "--set", "global:pickup_rms=0.707", "--save-state", state.getFullPathName(),
                                   in.getFullPathName(), out.getFullPathName() },
                                 code);
    ASSERT_EQ (code, 0) << report;
    EXPECT_TRUE (report.contains ("real-time factor")) << report;
    const auto input = readWav (in), output = readWav (out);
    // Equal lengths are asserted, not just expected, because the loop below indexes the output by
    // the input's size.
    ASSERT_EQ (input.size(), output.size());
    // With an empty input the loop would compare nothing and the test would pass without proving
    // anything.
    ASSERT_FALSE (input.empty());
    // Every 97th sample is compared: an input of 0.5 must come out as 0.5 * 1.2 * 0.5 = 0.3,
    // within 1e-6.
    for (size_t i = 0; i < input.size(); i += 97)
        EXPECT_NEAR (output[i], input[i] * 0.6f, 1e-6f) << "sample " << i; // fGain 1.2, transformation x * 0.5

    // No module or setting is passed here, so the gain can only come from the saved state.
    runTool ({ "render", "--data", data, "--state", state.getFullPathName(), in.getFullPathName(),
               again.getFullPathName() },
             code);
    ASSERT_EQ (code, 0);
    // The comparison is exact, with no tolerance: the restored rig must give the very same
    // samples.
    EXPECT_EQ (readWav (again), output);

    // This may reuse the file of the second rendering because its samples have already been
    // compared.
    runTool ({ "render", "--data", data, "--module", "No Such Module", in.getFullPathName(), again.getFullPathName() },
             code);
    EXPECT_EQ (code, 1);
    // Both options are valid on their own; only their combination is refused, with exit code 2
    // where the unknown module above gives 1.
    runTool ({ "render", "--state", state.getFullPathName(), "--module", "Test Gain", in.getFullPathName(),
               again.getFullPathName() },
             code);
    EXPECT_EQ (code, 2) << "a state and modules exclude each other";
}
} // namespace
} // namespace tubeforge::test

namespace tubeforge::test
{
namespace
{
// A wrong archive key must not pass the plain input off as a rendering: the command names the archives and fails.
TEST (archiveKey, aWrongKeyFailsTheRenderWithAMessageAndTheRightOneRenders)
{
    ASSERT_TRUE (cliBinary().existsAsFile()) << "tubeforge-cli not built at " << cliBinary().getFullPathName();
    temporaryFolder tmp;
    const auto data = tmp.file ("data");
    // The test works on a copy because it overwrites the key file below, and the shared data
    // folder must stay intact for other tests.
    ASSERT_TRUE (dataFolderLocation::factory().copyDirectoryTo (data));
    const auto in = tmp.file ("in.wav");
    int code = 0;
    runTool ({ "di", "--seconds", "0.2", in.getFullPathName() }, code);
    ASSERT_EQ (code, 0);
    // Rendering with the untouched copy first shows that the folder is complete, so the later
    // failure comes from the key alone.
    const auto good = runTool ({ "render", "--data", data.getFullPathName(), in.getFullPathName(),
                                 tmp.file ("good.wav").getFullPathName() },
                               code);
    EXPECT_EQ (code, 0) << good;
    data.getChildFile ("archive_key.txt").replaceWithText ("not the key");
    // The output gets a new name, since the file left by the good run would defeat the check that
    // nothing was written.
    const auto bad = runTool ({ "render", "--data", data.getFullPathName(), in.getFullPathName(),
                                tmp.file ("bad.wav").getFullPathName() },
                              code);
    EXPECT_EQ (code, 1) << bad;
    EXPECT_TRUE (bad.contains ("archive_key.txt")) << bad;
    EXPECT_TRUE (bad.contains ("korvane_8808.sa")) << bad;
    EXPECT_FALSE (tmp.file ("bad.wav").exists());
}
} // namespace
} // namespace tubeforge::test
