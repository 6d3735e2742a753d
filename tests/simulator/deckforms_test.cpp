// The line forms a deck may hand to the simulator, plain names, titles and in-line comments.

#include "circuits/spice/simulator/deck.h"
#include "circuits/spice/simulator/deckforms.h"

#include <gtest/gtest.h>

namespace tubeforge
{
namespace
{
// Checks the text helpers of the deck filter with literal inputs, then whole decks through
// prepareSpiceDeck. The two table-driven suites turn each row into a test of its own, named by the
// row's first field. The helpers are tested one at a time with the exact text or index they
// return, so a failure points to a single rule. The prepared-deck tests feed the filter its own
// output, which ties those rules together: what it writes must be text it accepts and leaves
// unchanged.
struct formCase
{
    const char* name;
    const char* line;
    spice_line_kind kind;
};

// GoogleTest finds this overload by the argument's namespace, so it has to stay beside the type.
// Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo (const formCase& c, std::ostream* os)
{
    *os << c.name;
}

class lineForm : public ::testing::TestWithParam<formCase>
{
};
} // namespace

TEST_P (lineForm, isClassifiedByItsWholeFirstWord)
{
    const auto form = classifySpiceLine (GetParam().line);
    EXPECT_EQ ((int) GetParam().kind, (int) form.kind) << GetParam().line << ": " << form.problem;
    // Holds in both directions: a refused line must carry a reason, and an accepted or ignored one
    // such as ".tran 1u 1m" must leave the reason empty.
    EXPECT_EQ (form.kind == spice_line_kind::refused, form.problem.isNotEmpty());
}

using kind = spice_line_kind;
// Many rows come in pairs that differ by little: ".op" is an analysis but ".opx" is refused,
// ".param r=1k" is a card but ".param(x=1)" is not, so matching by prefix would fail here. A
// ".model" is judged by its type as well, hence npn passes and filesource does not. "+ 1k" is
// refused because a line is classified alone; continuations have to be joined to their element
// beforehand.
INSTANTIATE_TEST_SUITE_P (
    simulator, lineForm,
    ::testing::Values (
        formCase { "resistor", "R1 a b 1k", kind::element }, formCase { "lowerCaseCapacitor", "c1 a b 1u", kind::element },
        formCase { "dottedNames", "R1.XU2 ca.V1a 0 1k", kind::element },
        formCase { "behaviouralSource", "Bp P K I=uramp(V(P,K))", kind::element },
        formCase { "subcircuitInstance", "X1 a b 12AX7", kind::element },
        formCase { "indentedElement", "  V1 a 0 1", kind::element },
        formCase { "codeModel", "A1 [a] [b] m", kind::refused }, formCase { "mosfet", "M1 d g s b nmos", kind::refused },
        formCase { "switch", "S1 a b c d sw", kind::refused }, formCase { "osdiDevice", "N1 a b dev", kind::refused },
        formCase { "transmissionLine", "T1 a 0 b 0 z0=50", kind::refused },
        formCase { "shellCommand", "shell touch x", kind::refused },
        formCase { "elementNameWithRedirection", "V1>out.txt a 0 1", kind::refused },
        formCase { "elementNameWithSemicolon", "V1;x a 0 1", kind::refused },
        formCase { "model", ".model d1 D(is=1e-14)", kind::card }, formCase { "modelNpn", ".MODEL q1 npn bf=100", kind::card },
        formCase { "modelJfet", ".model j1 njf", kind::card },
        formCase { "modelOfACodeModel", ".model src filesource(file=x)", kind::refused },
        formCase { "modelWithoutType", ".model d1", kind::refused },
        formCase { "subckt", ".subckt amp in out", kind::card }, formCase { "subcktWithoutName", ".subckt", kind::refused },
        formCase { "ends", ".ends", kind::card }, formCase { "endsNamed", ".ENDS amp", kind::card },
        formCase { "param", ".param r=1k", kind::card }, formCase { "func", ".func f(x) {x}", kind::card },
        formCase { "op", ".op", kind::analysis }, formCase { "acInCapitals", ".AC lin 3 250 750", kind::analysis },
        formCase { "pz", ".pz 0 0 0 0 vol pz", kind::analysis }, formCase { "tran", ".tran 1u 1m", kind::ignored },
        formCase { "options", ".options reltol=1e-4", kind::ignored }, formCase { "end", ".end", kind::ignored },
        formCase { "endInCapitals", ".END", kind::ignored }, formCase { "opWithSuffix", ".opx", kind::refused },
        formCase { "endWithSuffix", ".endx", kind::refused }, formCase { "paramWithParenthesis", ".param(x=1)", kind::refused },
        formCase { "control", ".control", kind::refused }, formCase { "controlWithSuffix", ".controlx", kind::refused },
        formCase { "controlInCapitals", ".CONTROLS", kind::refused }, formCase { "controlWithEquals", ".control=", kind::refused },
        formCase { "controlIndented", "   .controlz", kind::refused }, formCase { "endc", ".endc", kind::refused },
        formCase { "include", ".include x", kind::refused }, formCase { "incWithSuffix", ".incx x", kind::refused },
        formCase { "incWithComma", ".inc,x", kind::refused }, formCase { "lib", ".lib x y", kind::refused },
        formCase { "endl", ".endl", kind::refused }, formCase { "global", ".global gnd", kind::refused },
        formCase { "title", ".title x", kind::refused }, formCase { "ifBlock", ".if (1)", kind::refused },
        formCase { "starComment", "* .control", kind::comment }, formCase { "scriptMarkerInTheBody", "*ng_script", kind::comment },
        formCase { "dollarComment", "$ .include x", kind::comment }, formCase { "semicolonComment", "; .lib x", kind::comment },
        formCase { "blank", "   ", kind::comment }, formCase { "continuation", "+ 1k", kind::refused },
        formCase { "hash", "# x", kind::refused }, formCase { "slashes", "// x", kind::refused },
        formCase { "digit", "1 a b", kind::refused }),
    [] (const ::testing::TestParamInfo<formCase>& info) { return std::string (info.param.name); });

TEST (DeckForms, PlainNamesAreLettersDigitsUnderscoresAndDots)
{
    for (auto* name : { "V1", "vdcinput", "R1.XU2", "ca.V1a", "0", "InA", "12AX7", "a_b" })
        EXPECT_TRUE (isPlainSpiceName (name)) << name;
    // Dots and underscores count only inside a name: "R1.XU2" and "a_b" pass above, while ".x" and
    // "_x" fail here. A leading digit is fine, as in "12AX7".
    for (auto* name : { "", "V1>out.txt", "v1;shell", "a b", "a|b", "$(x)", "v(a)", ".x", "_x", "a\tb", "a\nb", "a,b",
                        "a'b", "a{b}", "a*b" })
        EXPECT_FALSE (isPlainSpiceName (name)) << name;
    // The text goes through fromUTF8 because juce::String's plain char constructor expects ASCII
    // only.
    EXPECT_FALSE (isPlainSpiceName (juce::String::fromUTF8 ("\xce\xa9")));
    EXPECT_TRUE (isPlainSpiceName (juce::String::repeatedString ("a", 64)));
    // The longest name allowed is 64 characters, the bound included.
    EXPECT_FALSE (isPlainSpiceName (juce::String::repeatedString ("a", 65)));
}

TEST (DeckForms, TitlesKeepOnlyPlainCharactersBehindAStar)
{
    EXPECT_EQ (juce::String ("* Tube stage 01 (dc)"), spiceDeckTitle ("Tube stage 01 (dc)"));
    // The blank behind the star matters: a first line that starts with "*ng_script" would be read
    // as a script, "* ng_script" is a mere comment. The title's own star is therefore dropped and
    // a new one with a blank put in front.
    EXPECT_EQ (juce::String ("* ng_script"), spiceDeckTitle ("*ng_script"));
    EXPECT_EQ (juce::String ("* ng_script"), spiceDeckTitle ("   *NG_SCRIPT").toLowerCase());
    EXPECT_EQ (juce::String ("* .control"), spiceDeckTitle (".control"));
    EXPECT_EQ (juce::String ("* netlist"), spiceDeckTitle (""));
    // Nothing is left once the special characters are gone, so the title falls back to the same
    // word as for an empty one.
    EXPECT_EQ (juce::String ("* netlist"), spiceDeckTitle ("$;*{}'"));
    // A control character and a tab in a row become one blank, not two.
    EXPECT_EQ (juce::String ("* a b"), spiceDeckTitle (juce::String ("a") + juce::String::charToString (1) + "\tb"));
    // The text is cut to 80 characters; the star and the blank in front make 82.
    EXPECT_EQ (82, spiceDeckTitle (juce::String::repeatedString ("x", 500)).length());
}

TEST (DeckForms, InlineCommentsEndAtSemicolonsAndAtDollarsAfterWhiteSpace)
{
    EXPECT_EQ (juce::String ("V1 a 0 5"), stripSpiceInlineComment ("V1 a 0 5 ; it's the supply"));
    EXPECT_EQ (juce::String ("R1 a 0 1k"), stripSpiceInlineComment ("R1 a 0 1k $ don't care"));
    EXPECT_EQ (juce::String ("R1 a 0 1k"), stripSpiceInlineComment ("R1 a 0 1k\t$x"));
    // A dollar directly behind other text belongs to the word, whereas a semicolon, as in the next
    // check, needs no white space before it.
    EXPECT_EQ (juce::String ("R1 a 0 1k$x"), stripSpiceInlineComment ("R1 a 0 1k$x"));
    EXPECT_EQ (juce::String ("R1 a 0"), stripSpiceInlineComment ("R1 a 0;1k"));
}

TEST (DeckForms, AssignmentsAreGluedInOnePass)
{
    EXPECT_EQ (juce::String ("is=1e-14 n=2"), glueSpiceAssignments ("is = 1e-14 n\t=\t2"));
    EXPECT_EQ (juce::String ("a b=c"), glueSpiceAssignments ("a b  =  c"));
    EXPECT_EQ (juce::String ("x=") + "", glueSpiceAssignments ("x =   "));
    // Long runs of blanks on both sides make a method that removes one blank at a time and starts
    // over noticeably slow, since its work grows with the square of the length.
    const auto spaces = juce::String::repeatedString (" ", 100000);
    EXPECT_EQ (juce::String ("a=b"), glueSpiceAssignments ("a" + spaces + "=" + spaces + "b"));
}

TEST (DeckForms, ForbiddenCharactersAreControlCharactersAndNonAscii)
{
    EXPECT_EQ (-1, findForbiddenSpiceCharacter ("R1 a\tb 1k"));
    // The result is the index of the first forbidden character: "R1 a" fills 0 to 3, so the
    // control character is at 4. A tab is allowed and gives -1 above.
    EXPECT_EQ (4, findForbiddenSpiceCharacter (juce::String ("R1 a") + juce::String::charToString (0x1b) + "b"));
    EXPECT_EQ (2, findForbiddenSpiceCharacter (juce::String ("R1") + juce::String::charToString (0x7f)));
    // Positions count characters, not bytes: "R1 " takes 0 to 2, and the two bytes that follow
    // form the one character at 3.
    EXPECT_EQ (3, findForbiddenSpiceCharacter (juce::String::fromUTF8 ("R1 \xce\xa9")));
    EXPECT_EQ (1, findForbiddenSpiceCharacter ("R\r1"));
}

// A deck printed as the simulator receives it (predefined functions and option line included) reads back as itself;
// the cases include what the deck filter fuzzer found.
struct preparedCase
{
    const char* name;
    juce::StringArray lines;
};

void PrintTo (const preparedCase& c, std::ostream* os)
{
    *os << c.name;
}

class preparedDeck : public ::testing::TestWithParam<preparedCase>
{
};

TEST_P (preparedDeck, preparesToItself)
{
    spice_prepared_deck once, twice;
    juce::String error;
    // Fatal, because the second preparation takes the lines of the first as its input.
    ASSERT_TRUE (prepareSpiceDeck (GetParam().lines, once, error)) << error;
    ASSERT_TRUE (prepareSpiceDeck (once.lines, twice, error)) << error;
    EXPECT_EQ (once.lines.joinIntoString ("\n"), twice.lines.joinIntoString ("\n"));
    EXPECT_EQ (once.elementNames, twice.elementNames);
}

// Each row is text where a second pass could easily read something else than the first. In
// longTitleCutAtABlank the title has 81 characters and the cut after 80 leaves a blank at the end;
// if it stayed, the next pass would trim it and the two decks would differ. In
// dollarRightAfterAContinuationMark the dollar has white space before it only if joining the lines
// puts it there, which decides whether a comment begins.
INSTANTIATE_TEST_SUITE_P (
    simulator, preparedDeck,
    ::testing::Values (
        preparedCase { "stage", { "Circuit name: stage (dc)", ".func half(x) {x/2}", ".subckt d in out", "R1 in out 1k",
                                  "R2 out 0 1k", ".ends", "V1 a 0 {half(4)}", "X1 a b d", "D1 b 0 dm",
                                  ".model dm D(is=1e-14 mfg=OnSemi)", ".op" } },
        preparedCase { "longTitleCutAtABlank", { juce::String::repeatedString ("x", 79) + " y", "R1 a 0 1" } },
        preparedCase { "dollarInsideModelParentheses", { "t", "D1 a 0 dm", ".model dm D( is=1 ($ comment" } },
        preparedCase { "dollarRightAfterAContinuationMark", { "t", "V1a", "+$aaa(", "R1 a 0 1" } },
        preparedCase { "modelValueWithoutAName", { "t", "D1 a 0 dm", ".model dm D(is=1,=2 n=1)" } },
        preparedCase { "modelWordWithTwoEqualSigns", { "t", "D1 a 0 dm", ".model dm D(is=0e-n= 1)" } }),
    [] (const ::testing::TestParamInfo<preparedCase>& info) { return std::string (info.param.name); });

TEST (DeckForms, OnlyTheExactPredefinedFunctionLinesAreTakenForOurs)
{
    spice_prepared_deck once, twice;
    juce::String error;
    ASSERT_TRUE (prepareSpiceDeck ({ "t", "V1 a 0 1", "R1 a 0 1k" }, once, error)) << error;
    auto changed = once.lines;
    changed.set (1, changed[1].replace ("min", "max"));
    EXPECT_FALSE (prepareSpiceDeck (changed, twice, error));
    EXPECT_TRUE (error.contains ("defined twice")) << error;
}
} // namespace tubeforge
