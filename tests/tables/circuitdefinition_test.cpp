/*
 * Pins down the value semantics of a circuit definition: its empty starting state, the splitting
 * of its netlist and switch texts, its lookups and its copies. The splitting tests run tables of
 * input and expected list through the free and static splitters. The lookup and copy tests share
 * one fixture, built afresh for each, whose near-duplicate entries make the match order visible.
 */
#include "circuits/spice/tables/circuitdefinition.h"

#include <gtest/gtest.h>

using namespace tubeforge;

TEST (circuitDefinition, freshDefinitionIsEmpty)
{
    circuit_definition d;
    EXPECT_EQ (d.kind, 0);
    EXPECT_TRUE (d.inputPins.isEmpty() && d.outputPins.isEmpty() && d.components.empty() && d.switches.empty());
    // The array takes its length from its initialisers, so a flag added here also needs the count
    // of 12 below raised.
    const bool flags[] = { d.hasInA,       d.hasInB,           d.hasOutA,
                           d.hasOutB,      d.hasOutC,          d.hasOutD,
                           d.hasOutE,      d.hasTransferCurves, d.hasDirectInA,
                           d.hasDirectInB, d.jitterFromFirstAttempt, d.broadcastsOutputImpedance };
    EXPECT_EQ (sizeof (flags) / sizeof (flags[0]), 12u);
    for (bool f : flags)
        EXPECT_FALSE (f);
}

