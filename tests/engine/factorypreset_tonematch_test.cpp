// Output tone matching on every factory preset, as a player starts it: the capture of the rig's output hears the
// example DI played (four times over) loud enough to keep what it records, and completes.
#include "tests/engine/amplifierrig.h"
#include "tests/engine/moduleplay.h"

#include "engine/engine.h"
#include "tonematch/matching/frequencymatcher.h"

namespace tubeforge
{
namespace
{
using namespace test::play;

// The parameter is a bank and id pair, so a failure names the one preset whose capture stalls or
// stays too quiet.
class FactoryPresetToneMatching : public ::testing::TestWithParam<presetCase>
{
};

TEST_P (FactoryPresetToneMatching, capturesTheDiAndCompletes)
{
    const auto state = presetState (GetParam());
    ASSERT_FALSE (state.isEmpty()) << GetParam();
    const auto& di = exampleDi();
    ASSERT_FALSE (di.empty());
    test::amplifierDataFolder();
    std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
    auto* engine = processor->getEngine();
    processor->setPlayConfigDetails (2, 2, rate, 512);
    processor->prepareToPlay (rate, 512);
    ASSERT_TRUE (engine->setPresetToEngine (state, false));
    // Applies whatever is still queued for the parameter thread, so that the capture is asked for
    // only after the preset's changes are in.
    engine->getParamThread().deliverQueued();
    engine->paramToCore ("profilenow", 0, true, true);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    int quietBlocks = 0, blocks = 0;
    // Only whole blocks are played, and the block count runs on across the passes: a DI of 1300
    // samples gives starts 0 and 512, leaves out its last 276 samples, and makes 8 blocks in four
    // passes.
    for (int pass = 0; pass < 4; ++pass)
        for (size_t start = 0; start + 512 <= di.size(); start += 512, ++blocks)
        {
            // processBlock writes its output over the buffer, so both channels need the DI again
            // before each block.
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, di.data() + start, 512);
            processor->processBlock (buffer, midi);
            if ((int) engine->getParameterValue ("profileprogress_status") == 1)
                ++quietBlocks;
        }
    const double progress = engine->outputMatcher().getCaptureProgress();
    std::cout << GetParam() << ": capture progress " << progress << ", too quiet in " << quietBlocks << " of " << blocks
              << " blocks\n";
    EXPECT_GE (progress, 1.0) << "the capture did not complete";
    // Integer division: with 1234 blocks the limit is 123, so at most 122 of them may report
    // status 1.
    EXPECT_LT (quietBlocks, blocks / 10) << "\"Insufficient volume!\" most of the time";
    processor->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Content, FactoryPresetToneMatching, ::testing::ValuesIn (everyFactoryPreset()),
                          [] (const ::testing::TestParamInfo<presetCase>& info) {
                              return info.param.bank + "_" + info.param.id;
                          });
} // namespace
} // namespace tubeforge
