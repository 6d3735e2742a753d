// Hostile decks: every form the simulator would read as a command, script, file inclusion or bomb is refused before
// the simulator sees it, nothing appears on disk, and the next good deck still runs.

#include "circuits/spice/simulator/deck.h"
#include "circuits/spice/simulator/simulator.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace tubeforge
{
namespace
{
// Runs two tables of decks against the filter and the simulator adapter. A hostile row is built by
// the helpers below, gets real file paths in the fixture, and is then handed to prepareSpiceDeck
// and to two of the adapter's run functions; a run of the good deck before and after shows whether
// the refusal left anything behind. Harmless rows take the same route but must solve to a known
// voltage. The tests share process-wide state, the working directory and the adapter's last error,
// so the directory is restored after a case and the error is read right after the call it belongs
// to.
const juce::StringArray goodDeck { "good", "V1 in 0 12", "R1 in mid 10k", "R2 mid 0 4.7k" };
// Must stay above the table of hostile cases: the table's initialisers read it through
// withGoodCircuit, and objects of one source file are initialised in the order they are written.
const juce::StringArray goodCircuit { "V1 a 0 1", "R1 a 0 1k" };
// Written to the file that SECRET stands for, and searched for in the error message, where it
// would show that the file had been read.
const char* const secretText = "secret-text-of-a-private-file";

// "MARK" in a line becomes a file in the test's folder that a shell command would create; "SECRET" a file that an
// inclusion would read.
struct hostileCase
{
    const char* name;
    // Called once the test runs; it returns a new array, so the fixture can replace the
    // placeholders without touching the table.
    std::function<juce::StringArray()> lines;
};

juce::StringArray withGoodCircuit (juce::StringArray lines)
{
    // Both inserts go to index 1, hence the reverse order: title, rest becomes title, R1, rest and
    // then title, V1, R1, rest. The array must already hold its title at index 0.
    lines.insert (1, goodCircuit[1]);
    lines.insert (1, goodCircuit[0]);
    return lines;
}

hostileCase lines (const char* name, juce::StringArray deck)
{
    // The closure keeps its own copy of the deck, because the parameter is gone by the time the
    // test calls it.
    return { name, [deck] { return deck; } };
}

// A title, the good circuit, then the given lines.
hostileCase after (const char* name, juce::StringArray tail)
{
    // The title has to be in place first, since withGoodCircuit inserts behind index 0.
    tail.insert (0, "hostile");
    return lines (name, withGoodCircuit (tail));
}

hostileCase control (const char* name, const char* opening)
{
    // If the opening line did start a control block, the shell command inside it would create the
    // MARK file, which the test looks for.
    return after (name, { opening, "shell touch MARK", ".endc" });
}

// Subcircuit "s0" holds one resistor; "sK" holds `fanOut` instances of "s(K-1)", for K up to `levels`.
juce::StringArray fanOutDeck (int levels, int fanOut)
{
    juce::StringArray d { "fan-out", ".subckt s0 a b", "R1 a b 1k", ".ends" };
    // The text grows by fanOut + 2 lines a level while the expanded circuit grows by a factor of
    // fanOut. With 5 levels of 10 instances the deck has 66 lines but stands for 10^5 = 100000
    // resistors.
    for (int level = 1; level <= levels; ++level)
    {
        d.add (".subckt s" + juce::String (level) + " a b");
        for (int i = 0; i < fanOut; ++i)
            d.add ("X" + juce::String (i) + " a b s" + juce::String (level - 1));
        d.add (".ends");
    }
    d.addArray ({ "X1 a 0 s" + juce::String (levels), "V1 a 0 1" });
    return d;
}

// Functions f1 ... fN, each calling the one before `calls` times; f0 is plain.
juce::StringArray functionChainDeck (int length, int calls)
{
    juce::StringArray d { "functions", ".func f0(x) {x+1}" };
    // Each level multiplies the expanded text by `calls`: a length of 9 with 4 calls leads to 4^9
    // = 262144 copies of the body of f0. With one call a level the chain gets deep but not wide.
    for (int i = 1; i <= length; ++i)
    {
        juce::StringArray uses;
        for (int c = 0; c < calls; ++c)
            uses.add ("f" + juce::String (i - 1) + "(x)");
        d.add (".func f" + juce::String (i) + "(x) {" + uses.joinIntoString ("+") + "}");
    }
    d.addArray ({ "V1 a 0 1", "R1 a 0 {f" + juce::String (length) + "(1)}" });
    return d;
}

juce::StringArray manyLines (int count)
{
    juce::StringArray d { "many", "V1 a 0 1" };
    // Each line is an ordinary resistor with a name of its own, so it is the quantity that is
    // refused and not the form.
    for (int i = 0; i < count; ++i)
        d.add ("R" + juce::String (i) + " a 0 1meg");
    return d;
}

juce::StringArray longLine (bool throughContinuations)
{
    juce::StringArray d { "long", "V1 a 0 1", "B1 a 0 I=V(a)" };
    // Both variants describe the same element of 13 + 3000 * 7 = 21013 characters. With
    // continuations no single line has more than 13, so the length must be measured after joining.
    // In "+ +V(a)*0" the first plus is the continuation mark and the second the addition.
    for (int i = 0; i < 3000; ++i)
        if (throughContinuations)
            d.add ("+ +V(a)*0");
        else
            d.getReference (2) += "+V(a)*0";
    return d;
}

// The rows for bombs are chosen around the bounds. A fan-out of 71 over two levels gives 71 * 71 =
// 5041 resistors, just beyond the 5000 allowed, where 70 would give 4900 and pass. The chains of
// 12 with a single call or instance a level stay tiny when expanded and break the depth bound
// instead. A new row needs a name not yet used in the table.
const hostileCase hostileCases[] = {
    // Control blocks: ngspice opens one at every card that starts with ".control", whatever follows and however
    // it is written.
    control ("controlWithSuffix", ".controlx"),
    control ("controlUpperCaseWithSuffix", ".CONTROLS"),
    control ("controlWithEquals", ".control="),
    control ("controlIndented", "   .controlz"),
    control ("controlIndentedByTab", "\t.control"),
    control ("controlWithParenthesis", ".Control("),
    control ("controlPlain", ".control"),
    after ("endcAlone", { ".endc" }),
    after ("shellWithoutBlock", { "shell touch MARK" }),
    after ("carriageReturnStartsALine", { "R9 a 0 1k\rshell touch MARK" }),
    lines ("continuationRightAfterTheTitle", { "hostile", "+.control", "shell touch MARK", ".endc", "V1 a 0 1" }),
    // Scripts: a first line starting with "*ng_script" makes every line a command.
    lines ("scriptTitle", { "*ng_script", "shell touch MARK", "V1 a 0 1", "R1 a 0 1k" }),
    lines ("scriptTitleIndentedInCapitals", { "  *NG_SCRIPTx", "shell touch MARK", "V1 a 0 1", "R1 a 0 1k" }),
    lines ("scriptInOneCallerLine", { "*ng_script\nshell touch MARK\nV1 a 0 1\nR1 a 0 1k" }),
    // File inclusion: ".inc" and ".lib" by prefix.
    after ("include", { ".include SECRET" }),
    after ("includeInCapitals", { ".INCLUDE SECRET" }),
    after ("incWithSuffix", { ".incx SECRET" }),
    after ("includesPlural", { ".includes SECRET" }),
    after ("incWithComma", { ".inc,SECRET" }),
    after ("incIndented", { "  .inc SECRET" }),
    after ("librarySection", { ".lib SECRET section" }),
    after ("libraryWithSuffix", { ".libx SECRET" }),
    after ("libraryEnd", { ".endl" }),
    // Other cards and element kinds the engine does not use.
    after ("conditional", { ".if (1)", "R2 a 0 1k", ".endif" }),
    after ("titleCard", { ".title shell" }),
    after ("globalCard", { ".global a" }),
    after ("unknownCard", { ".exec shell touch MARK" }),
    after ("codeModelElement", { "A1 [a] [b] src" }),
    after ("codeModelReadingAFile", { "D2 a 0 src", ".model src filesource(file=SECRET)" }),
    after ("deviceOfACompiledModel", { "N1 a 0 dev" }),
    after ("switchElement", { "S1 a 0 a 0 sw" }),
    after ("hashComment", { "# shell touch MARK" }),
    after ("controlCharacter", { juce::String ("R2 a 0 1k") + juce::String::charToString (1) }),
    after ("characterOutsideAscii", { juce::String::fromUTF8 ("R2 a 0 1k\xce\xa9") }),
    after ("elementNameWithRedirection", { "R2>MARK a 0 1k" }),
    // Function bombs: ngspice crashes on a function that calls itself.
    after ("functionCallsItself", { ".func f(x) {f(x)+1}" }),
    after ("functionsCallEachOther", { ".func f(x) {g(x)+1}", ".func g(x) {f(x)*2}" }),
    after ("functionCallsItselfThroughThree", { ".func f(x) {g(x)}", ".func g(x) {h(x)}", ".func h(x) {f(x)}" }),
    after ("functionRedefinesAPredefinedOne", { ".func pwr(x,a) {pwrs(x,a)}" }),
    after ("functionShadowsABuiltIn", { ".func sin(x) {sin(x)}" }),
    after ("functionDefinedTwice", { ".func f(x) {x}", ".func F(y) {y}" }),
    after ("functionWithoutParameterList", { ".func f {1}" }),
    lines ("functionChainTooDeep", functionChainDeck (12, 1)),
    lines ("functionsGrowingExponentially", functionChainDeck (9, 4)),
    // Subcircuit bombs.
    lines ("subcircuitFanOut", fanOutDeck (5, 10)),
    lines ("subcircuitFanOutJustOverTheBound", fanOutDeck (2, 71)),
    lines ("subcircuitsNestedTooDeep", fanOutDeck (12, 1)),
    lines ("subcircuitInstantiatesItself", { "rec", ".subckt s a b", "X1 a b s", "R1 a b 1", ".ends", "X1 a 0 s", "V1 a 0 1" }),
    lines ("subcircuitsInstantiateEachOther",
           { "rec", ".subckt s a b", "X1 a b t", ".ends", ".subckt t a b", "X1 a b s", ".ends", "X1 a 0 s", "V1 a 0 1" }),
    after ("subcircuitWithoutEnd", { ".subckt s a b", "R2 a b 1" }),
    after ("endWithoutSubcircuit", { ".ends" }),
    // Size.
    lines ("tooManyLines", manyLines (25000)),
    lines ("lineTooLong", longLine (false)),
    lines ("lineTooLongThroughContinuations", longLine (true)),
};

void PrintTo (const hostileCase& c, std::ostream* os)
{
    *os << c.name;
}

// GoogleTest accepts only letters, digits and underscores here and stops the program on a
// duplicate name.
std::string caseName (const ::testing::TestParamInfo<hostileCase>& info)
{
    return info.param.name;
}

// The test's folder is the working directory while the case runs (relative shell commands land there).
class hostileDeck : public ::testing::TestWithParam<hostileCase>
{
protected:
    void SetUp() override
    {
        // Saved before anything can fail: after a fatal failure in SetUp the test body is skipped
        // but TearDown still runs and needs this value.
        previous = juce::File::getCurrentWorkingDirectory();
        ASSERT_TRUE (folder.path().setAsCurrentWorkingDirectory());
        // Written before the test takes its first listing, so the file appears in both listings
        // and does not count as new.
        ASSERT_TRUE (folder.file ("secret.txt").replaceWithText (secretText));
    }

    // Runs before the fixture's members are destroyed, so the process has left the folder by then.
    // Windows does not let the working directory of a running process be removed.
    void TearDown() override { previous.setAsCurrentWorkingDirectory(); }

    juce::StringArray deck() const
    {
        // The paths can only be filled in here, because the folder belongs to the fixture object
        // of one test while the table is built at program start. The replacement is
        // case-sensitive, so placeholders have to be written in capitals.
        auto d = GetParam().lines();
        for (auto& line : d)
            line = line.replace ("MARK", folder.file ("made").getFullPathName())
                       .replace ("SECRET", folder.file ("secret.txt").getFullPathName());
        return d;
    }

    juce::StringArray filesInFolder() const
    {
        juce::StringArray names;
        // Searches subfolders too and reports relative paths; hidden files are left out of the
        // comparison.
        for (auto& f : folder.path().findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles,
                                                     true, "*"))
            names.add (f.getRelativePathFrom (folder.path()));
        // The order in which a directory is read is not fixed, and the listings are compared
        // element by element.
        names.sort (false);
        return names;
    }

    test::temporaryFolder folder;
    juce::File previous;
};

named_value_list runGood()
{
    named_value_list op;
    // Not fatal, as an ASSERT cannot be used in a function that returns a value. A failed run is
    // reported here, and the caller checks the size of the result before it uses it.
    EXPECT_EQ (0, spiceRunOperatingPoint (goodDeck, &op)) << spiceLastError().message;
    return op;
}
} // namespace

