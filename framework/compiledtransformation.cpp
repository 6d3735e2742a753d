/*
 * Turns a parsed expression tree into a postfix list of instructions and runs that list on a small
 * array of doubles. The constructor checks the text, parses it and hands the root to emit, which
 * recurses through the tree and appends operands before the instruction that uses them. Stack
 * positions are bounded while compiling, so evaluate runs without bounds checks. A refusal at any
 * step leaves the program empty, which is how callers learn that the text did not compile.
 */
#include "framework/compiledtransformation.h"

#include "framework/expressionlimits.h"
#include "framework/tapers.h"
#include "framework/transformation.h"

#include <algorithm>
#include <cmath>

namespace tubeforge
{
namespace
{
// A flut call has one argument plus two per pair, so the longest that compiles has 39; one with 41
// is refused.
constexpr int maxFlutPairs = 19;
}

compiledTransformation::compiledTransformation (const juce::String& expression)
{
    if (expressionTextProblem (expression).isNotEmpty())
        return;
    juce::String parseError;
    const juce::Expression parsed (expression, parseError);
    if (parseError.isNotEmpty() || ! emit (parsed, 0, 0))
    {
        // emit may have appended instructions before it failed, and isCompiled looks only at
        // emptiness, so a partial program has to be dropped.
        program.clear();
        return;
    }
    program.shrink_to_fit();
}

// Appends the program of one term, whose value then lies at stack position `depth`.
bool compiledTransformation::emit (const juce::Expression& term, int depth, int callDepth)
{
    // evaluate's array has positions 0 to 127, so a term that would lie at 128 ends the
    // compilation; evaluate itself does not check.
    if (depth >= maxStack || callDepth > maxCallDepth)
        return false;
    deepest = std::max (deepest, depth + 1);
    const auto name = term.getSymbolOrFunction();
    switch (term.getType())
    {
        case juce::Expression::constantType:
            program.push_back ({ op::constant, 0, term.evaluate() });
            return true;
        case juce::Expression::symbolType:
            // The scope gives x its value and every other symbol 0.
            program.push_back ({ name == "x" ? op::variable : op::constant, 0, 0.0 });
            return true;
        case juce::Expression::operatorType:
        {
            const int inputs = term.getNumInputs();
            if (inputs == 1 && name == "-")
            {
                if (! emit (term.getInput (0), depth, callDepth))
                    return false;
                program.push_back ({ op::negate, 1, 0.0 });
                return true;
            }
            if (inputs != 2)
                return false;
            op code;
            if (name == "+")
                code = op::add;
            else if (name == "-")
                code = op::subtract;
            else if (name == "*")
                code = op::multiply;
            else if (name == "/")
                code = op::divide;
            else
                return false; // the scope-relative "." and anything else
            // Left before right: x - 3 * 2 becomes x, 3, 2, multiply, subtract, and with x = 10
            // the stack goes 10 3 2, then 10 6, then 4. Subtraction and division depend on this
            // order.
            if (! emit (term.getInput (0), depth, callDepth) || ! emit (term.getInput (1), depth + 1, callDepth))
                return false;
            program.push_back ({ code, 2, 0.0 });
            return true;
        }
        case juce::Expression::functionType:
        {
            const int n = term.getNumInputs();
            // The constant code is a placeholder that each accepted call replaces. A call without
            // arguments matches no branch, so an appended function has a count of at least 1.
            instruction call { op::constant, n, 0.0 };
            bool inverse = false;
            if (n >= 1 && name == "min")
                call.code = op::minimum;
            else if (n >= 1 && name == "max")
                call.code = op::maximum;
            else if (n >= 1 && name == "lut")
                call.code = op::lut;
            else if (n >= 1 && name == "flut")
            {
                // A malformed table alerts the user when evaluated: that stays with the parsed expression.
                if ((n - 1) % 2 != 0 || (n - 1) / 2 > maxFlutPairs)
                    return false;
                call.code = op::flut;
            }
            else if (n == 1 && name == "sin")
                call.code = op::sine;
            else if (n == 1 && name == "cos")
                call.code = op::cosine;
            else if (n == 1 && name == "tan")
                call.code = op::tangent;
            else if (n == 1 && (name == "abs" || name == "fabs"))
                call.code = op::absolute;
            else if (n == 1 && name == "log")
                call.code = op::logarithm;
            else if (n == 1 && name == "exp")
                call.code = op::exponential;
            else if (const double k = n == 1 ? taperParameterForName (name, inverse) : 0.0; k > 0.0)
            {
                // The parameter is looked up once from the name and travels in the instruction, so
                // evaluate handles no text.
                call.code = inverse ? op::inverseLogTaper : op::logTaper;
                call.number = k;
            }
            else
                return false;
            // Arguments land side by side in call order, as evaluate hands them to the lookups.
            // Only function calls raise callDepth; operators pass it on unchanged.
            for (int i = 0; i < n; ++i)
                if (! emit (term.getInput (i), depth + i, callDepth + 1))
                    return false;
            program.push_back (call);
            return true;
        }
    }
    return false;
}

double compiledTransformation::evaluate (double x) const noexcept
{
    double stack[maxStack];
    int top = 0; // the count of values on the stack
    for (const auto& i : program)
    {
        switch (i.code)
        {
            case op::constant: stack[top++] = i.number; break;
            case op::variable: stack[top++] = x; break;
            case op::add: --top; stack[top - 1] = stack[top - 1] + stack[top]; break;
            case op::subtract: --top; stack[top - 1] = stack[top - 1] - stack[top]; break;
            case op::multiply: --top; stack[top - 1] = stack[top - 1] * stack[top]; break;
            case op::divide: --top; stack[top - 1] = stack[top - 1] / stack[top]; break;
            case op::negate: stack[top - 1] = -stack[top - 1]; break;
            default:
            {
                // With top 3 and a count of 2 the arguments are positions 1 and 2; the result then
                // goes to position 1 and top becomes 2.
                double* arguments = stack + top - i.count;
                double result = 0.0;
                switch (i.code)
                {
                    case op::minimum: result = *std::min_element (arguments, arguments + i.count); break;
                    case op::maximum: result = *std::max_element (arguments, arguments + i.count); break;
                    case op::lut: result = lutLookup (arguments, i.count); break;
                    case op::flut: result = flutLookup (arguments, i.count); break;
                    case op::sine: result = std::sin (arguments[0]); break;
                    case op::cosine: result = std::cos (arguments[0]); break;
                    case op::tangent: result = std::tan (arguments[0]); break;
                    case op::absolute: result = std::abs (arguments[0]); break;
                    // Zero, negative and NaN arguments all fail the comparison and give -1e9, so
                    // no infinity or NaN arises here from them.
                    case op::logarithm: result = arguments[0] > 0.0 ? std::log (arguments[0]) : -1e9; break;
                    case op::exponential: result = std::exp (arguments[0]); break;
                    case op::logTaper: result = logTaper (i.number, arguments[0]); break;
                    case op::inverseLogTaper: result = inverseLogTaper (i.number, arguments[0]); break;
                    default: break;
                }
                top -= i.count;
                stack[top++] = result;
                break;
            }
        }
    }
    // A complete program leaves exactly one value. An empty one gives 0, which says nothing about
    // the text, so ask isCompiled first.
    return top > 0 ? stack[top - 1] : 0.0;
}
} // namespace tubeforge
