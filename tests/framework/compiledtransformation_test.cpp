// Transformation expressions compiled where they are bound: a circuit's transformed value is, bit for bit, what the
// parsed expression evaluates to, for every kind of term the compiler takes; text it does not take is evaluated as
// before (its errors and alerts included).

#include "fakes.h"
#include "framework/compiledtransformation.h"
#include "framework/transformation.h"
#include "platform/notifier.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace tubeforge
{
namespace
{
using test::fakeModule;
using test::passFloat;

std::uint64_t bitsOf (double v)
{
    std::uint64_t b;
    std::memcpy (&b, &v, sizeof b);
    return b;
}

const double values[] = { -2.0, -1.0, -0.5, 0.0, 0.1, 0.25, 0.5, 0.75, 1.0, 2.5, 10.0 };

TEST (compiledTransformation, evaluatesBitForBitAsTheParsedExpression)
{
    const char* const expressions[] = {
        "x",
        "x/400",
        "x*0.001",
        "(1+1.6*x*(1-x)+0.16*x)*exp(-0.62*x)",
        "14*x",
        "1-x",
        "x-20",
        "min(1, 10*x)",
        "max(x, 0.2, -x)",
        "-x + -(2 * x) - -3",
        "x / 0",
        "x / (x - x)",
        "y * 2 + x",
        "LogTaperA(x) * 100000",
        "InvLogTaper10(x)",
        "LogTaper30(1 - x)",
        "lut(x * 3, 10, 20, 30)",
        "flut(x, 0, 0, 0.5, 10, 1, 100)",
        "flut(x, 1, 3, 0, 7)",
        "flut(x)",
        "sin(x) + cos(x) * tan(x / 3)",
        "abs(x) - fabs(x - 1)",
        "log(x) + exp(x / 4)",
        "x" "+x+x+x+x+x+x+x+x+x+x+x+x+x+x+x+x+x+x+x+x+x+x+x+x+x+x+x+x+x+x+x" " * 1e-3",
        "min(max(min(max(x, -1), 2), 0), max(log(abs(x) + 1), 0.5))",
    };
    int compared = 0;
    for (const auto* text : expressions)
    {
        const compiledTransformation compiled (text);
        ASSERT_TRUE (compiled.isCompiled()) << text;
        for (double x : values)
        {
            const auto parsed = evaluateTransformation (text, x);
            ASSERT_TRUE (parsed.error.isEmpty()) << text;
            EXPECT_EQ (bitsOf (compiled.evaluate (x)), bitsOf (parsed.number)) << text << " at x = " << x << ": "
                                                                              << compiled.evaluate (x) << " against "
                                                                              << parsed.number;
            // And where a circuit transforms its stored value.
            passFloat c ("t");
            c.storeParameter ("p", x, true);
            c.setTransformation ("p", text, true);
            EXPECT_EQ (bitsOf ((double) c.getParameterValue ("p")), bitsOf (parsed.number)) << text << " at " << x;
            ++compared;
        }
    }
    EXPECT_EQ (compared, 25 * 11);
}

// Text the compiler refuses keeps the parsed evaluation: its value, its errors and its alerts.
TEST (compiledTransformation, refusedTextIsEvaluatedAsBefore)
{
    struct row
    {
        const char* expression;
        bool error;  // the parsed evaluation reports an error
        bool alert;  // it alerts (a malformed table)
    } rows[] = {
        { "x * (", true, false },
        { "nosuch(x)", true, false },
        { "sin(x, 2)", true, false },
        { "min()", true, false },
        { "flut(x, 1)", false, true },
        { "flut(x, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14,"
          " 15, 15, 16, 16, 17, 17, 18, 18, 19, 19)",
          false, true },
        { "a.b + x", true, false },
    };
    for (const auto& r : rows)
    {
        EXPECT_FALSE (compiledTransformation (r.expression).isCompiled()) << r.expression;
        recordingNotifier notifier;
        scopedNotifier scope (notifier);
        fakeModule module;
        passFloat c ("t", 1, juce::ValueTree ("p"), nullptr, &module);
        c.storeParameter ("p", 0.75, true);
        c.setTransformation ("p", r.expression, true);
        const double transformed = c.getParameterValue ("p");
        const auto parsed = evaluateTransformation (r.expression, 0.75);
        EXPECT_EQ (bitsOf (transformed), bitsOf (parsed.number)) << r.expression;
        EXPECT_EQ (module.messages.size(), r.error ? 1 : 0) << r.expression;
        // The parsed evaluation above alerted once more.
        EXPECT_EQ (notifier.entries().size(), r.alert ? 2u : 0u) << r.expression;
    }
}
} // namespace
} // namespace tubeforge
