// An operating point run ahead of its solve: the records taken up are, to the bit, those of a run made in turn for
// the same deck; a deck that changed after the run started (a stage's supply voltage, a resistor) or records that
// went in otherwise are refused and left as they were, so the solve makes its own run.

#include "circuits/spice/netlist/operatingpointahead.h"
#include "circuits/spice/netlist/runcache.h"
#include "circuits/spice/netlist/spicerunner.h"
#include "tests/simulator/deckfixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace tubeforge
{
namespace
{
juce::StringArray stageDeck()
{
    return test::deckFixture ("tubestage01_pz.cir");
}

juce::StringArray withLine (juce::StringArray deck, const juce::String& from, const juce::String& to)
{
    for (int i = 0; i < deck.size(); ++i)
        if (deck[i] == from)
            deck.set (i, to);
    return deck;
}

// The records of a run made in turn (no cache between).
named_value_list runInTurn (const juce::StringArray& deck, named_value_list records = {})
{
    spice_run_cache::shared().setEnabled (false);
    const int code = spice_runner::standard().operatingPoint (deck, records, {});
    spice_run_cache::shared().setEnabled (true);
    EXPECT_EQ (0, code) << spice_runner::standard().lastError();
    return records;
}

bool sameToTheBit (const named_value_list& a, const named_value_list& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || std::memcmp (&a[i].value, &b[i].value, sizeof (double)) != 0)
            return false;
    return true;
}

} // namespace

TEST (operatingPointAhead, takesUpTheRecordsOfARunInTurnToTheBit)
{
    const auto deck = stageDeck();
    const auto inTurn = runInTurn (deck);
    ASSERT_FALSE (inTurn.empty());
    spice_run_cache::shared().clear();
    operating_point_ahead ahead;
    ASSERT_TRUE (ahead.start (spice_runner::standard(), deck, {}, {})) << "a thread beside takes the run";
    named_value_list records;
    ASSERT_TRUE (ahead.take (deck, records, {}));
    EXPECT_TRUE (sameToTheBit (inTurn, records)) << "the records taken up are the run in turn's";
    named_value_list again;
    EXPECT_FALSE (ahead.take (deck, again, {})) << "a run is taken up once";
    EXPECT_TRUE (again.empty());
}

struct changeCase
{
    const char* name;
    std::function<void (juce::StringArray&, named_value_list&)> change;
    bool movesTheRun;  // the run of the changed request leaves other records
};

class operatingPointAheadRefuses : public ::testing::TestWithParam<changeCase>
{
};

TEST_P (operatingPointAheadRefuses, aRequestThatChangedAfterTheStart)
{
    const auto deck = stageDeck();
    auto changedDeck = deck;
    named_value_list changedRecords;
    GetParam().change (changedDeck, changedRecords);
    const auto inTurn = runInTurn (changedDeck, changedRecords);
    if (GetParam().movesTheRun)
    {
        ASSERT_FALSE (sameToTheBit (inTurn, runInTurn (deck))) << "the change matters to the run";
    }
    spice_run_cache::shared().clear();
    operating_point_ahead ahead;
    ASSERT_TRUE (ahead.start (spice_runner::standard(), deck, {}, {})) << "a thread beside takes the run";
    auto records = changedRecords;
    EXPECT_FALSE (ahead.take (changedDeck, records, {}));
    EXPECT_TRUE (sameToTheBit (changedRecords, records)) << "the records are left as they went in";
}

const changeCase changes[] = {
    { "supplyVoltage",
      [] (juce::StringArray& d, named_value_list&) { d = withLine (d, "VHT VPP 0 300", "VHT VPP 0 280"); }, true },
    { "plateResistor",
      [] (juce::StringArray& d, named_value_list&) { d = withLine (d, "R4 VPP OutA 110000", "R4 VPP OutA 100000"); }, true },
    { "recordsGoingIn", [] (juce::StringArray&, named_value_list& r) { r.push_back ({ "VOutA", 1.0 }); }, false },
};

INSTANTIATE_TEST_SUITE_P (changes, operatingPointAheadRefuses, ::testing::ValuesIn (changes),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace tubeforge
