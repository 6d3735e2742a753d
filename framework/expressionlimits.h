#pragma once
// Limits on expression text of unknown origin (module archives, netlists) before juce::Expression sees it: its parser
// recurses once per level of parentheses and its evaluator once per operator of a chain, so an unbounded text could
// exhaust the stack of whichever thread parses it.

#include <juce_core/juce_core.h>

namespace tubeforge
{
constexpr int maxExpressionLength = 4096;  // characters
constexpr int maxExpressionNesting = 64;   // levels of parentheses

// Why the text must not be parsed ("" when it may): longer than maxExpressionLength or parentheses nested deeper
// than maxExpressionNesting.
juce::String expressionTextProblem (const juce::String& text);
} // namespace tubeforge
