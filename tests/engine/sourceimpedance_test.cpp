// A netlist stage inside a module sees the output impedance of the circuit that feeds it: the module input's
// 25 kohm reaches the stage's decks in place of its definition's placeholder.
#include "tests/engine/enginefixture.h"

#include "circuits/spice/netlist/spicecircuit.h"

namespace tubeforge::test
{
namespace
{
inline const char* const tubeUuid = "7e57000000000000000000000000000b"; // in -> tube stage 01 -> x 0.01 -> out

// The resistor line of a deck whose first token is `name`, split at blanks; empty when there is none.
juce::StringArray deckLine (const netlist_deck& deck, const char* name)
{
    for (const auto& line : deck.lines)
        if (line.upToFirstOccurrenceOf (" ", false, false).equalsIgnoreCase (name))
            return juce::StringArray::fromTokens (line, " ", "");
    return {};
}
} // namespace

TEST (ModuleSourceImpedance, AStageInAModuleCarriesItsInputsImpedanceInItsDecks)
{
    engineWorld world;
    auto* module = world.insert (tubeUuid);
    ASSERT_NE (module, nullptr);
    world.run (512, 0.1f, 0.1f);
    spicecircuit<float>* stage = nullptr;
    for (auto* c : module->getCircuits())
        if (c->getTypeName() == "tubecircuit_standard_01")
            stage = dynamic_cast<spicecircuit<float>*> (c);
    ASSERT_NE (stage, nullptr);

    // R5 stands for the source: "R5 N001 InA {META_OUTZ_RInA}".
    const auto line = deckLine (stage->modelA.poleZeroDeckA, "R5");
    ASSERT_EQ (4, line.size()) << stage->modelA.poleZeroDeckA.text;
    EXPECT_DOUBLE_EQ (25000.0, line[3].getDoubleValue()) << line.joinIntoString (" ");
    stage->buildDeck (stage->modelA, deckOutputImpedance | deckAc, 0, 1.0f);
    EXPECT_DOUBLE_EQ (25000.0, deckLine (stage->modelA.outputImpedanceDeck, "R5")[3].getDoubleValue());
}
} // namespace tubeforge::test
