// Where a knob ends, not the way it got there, sets the sound: every factory amplifier into the cabinet, its gain
// turned from 0.3 to 0.7 at once or by way of 0.5, renders the same phrase bit for bit once its signal state is
// cleared (the glides ended). On the amplifiers whose turned stage feeds others, the stages after it redesign for
// the stage's new output impedance: one left with the impedance of a position passed on the way would play apart.

#include "hosts/plugin/processor.h"
#include "platform/datafolder.h"
#include "storage/catalogue.h"
#include "tests/engine/datafolderuse.h"
#include "tests/engine/stormrig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

namespace tubeforge
{
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 64;

// Two plucked notes, then a rest for the tails.
std::vector<float> phrase()
{
    return test::twoPluckedNotes (rate, 0.4, 0.15, 0.6);
}

// The amplifier into the cabinet, its pot turned through the positions given, then cleared and played.
std::vector<float> playAfterTurns (const test::stormAmplifier& amplifier, std::initializer_list<double> positions)
{
    test::useDataFolder (dataFolderLocation::factory());
    std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
    auto* engine = processor->getEngine();
    auto* amp = test::loadAmplifierIntoCabinet (*processor, *engine, amplifier.name, rate, block);
    if (amp == nullptr)
        return {};
    engine->getParamThread().drainQueue();
    for (double position : positions)
    {
        amp->paramToCoreInternal (amplifier.pot, position, false);
        engine->getParamThread().drainQueue();
    }
    engine->clearSignalState();
    const auto x = phrase();
    return test::playInBlocks (*processor, x, block);
}

class knobRoute : public ::testing::TestWithParam<test::stormAmplifier>
{
};

TEST_P (knobRoute, theSettingAKnobEndsAtSetsTheSoundWhateverTheWayThere)
{
    const auto direct = playAfterTurns (GetParam(), { 0.3, 0.7 });
    const auto byWayOfHalf = playAfterTurns (GetParam(), { 0.3, 0.5, 0.7 });
    ASSERT_FALSE (direct.empty()) << GetParam().name << " did not load";
    ASSERT_EQ (direct.size(), byWayOfHalf.size());
    double peak = 0.0, most = 0.0;
    size_t differing = 0;
    for (size_t i = 0; i < direct.size(); ++i)
    {
        peak = std::max (peak, (double) std::abs (direct[i]));
        if (direct[i] != byWayOfHalf[i])
        {
            ++differing;
            most = std::max (most, (double) std::abs (direct[i] - byWayOfHalf[i]));
        }
    }
    ASSERT_GT (peak, 0.01) << GetParam().name << " is silent";
    EXPECT_EQ (differing, 0u) << GetParam().name << ": " << differing << " samples differ, by up to " << most
                              << " against a peak of " << peak;
}

INSTANTIATE_TEST_SUITE_P (factoryAmplifiersIntoTheCabinet, knobRoute, ::testing::ValuesIn (test::stormAmplifiers),
                          [] (const ::testing::TestParamInfo<test::stormAmplifier>& info) {
                              return std::string (info.param.caseName);
                          });
} // namespace
} // namespace tubeforge
