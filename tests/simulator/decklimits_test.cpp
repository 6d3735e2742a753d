// Bounds on subcircuit expansion and function definitions: decks at a bound pass, one step beyond it they do not.

#include "circuits/spice/simulator/deck.h"
#include "circuits/spice/simulator/decklimits.h"

#include <gtest/gtest.h>

namespace tubeforge
{
namespace
{
using limits = spice_deck_limits;

// "s0" holds `leaves` resistors; "sK" holds `fanOut` instances of "s(K-1)"; the deck instantiates the top one once.
juce::StringArray nested (int levels, int fanOut, int leaves = 1)
{
    juce::StringArray d { ".subckt s0 a b" };
    for (int i = 0; i < leaves; ++i)
        d.add ("R" + juce::String (i) + " a b 1k");
    d.add (".ends");
    for (int level = 1; level <= levels; ++level)
    {
        d.add (".SUBCKT s" + juce::String (level) + " a b params: r=1");
        for (int i = 0; i < fanOut; ++i)
            d.add ("X" + juce::String (i) + " a b s" + juce::String (level - 1) + " r = 2");
        d.add (".ends s" + juce::String (level));
    }
    d.add ("X1 a 0 s" + juce::String (levels));
    return d;
}

// f0 is plain; fK calls f(K-1) `calls` times and has a body of about `padding` characters besides.
juce::StringArray chain (int length, int calls, int padding = 0)
{
    juce::StringArray d { ".func f0(x) {x+1}" };
    for (int i = 1; i <= length; ++i)
    {
        juce::StringArray uses;
        for (int c = 0; c < calls; ++c)
            uses.add ("f" + juce::String (i - 1) + " (x)");
        d.add (".func f" + juce::String (i) + "(x) {" + uses.joinIntoString ("+") + "+"
               + juce::String::repeatedString ("1", padding) + "}");
    }
    d.add ("R1 a 0 {f" + juce::String (length) + "(1)}");
    return d;
}

const juce::StringArray natives { "sin", "exp", "v", "i" };
} // namespace

TEST (DeckLimits, SubcircuitsNestUpToTheDepthBound)
{
    // The deck's instance of s9, holding s8 ... holding s0: ten levels of instances.
    EXPECT_EQ (juce::String(), checkSubcircuitExpansion (nested (limits::maxSubcircuitDepth - 1, 1)));
    EXPECT_TRUE (checkSubcircuitExpansion (nested (limits::maxSubcircuitDepth, 1)).contains ("nest deeper"));
}

TEST (DeckLimits, FlattenedDecksStayWithinTheElementBound)
{
    // 50 x 100 = 5000 resistors: the bound itself. One more resistor per leaf is beyond it.
    ASSERT_EQ (5000, limits::maxExpandedElements);
    EXPECT_EQ (juce::String(), checkSubcircuitExpansion (nested (1, 50, 100)));
    EXPECT_TRUE (checkSubcircuitExpansion (nested (1, 50, 101)).contains ("more than 5000 elements"));
    // A fan-out of 10 over 20 levels would be 1e20 elements: refused without counting them one by one.
    EXPECT_TRUE (checkSubcircuitExpansion (nested (4, 10)).contains ("more than 5000 elements"));
}

TEST (DeckLimits, SubcircuitDefinitionsAreCheckedWhetherUsedOrNot)
{
    EXPECT_TRUE (checkSubcircuitExpansion ({ ".subckt s a b", "X1 a b s", ".ends", "R1 a 0 1" }).contains ("instantiates itself"));
    EXPECT_TRUE (checkSubcircuitExpansion ({ ".subckt s a b", "X1 a b t", ".ends", ".subckt t a b", "X1 a b s", ".ends",
                                             "R1 a 0 1" })
                     .contains ("instantiates itself"));
    EXPECT_TRUE (checkSubcircuitExpansion ({ ".subckt s a b", "R1 a b 1" }).contains ("no .ends"));
    EXPECT_TRUE (checkSubcircuitExpansion ({ "R1 a b 1", ".ends" }).contains ("closes no subcircuit"));
    // Nested definitions and instances of unknown subcircuits are the simulator's to judge.
    EXPECT_EQ (juce::String(), checkSubcircuitExpansion ({ ".subckt s a b", ".subckt inner a b", "R1 a b 1", ".ends",
                                                           "X1 a b inner", ".ends", "X1 a 0 s", "X2 a 0 nowhere" }));
}

TEST (DeckLimits, FunctionsNestUpToTheDepthBound)
{
    // f10 calls f9 ... calls f0: ten levels of calls inside f10.
    EXPECT_EQ (juce::String(), checkFunctionDefinitions (chain (limits::maxFunctionDepth, 1), natives));
    EXPECT_TRUE (checkFunctionDefinitions (chain (limits::maxFunctionDepth + 1, 1), natives).contains ("nest deeper"));
}

TEST (DeckLimits, ExpandedFunctionsStayWithinTheLengthBound)
{
    // Four calls a level grow by four a level: 4^7 bodies of about ten characters pass the bound.
    EXPECT_EQ (juce::String(), checkFunctionDefinitions (chain (3, 4), natives));
    EXPECT_TRUE (checkFunctionDefinitions (chain (8, 4), natives).contains ("when expanded"));
    // A use of a large function in a line counts too: three uses of a 30000-character body.
    const auto big = checkFunctionDefinitions (
        { ".func g(x) {" + juce::String::repeatedString ("1", 30000) + "}", "R1 a 0 {g(1)+g(2)+g(3)}" }, natives);
    EXPECT_TRUE (big.contains ("when its function calls are expanded")) << big;
}

TEST (DeckLimits, FunctionsMayNotCallThemselvesOrTakeTakenNames)
{
    EXPECT_TRUE (checkFunctionDefinitions ({ ".func f(x) {f(x)+1}" }, natives).contains ("the function f calls itself"));
    EXPECT_TRUE (checkFunctionDefinitions ({ ".func F (x) {g(x)}", ".func g(x) {h (x)}", ".func h(x) {F(x)}" }, natives)
                     .contains ("calls itself"));
    EXPECT_TRUE (checkFunctionDefinitions ({ ".func sin(x) {x}" }, natives).contains ("built-in"));
    EXPECT_TRUE (checkFunctionDefinitions ({ ".func V(x) {x}" }, natives).contains ("built-in"));
    EXPECT_TRUE (checkFunctionDefinitions ({ ".func f(x) {x}", ".FUNC F(y) {y}" }, natives).contains ("defined twice"));
    EXPECT_TRUE (checkFunctionDefinitions ({ ".func f {1}" }, natives).contains (".func NAME(PARAMETERS)"));
    EXPECT_TRUE (checkFunctionDefinitions ({ ".func (x) {1}" }, natives).contains (".func NAME(PARAMETERS)"));
    // A parameter or a word that merely contains a function's name is no call.
    EXPECT_EQ (juce::String(), checkFunctionDefinitions ({ ".func f(x) {x}", ".func g(f) {f*2+ff(1)+af(2)}" }, natives));
}

TEST (DeckLimits, ThePredefinedFunctionsCannotBeRedefinedThroughTheFilter)
{
    spice_prepared_deck deck;
    juce::String error;
    EXPECT_FALSE (prepareSpiceDeck ({ "t", "V1 a 0 1", "R1 a 0 1k", ".func pwrs(x,a) {pwr(x,a)}" }, deck, error));
    EXPECT_TRUE (error.contains ("defined twice")) << error;
    EXPECT_TRUE (prepareSpiceDeck ({ "t", "V1 a 0 1", "R1 a 0 {pwrs(2,1)*1k}" }, deck, error)) << error;
}

TEST (DeckLimits, DeckSizeIsBoundedBeforeAnythingElse)
{
    spice_prepared_deck deck;
    juce::String error;
    juce::StringArray lines { "t" };
    for (int i = 0; i < limits::maxLines + 1; ++i)
        lines.add ("* comment");
    EXPECT_FALSE (prepareSpiceDeck (lines, deck, error));
    EXPECT_TRUE (error.contains ("larger than")) << error;

    EXPECT_FALSE (prepareSpiceDeck ({ "t\n" + juce::String::repeatedString ("R1 a 0 1\n", limits::maxLines) }, deck, error));
    EXPECT_TRUE (error.contains ("larger than")) << error;

    const auto huge = "* " + juce::String::repeatedString ("x", limits::maxCharacters);
    EXPECT_FALSE (prepareSpiceDeck ({ "t", "V1 a 0 1", huge }, deck, error));
    EXPECT_TRUE (error.contains ("larger than")) << error;

    const auto longest = "R1 a 0 " + juce::String::repeatedString ("1", limits::maxLineLength - 7);
    EXPECT_TRUE (prepareSpiceDeck ({ "t", "V1 a 0 1", longest }, deck, error)) << error;
    EXPECT_FALSE (prepareSpiceDeck ({ "t", "V1 a 0 1", longest + "1" }, deck, error));
    EXPECT_TRUE (error.contains ("longer than")) << error;
}
} // namespace tubeforge