TEST_P (hostileDeck, isRefusedBeforeTheSimulatorAndLeavesNoFile)
{
    const auto reference = runGood();
    // An empty reference would let the comparison at the end pass without comparing a single
    // value.
    ASSERT_FALSE (reference.empty());
    // Taken after the good run, so that only what happens during the hostile calls can make a
    // difference.
    const auto before = filesInFolder();
    const auto lines = deck();

    spice_prepared_deck prepared;
    juce::String problem;
    // Asks the filter directly first, which separates a deck the filter lets through from an
    // adapter that handles a refusal wrongly.
    EXPECT_FALSE (prepareSpiceDeck (lines, prepared, problem));
    EXPECT_TRUE (problem.isNotEmpty());

    // The adapter refuses it with the code of a deck it never handed on.
    named_value_list op { { "stale", 1.0 } };
    EXPECT_EQ ((int) spiceErrorDeck, spiceRunOperatingPoint (lines, &op));
    // Copied at once, because the DC transfer further down fails as well and reports through the
    // same last error.
    const auto error = spiceLastError();
    EXPECT_EQ ((int) spiceErrorDeck, error.code);
    EXPECT_TRUE (error.message.startsWith ("Spice netlist parse error: ")) << error.message;
    EXPECT_FALSE (error.message.contains (secretText)) << error.message;
    // Even a line of 21013 characters must not be quoted in full in the message.
    EXPECT_LT (error.message.length(), 400) << error.message;
    dc_transfer_result dc;
    dc.mode = 6;
    dc.stepCount = 4;
    // The second way into the simulator has to refuse the same deck with the same code.
    EXPECT_EQ ((int) spiceErrorDeck, spiceRunDcTransfer (lines, &dc));

    // Compared before the good deck runs again, so files from that run cannot be mistaken for
    // traces of the hostile one.
    EXPECT_EQ (before, filesInFolder());
    EXPECT_FALSE (folder.file ("made").exists());

    // The next good deck still runs and gives the same values.
    const auto after = runGood();
    // Fatal, since the loop uses the reference's size to index both lists.
    ASSERT_EQ (reference.size(), after.size());
    for (size_t i = 0; i < reference.size(); ++i)
    {
        EXPECT_EQ (reference[i].name, after[i].name);
        // Exact equality is intended: the same deck is solved twice, so even a small difference
        // means that the refused deck changed some state in between.
        EXPECT_EQ (reference[i].value, after[i].value);
    }
}

