/*
 * Evaluates a transformation expression for a stored value and fits the number back to that
 * value's type. evaluateTransformation checks the text, parses it and evaluates it in a
 * parametertransformationscope, which answers for x and the named functions, the two table lookups
 * among them. typeTransformedValue is a separate step for the caller, who should look at the
 * result's error first, since a failed evaluation also leaves a number.
 */
#include "framework/transformation.h"

#include "framework/expressionlimits.h"
#include "framework/tapers.h"
#include "platform/notifier.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tubeforge
{
namespace
{
constexpr int maxFlutPairs = 19;
} // namespace

// count includes the index itself: lut (1.7, 10, 20, 30) has three values, truncates to index 1
// and gives 20, while an index of 5 is limited to 2 and gives 30.
double lutLookup (const double* arguments, int count)
{
    const int values = count - 1;
    if (values <= 0)
        return arguments[0];
    // NaN selects the first value. The limiting is done in double, before the cast, because an
    // index outside the range of int has no defined conversion.
    const double index = std::isnan (arguments[0]) ? 0.0 : std::trunc (arguments[0]);
    const int i = (int) juce::jlimit (0.0, (double) (values - 1), index);
    return arguments[1 + i];
}

juce::Expression parametertransformationscope::getSymbolValue (const juce::String& symbol) const
{
    if (symbol == "x")
        return juce::Expression (static_cast<double> (value));
    return juce::Expression (0.0);  // any other symbol reads as 0
}

double parametertransformationscope::evaluateFunction (const juce::String& name, const double* args, int n) const
{
    // The functions in this group read at least one argument, so a call without arguments goes on
    // to the base class and its error.
    if (n >= 1)
    {
        if (name == "min")
            return *std::min_element (args, args + n);
        if (name == "max")
            return *std::max_element (args, args + n);
        if (name == "lut")
            return lutLookup (args, n);
        if (name == "flut")
            return flutLookup (args, n);
    }
    if (n == 1)
    {
        const double x = args[0];
        if (name == "sin")
            return std::sin (x);
        if (name == "cos")
            return std::cos (x);
        if (name == "tan")
            return std::tan (x);
        if (name == "abs" || name == "fabs")
            return std::abs (x);
        // Zero, negative numbers and NaN give a large negative number, which keeps infinity and
        // NaN out of the rest of the expression.
        if (name == "log")
            return x > 0.0 ? std::log (x) : -1e9;
        if (name == "exp")
            return std::exp (x);
        bool inverse = false;
        if (const double k = taperParameterForName (name, inverse); k > 0.0)
            return inverse ? inverseLogTaper (k, x) : logTaper (k, x);
    }
    // Everything else fails with the framework's own error naming the function.
    return juce::Expression::Scope::evaluateFunction (name, args, n);
}

double flutLookup (const double* args, int count)
{
    const double x = args[0];
    const int rest = count - 1;
    if (rest % 2 != 0)
    {
        jNotifier::showAlert ("Syntax error in function evaluation of spice circuit transformation.",
                              jNotifier::programTitle);
        return x;
    }
    const int pairs = rest / 2;
    if (pairs > maxFlutPairs)
    {
        jNotifier::showAlert ("Syntax error. Too many input pairs in FLUT expression.", jNotifier::programTitle);
        return x;
    }
    if (pairs == 0)
        return x;

    auto X = [args] (int i) { return args[1 + 2 * i]; };
    auto Y = [args] (int i) { return args[2 + 2 * i]; };
    const int last = pairs - 1;

    // Only the first and last X decide the direction; the ones between are taken to follow it. A
    // single pair counts as ascending and gives its Y for any x.
    if (X (0) > X (last))  // descending table
    {
        if (x >= X (0))
            return Y (0);
        if (x <= X (last))
            return Y (last);
        for (int i = 1; i <= last; ++i)
            if (x >= X (i))
            {
                const double t = (x - X (i)) / (X (i - 1) - X (i));
                return t * Y (i - 1) + (1.0 - t) * Y (i);
            }
        return Y (last);
    }

    if (x <= X (0))
        return Y (0);
    if (x >= X (last))
        return Y (last);
    // Stops at the first X not below x, so the X before it is strictly smaller and the division
    // cannot be by zero, even with repeated X values. For flut (2.5, 0, 0, 2, 10, 4, 30) it stops
    // at 4 with t = 0.75 and gives 0.75 * 10 + 0.25 * 30 = 15.
    for (int i = 1; i <= last; ++i)
        if (X (i) >= x)
        {
            const double t = (X (i) - x) / (X (i) - X (i - 1));
            return t * Y (i - 1) + (1.0 - t) * Y (i);
        }
    // A NaN x fails each comparison above and ends up here.
    return Y (last);
}

transformationResult evaluateTransformation (const juce::String& expression, const juce::var& value)
{
    transformationResult result;
    if (auto problem = expressionTextProblem (expression); problem.isNotEmpty())
    {
        result.error = "Equation parse error: " + problem;
        return result;
    }
    juce::String parseError;
    const juce::Expression parsed (expression, parseError);
    // Returning here leaves number at 0, so error is what tells a failure from a genuine result of
    // 0.
    if (parseError.isNotEmpty())
    {
        result.error = "Equation parse error: " + parseError;
        return result;
    }
    const parametertransformationscope scope (value);
    juce::String evaluationError;
    result.number = parsed.evaluate (scope, evaluationError);
    if (evaluationError.isNotEmpty())
        result.error = "Equation evaluation error: " + evaluationError;
    return result;
}

juce::var typeTransformedValue (double number, const juce::var& value)
{
    if (value.isDouble())
        return number;
    if (value.isInt())
    {
        // NaN would pass through the limiting below, and its conversion to int is undefined.
        if (std::isnan (number))
            return 0;
        const double limited = juce::jlimit ((double) std::numeric_limits<int>::min(),
                                             (double) std::numeric_limits<int>::max(), number);
        // 2.5 becomes 2 and 3.5 becomes 4.
        return (int) std::nearbyint (limited);  // the default rounding mode: halfway cases to even
    }
    if (value.isInt64())
    {
        if (std::isnan (number))
            return (juce::int64) 0;
        // The largest int64 has no exact double and would round up to this limit, hence >= at the
        // top. The lowest value, -2^63, is exact and fits, hence the strict < below.
        constexpr double limit = 9223372036854775808.0;  // 2^63
        if (number >= limit)
            return std::numeric_limits<juce::int64>::max();
        if (number < -limit)
            return std::numeric_limits<juce::int64>::min();
        return (juce::int64) std::trunc (number);
    }
    return value;
}
} // namespace tubeforge
