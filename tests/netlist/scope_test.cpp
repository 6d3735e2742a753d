// Names and functions of netlist expressions.

#include "tests/netlist/testcircuits.h"

#include "circuits/spice/netlist/valuecodes.h"
#include "circuits/spice/netlist/variablescope.h"
#include "circuits/spice/tables/pottaper.h"
#include "framework/moduleio.h"

#include <gtest/gtest.h>

namespace tubeforge
{
using namespace test;

namespace
{
// Member order matters: the circuit is built with a pointer to module, so module is declared
// before it and outlives it.
struct scopeFixture
{
    scopeFixture() : circuit (makeNetlistCircuit<rc_lowpass<double>> (&module)) { jNotifier::install (&notes); }
    // Runs before the members are destroyed, so the notifier is uninstalled while notes still
    // exists.
    ~scopeFixture() { jNotifier::install (nullptr); }

    // Without op and dc there are no analysis results to look names up in; VVPP, for example, then
    // counts as unresolved.
    double eval (const juce::String& text, const named_value_list* op = nullptr, const named_value_list* dc = nullptr)
    {
        return circuit->evaluateExpression (text, circuit->modelA.definition.components, op, dc);
    }

    recordingNotifier notes;
    countingModule module;
    std::unique_ptr<rc_lowpass<double>> circuit;
};
} // namespace

TEST (ExpressionScope, ConstantsCodesAndPlainValues)
{
    scopeFixture f;
    EXPECT_DOUBLE_EQ (3.141592653589793, f.eval ("pi"));
    EXPECT_DOUBLE_EQ (3.141592653589793, f.eval ("Pi"));
    EXPECT_DOUBLE_EQ (6.283185307179586, f.eval ("two_pi"));
    EXPECT_DOUBLE_EQ (6.283185307179586, f.eval ("TWOPI"));
    EXPECT_DOUBLE_EQ (10000.0, f.eval ("R1"));
    EXPECT_DOUBLE_EQ (10000.0, f.eval ("r1"));
    EXPECT_NEAR (1e-8, f.eval ("C1"), 1e-20);
    componentCodeFields plus5;
    // Decodes to 1.1e5 with a deviation of 100 adding 5 %: 110000 * 1.05 = 115500.
    plus5.series = 2, plus5.index = 1, plus5.exponent = 5, plus5.deviation = 100;
    // The integer type is what marks the value as a code. The same parameter stored as a double is
    // used directly, as the 4700.0 below shows.
    f.circuit->storeParameter ("R1", (juce::int64) makeResistorCode (plus5), true);
    EXPECT_DOUBLE_EQ (1.155e5, f.eval ("R1"));
    f.circuit->storeParameter ("R1", 4700.0, true);  // a double is taken as it is
    EXPECT_DOUBLE_EQ (4700.0, f.eval ("R1"));
    // Text that is no code gives 0 quietly; the check at the end confirms that no notice was
    // posted.
    f.circuit->storeParameter ("R1", "text", true);
    EXPECT_DOUBLE_EQ (0.0, f.eval ("R1"));
    EXPECT_TRUE (f.notes.texts().isEmpty());
}

TEST (ExpressionScope, PotPositionsGoThroughTheTaper)
{
    scopeFixture f;
    f.circuit->storeParameter ("POSITION_RPOT_TONE", 0.3, true);
    EXPECT_DOUBLE_EQ (potTaperFraction (1, 0.3), f.eval ("POSITION_RPOT_TONE"));
    // The taper is part of the pot's resistor code, not of its position, so changing RPOT_TONE
    // alone moves the result for the same 0.3.
    f.circuit->storeParameter ("RPOT_TONE", (juce::int64) encodeResistorCode (100000.0, 4), true);
    EXPECT_DOUBLE_EQ (potTaperFraction (4, 0.3), f.eval ("POSITION_RPOT_TONE"));
    // Guards the line before: with a taper that left 0.3 unchanged, a scope that skipped the taper
    // would pass as well.
    EXPECT_NE (f.eval ("POSITION_RPOT_TONE"), 0.3);
    // Positions outside 0 to 1 are limited to the ends of the track: 1.7 counts as 1 and -0.2 as
    // 0.
    f.circuit->storeParameter ("POSITION_RPOT_TONE", 1.7, true);
    EXPECT_DOUBLE_EQ (1.0, f.eval ("POSITION_RPOT_TONE"));
    f.circuit->storeParameter ("POSITION_RPOT_TONE", -0.2, true);
    EXPECT_DOUBLE_EQ (0.0, f.eval ("POSITION_RPOT_TONE"));
}

TEST (ExpressionScope, AnalysisResultsAndFunctions)
{
    scopeFixture f;
    // VVPP is listed twice on purpose. The first entry wins: 300 / 0.001 = 300000, where the
    // second would give 1000.
    const named_value_list op { { "VVPP", 300.0 }, { "IR4", 0.001 }, { "VVPP", 1.0 } };
    const named_value_list dc { { "dVdcinput", 1.0 }, { "dIR4", -0.0005 } };
    EXPECT_DOUBLE_EQ (300000.0, f.eval ("VVPP/IR4", &op));
    // Takes names from both lists in one expression: -(-0.0005) / 1.0 = 0.0005.
    EXPECT_DOUBLE_EQ (0.0005, f.eval ("-dIR4/dVdcinput", &op, &dc));
    EXPECT_DOUBLE_EQ (7.0, f.eval ("max(3, 7, 5)"));
    EXPECT_DOUBLE_EQ (2.0, f.eval ("min(2)"));
    // Logarithms of zero and of negative numbers give a large finite value, so no infinity or NaN
    // gets into a netlist value.
    EXPECT_DOUBLE_EQ (-1e9, f.eval ("log(0)"));
    EXPECT_DOUBLE_EQ (-1e9, f.eval ("log(-5)"));
    EXPECT_DOUBLE_EQ (3.0, f.eval ("sqrt(9)"));
    EXPECT_DOUBLE_EQ (2.5, f.eval ("fabs(-2.5)"));
    EXPECT_DOUBLE_EQ (std::exp (1.0), f.eval ("exp(1)"));
    // Has to stand before the two failing expressions, which add a message each.
    EXPECT_TRUE (f.module.messages.isEmpty());
    // A wrong number of arguments is an evaluation error and an incomplete expression a parse
    // error. Both yield 0 and are told to the module, not to the notifier.
    EXPECT_DOUBLE_EQ (0.0, f.eval ("sqrt(4, 9)"));
    EXPECT_DOUBLE_EQ (0.0, f.eval ("1+"));
    ASSERT_EQ (2, f.module.messages.size());
    EXPECT_TRUE (f.module.messages[0].startsWith ("Spice netlist evaluation error: "));
    EXPECT_TRUE (f.module.messages[1].startsWith ("Spice netlist parse error: "));
}

TEST (ExpressionScope, UnresolvedNamesCountAsZeroAndAreReportedOncePerName)
{
    scopeFixture f;
    // PI2 is not one of the spellings of two pi, and VVPP has no operating point to come from, so
    // the sum is 0 + 0 + 2.
    EXPECT_DOUBLE_EQ (2.0, f.eval ("PI2 + VVPP + 2"));
    EXPECT_DOUBLE_EQ (0.0, f.eval ("PI2"));
    // Three lookups failed but only two names, so PI2 is reported just once although it was
    // evaluated twice.
    ASSERT_EQ (2, f.notes.texts().size());
    EXPECT_TRUE (f.notes.texts().contains ("In circuit test_circuit, the variable PI2 could not be resolved. This is "
                                           "probably due to an error is the spice netlist."));
    EXPECT_EQ (juce::String (jNotifier::programTitle), f.notes.entries()[0].title);
}

TEST (ExpressionScope, SourceImpedanceOfTheFeedingCircuit)
{
    scopeFixture f;
    // The placeholder of 2500 differs from the expected 1 ohm, so a result of 1 shows that it was
    // not used.
    f.circuit->modelA.definition.components.push_back ({ "META_OUTZ_RInA", 2500.0, {}, 0.0 });
    f.circuit->storeParameter ("META_OUTZ_RInA", 2500.0, true);
    EXPECT_DOUBLE_EQ (1.0, f.eval ("META_OUTZ_RInA"));  // unconnected
    EXPECT_DOUBLE_EQ (1.0, f.eval ("META_OUTZ_RInX"));  // no such pin

    auto source = makeNetlistCircuit<rc_lowpass<double>>();
    countingRunner failing;
    failing.failing = true;
    source->setSpiceRunner (&failing);
    source->sampleRate = 44100.0;
    wire (*source, 0, *f.circuit, "InA", "n1");
    // The source cannot measure itself: it counts as 1 ohm, an ideal source (never 0 ohm, and not the definition's
    // placeholder either).
    EXPECT_DOUBLE_EQ (1.0, f.eval ("META_OUTZ_RInA"));
    countingRunner working;
    source->setSpiceRunner (&working);
    // The earlier failure is not held on to: once the source has a working runner, the same
    // expression gives a measured value.
    const double measured = f.eval ("META_OUTZ_RInA");
    EXPECT_GT (measured, 1000.0);
    EXPECT_DOUBLE_EQ (static_cast<double> (source->getOutputMeta (0, "outz")), measured);
}

TEST (ExpressionScope, SourceImpedanceOfAModuleInputWhateverTheCaseOfTheKey)
{
    scopeFixture f;
    f.circuit->modelA.definition.components.push_back ({ "META_OUTZ_RInA", 1000.0, {}, 0.0 });
    f.circuit->storeParameter ("META_OUTZ_RInA", 1000.0, true);
    moduleinput<double> input ("moduleinput", 1, juce::ValueTree ("p"), nullptr, nullptr);
    input.declareParameters();
    wire (input, 0, *f.circuit, "InA", "n1");
    // The module input's own 25000 replaces the placeholder of 1000. The key is asked for in
    // capitals here and in small letters in the test above.
    EXPECT_DOUBLE_EQ (25000.0, f.eval ("META_OUTZ_RInA"));
    EXPECT_DOUBLE_EQ (25000.0, static_cast<double> (input.getOutputMeta (0, "OUTZ")));
}

namespace
{
// A component code as each of the integer forms it reaches the scope in.
struct codeForm
{
    const char* name;
    juce::var (*make) (std::int64_t code);
};

// The 32-bit forms drop the upper half of the code, and with a negative deviation the remaining
// number is itself negative. The decoder has to accept that too.
const codeForm codeForms[] = {
    { "Int64", [] (std::int64_t c) { return juce::var (static_cast<juce::int64> (c)); } },
    { "Int32", [] (std::int64_t c) { return juce::var (static_cast<int> (static_cast<std::int32_t> (c))); } },
    { "DecimalText", [] (std::int64_t c) { return juce::var (juce::String (static_cast<juce::int64> (c))); } },
    { "Int32Text", [] (std::int64_t c) { return juce::var (juce::String (static_cast<std::int32_t> (c))); } },
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// codeForm. Without it, failures would print the raw bytes of the struct.
void PrintTo (const codeForm& form, std::ostream* out) { *out << form.name; }

class componentCodeForms : public ::testing::TestWithParam<codeForm>
{
};
} // namespace

TEST_P (componentCodeForms, DecodeToTheSameValue)
{
    const auto& form = GetParam();
    scopeFixture f;
    componentCodeFields minus;
    minus.series = 2, minus.index = 1, minus.exponent = 5, minus.deviation = -100;  // sign bit of the low 32 bits
    struct row
    {
        const char* component;
        std::int64_t code;
        double value;
    };
    // The rows with a deviation of -100 lose 5 %: 110000 becomes 104500 and 6.8e-7 becomes
    // 6.46e-7.
    const row rows[] = {
        { "R1", encodeResistorCode (110000.0, 0), 110000.0 },
        { "R1", makeResistorCode (minus), 1.045e5 },
        { "R1", encodeResistorCode (4700.0, 0), 4700.0 },
        { "C1", makeCapacitorCode (20, 5, 0), 6.8e-7 },
        { "C1", makeCapacitorCode (20, 5, -100), 6.46e-7 },
        { "C1", encodeCapacitorCode (4.7e-9), 4.7e-9 },
    };
    for (const auto& r : rows)
    {
        f.circuit->storeParameter (r.component, form.make (r.code), true);
        // The tolerance is relative, because the values run from 4.7e-9 to 110000 and no single
        // absolute bound would suit both ends.
        EXPECT_NEAR (r.value, f.eval (r.component), r.value * 1e-12) << r.component << " code " << r.code;
    }
}

INSTANTIATE_TEST_SUITE_P (ExpressionScope, componentCodeForms, ::testing::ValuesIn (codeForms),
                          [] (const ::testing::TestParamInfo<codeForm>& info) { return std::string (info.param.name); });

TEST (ExpressionScope, ATextThatIsNoIntegerIsNoCode)
{
    scopeFixture f;
    // A lenient parser would read the leading digits of several of these, such as 1 from "1e5" or
    // 12 from "12.5", and decode them as a code. The last one is all digits but too long for 64
    // bits.
    for (const char* text : { "1e5", "12.5", "", " ", "0x10", "1 2", "12345678901234567890123" })
    {
        f.circuit->storeParameter ("R1", juce::String (text), true);
        EXPECT_DOUBLE_EQ (0.0, f.eval ("R1")) << text;
    }
}
} // namespace tubeforge