TEST (circuitDefinition, netlistLineSplitting)
{
    struct row
    {
        const char* text;
        juce::StringArray expected;
    };
    // A break separates lines rather than ending them, so text that ends in one yields a last
    // empty line, while empty text yields no line. CR LF counts as one break: "a\r\n\r\n" holds
    // two breaks and gives "a", "", "".
    const row cases[] = {
        { "", {} },
        { "R1 a b 1k\nC1 b 0 1u", { "R1 a b 1k", "C1 b 0 1u" } },
        { "R1 a b 1k\nC1 b 0 1u\n", { "R1 a b 1k", "C1 b 0 1u", "" } },
        { "a\r\nb", { "a", "b" } },
        { "a\rb", { "a", "b" } },
        { "a\n\nb", { "a", "", "b" } },
        { "  lead and trail  \n", { "  lead and trail  ", "" } },
        { "a\r\n\r\n", { "a", "", "" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (splitNetlistLines (c.text), c.expected) << c.text;
}

TEST (circuitDefinition, switchPositionLists)
{
    struct row
    {
        const char* text;
        juce::StringArray expected;
    };
    // Each single whitespace character separates, so a leading or doubled space leaves an empty
    // entry. Quotes keep their inner space from splitting and stay in the token.
    const row cases[] = {
        { "", {} },
        { "c6 xu5 c7 xu6", { "c6", "xu5", "c7", "xu6" } },
        { "R5 r11", { "R5", "r11" } },
        { " r1", { "", "r1" } },
        { "r7 r12  r10", { "r7", "r12", "", "r10" } },
        { "a\tb\nc\rd", { "a", "b", "c", "d" } },
        { "\"two words\" r3", { "\"two words\"", "r3" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (circuit_switch::splitPositionList (c.text), c.expected) << c.text;

    circuit_switch s ("SWITCH_CHANNEL", "c6 xu5 c7 xu6", "c5 xu4 c4 xu3", "", "");
    EXPECT_EQ (s.position, -1);
    EXPECT_EQ (s.removedAt[0].size(), 4);
    EXPECT_TRUE (s.removedAt[2].isEmpty());
    // Null means a position outside 0 to 3; a position in range with an empty list still gives a
    // non-null result.
    EXPECT_NE (s.removedAtPosition (3), nullptr);
    EXPECT_EQ (s.removedAtPosition (4), nullptr);
    EXPECT_EQ (s.removedAtPosition (-1), nullptr);
}

namespace
{
circuit_definition longTailedPair()
{
    circuit_definition d;
    d.acNetlist.text = "* Circuit name: ltp\nVA InA 0 0 AC 1\nR1 InA 0 {R1}\n";
    d.dcNetlist.text = "R1 dcinput 0 {R1}\nVDCINPUT dcinput 0 0\n.dc VDCINPUT 0 1 0.1\n";
    d.reducedNetlist.text = "VA InA 0 0 AC 1\r\nR1 InA 0 {R1}";
    d.addComponent ({ "RPOT_CLEAN_RESONANCE", 1000000.0, {}, 1.0 });
    d.addComponent ({ "POSITION_RPOT_CLEAN_RESONANCE", 1.0, {}, 0.0 });
    d.addComponent ({ "<gm.v1a>", 0.0, "{-fabs(dIR4/(dVdcinput-dVcathode))}", 0.0 });
    d.addComponent ({ "V1a", 0.0, "12AX7A_KR", 0.0 });
    // These two names differ only in case, and the values 5 and 7 tell which one a lookup
    // returned.
    d.addComponent ({ "r1", 5.0, {}, 0.0 });
    d.addComponent ({ "R1", 7.0, {}, 0.0 });
    d.addSwitch (circuit_switch ("SWITCH_CHANNEL", "c6 xu5 c7 xu6", "c5 xu4 c4 xu3", "", ""));
    appendStringPair (d.liveUpdatePaths, makeStringPair ("POSITION_RPOT_CLEAN_RESONANCE", "InB"));
    appendStringPair (d.liveUpdatePaths, makeStringPair ("position_rpot_clean_resonance", "InA"));
    appendStringPair (d.outputNodePairs, makeStringPair ("OutA", "OutB"));
    d.analysisOptions.add ("DCMonotonic");
    d.hasInA = d.hasInB = d.hasOutA = d.hasOutB = d.hasTransferCurves = true;
    d.kind = static_cast<std::int32_t> (circuitKind::tubeStage);
    d.inputPins.add ("InA");
    d.inputPins.add ("InB");
    d.outputPins.add ("OutA");
    d.outputPins.add ("OutB");
    // Has to come after the texts are assigned, because the line lists are derived from them.
    d.splitNetlists();
    return d;
}
} // namespace

TEST (circuitDefinition, lookupsTakeTheFirstMatch)
{
    const circuit_definition d = longTailedPair();
    ASSERT_NE (d.findComponent ("R1"), nullptr);
    // An exact-case search would give 7; ignoring case, the earlier "r1" wins.
    EXPECT_EQ (d.findComponent ("R1")->value, 5.0);
    EXPECT_EQ (d.findComponent ("nothing"), nullptr);
    ASSERT_NE (d.liveUpdateSelection ("Position_Rpot_Clean_Resonance"), nullptr);
    EXPECT_EQ (*d.liveUpdateSelection ("Position_Rpot_Clean_Resonance"), "InB");
    EXPECT_EQ (d.liveUpdateSelection ("POSITION_RPOT_OTHER"), nullptr);
    // A pair is found from either end, and an unpaired node gives an empty string.
    EXPECT_EQ (d.pairedNode ("OutB"), "OutA");
    EXPECT_EQ (d.pairedNode ("outa"), "OutB");
    EXPECT_EQ (d.pairedNode ("OutC"), "");
    EXPECT_TRUE (d.hasAnalysisOption ("dcmonotonic"));
    EXPECT_FALSE (d.hasAnalysisOption ("dcmono"));
    EXPECT_TRUE (d.isKind (circuitKind::tubeStage));
    // Three breaks, the last at the end of the text, make four lines; the reduced netlist has one
    // inner break and makes two.
    EXPECT_EQ (d.acNetlist.lines.size(), 4);
    EXPECT_EQ (d.reducedNetlist.lines.size(), 2);
}

TEST (circuitDefinition, copiesAreEqualAndIndependent)
{
    const circuit_definition a = longTailedPair();
    circuit_definition b = a;
    EXPECT_TRUE (b == a);
    b.switches[0].position = 1;
    EXPECT_EQ (a.switches[0].position, -1);
    EXPECT_FALSE (b == a);
    // Resetting the copy leaves the next change as the sole cause of the inequality.
    b = a;
    b.metaValues.push_back ({ "gm.v1a", 0.002 });
    EXPECT_TRUE (a.metaValues.empty());
    EXPECT_TRUE (b != a);
    b = a;
    b.hasTransferCurves = false;
    EXPECT_TRUE (b != a);
}
