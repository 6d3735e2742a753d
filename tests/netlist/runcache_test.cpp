// The standard runner's cache of finished runs: a request equal to an earlier one gets, to the bit, what a fresh
// run gives; a request that differs anywhere (a deck line such as the supply voltage, a field of its record, the node
// pairs, the input node) runs the simulator again; failed runs are not kept; the least recently used entries go once
// the capacity is reached.

#include "circuits/spice/netlist/runcache.h"
#include "circuits/spice/netlist/spicerunner.h"
#include "circuits/spice/simulator/simulator.h"
#include "tests/simulator/deckfixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace tubeforge
{
namespace
{
// The cache of the standard runner, emptied and on for the test and on again afterwards.
struct freshCache
{
    // The tests compare hits, misses and entries with absolute counts, so they depend on starting
    // from an emptied cache.
    freshCache()
    {
        cache().setEnabled (true);
        cache().clear();
    }
    // The cache is shared by the whole process, so a test's settings would leak into later ones.
    // One test here shrinks the capacity; 48u << 20 (50331648 bytes) is put back even when an
    // ASSERT leaves the test early.
    ~freshCache()
    {
        cache().setEnabled (true);
        cache().setCapacity (48u << 20);
        cache().clear();
    }
    static spice_run_cache& cache() { return spice_run_cache::shared(); }
};

// The deck comes in by value, so the caller's copy stays as it was. The match is on the whole
// line, blanks included; if nothing matches, the deck comes back unchanged without an error, and
// the change tests would then see a hit where they expect none.
juce::StringArray withLine (juce::StringArray deck, const juce::String& from, const juce::String& to)
{
    for (int i = 0; i < deck.size(); ++i)
        if (deck[i] == from)
            deck.set (i, to);
    return deck;
}

// One request through the standard runner: its kind, deck, pairs and input node, and its records as they go in.
struct request
{
    spiceRunKind kind;
    juce::StringArray deck;
    spice_node_pairs pairs;
    juce::String input;
    // Holds a part for each kind of run; run() hands over just the part its kind uses, which for a
    // pole-zero run is two, reference and poleZero.
    spice_run_records records;

    // Runs it on a copy of the records: the code, and the records as the run left them.
    std::pair<int, spice_run_records> run() const
    {
        // The runner writes its results into the records it is given. Running on the stored ones
        // would change the request itself, and a second run() would no longer be equal to the
        // first.
        auto r = records;
        auto& runner = spice_runner::standard();
        int code = -1;
        switch (kind)
        {
            case spiceRunKind::poleZero: code = runner.poleZero (deck, input, r.reference, r.poleZero, pairs); break;
            case spiceRunKind::dcTransfer: code = runner.dcTransfer (deck, r.dcTransfer, pairs); break;
            case spiceRunKind::acImpedance: code = runner.acImpedance (deck, r.impedance, pairs); break;
            case spiceRunKind::operatingPoint: code = runner.operatingPoint (deck, r.operatingPoint, pairs); break;
            case spiceRunKind::allPassSweep: code = runner.allPassSweep (deck, r.allPassSweep, pairs); break;
        }
        return { code, r };
    }
    // Every field of the records the run left, comparable to the bit.
    std::string resultKey (const spice_run_records& after) const
    {
        // Borrows the cache's own key function as a serialiser: deck, pairs and input are left
        // blank, so two keys of one kind differ only where the records do.
        return spice_run_cache::requestKey (kind, {}, {}, {}, after);
    }
};

request stageSweep()
{
    // The baseline for the sweep rows of the change table, which move low from -250 to -200, or
    // the mode from 2 to 4.
    request r { spiceRunKind::dcTransfer, test::deckFixture ("tubestage01_dc.cir"), {}, {}, {} };
    r.records.dcTransfer.mode = 2;
    r.records.dcTransfer.low = -250.0;
    return r;
}

request stagePoleZero()
{
    request r { spiceRunKind::poleZero, test::deckFixture ("tubestage01_pz.cir"), {}, "InA", {} };
    r.records.reference.selectPaths ({});
    r.records.poleZero.selectPaths ({});
    return r;
}

request stageOperatingPoint()
{
    return { spiceRunKind::operatingPoint, test::deckFixture ("tubestage01_pz.cir"), {}, {}, {} };
}

request sourceImpedance()
{
    // At 1000 Hz the 22n capacitor is about 7.2k, comparable to the 10k resistor, and at 2000 Hz
    // about 3.6k. The impedance therefore clearly depends on the frequency, which the
    // probeFrequency case needs.
    request r { spiceRunKind::acImpedance,
                { "* reactive source", "VA InA 0 0 AC 1", "R1 InA OutA 10k", "C1 OutA 0 22n", "Rout_OUTZ 0 OutA 100meg" },
                {}, {}, {} };
    r.records.impedance.frequency = 1000.0;
    return r;
}

struct kindCase
{
    // Becomes the last part of the test's name, so it must be unique in its table and use only
    // letters, digits and underscores.
    const char* name;
    // A function rather than a ready request, so the deck fixture is read when the test runs and
    // not during static initialisation.
    request (*make)();
};

const kindCase kinds[] = {
    { "stageSweep", stageSweep },
    { "stagePoleZero", stagePoleZero },
    { "stageOperatingPoint", stageOperatingPoint },
    { "sourceImpedance", sourceImpedance },
};

class RunCacheKind : public ::testing::TestWithParam<kindCase>
{
};

TEST_P (RunCacheKind, aKeptAnswerIsTheFreshRunToTheBit)
{
    freshCache scope;
    const auto r = GetParam().make();
    // The reference run is made with the cache off, where it is neither stored nor counted; that
    // is why the statistics below show one miss and not two.
    scope.cache().setEnabled (false);
    const auto fresh = r.run();
    ASSERT_EQ (0, fresh.first) << spice_runner::standard().lastError();
    scope.cache().setEnabled (true);

    const auto first = r.run();
    const auto second = r.run();
    const auto stats = scope.cache().getStatistics();
    EXPECT_EQ (1u, stats.misses);
    EXPECT_EQ (1u, stats.hits) << "the second, equal request is answered from the cache";
    EXPECT_EQ (1u, stats.entries);
    ASSERT_EQ (0, second.first);
    // A hit must also leave the runner's error text as a successful run would, not only return
    // code 0.
    EXPECT_EQ (spiceErrorText (0), spice_runner::standard().lastError());
    EXPECT_EQ (r.resultKey (fresh.second), r.resultKey (first.second));
    EXPECT_EQ (r.resultKey (fresh.second), r.resultKey (second.second));
    // The answer is a result, not the request handed back.
    EXPECT_NE (r.resultKey (r.records), r.resultKey (second.second));
}

INSTANTIATE_TEST_SUITE_P (everyKind, RunCacheKind, ::testing::ValuesIn (kinds),
                          [] (const auto& info) { return std::string (info.param.name); });

struct changeCase
{
    const char* name;
    request (*make)();
    // Edits a copy of the base request in place; the base itself is still needed for the
    // comparison.
    std::function<void (request&)> change;
};

// A row must change the outcome as well as the request, because the test also demands records that
// differ from the base run's. For a deck row the text searched for has to equal a fixture line
// exactly.
const changeCase changes[] = {
    { "supplyVoltage", stageSweep, [] (request& r) { r.deck = withLine (r.deck, "VHT VPP 0 300", "VHT VPP 0 250"); } },
    { "plateResistor", stageSweep, [] (request& r) { r.deck = withLine (r.deck, "R4 VPP OutA 110000", "R4 VPP OutA 100000"); } },
    { "sweepRange", stageSweep, [] (request& r) { r.records.dcTransfer.low = -200.0; } },
    { "sweepMode", stageSweep, [] (request& r) { r.records.dcTransfer.mode = 4; r.records.dcTransfer.low = -300.0; } },
    { "sweepCentre", stageSweep, [] (request& r) { r.records.dcTransfer.center = -1.5; } },
    { "nodePairs", stageSweep, [] (request& r) { r.pairs.push_back ({ "OutB", "OutA" }); } },
    { "wantedPaths", stagePoleZero, [] (request& r) { r.records.poleZero.selectPaths ("OutB"); } },
    { "inputNode", stagePoleZero, [] (request& r) { r.input = "InB"; } },
    { "probeFrequency", sourceImpedance, [] (request& r) { r.records.impedance.frequency = 2000.0; } },
    { "operatingPointSupply", stageOperatingPoint,
      [] (request& r) { r.deck = withLine (r.deck, "VHT VPP 0 300", "VHT VPP 0 280"); } },
};

class RunCacheChange : public ::testing::TestWithParam<changeCase>
{
};

TEST_P (RunCacheChange, aRequestThatDiffersRunsTheSimulatorAgain)
{
    freshCache scope;
    const auto base = GetParam().make();
    auto changed = base;
    GetParam().change (changed);

    scope.cache().setEnabled (false);
    const auto fresh = changed.run();
    scope.cache().setEnabled (true);

    // The base goes first so that its entry is there to be found. A key that left out the changed
    // field would answer the second request from it, giving one hit and the base's records.
    const auto before = base.run();
    ASSERT_EQ (0, before.first);
    const auto after = changed.run();
    const auto stats = scope.cache().getStatistics();
    EXPECT_EQ (0u, stats.hits);
    EXPECT_EQ (2u, stats.misses);
    // The codes are compared, not required to be 0: a changed request may fail, as long as it
    // fails in the same way with the cache on and off.
    EXPECT_EQ (fresh.first, after.first);
    EXPECT_EQ (changed.resultKey (fresh.second), changed.resultKey (after.second));
    EXPECT_NE (base.resultKey (before.second), changed.resultKey (after.second)) << "the change matters to the run";
}

INSTANTIATE_TEST_SUITE_P (everyInput, RunCacheChange, ::testing::ValuesIn (changes),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (RunCache, aFailedRunIsNotKept)
{
    freshCache scope;
    // The deck has a source, V1, but not the one the sweep looks for, so the run ends with a
    // not-found code that names VDCINPUT.
    request r { spiceRunKind::dcTransfer, { "* no source to sweep", "V1 OutA 0 1", "R1 OutA 0 1k" }, {}, {}, {} };
    r.records.dcTransfer.mode = 3;
    // The second attempt is the real check: had the failure been kept, it would count as a hit,
    // and misses would stay at 1.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        EXPECT_EQ ((int) spiceErrorNotFound, r.run().first) << attempt;
        EXPECT_TRUE (spice_runner::standard().lastError().contains ("VDCINPUT")) << spice_runner::standard().lastError();
    }
    const auto stats = scope.cache().getStatistics();
    EXPECT_EQ (0u, stats.entries);
    EXPECT_EQ (0u, stats.hits);
    EXPECT_EQ (2u, stats.misses);
}

TEST (RunCache, theLeastRecentlyUsedEntryGoesFirstAndOffKeepsNothing)
{
    freshCache scope;
    // Only the low end differs, so the requests have different keys but entries of about equal
    // size, which the capacity below relies on.
    auto sweepFrom = [] (double low) {
        auto r = stageSweep();
        r.records.dcTransfer.low = low;
        return r;
    };
    ASSERT_EQ (0, sweepFrom (-250.0).run().first);
    // The size of an entry is measured, not assumed, so the test holds when the records grow.
    const auto one = scope.cache().getStatistics().bytes;
    ASSERT_GT (one, 0u);
    // Room for two entries of about that size.
    scope.cache().setCapacity (one * 5 / 2);
    ASSERT_EQ (0, sweepFrom (-240.0).run().first);
    ASSERT_EQ (0, sweepFrom (-250.0).run().first);  // used again: -240 is now the oldest
    // A third entry would bring the total to about 3 times one, above the limit of 2.5, so one has
    // to go.
    ASSERT_EQ (0, sweepFrom (-230.0).run().first);
    auto stats = scope.cache().getStatistics();
    EXPECT_EQ (2u, stats.entries);
    EXPECT_LE (stats.bytes, one * 5 / 2);
    const auto hitsBefore = stats.hits;
    // Must come before the -240 check. That one misses and stores a new entry, which would push
    // out -250 if -230 were still the more recently used of the two.
    ASSERT_EQ (0, sweepFrom (-250.0).run().first);
    EXPECT_EQ (hitsBefore + 1, scope.cache().getStatistics().hits) << "the entry used last stays";
    ASSERT_EQ (0, sweepFrom (-240.0).run().first);
    EXPECT_EQ (hitsBefore + 1, scope.cache().getStatistics().hits) << "the oldest entry went";

    // Switching off drops the entries but not the counters: the hit count at the end is still the
    // one reached above.
    scope.cache().setEnabled (false);
    EXPECT_EQ (0u, scope.cache().getStatistics().entries);
    ASSERT_EQ (0, sweepFrom (-250.0).run().first);
    ASSERT_EQ (0, sweepFrom (-250.0).run().first);
    EXPECT_EQ (0u, scope.cache().getStatistics().entries);
    EXPECT_EQ (hitsBefore + 1, scope.cache().getStatistics().hits);
}
} // namespace
} // namespace tubeforge
