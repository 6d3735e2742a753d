// Runs on several threads at once go side by side on separately loaded copies of the simulator and give exactly the
// results of the same runs one after the other.

#include "circuits/spice/simulator/simulator.h"
#include "framework/besidework.h"
#include "tests/simulator/deckfixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tubeforge
{
namespace
{
// Everything one round of runs produced, comparable as a whole.
struct roundResult
{
    std::vector<double> sweep, outA;
    std::vector<std::pair<juce::String, double>> values;
    spice_root_list poles, zeros;
    std::vector<std::complex<double>> gains;
    int codes = 0;

    bool operator== (const roundResult& o) const
    {
        return sweep == o.sweep && outA == o.outA && values == o.values && poles == o.poles && zeros == o.zeros
            && gains == o.gains && codes == o.codes;
    }
};

roundResult oneRound (const juce::StringArray& dcDeck, const juce::StringArray& pzDeck)
{
    roundResult r;
    dc_transfer_result dc;
    dc.mode = 2;
    dc.low = -250.0;
    r.codes += spiceRunDcTransfer (dcDeck, &dc);
    r.sweep = dc.sweep;
    r.outA = dc.outA;
    for (auto& d : dc.derivatives)
        r.values.emplace_back (d.name, d.value);
    named_value_list op;
    r.codes += spiceRunOperatingPoint (pzDeck, &op);
    for (auto& v : op)
        r.values.emplace_back (v.name, v.value);
    ac_reference_set ac;
    ac.selectPaths ({});
    pz_result_set pz;
    pz.selectPaths ({});
    r.codes += spiceRunPoleZero (pzDeck, "InA", &ac, &pz);
    r.poles = pz.paths[pathInA_OutA].result.poles;
    r.zeros = pz.paths[pathInA_OutA].result.zeros;
    r.gains = ac.paths[pathInA_OutA].gains;
    return r;
}
} // namespace

TEST (SimulatorInstances, RunsOnFourThreadsMatchTheSameRunsInSeries)
{
    const auto dcDeck = test::deckFixture ("tubestage01_dc.cir"), pzDeck = test::deckFixture ("tubestage01_pz.cir");
    const auto reference = oneRound (dcDeck, pzDeck);
    ASSERT_EQ (0, reference.codes) << spiceLastError().message;
    ASSERT_GT (reference.sweep.size(), 10u);
    ASSERT_FALSE (reference.poles.empty());

    // On a busy machine one thread may finish its rounds before another starts, and all then take the same copy;
    // the four threads' rounds are repeated (each compared) until runs have gone side by side.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        std::atomic<int> mismatches { 0 }, rounds { 0 };
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back ([&] {
                for (int k = 0; k < 8; ++k)
                {
                    if (! (oneRound (dcDeck, pzDeck) == reference))
                        ++mismatches;
                    ++rounds;
                }
            });
        for (auto& t : threads)
            t.join();
        EXPECT_EQ (32, rounds.load()) << "attempt " << attempt + 1;
        EXPECT_EQ (0, mismatches.load()) << "attempt " << attempt + 1;
        if (spiceLoadedInstances() >= 2)
            break;
    }
    EXPECT_GE (spiceLoadedInstances(), 2) << "the runs went side by side on separate copies";
    EXPECT_LE (spiceLoadedInstances(), 4);

    // And after them, in series again.
    EXPECT_TRUE (oneRound (dcDeck, pzDeck) == reference);
}

// One long run keeps a copy of the simulator busy (here: the copy the lock guards, held by this test as that run
// would hold it) while other engines' runs come in. Those runs must go on the copies that are free and all finish;
// none may wait for the long run to end. The wait below is no measure of speed: it only ends a test that would
// otherwise hang, long after every run has had its turn.
TEST (SimulatorInstances, RunsFinishOnTheFreeCopiesWhileOneCopyStaysBusy)
{
    const auto dcDeck = test::deckFixture ("tubestage01_dc.cir"), pzDeck = test::deckFixture ("tubestage01_pz.cir");
    ASSERT_TRUE (spiceInitialise()) << spiceLastError().message;
    const auto reference = oneRound (dcDeck, pzDeck);
    ASSERT_EQ (0, reference.codes) << spiceLastError().message;

    spiceLock().enter();
    std::mutex m;
    std::condition_variable finished;
    int threadsDone = 0;
    std::atomic<int> mismatches { 0 };
    constexpr int threadCount = 8, roundsEach = 6;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back ([&] {
            for (int k = 0; k < roundsEach; ++k)
                if (! (oneRound (dcDeck, pzDeck) == reference))
                    ++mismatches;
            const std::lock_guard<std::mutex> g (m);
            ++threadsDone;
            finished.notify_all();
        });
    bool allDone = false;
    {
        std::unique_lock<std::mutex> l (m);
        allDone = finished.wait_for (l, std::chrono::minutes (2), [&] { return threadsDone == threadCount; });
    }
    const int doneWhileBusy = threadsDone;
    spiceLock().exit();
    for (auto& t : threads)
        t.join();
    EXPECT_TRUE (allDone) << threadCount - doneWhileBusy << " of " << threadCount
                          << " engines' runs waited for the busy copy instead of taking a free one";
    EXPECT_EQ (0, mismatches.load());
    EXPECT_GE (spiceLoadedInstances(), 2);
}
namespace
{
// A push-pull power stage's curve as the stage asks for it: 240 even steps over 100 V either side of its bias.
dc_transfer_result pushPullCurve (const juce::StringArray& deck)
{
    dc_transfer_result dc;
    dc.mode = 4;
    dc.center = -40.0;
    dc.low = -100.0;
    dc.fixedStep = true;
    dc.stepCount = 240;
    dc.maxPoints = 256;
    EXPECT_EQ (0, spiceRunDcTransfer (deck, &dc)) << spiceLastError().message;
    return dc;
}
} // namespace

