#pragma once
// Parameter transformation expressions: juce::Expression evaluated in a scope that supplies the symbol x (the
// stored value) and the function library min, max, lut, flut, sin, cos, tan, abs, fabs, log, exp and the tapers.

#include <juce_core/juce_core.h>

namespace tubeforge
{
class parametertransformationscope : public juce::Expression::Scope
{
public:
    explicit parametertransformationscope (const juce::var& storedValue) : value (storedValue) {}

    juce::Expression getSymbolValue (const juce::String& symbol) const override;
    double evaluateFunction (const juce::String& functionName, const double* parameters,
                             int numParameters) const override;

private:
    juce::var value;
};

// Outcome of one evaluation: the number (0 after an error) and the error text ("" when none).
struct transformationResult
{
    double number = 0.0;
    juce::String error;  // "Equation parse error: ..." or "Equation evaluation error: ..."
};

// Parses and evaluates an expression with x = value; text that expressionTextProblem refuses is a parse error.
transformationResult evaluateTransformation (const juce::String& expression, const juce::var& value);

// Gives the number the type of the value: double -> the number; int -> rounded to nearest, halfway to even;
// int64 -> truncated toward zero; any other type -> the value unchanged.
juce::var typeTransformedValue (double number, const juce::var& value);

// The "lut" table lookup (index, V0, V1, ...): the value at the index truncated and limited to the table; the index
// itself when the table is empty.
double lutLookup (const double* arguments, int count);

// The "flut" table lookup (x, X0, Y0, X1, Y1, ...) of up to 19 pairs; malformed calls alert and give x.
double flutLookup (const double* arguments, int count);
} // namespace tubeforge
