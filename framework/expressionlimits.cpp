/*
 * Screens expression text by length first, then by one scan that tracks parenthesis depth, and
 * reports the first limit passed.
 */
#include "framework/expressionlimits.h"

namespace tubeforge
{
juce::String expressionTextProblem (const juce::String& text)
{
    if (text.length() > maxExpressionLength)
        return "the expression is longer than " + juce::String (maxExpressionLength) + " characters";
    int depth = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        // The 64th level still passes; opening a 65th ends the scan.
        if (*p == '(' && ++depth > maxExpressionNesting)
            return "the expression nests parentheses more than " + juce::String (maxExpressionNesting) + " deep";
        if (*p == ')')
            --depth;
    }
    return {};
}
} // namespace tubeforge
