// Decibels, transformation expressions (functions, tapers, errors) and the typing of transformed values.

#include "framework/decibels.h"
#include "framework/expressionlimits.h"
#include "framework/numericvalue.h"
#include "framework/tapers.h"
#include "framework/transformation.h"
#include "platform/notifier.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tubeforge
{
namespace
{
// These tests check the arithmetic between a number or text and the value a circuit uses:
// decibels, transformation expressions, their size limits, number parsing, result types and taper
// names. Expressions that must succeed mostly go through eval, which fails the test on an error,
// while those meant to fail call evaluateTransformation and inspect its error text. A malformed
// flut table takes a third way: it raises an alert through the notifier, reports no error and
// gives back x. A recording notifier is therefore installed wherever alerts are counted.
TEST (Decibels, ConvertWithTheSystemDivisor)
{
    struct row
    {
        double dB, gain;
    } rows[] = {
        { 0.0, 1.0 },
        { 8.656, std::exp (1.0) },
        { -8.656, std::exp (-1.0) },
        { 6.0, std::exp (6.0 / 8.656) },  // 2.00003, not the 1.99526 of 20 log10
        { minusInfinityDb, 0.0 },
    };
    for (auto& r : rows)
        EXPECT_DOUBLE_EQ (decibelsToGain (r.dB), r.gain) << r.dB;
    EXPECT_NEAR (decibelsToGain (6.0), 2.00003, 1e-5);
    EXPECT_EQ (minusInfinityDb, -3.4028234663852886e38);
    EXPECT_DOUBLE_EQ (gainToDecibels (std::exp (1.0)), 8.656);
    EXPECT_DOUBLE_EQ (gainToDecibels (1.0), 0.0);
    // Zero gain has no finite logarithm, so the fixed constant is returned instead. It converts
    // back to exactly 0.
    EXPECT_EQ (gainToDecibels (0.0), minusInfinityDb);
    for (double dB : { -40.0, -3.0, 0.5, 12.0 })
        EXPECT_NEAR (gainToDecibels (decibelsToGain (dB)), dB, 1e-12);
}

// An unexpected error marks the test as failed but does not stop it, so the rest of a table still
// runs.
double eval (const juce::String& text, juce::var x = 0.0)
{
    auto r = evaluateTransformation (text, x);
    EXPECT_TRUE (r.error.isEmpty()) << text << ": " << r.error;
    return r.number;
}

TEST (TransformationFunctions, TableOfCases)
{
    struct row
    {
        // lut drops the fraction of its index and clamps it, so 1.9 picks entry 1 and 7 the last
        // entry. flut interpolates between X, Y pairs and holds the end values: 2.5 lies halfway
        // between (5, 1) and (0, 3) and gives 2.
        const char* expression;
        double x;
        // The log tapers follow k^(2(1 - x)) with x held to 0..1: for k = 0.1 that is 0.01, 0.1
        // and 1 at 0, 0.5 and 1. The inverse ones follow expm1(k x) / expm1(k), which runs from 0
        // to 1.
        double expected;
    } rows[] = {
        { "lut(1.9, 10, 20, 30)", 0, 20 },
        { "lut(-2, 10, 20, 30)", 0, 10 },
        { "lut(7, 10, 20, 30)", 0, 30 },
        { "lut(4)", 0, 4 },
        { "lut(x, 5, 6)", 1, 6 },
        { "flut(5, 0, 0, 10, 100)", 0, 50 },
        { "flut(-1, 0, 0, 10, 100)", 0, 0 },
        { "flut(20, 0, 0, 10, 100)", 0, 100 },
        { "flut(5, 10, 100, 0, 0)", 0, 50 },
        { "flut(15, 0, 0, 10, 100, 20, 0)", 0, 50 },   // ascending by its ends, three points
        { "flut(2.5, 10, 0, 5, 1, 0, 3)", 0, 2 },      // descending, second segment
        { "flut(x, 3, 7)", 100, 7 },                   // one pair: its Y everywhere
        { "flut(x)", 9, 9 },                           // no pairs: x
        { "min(3, 1, 2)", 0, 1 },
        { "max(3, 1, 2)", 0, 3 },
        { "min(x)", 4, 4 },
        { "sin(0)", 0, 0 },
        { "cos(0)", 0, 1 },
        { "tan(0)", 0, 0 },
        { "abs(-2)", 0, 2 },
        { "fabs(-2.5)", 0, 2.5 },
        { "log(0)", 0, -1e9 },
        { "log(-3)", 0, -1e9 },
        { "log(1)", 0, 0 },
        { "exp(0)", 0, 1 },
        { "x * 2 + 1", 3, 7 },
        { "y * 2", 3, 0 },  // unknown symbols read as 0
        { "LogTaperA(0.5)", 0, 0.1 },
        { "LogTaperA(0)", 0, 0.01 },
        { "LogTaperA(1)", 0, 1 },
        { "LogTaperA(3)", 0, 1 },
        { "LogTaperA(-1)", 0, 0.01 },
        { "LogTaperB(0.5)", 0, 0.3 },
        { "LogTaper05(0.5)", 0, 0.05 },
        { "LogTaper10(0.5)", 0, 0.1 },
        { "LogTaper15(0.5)", 0, 0.15 },
        { "LogTaper20(0.5)", 0, 0.2 },
        { "LogTaper25(0.5)", 0, 0.25 },
        { "LogTaper30(0)", 0, 0.09 },
        { "InvLogTaper10(1)", 0, 1 },
        { "InvLogTaper10(0)", 0, 0 },
        { "InvLogTaper10(2)", 0, 1 },
        { "InvLogTaper10(-1)", 0, 0 },
        { "InvLogTaperA(0.5)", 0, std::expm1 (0.05) / std::expm1 (0.1) },
        { "InvLogTaperB(0.5)", 0, std::expm1 (0.15) / std::expm1 (0.3) },
        { "InvLogTaper05(0.5)", 0, std::expm1 (0.025) / std::expm1 (0.05) },
        { "InvLogTaper25(0.5)", 0, std::expm1 (0.125) / std::expm1 (0.25) },
    };
    recordingNotifier notifier;
    scopedNotifier scope (notifier);
    for (auto& r : rows)
        EXPECT_NEAR (eval (r.expression, r.x), r.expected, 1e-12) << r.expression;
    // A malformed flut would alert without an error, and eval would not notice it. The empty list
    // shows that no row went that way.
    EXPECT_TRUE (notifier.entries().empty());
}

TEST (TransformationFunctions, SymbolXReadsBoolsAndStrings)
{
    // true counts as 1 and text is read as a number, so x need not be numeric to be used in
    // arithmetic.
    EXPECT_EQ (eval ("x + 1", true), 2.0);
    EXPECT_EQ (eval ("x + 1", juce::var ("2.5")), 3.5);
    EXPECT_EQ (eval ("x * 3", 2), 6.0);
}

TEST (TransformationFunctions, MalformedFlutAlertsAndGivesX)
{
    recordingNotifier notifier;
    scopedNotifier scope (notifier);

    // After the 5 come three numbers, one pair and a half. The table is refused and x itself, 5,
    // is the result.
    EXPECT_EQ (eval ("flut(5, 0, 0, 10)"), 5.0);
    ASSERT_EQ (notifier.entries().size(), 1u);
    EXPECT_EQ (notifier.entries()[0].what, jNotifier::kind::alert);
    EXPECT_EQ (notifier.entries()[0].text, "Syntax error in function evaluation of spice circuit transformation.");
    EXPECT_EQ (notifier.entries()[0].title, "Tubeforge 4");

    notifier.clear();
    // Twenty pairs are one more than flut takes, so x comes back. The table below with 19 pairs is
    // accepted and gives 30 at 3, which shows where the limit lies.
    juce::String twenty = "flut(3";
    for (int i = 0; i < 20; ++i)
        twenty << ", " << i << ", " << i * 10;
    twenty << ")";
    EXPECT_EQ (eval (twenty), 3.0);
    ASSERT_EQ (notifier.texts(), juce::StringArray ("Syntax error. Too many input pairs in FLUT expression."));

    notifier.clear();
    juce::String nineteen = "flut(3";
    for (int i = 0; i < 19; ++i)
        nineteen << ", " << i << ", " << i * 10;
    nineteen << ")";
    EXPECT_EQ (eval (nineteen), 30.0);
    EXPECT_TRUE (notifier.entries().empty());
}

TEST (TransformationFunctions, ErrorsCarryTheirPrefixes)
{
    struct row
    {
        const char* expression;
        const char* prefix;
        const char* mentions;
    } rows[] = {
        { "sin(1, 2)", "Equation evaluation error: ", "sin" },
        { "nosuch(1)", "Equation evaluation error: ", "nosuch" },
        { "exp()", "Equation evaluation error: ", "exp" },
        { "LogTaperA(1, 2)", "Equation evaluation error: ", "LogTaperA" },
        { "Log(1)", "Equation evaluation error: ", "Log" },  // names are case-sensitive
        { "x * (2", "Equation parse error: ", "" },
    };
    for (auto& r : rows)
    {
        const auto result = evaluateTransformation (r.expression, 3.0);
        EXPECT_TRUE (result.error.startsWith (r.prefix)) << r.expression << ": " << result.error;
        // Something must follow the prefix, so that the user learns more than that there was an
        // error.
        EXPECT_GT (result.error.length(), juce::String (r.prefix).length()) << r.expression;
        EXPECT_TRUE (result.error.contains (r.mentions)) << result.error;
        // An error gives 0, not x. Evaluating at 3 keeps the two apart.
        EXPECT_EQ (result.number, 0.0) << r.expression;
    }
}

juce::String nested (int levels, const juce::String& inner = "x")
{
    return juce::String::repeatedString ("(", levels) + inner + juce::String::repeatedString (")", levels);
}

TEST (TransformationLimits, TextsThatWouldExhaustTheStackAreParseErrors)
{
    // The chain has no brackets at all, so a check on bracket depth alone would let it through.
    juce::String chain ("x");
    for (int i = 0; i < 50000; ++i)
        chain << "+x";
    // The second text is one level over the nesting limit, and the last is one character over the
    // length limit.
    for (const auto& text : { nested (100000), nested (maxExpressionNesting + 1), chain,
                              juce::String::repeatedString ("-", maxExpressionLength) + "x" })
    {
        const auto result = evaluateTransformation (text, 3.0);
        EXPECT_TRUE (result.error.startsWith ("Equation parse error: the expression ")) << result.error;
        EXPECT_EQ (result.number, 0.0);
    }
    // Within the limits the same forms still work.
    EXPECT_EQ (evaluateTransformation (nested (maxExpressionNesting), 3.0).number, 3.0);
    EXPECT_EQ (evaluateTransformation ("x" + juce::String::repeatedString ("+x", 2000), 1.0).number, 2001.0);
    // Two groups side by side, each at the limit, are accepted: closing brackets lower the depth
    // again, so it is the deepest level that counts and not the number of brackets. An empty
    // result means no problem.
    EXPECT_EQ (expressionTextProblem (nested (maxExpressionNesting, "x") + "+" + nested (maxExpressionNesting)), "");
}

TEST (NumericValues, OnlyFiniteNumbersAndTextThatIsOnePass)
{
    const struct
    {
        // Text has to be a number from end to end, apart from spaces around it. Hexadecimal, nan
        // and infinities are refused, and so is 1e999, which overflows a double.
        juce::var value;
        bool accepted;
        double number;
    } rows[] = {
        { 3, true, 3.0 },           { (juce::int64) -7, true, -7.0 }, { 2.5, true, 2.5 },     { true, true, 1.0 },
        { "1.5", true, 1.5 },       { " -3e2 ", true, -300.0 },       { "+4", true, 4.0 },    { "abc", false, 0 },
        { "++", false, 0 },         { "1.5x", false, 0 },             { "", false, 0 },       { "nan", false, 0 },
        { "inf", false, 0 },        { "-Infinity", false, 0 },        { "0x10", false, 0 },   { "1e999", false, 0 },
        { std::nan (""), false, 0 }, { HUGE_VAL, false, 0 },          { juce::var(), false, 0 },
    };
    for (auto& row : rows)
    {
        double number = -1.0;
        EXPECT_EQ (finiteNumberOf (row.value, number), row.accepted) << row.value.toString();
        // The number is compared only on success, as its content after a refusal is left open.
        if (row.accepted)
            EXPECT_EQ (number, row.number) << row.value.toString();
    }
}

TEST (TransformationTyping, NumberTakesTheTypeOfTheValue)
{
    struct row
    {
        // An int target rounds to nearest with halves to even, so 1.5 and 2.5 both give 2, and
        // 1e12 is held at the largest int. An int64 target cuts the fraction off, so 1.9 gives 1.
        double number;
        juce::var value;
        juce::var expected;
    } rows[] = {
        { 1.5, 3.0, 1.5 },
        { 1.5, 3, 2 },             // halfway to even
        { 2.5, 5, 2 },             // halfway to even
        { 2.6, 5, 3 },
        { -1.5, 1, -2 },
        { 1.9, (juce::int64) 3, (juce::int64) 1 },     // int64: truncated
        { -1.9, (juce::int64) 3, (juce::int64) -1 },
        { 7.0, "text", "text" },   // other types keep their value
        { 7.0, true, true },
        { 1e12, 1, std::numeric_limits<int>::max() },
    };
    for (auto& r : rows)
    {
        const auto v = typeTransformedValue (r.number, r.value);
        EXPECT_TRUE (v.hasSameTypeAs (r.expected)) << r.number;
        EXPECT_TRUE (v.equalsWithSameType (r.expected)) << r.number << " -> " << v.toString();
    }
    EXPECT_TRUE (typeTransformedValue (1.0, juce::var()).isVoid());
}

TEST (Tapers, NamesAndParameters)
{
    struct row
    {
        const char* name;
        double k;
        bool inverse;
    } rows[] = { { "LogTaperA", 0.1, false },      { "LogTaperB", 0.3, false },     { "LogTaper05", 0.05, false },
                 { "LogTaper30", 0.3, false },     { "InvLogTaperA", 0.1, true },   { "InvLogTaper15", 0.15, true },
                 { "InvLogTaper20", 0.2, true },   { "LogTaper35", 0.0, false },    { "logtapera", 0.0, false },
                 { "InvLogTaperC", 0.0, true } };
    for (auto& r : rows)
    {
        // The flag starts as the opposite of what is expected, so a function that failed to write
        // it would be caught.
        bool inverse = ! r.inverse;
        EXPECT_EQ (taperParameterForName (r.name, inverse), r.k) << r.name;
        // A parameter of 0 means the name is unknown, and the flag is then not checked.
        if (r.k > 0)
            EXPECT_EQ (inverse, r.inverse) << r.name;
    }
    // exp(k) - 1 is the divisor of the inverse tapers, compared here with fixed digits for k =
    // 0.05 and 0.3.
    EXPECT_NEAR (std::exp (0.05) - 1.0, 0.05127109637602412, 1e-15);
    EXPECT_NEAR (std::exp (0.30) - 1.0, 0.3498588075760032, 1e-15);
}
} // namespace
} // namespace tubeforge
