// The deck builder: the decks of the test circuits in every switch position, the AC source choice, diode models,
// brace expressions, subcircuit expansion and the deck hash.

#include "tests/netlist/testcircuits.h"

#include "circuits/spice/netlist/netlisttext.h"
#include "circuits/spice/netlist/valuecodes.h"

#include <gtest/gtest.h>

namespace tubeforge
{
using namespace test;

namespace
{
// Makes a test circuit with the sample rate set before a deck is built. The caller owns the
// circuit; the module may be null.
template <class C>
std::unique_ptr<C> prepared (II_module* module = nullptr)
{
    auto c = makeNetlistCircuit<C> (module);
    c->sampleRate = 44100.0;
    return c;
}

// A circuit with the given netlist as all three texts, for the line rules.
std::unique_ptr<definedCircuit<double>> freeWith (const juce::String& ac, std::vector<circuit_component> components = {})
{
    auto c = makeDefinedCircuit<double> (
        [&] (circuit_definition& d) {
            // All three netlists get the same text, so a test's expected lines do not depend on
            // which of them a deck kind is built from.
            d.acNetlist.text = d.reducedNetlist.text = d.dcNetlist.text = ac;
            d.components = components;
            setPins (d, circuitKind::linear, { "InA" }, { "OutA" });
        },
        nullptr, "free_circuit");
    c->sampleRate = 44100.0;
    return c;
}
} // namespace

// buildDeck is given the hash of the deck the caller already has and returns whether the new text
// differs from it. The tests pass 0 for no earlier deck.
TEST (DeckBuilder, RcLowPassDecksInBothSwitchPositions)
{
    auto c = prepared<rc_lowpass<float>>();
    // The tone pot at its middle position shows up as the flattened R1.XU1: half of 100k plus 1
    // Ohm, 50001. The analysis lines come last, chosen by the flags.
    const juce::String closed = "* Circuit name: rc_lowpass\n"
                                "VA InA 0 0 AC 1 0\n"
                                "R1 InA N1 10000\n"
                                "R1.XU1 N1 OutA 50001\n"
                                "C1 OutA 0 1e-08\n"
                                "C2 OutA 0 4.7e-09\n"
                                "RLOAD OutA 0 1meg\n"
                                ".ac lin 3 250 750\n"
                                ".pz 0 0 0 0 vol pz";
    EXPECT_TRUE (c->buildDeck (c->modelA, deckPoleZero | deckAc, 0, 1.0f));
    EXPECT_EQ (closed, c->modelA.poleZeroDeckA.text);
    EXPECT_TRUE (c->modelA.builtDeckComplete);
    EXPECT_EQ (1, c->modelA.definition.switches[0].position);

    c->storeParameter ("SWITCH_BRIGHT", 0, true);
    // The hash of the previous deck is passed, so true here means that the switch alone changed
    // the text: position 0 takes C2 out.
    EXPECT_TRUE (c->buildDeck (c->modelA, deckPoleZero | deckAc, c->modelA.builtDeckHash, 1.0f));
    EXPECT_EQ (closed.replace ("C2 OutA 0 4.7e-09\n", ""), c->modelA.poleZeroDeckA.text);
    EXPECT_EQ (0, c->modelA.definition.switches[0].position);

    // The operating point deck has neither capacitor, although the switch governs only C2, and it
    // ends in .op in place of the two analyses.
    EXPECT_TRUE (c->buildDeck (c->modelA, deckOperatingPoint, 0, 1.0f));
    EXPECT_EQ (juce::String ("* Circuit name: rc_lowpass\nVA InA 0 0 AC 1 0\nR1 InA N1 10000\n"
                             "R1.XU1 N1 OutA 50001\nRLOAD OutA 0 1meg\n.op"),
               c->modelA.operatingPointDeck.text);

    EXPECT_TRUE (c->buildDeck (c->modelA, deckOutputImpedance | deckAc, 0, 1.0f));
    // Only the end is compared: the output impedance deck has a resistor from OUTZ to the output
    // after its analysis line, and no .pz line.
    EXPECT_TRUE (c->modelA.outputImpedanceDeck.text.endsWith (".ac lin 3 250 750\nRout_OUTZ 0 OutA 100meg"));
}

TEST (DeckBuilder, SameStateSameHashAndTheCallerSkips)
{
    auto c = prepared<rc_lowpass<double>>();
    EXPECT_TRUE (c->buildDeck (c->modelA, deckPoleZero | deckAc, 0, 1.0));
    const auto first = c->modelA.builtDeckHash;
    // The stored hash is that of the final text, so equal text gives an equal hash whatever
    // parameters led to it.
    EXPECT_EQ (deckHash (c->modelA.poleZeroDeckA.text), first);
    EXPECT_FALSE (c->buildDeck (c->modelA, deckPoleZero | deckAc, first, 1.0));
    // A change below six significant digits leaves the deck text alone.
    c->storeParameter ("POSITION_RPOT_TONE", 0.5000000001, true);
    // The pot becomes 50001.00001 Ohm, which six digits print as 50001: same text, same hash, and
    // the caller may keep its results.
    EXPECT_FALSE (c->buildDeck (c->modelA, deckPoleZero | deckAc, first, 1.0));
    c->storeParameter ("POSITION_RPOT_TONE", 0.25, true);
    EXPECT_TRUE (c->buildDeck (c->modelA, deckPoleZero | deckAc, first, 1.0));
    // A quarter of 100k plus 1 Ohm.
    EXPECT_TRUE (c->modelA.poleZeroDeckA.lines.contains ("R1.XU1 N1 OutA 25001"));
}

TEST (DeckBuilder, AcSourceChoiceAndTheUndrivenInput)
{
    // Three inputs have sources, VA with its AC amplitude at 0, and V2 is a supply on an internal
    // node. R3 carries InB in the value's place, to show that only node positions are rewritten.
    auto c = freeWith ("* Circuit name: t\nVA InA 0 SINE(0 20 100) AC 0\nVB InB 0 AC 1\nV2 N005 0 4.5\n"
                       "VC InC 0 AC 1\nR1 InA N1 1k\nR2 InB N1 1k\nR3 N1 0 InB");
    // Input A is driven by default: VA gets AC 1, the sources of the other inputs go, and R2's
    // node InB is tied to ground. V2 stays, since it drives no input pin.
    c->buildDeck (c->modelA, deckPoleZero | deckAc, 0, 1.0);
    EXPECT_EQ (juce::String ("* Circuit name: t\nVA InA 0 SINE(0 20 100) AC 1\nV2 N005 0 4.5\nR1 InA N1 1k\n"
                             "R2 0 N1 1k\nR3 N1 0 InB\n.ac lin 3 250 750\n.pz 0 0 0 0 vol pz"),
               c->modelA.poleZeroDeckA.text);
    // With the input B flag the roles swap, and the result goes to a deck of its own.
    c->buildDeck (c->modelA, deckPoleZero | deckAc | deckInputB, 0, 1.0);
    EXPECT_EQ (juce::String ("* Circuit name: t\nVB InB 0 AC 1\nV2 N005 0 4.5\nR1 0 N1 1k\nR2 InB N1 1k\n"
                             "R3 N1 0 InB\n.ac lin 3 250 750\n.pz 0 0 0 0 vol pz"),
               c->modelA.poleZeroDeckB.text);

    // Input B is asked for but has no source. VA is then kept with its node grounded, rather than
    // removed, and R1 has both ends at 0.
    auto onlyA = freeWith ("* Circuit name: t\nVA InA 0 0 AC 1 0\nR1 InA 0 1k");
    onlyA->buildDeck (onlyA->modelA, deckPoleZero | deckAc | deckInputB, 0, 1.0);
    EXPECT_EQ (juce::String ("* Circuit name: t\nVA 0 0 0 AC 1 0\nR1 0 0 1k\n.ac lin 3 250 750\n.pz 0 0 0 0 vol pz"),
               onlyA->modelA.poleZeroDeckB.text);
}

TEST (DeckBuilder, EveryBracePairIsEvaluatedButControlledSourcesKeepTheirs)
{
    // The second pair on the R1 line stands behind a semicolon and is evaluated all the same. The
    // E source and the .func line must keep their braces, as the simulator evaluates those
    // expressions itself.
    auto c = freeWith ("* Circuit name: t\nR1 InA N1 {R1} ; {R1*2}\nE1 N2 0 N1 0 {R1}\n.func f(x) {x*2}\n"
                       "VHT VPP 0 {VHT}\nR2 N1 0 {R1/1000}",
                       { { "R1", 4700.0, {}, 0.0 }, { "VHT", 300.0, {}, 0.0 } });
    // The last argument scales the supply: 300 V times 0.9 is 270.
    c->buildDeck (c->modelA, deckOperatingPoint, 0, 0.9);
    const auto& lines = c->modelA.operatingPointDeck.lines;
    EXPECT_EQ (juce::String ("R1 InA N1 4700 ; 9400"), lines[1]);
    EXPECT_EQ (juce::String ("E1 N2 0 N1 0 {R1}"), lines[2]);
    EXPECT_EQ (juce::String (".func f(x) {x*2}"), lines[3]);
    EXPECT_EQ (juce::String ("VHT VPP 0 270"), lines[4]);  // supply scaled, R values never
    EXPECT_EQ (juce::String ("R2 N1 0 4.7"), lines[5]);
    // A scale this close to 1 is not applied: the line keeps 300, not 297.
    c->buildDeck (c->modelA, deckOperatingPoint, 0, 0.99);
    EXPECT_EQ (juce::String ("VHT VPP 0 300"), c->modelA.operatingPointDeck.lines[4]);
}

TEST (DeckBuilder, UnresolvedNamesAreReportedOnceAndMarkTheDeckIncomplete)
{
    recordingNotifier notes;
    // The notifier is replaced for this scope only. It refers to the recorder, so the recorder is
    // declared first and destroyed last.
    scopedNotifier use (notes);
    auto c = freeWith ("* Circuit name: t\nR1 InA N1 {RMISSING*2}\nR2 N1 0 {VVPP/IR4}");
    c->buildDeck (c->modelA, deckOperatingPoint, 0, 1.0);
    EXPECT_FALSE (c->modelA.builtDeckComplete);
    // An unresolved name counts as 0, so RMISSING*2 gives 0 and the line stays well formed; the
    // completeness flag is what tells the caller not to rely on it.
    EXPECT_EQ (juce::String ("R1 InA N1 0"), c->modelA.operatingPointDeck.lines[1]);
    // The second build meets the same three names and must add no messages, hence exactly three
    // below.
    c->buildDeck (c->modelA, deckOperatingPoint, 0, 1.0);
    const auto texts = notes.texts();
    ASSERT_EQ (3, texts.size());
    EXPECT_EQ (juce::String ("In circuit free_circuit, the variable RMISSING could not be resolved. This is probably "
                             "due to an error is the spice netlist."),
               texts[0]);
    // The two names come from one expression. Joining the texts leaves open which of them is
    // reported first.
    EXPECT_TRUE ((texts[1] + texts[2]).contains ("variable VVPP could"));
    EXPECT_TRUE ((texts[1] + texts[2]).contains ("variable IR4 could"));
}

TEST (DeckBuilder, DiodeModelsComeFromTheDiodeParameter)
{
    auto c = prepared<diode_clipper<double>>();
    c->buildDeck (c->modelA, deckOperatingPoint, 0, 1.0);
    const auto& lines = c->modelA.operatingPointDeck.lines;
    ASSERT_GE (lines.size(), 6);
    // The model line goes directly before the diode that uses it, so D1 follows at index 4.
    EXPECT_TRUE (lines[3].startsWithIgnoreCase (".model 1N914"));
    EXPECT_EQ (juce::String ("D1 OutA 0 1N914"), lines[4]);
    EXPECT_EQ (juce::String ("D2 0 OutA 1N914"), lines[6]);

    c->storeParameter ("D1", "1N914 / 1N4148", true);
    c->buildDeck (c->modelA, deckOperatingPoint, 0, 1.0);
    // With this value no model line precedes D1, so it moves up from index 3's successor to index
    // 3, and the parameter's text is written out whole, spaces and slash included.
    EXPECT_EQ (juce::String ("D1 OutA 0 1N914 / 1N4148"), c->modelA.operatingPointDeck.lines[3]);
}

TEST (DeckBuilder, TriodeInstanceExpandsPerVariantAndTakesTheMeasuredGm)
{
    auto c = prepared<triode_stage<double>>();
    c->buildDeck (c->modelA, deckDcSweep, 0, 1.0);
    // A copy, because the circuit is built again below while these lines serve the checks on the
    // sweep deck.
    const auto dc = c->modelA.dcSweepDeck.lines;
    // Expansion adds the instance name to each element's name, which keeps two tubes apart, and
    // puts the circuit's nodes in place of the subcircuit's pins.
    EXPECT_TRUE (dc.contains ("Cgk.V1a dcinput cathode 1.6p"));
    // Stays false when no such line exists, so a missing current source fails as well as one that
    // still names the subcircuit's own pins inside V().
    bool behavioural = false;
    for (const auto& l : dc)
        if (l.startsWith ("Bp.V1a OutA cathode I="))
            behavioural = l.contains ("V(dcinput,cathode)") && l.contains ("V(OutA,cathode)") && ! l.contains ("V(G,K)");
    EXPECT_TRUE (behavioural) << dc.joinIntoString ("\n");
    EXPECT_TRUE (c->modelA.builtDeckComplete);

    // Without a measured gm the small-signal deck cannot go to the simulator.
    c->buildDeck (c->modelA, deckPoleZero | deckAc, 0, 1.0);
    // The placeholder is left in the text, unlike an unresolved variable, which becomes 0.
    EXPECT_TRUE (c->modelA.poleZeroDeckA.lines.contains ("G1.V1a cathode OutA dcinput cathode {gm}"));
    EXPECT_FALSE (c->modelA.builtDeckComplete);

    // The key is the instance name in lower case. The value for v1b is a decoy: 0.0016 in the deck
    // shows that the lookup goes by the instance.
    c->modelA.definition.metaValues.push_back ({ "gm.v1a", 0.0016 });
    c->modelA.definition.metaValues.push_back ({ "gm.v1b", 0.5 });
    c->buildDeck (c->modelA, deckPoleZero | deckAc, 0, 1.0);
    EXPECT_TRUE (c->modelA.poleZeroDeckA.lines.contains ("G1.V1a cathode OutA dcinput cathode 0.0016"));
    EXPECT_TRUE (c->modelA.builtDeckComplete);
}

TEST (DeckBuilder, MissingSubcircuitIsReportedThroughTheNotifier)
{
    recordingNotifier notes;
    scopedNotifier use (notes);
    auto c = prepared<triode_stage<double>>();
    c->storeParameter ("V1a", "NO_SUCH_TUBE", true);
    c->buildDeck (c->modelA, deckDcSweep, 0, 1.0);
    EXPECT_FALSE (c->modelA.builtDeckComplete);
    // Asserted, since the text and title of the first entry are read next.
    ASSERT_EQ (1, notes.texts().size());
    EXPECT_EQ (juce::String ("Could not find Spice source code for subcircuit: NO_SUCH_TUBE. The preset will be in an "
                             "undetermined state."),
               notes.texts()[0]);
    EXPECT_EQ (juce::String (jNotifier::programTitle), notes.entries()[0].title);
}

TEST (DeckBuilder, SwitchListsRemoveFlattenedGroupsAndRelaysPickAContact)
{
    // The pot appears both as flattened resistors and as its own X line, so one name has to remove
    // all three. R81 begins like R8 and must stay.
    auto c = freeWith ("* Circuit name: t\nR1.XU7 0 N007 1k\nR2.XU7 N008 N007 1k\nXU7 a b c pot\nR8 a 0 1\n"
                       "R81 a 0 1\nXK1 A B C relay2");
    // The first list is removed at position 0 and the second at position 1. The second names the
    // pot without its X and still matches the group.
    c->modelA.definition.switches.push_back (circuit_switch ("SWITCH_A", "XU7 R8", "U7", "", ""));
    c->storeParameter ("SWITCH_A", 0, true);
    c->storeParameter ("K1_SWITCH", 1, true);
    c->buildDeck (c->modelA, deckOperatingPoint, 0, 1.0);
    // At relay position 1 the relay becomes a 0.001 Ohm resistor between B and C.
    EXPECT_EQ (juce::String ("* Circuit name: t\nR81 a 0 1\nR.K1 B C 0.001\n.op"), c->modelA.operatingPointDeck.text);
    c->storeParameter ("SWITCH_A", 1, true);
    c->storeParameter ("K1_SWITCH", 2, true);
    c->buildDeck (c->modelA, deckOperatingPoint, 0, 1.0);
    // Position 1 brings R8 back while the pot is removed by the second list; relay position 2
    // leaves no contact resistor at all.
    EXPECT_EQ (juce::String ("* Circuit name: t\nR8 a 0 1\nR81 a 0 1\n.op"), c->modelA.operatingPointDeck.text);
}

// The answer comes from the last pole-zero deck built, not from the netlist or the current
// parameters, so it changes only after a build.
TEST (DeckBuilder, ChangesNetlistFollowsThePoleZeroDecks)
{
    auto c = prepared<rc_lowpass<float>>();
    EXPECT_FALSE (c->changesNetlist ("C2"));  // no deck yet
    c->buildDeck (c->modelA, deckPoleZero | deckAc, 0, 1.0f);
    EXPECT_TRUE (c->changesNetlist ("C2"));
    EXPECT_TRUE (c->changesNetlist ("RPOT_TONE"));
    // A switch's name does not occur in the deck, even though its position decides which lines do.
    EXPECT_FALSE (c->changesNetlist ("SWITCH_BRIGHT"));
    c->storeParameter ("SWITCH_BRIGHT", 0, true);
    c->buildDeck (c->modelA, deckPoleZero | deckAc, 0, 1.0f);
    EXPECT_FALSE (c->changesNetlist ("C2"));
}

TEST (Parameters, DeclaredFromTheComponentsWithoutOverwriting)
{
    juce::ValueTree tree ("parameters");
    // R4 is in the tree before the circuit exists, as with a loaded preset; declaring the
    // parameters must leave it at 220k.
    tree.setProperty ("R4", (juce::int64) encodeResistorCode (220000.0, 0), nullptr);
    auto c = makeNetlistCircuit<triode_stage<double>> (nullptr, tree);
    // Resistors are declared as 64-bit codes and capacitors as 32-bit ones, the widths that their
    // decoders tell apart; a supply such as VHT is a plain double.
    EXPECT_TRUE (c->getParameter ("R1").isInt64());
    EXPECT_DOUBLE_EQ (220000.0, decodeResistorCode (static_cast<juce::int64> (c->getParameter ("R4"))));
    EXPECT_TRUE (c->getParameter ("C21").isInt());
    EXPECT_EQ (makeCapacitorCode (20, 5, 0), static_cast<int> (c->getParameter ("C21")));
    EXPECT_EQ (juce::String ("12AX7A_kr"), c->getParameter ("V1a").toString());
    EXPECT_TRUE (c->getParameter ("VHT").isDouble());
    // A measured value such as the gm is not declared as a parameter.
    EXPECT_TRUE (c->getParameter ("<gm.v1a>").isVoid());
    EXPECT_EQ (10, c->getParameterCount());
    EXPECT_FALSE (c->usesSourceImpedance);
    EXPECT_EQ (juce::String ("VPP"), c->getInputPinName (1));
}
} // namespace tubeforge