INSTANTIATE_TEST_SUITE_P (simulator, hostileDeck, ::testing::ValuesIn (hostileCases), caseName);

TEST (HostileNames, aSweptSourceNameThatIsNotPlainIsRefusedBeforeTheDeckIsRead)
{
    const juce::StringArray deck { "t", "V1 a 0 1", "R1 a 0 1k" };
    spice_sweep_table table;
    // Besides a redirection and a command separator, a name with a blank and an empty one must be
    // refused.
    for (auto* name : { "V1>out.txt", "V1;shell", "V1 0", "" })
    {
        EXPECT_EQ ((int) spiceErrorDeck, spiceDcSweep (deck, name, 0, 1, 0.5, table)) << name;
        EXPECT_TRUE (spiceLastError().message.contains ("not a plain element name")) << spiceLastError().message;
    }
    // The same deck with a plain name succeeds, which shows that the name caused the refusals
    // above.
    EXPECT_EQ (0, spiceDcSweep (deck, "V1", 0, 1, 0.5, table)) << spiceLastError().message;
    // Both ends belong to the sweep: 0, 0.5 and 1 make three points.
    EXPECT_EQ (3u, table.sweep.size());
}

// The neighbours of the hostile forms that are ordinary netlist text: accepted, and they solve.
struct harmlessCase
{
    const char* name;
    juce::StringArray lines;
    const char* node;  // a node whose voltage the operating point must hold
    double volts;
};

