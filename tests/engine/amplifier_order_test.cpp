// The update passes of a complete amplifier exchange the same readings whatever the order of its circuits in the
// network file: the "Quill AC30" and a copy with its circuits listed in reverse order (supply before the stages it
// feeds, power stage before its splitter) reach the same supply loads, sag ratio, stage voltages and idle taps.
#include "tests/engine/amplifierrig.h"

#include <gtest/gtest.h>

#include <map>

namespace tubeforge
{
namespace
{
// A circuit's readings after the update passes: the supply's loads and sag ratio, every stage's supply voltages.
std::map<juce::String, juce::var> readings (jcModule& module)
{
    std::map<juce::String, juce::var> r;
    for (auto* c : module.getCircuits())
    {
        const auto id = juce::String (c->getId()) + " " + c->getTypeName() + " ";
        for (const char* name : { "RLOADHT", "RLOADHT2", "RLOADA", "RLOADHTmin", "VHT", "VHT2", "VPP" })
            if (const auto v = c->getParameterValue (name); ! v.isVoid())
                r[id + name] = v;
        if (c->getTypeName().startsWith ("powersupply"))
            r[id + "Vdrop"] = c->getOutputMeta (0, "Vdrop");
    }
    return r;
}

TEST (AmplifierUpdatePasses, theReadingsDoNotDependOnTheOrderOfTheCircuits)
{
    test::amplifierRun listed ("Quill AC30"), reversed (test::reversedUuid);
    ASSERT_NE (nullptr, listed.module);
    ASSERT_NE (nullptr, reversed.module);
    ASSERT_NE (nullptr, reversed.supply);
    EXPECT_NE (listed.module->getCircuits().front()->getId(), reversed.module->getCircuits().front()->getId());

    // Twice: on loading, and after a reset that runs the passes again on the loads the first update found.
    for (int round = 0; round < 2; ++round)
    {
        const auto a = readings (*listed.module), b = readings (*reversed.module);
        ASSERT_EQ (a.size(), b.size());
        EXPECT_GE (a.size(), 8u);
        for (const auto& [name, value] : a)
        {
            ASSERT_EQ (1u, b.count (name)) << name;
            EXPECT_NEAR ((double) value, (double) b.at (name), 1e-9 * std::abs ((double) value) + 1e-12) << name << " in round " << round;
        }
        ASSERT_EQ (1u, a.count ("10 powersupply_f RLOADHT"));
        EXPECT_LT ((double) a.at ("10 powersupply_f RLOADHT"), 1e4) << "the power stage's load reached the supply";
        EXPECT_LT ((double) a.at ("10 powersupply_f Vdrop"), 0.97) << "the supply sags";

        // The idle taps after half a second of silence.
        test::trace t, u;
        listed.play (t, 0.0, 0.5);
        reversed.play (u, 0.0, 0.5);
        EXPECT_NEAR (t.tap.back(), u.tap.back(), 1e-4 * t.tap.back()) << "round " << round;
        listed.module->reset();
        reversed.module->reset();
    }
}
} // namespace
} // namespace tubeforge
