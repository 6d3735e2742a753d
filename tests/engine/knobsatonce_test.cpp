// A turned knob sounds the same however busy the analysis threads are. Its stage's fits, the paths it designs side
// by side and the stages after it go to threads beside the turning one only while such a thread is idle, and are
// made by the turning thread otherwise: every factory amplifier into the cabinet, its gain turned with no thread
// beside, renders bit for bit as it does with them; and eight engines turned at once (more work than the threads
// take) each render as their amplifier turned alone. Every run and fit is made afresh (none recalled from an earlier
// one, which would hide a difference).

#include "circuits/spice/netlist/runcache.h"
#include "circuits/spice/tables/polefilter.h"
#include "framework/besidework.h"
#include "hosts/plugin/processor.h"
#include "platform/datafolder.h"
#include "storage/catalogue.h"
#include "tests/engine/datafolderuse.h"
#include "tests/engine/everythingafresh.h"
#include "tests/engine/stormrig.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace tubeforge
{
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 64;

using test::everythingAfresh;

// An amplifier into the cabinet, loaded.
struct turnedRig
{
    explicit turnedRig (const test::stormAmplifier& a) : amplifier (a)
    {
        processor.reset (createPluginFilter());
        engine = processor->getEngine();
        amp = test::loadAmplifierIntoCabinet (*processor, *engine, a.name, rate, block);
        ok = amp != nullptr;
        if (ok)
            engine->getParamThread().drainQueue();
    }

    // The pot turned to a position and the turn applied.
    void turn (double position)
    {
        amp->paramToCoreInternal (amplifier.pot, position, false);
        engine->getParamThread().drainQueue();
    }

    // Two plucked notes from a cleared state.
    std::vector<float> play()
    {
        engine->clearSignalState();
        const auto x = test::twoPluckedNotes (rate, 0.4, 0.15, 0.6);
        return test::playInBlocks (*processor, x, block);
    }

    test::stormAmplifier amplifier;
    std::unique_ptr<jAudioProcessor> processor;
    jcEngine* engine = nullptr;
    jcModule* amp = nullptr;
    bool ok = false;
};

// The samples of two renders that differ, and by how much at most, against the first one's peak.
struct comparison
{
    size_t differing = 0;
    double most = 0.0, peak = 0.0;
};

comparison compare (const std::vector<float>& a, const std::vector<float>& b)
{
    comparison c;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    {
        c.peak = std::max (c.peak, (double) std::abs (a[i]));
        if (a[i] != b[i])
        {
            ++c.differing;
            c.most = std::max (c.most, (double) std::abs (a[i] - b[i]));
        }
    }
    return c;
}

// One amplifier turned and played in a fresh engine, with `threads` threads beside.
std::vector<float> turnedAndPlayed (const test::stormAmplifier& amplifier, int threads)
{
    besideWork::setThreadLimit (threads);
    turnedRig rig (amplifier);
    if (! rig.ok)
        return {};
    rig.turn (0.7);
    return rig.play();
}

class knobsWithoutThreadsBeside : public ::testing::TestWithParam<test::stormAmplifier>
{
};

TEST_P (knobsWithoutThreadsBeside, soundAsTheyDoWithThem)
{
    test::useDataFolder (dataFolderLocation::factory());
    everythingAfresh afresh;
    const auto withThreads = turnedAndPlayed (GetParam(), afresh.defaultThreads);
    const auto inLine = turnedAndPlayed (GetParam(), 0);
    ASSERT_FALSE (withThreads.empty()) << GetParam().name << " did not load";
    ASSERT_EQ (withThreads.size(), inLine.size());
    const auto c = compare (withThreads, inLine);
    ASSERT_GT (c.peak, 0.01) << GetParam().name << " is silent";
    EXPECT_EQ (c.differing, 0u) << GetParam().name << ": " << c.differing << " samples differ, by up to " << c.most
                                << " against a peak of " << c.peak;
}

INSTANTIATE_TEST_SUITE_P (factoryAmplifiersIntoTheCabinet, knobsWithoutThreadsBeside,
                          ::testing::ValuesIn (test::stormAmplifiers),
                          [] (const ::testing::TestParamInfo<test::stormAmplifier>& info) {
                              return std::string (info.param.caseName);
                          });

TEST (knobsAtOnce, eightEnginesTurnedAtOnceEachSoundAsTheirAmplifierTurnedAlone)
{
    test::useDataFolder (dataFolderLocation::factory());
    everythingAfresh afresh;
    // The eight whose turns analyse most.
    const int chosen[] = { 0, 1, 2, 5, 7, 8, 9, 10 };
    std::vector<std::unique_ptr<turnedRig>> rigs;
    for (int i : chosen)
    {
        rigs.push_back (std::make_unique<turnedRig> (test::stormAmplifiers[(size_t) i]));
        ASSERT_TRUE (rigs.back()->ok) << test::stormAmplifiers[(size_t) i].name << " did not load";
    }
    // Two threads beside for eight engines: most of their work is made by the turning threads.
    besideWork::setThreadLimit (2);
    std::vector<std::thread> turning;
    for (auto& rig : rigs)
        turning.emplace_back ([&rig] { rig->turn (0.7); });
    for (auto& t : turning)
        t.join();
    besideWork::setThreadLimit (afresh.defaultThreads);
    for (auto& rig : rigs)
    {
        const auto atOnce = rig->play();
        const auto alone = turnedAndPlayed (rig->amplifier, afresh.defaultThreads);
        ASSERT_EQ (atOnce.size(), alone.size());
        const auto c = compare (alone, atOnce);
        EXPECT_GT (c.peak, 0.01) << rig->amplifier.name << " is silent";
        EXPECT_EQ (c.differing, 0u) << rig->amplifier.name << ": " << c.differing << " samples differ, by up to "
                                    << c.most << " against a peak of " << c.peak;
    }
}
} // namespace
} // namespace tubeforge
