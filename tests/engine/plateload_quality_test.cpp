// An amplifier whose stage's plate is solved against the tone stack it drives, played at its highest quality through
// the tool: the module is built before it knows its rate, and a stage that tried to build its network then reported
// it could not, so the tool refused the rig as not playing as stored. It renders, and it plays its loaded plate (not
// the plate unloaded, which would play as the factory amplifier does).
#include "tests/engine/amplifierrig.h"
#include "tests/engine/clitool.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tubeforge
{
namespace
{
TEST (plateIntoItsStackAtTheHighestQuality, rendersThroughTheToolAndPlaysItsLoadedPlate)
{
    ASSERT_TRUE (test::cliBinary().existsAsFile()) << "tubeforge-cli not built at " << test::cliBinary().getFullPathName();
    test::temporaryFolder data, scratch, tmp;
    dataFolderLocation::factory().copyDirectoryTo (data.path());
    const juce::String variant = "Ember TC30 into its stack";
    test::packVariant (data.path(), scratch.path(), "ember_tc30", variant, "5a9000000000000000000000000000c1",
                       [] (const juce::String& t) {
                           return t.replace ("stockname=\"tubecircuit_standard_09\"", "stockname=\"amp_ember_tc30_v1b\"");
                       });
    const auto in = tmp.file ("di.wav");
    int code = -1;
    test::runTool ({ "di", "--seconds", "1", in.getFullPathName() }, code);
    ASSERT_EQ (0, code);
    auto render = [&] (const juce::String& module, const juce::File& out) {
        const auto report = test::runTool ({ "render", "--data", data.path().getFullPathName(), "--module", module,
                                             "--quality", module + "=upsample", in.getFullPathName(), out.getFullPathName() },
                                           code);
        EXPECT_EQ (0, code) << module << ": " << report;
        return test::readWav (out);
    };
    const auto loaded = render (variant, tmp.file ("loaded.wav"));
    const auto factory = render ("Ember TC30", tmp.file ("factory.wav"));
    ASSERT_EQ (loaded.size(), factory.size());
    ASSERT_FALSE (loaded.empty());
    double signal = 0.0, difference = 0.0;
    for (size_t i = 0; i < loaded.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (loaded[i])) << i;
        signal += (double) factory[i] * factory[i];
        difference += ((double) loaded[i] - factory[i]) * ((double) loaded[i] - factory[i]);
    }
    const double apart = 10.0 * std::log10 (difference / signal);
    std::printf ("the loaded plate against the factory amplifier's at the highest quality: %.1f dB\n", apart);
    EXPECT_GT (std::sqrt (signal / (double) factory.size()), 1e-3);
    // The stack loading the plate moves the sound by far more than a rounding would.
    EXPECT_GT (apart, -40.0);
}
} // namespace
} // namespace tubeforge