// A push-pull power stage's transfer curve: 241 points 0.83 V apart either side of the bias, each reached from the
// point before it. With simulator copies free beside the run and with none, the curve the stage plays is exactly the
// one a single copy solves point after point.
TEST (SimulatorInstances, ACurveSolvedOnSeveralCopiesIsTheCurveOneCopySolves)
{
    const auto deck = test::deckFixture ("tubestage01_dc.cir");
    ASSERT_TRUE (spiceInitialise()) << spiceLastError().message;
    auto curve = [&deck] { return pushPullCurve (deck); };
    const int threads = besideWork::threadLimit();
    besideWork::setThreadLimit (0);
    const auto alone = curve();
    besideWork::setThreadLimit (threads);
    const auto shared = curve();
    ASSERT_GE (alone.sweep.size(), 240u);
    EXPECT_EQ (alone.sweep, shared.sweep);
    ASSERT_EQ (alone.outA.size(), shared.outA.size());
    ASSERT_EQ (alone.derivatives.size(), shared.derivatives.size());
    for (size_t i = 0; i < alone.derivatives.size(); ++i)
    {
        EXPECT_EQ (alone.derivatives[i].name, shared.derivatives[i].name);
        EXPECT_EQ (alone.derivatives[i].value, shared.derivatives[i].value) << alone.derivatives[i].name;
    }
    size_t differing = 0;
    for (size_t i = 0; i < std::min (alone.outA.size(), shared.outA.size()); ++i)
        differing += alone.outA[i] != shared.outA[i] ? 1 : 0;
    EXPECT_EQ (0u, differing) << "of " << alone.outA.size() << " points of the curve differ";
}

// The same curve is the simulator's own sweep of its points: the first point alone, the others in one command that
// steps from each point to the next. (Its sum of 0.83 V steps reaches the last point a hair late, so a sweep ended
// at that point would stop one short and leave the points to be solved one by one from the one before, each a
// command of its own that ends a little elsewhere.)
TEST (SimulatorInstances, APushPullCurveIsTheSimulatorsOwnSweepOfItsPoints)
{
    const auto deck = test::deckFixture ("tubestage01_dc.cir");
    ASSERT_TRUE (spiceInitialise()) << spiceLastError().message;
    const auto dc = pushPullCurve (deck);
    ASSERT_GE (dc.sweep.size(), 241u);
    ASSERT_EQ (dc.sweep.size(), dc.outA.size());
    auto outAOf = [] (const spice_sweep_table& t) {
        std::vector<double> out;
        const int column = t.columns.indexOf ("outa", true);
        EXPECT_GE (column, 0) << t.columns.joinIntoString (" ");
        for (auto& point : t.values)
            out.push_back (column >= 0 ? point[(size_t) column] : NAN);
        return out;
    };
    spice_sweep_table first, rest;
    ASSERT_EQ (0, spiceDcSweep (deck, "VDCINPUT", dc.sweep[0], dc.sweep[0], 1.0, first)) << spiceLastError().message;
    const double h = dc.sweep[2] - dc.sweep[1];
    const double others = (double) dc.sweep.size() - 1.0;
    ASSERT_EQ (0, spiceDcSweep (deck, "VDCINPUT", dc.sweep[1], dc.sweep[1] + (others - 0.5) * h, h, rest))
        << spiceLastError().message;
    std::vector<double> own = outAOf (first);
    const auto swept = outAOf (rest);
    own.insert (own.end(), swept.begin(), swept.end());
    ASSERT_EQ (dc.outA.size(), own.size());
    size_t differing = 0;
    for (size_t i = 0; i < own.size(); ++i)
        differing += own[i] != dc.outA[i] ? 1 : 0;
    EXPECT_EQ (0u, differing) << "of " << own.size() << " points differ from the simulator's own sweep";
}
} // namespace tubeforge
