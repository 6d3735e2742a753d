// A rig whose signal state is cleared (as a gig slot is when it stops playing) plays on as if it had just been
// loaded: every factory amplifier into the cabinet, played hard enough to make its supply sag and the output limiter
// work, then cleared, renders the same phrase bit for bit as it did first after loading; with its gain turned while
// it played, bit for bit as the same rig given the same turns without playing.

#include "hosts/plugin/processor.h"
#include "platform/datafolder.h"
#include "storage/catalogue.h"
#include "tests/engine/datafolderuse.h"
#include "tests/engine/stormrig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace tubeforge
{
namespace
{
// Every factory amplifier and its gain pot, as the storm tests name them.
using amplifierCase = test::stormAmplifier;

constexpr double rate = 48000.0;
constexpr int block = 64;

// A phrase: two plucked notes, hard, then a rest for the tails; both channels.
std::vector<float> phrase()
{
    return test::twoPluckedNotes (rate, 0.6, 0.2, 0.8);
}

struct rig
{
    void open()
    {
        test::useDataFolder (dataFolderLocation::factory());
        processor.reset (createPluginFilter());
        engine = processor->getEngine();
        processor->setPlayConfigDetails (2, 2, rate, block);
        processor->prepareToPlay (rate, block);
        engine->paramToCore ("pickup_rms", 0.707, true, true);
    }

    void turn (const char* pot, double position)
    {
        amp->paramToCoreInternal (pot, position, false);
        engine->getParamThread().drainQueue();
    }

    explicit rig (const char* amplifier)
    {
        open();
        amp = engine->insertModule (nullptr, getModuleUuidByName (amplifier), 0, 0, {}, {}, -1, false);
        ok = amp != nullptr
             && (engine->insertModule (nullptr, getModuleUuidByName ("Cabinet"), 0, 0, {}, {}, -1, false) != nullptr);
        engine->getParamThread().drainQueue();
    }

    std::vector<float> play (const std::vector<float>& x)
    {
        return test::playInBlocks (*processor, x, block);
    }

    std::unique_ptr<jAudioProcessor> processor;
    jcEngine* engine = nullptr;
    jcModule* amp = nullptr;
    bool ok = false;
};

// Where two renders first part, and by how much at most.
::testing::AssertionResult sameSamples (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << "lengths " << a.size() << " and " << b.size();
    size_t first = a.size(), count = 0;
    double most = 0.0, peak = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        peak = std::max (peak, (double) std::abs (a[i]));
        if (a[i] != b[i])
        {
            first = std::min (first, i);
            ++count;
            most = std::max (most, (double) std::abs (a[i] - b[i]));
        }
    }
    if (count == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << count << " samples differ, the first at " << first / 2 / block * block
                                         << " (block of 64, channel-interleaved per block), by up to " << most
                                         << " against a peak of " << peak;
}

class clearedRig : public ::testing::TestWithParam<amplifierCase>
{
};

TEST_P (clearedRig, playsAsFreshlyLoaded)
{
    rig r (GetParam().name);
    ASSERT_TRUE (r.ok) << GetParam().name;
    const auto x = phrase();
    const auto first = r.play (x);
    double peak = 0.0;
    for (float v : first)
        peak = std::max (peak, (double) std::abs (v));
    ASSERT_GT (peak, 0.01) << "the rig is silent";
    r.engine->clearSignalState();
    EXPECT_TRUE (sameSamples (r.play (x), first)) << "after a clear";
    // Cleared twice in a row, and after the phrase played on into silence: the same again.
    r.play (x);
    r.engine->clearSignalState();
    r.engine->clearSignalState();
    EXPECT_TRUE (sameSamples (r.play (x), first)) << "after a second clear";
}

// The gain turned twice while the rig plays (the second turn's filters still gliding in when the clear comes): once
// cleared, the rig plays as the same rig given the same turns without playing a note, and as itself cleared again
// after more playing.
TEST_P (clearedRig, afterPotTurnsPlaysAsIfNothingHadPlayed)
{
    const auto x = phrase();
    const auto turned = [&] (bool played) {
        auto r = std::make_unique<rig> (GetParam().name);
        r->turn (GetParam().pot, 0.9);
        if (played)
            r->play (std::vector<float> (x.begin(), x.begin() + (long) (0.25 * rate)));
        r->turn (GetParam().pot, 0.3);
        if (played)
            r->play (std::vector<float> (x.begin(), x.begin() + 5 * block));
        r->engine->clearSignalState();
        return r;
    };
    auto r = turned (true);
    ASSERT_TRUE (r->ok) << GetParam().name;
    const auto cleared = r->play (x);
    r->play (x);
    r->engine->clearSignalState();
    EXPECT_TRUE (sameSamples (r->play (x), cleared)) << "cleared again";
    auto quiet = turned (false);
    ASSERT_EQ ((double) quiet->amp->getParameterValue (GetParam().pot), 0.3);
    EXPECT_TRUE (sameSamples (quiet->play (x), cleared)) << "the same turns, nothing played";
}

INSTANTIATE_TEST_SUITE_P (factory, clearedRig, ::testing::ValuesIn (test::stormAmplifiers),
                          [] (const auto& info) { return std::string (info.param.caseName); });
} // namespace
} // namespace tubeforge