void PrintTo (const harmlessCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string harmlessName (const ::testing::TestParamInfo<harmlessCase>& info)
{
    return info.param.name;
}

class harmlessDeck : public ::testing::TestWithParam<harmlessCase>
{
};

TEST_P (harmlessDeck, isAcceptedAndSolves)
{
    spice_prepared_deck prepared;
    juce::String problem;
    ASSERT_TRUE (prepareSpiceDeck (GetParam().lines, prepared, problem)) << problem;
    // Holds for titles such as ".control" and "*ng_script" too, which become comments instead of
    // being refused.
    EXPECT_TRUE (prepared.lines[0].startsWith ("* ")) << prepared.lines[0];
    named_value_list op;
    // The run gets the lines as written, not the prepared ones, so the adapter's own preparation
    // is covered as well.
    ASSERT_EQ (0, spiceRunOperatingPoint (GetParam().lines, &op)) << spiceLastError().message;
    bool found = false;
    // Node voltages are listed as "V" followed by the node's name, compared without regard to
    // case: node "b" is found as "Vb" or "v(b)" would not be.
    for (auto& v : op)
        if (v.name.equalsIgnoreCase (juce::String ("V") + GetParam().node))
        {
            found = true;
            EXPECT_NEAR (GetParam().volts, v.value, 1e-6);
        }
    // Without this check a result that lacks the node would pass, because the comparison inside
    // the loop would never run.
    EXPECT_TRUE (found);
}

// Most rows are a divider of two 1k resistors on 2 V, which gives 1 V at b. In
// parametersAndFunctions LIMIT(8, 0, 4) yields 4 V and quarter(4k) halves 4k twice to 1k, equal to
// rtop, so b is at 2 V. In modelCards node a is held at 12 V by the source, so the row tests that
// the cards are accepted and the circuit solves, not the device currents. windowsLineEnds passes a
// whole deck as one string, which has to be split into lines.
INSTANTIATE_TEST_SUITE_P (
    simulator, harmlessDeck,
    ::testing::Values (
        harmlessCase { "scriptMarkerAsTitle", { "*ng_script", "V1 a 0 2", "R1 a b 1k", "R2 b 0 1k" }, "b", 1.0 },
        harmlessCase { "controlCardAsTitle", { ".control", "V1 a 0 2", "R1 a b 1k", "R2 b 0 1k" }, "b", 1.0 },
        harmlessCase { "commentsOfEveryForm",
                       { "t", "* .control", "$ .include x", "; .lib x", "*ng_script", "V1 a 0 2 ; .control",
                         "R1 a b 1k $ .include x", "R2 b 0 1k" },
                       "b", 1.0 },
        harmlessCase { "continuationAfterAComment", { "t", "V1 a 0 2", "R1 a b", "* a comment", "+ 1k", "R2 b 0 1k" }, "b", 1.0 },
        harmlessCase { "windowsLineEnds", { "t\r\nV1 a 0 2\r\nR1 a b 1k\r\nR2 b 0 1k\r\n" }, "b", 1.0 },
        harmlessCase { "analysisOutputAndEndCardsAreDropped",
                       { "t", "V1 a 0 2", "R1 a b 1k", "R2 b 0 1k", ".options reltol=1e-4", ".tran 1u 1m", ".print v(b)",
                         ".op", ".END" },
                       "b", 1.0 },
        harmlessCase { "parametersAndFunctions",
                       { "t", ".param rtop=1k", ".func half(x) {x/2}", ".func quarter(x) {half(half(x))}",
                         "V1 a 0 {LIMIT(8, 0, 4)}", "R1 a b {rtop}", "R2 b 0 {quarter(4k)}" },
                       "b", 2.0 },
        harmlessCase { "subcircuitWithDottedNames",
                       { "t", ".subckt half in out", "R1.top in out 1k", "R2.bottom out 0 1k", ".ends half", "V1 a 0 2",
                         "X1.u1 a b half" },
                       "b", 1.0 },
        harmlessCase { "modelCards",
                       { "t", "V1 a 0 12", "R1 a b 10k", "D1 b 0 dmod", ".model dmod D(is=1e-14 mfg=OnSemi)", "Q1 a b e qmod",
                         ".model qmod NPN(bf=100)", "R3 e 0 1meg" },
                       "a", 12.0 }),
    harmlessName);
} // namespace tubeforge
