// A data folder the user names and that is not there yet (TUBEFORGE_DATA_DIR): `tubeforge-cli render` through it
// plays the default preset as a render from the factory folder does, sample for sample, and the folder then holds
// the factory's data.

#include "tests/engine/builtplugin.h"
#include "tests/engine/hostsound.h"

namespace tubeforge::test
{
namespace
{
using namespace hostsound;

TEST (namedDataFolder, aNewFolderPlaysTheDefaultPresetAsTheFactoryFolderDoes)
{
    ASSERT_TRUE (cliBinary().existsAsFile()) << "tubeforge-cli is not built at " << cliBinary().getFullPathName();
    temporaryFolder tmp;
    const auto in = tmp.file ("in.wav");
    auto samples = notesAfterSilence();
    writeWav (in, samples);
    const auto reference = renderWithTool (in, 512);
    ASSERT_EQ (reference.size(), samples.size());

    const auto named = tmp.file ("my tubeforge data");
    const scopedEnvironment data ("TUBEFORGE_DATA_DIR", named.getFullPathName());
    const auto out = tmp.file ("out.wav");
    int code = 0;
    const auto report = runTool ({ "render", "--block", "512", in.getFullPathName(), out.getFullPathName() }, code);
    ASSERT_EQ (code, 0) << report;
    const auto played = readWav (out);
    ASSERT_EQ (played.size(), reference.size()) << report;
    EXPECT_LT (differenceDb (played, reference), -100.0) << report;
    EXPECT_TRUE (named.getChildFile ("default_preset.dat").existsAsFile());
    EXPECT_TRUE (named.getChildFile ("modules").isDirectory());
}
} // namespace
} // namespace tubeforge::test
