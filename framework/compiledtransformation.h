#pragma once
// A transformation expression compiled once, where it is bound, into a short program of numbers: constants, the
// stored value x, the four operators, negation and the functions of the transformation scope. Evaluating it makes
// no text, allocates nothing and takes no lock, and gives, bit for bit, what the parsed expression evaluates to in
// parametertransformationscope. Text the compiler does not take (a parse error, an unknown function or symbol form,
// a call of the wrong arity, a malformed flut table) gives no program: the caller evaluates the text as before.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace tubeforge
{
class compiledTransformation
{
public:
    compiledTransformation() = default;
    explicit compiledTransformation (const juce::String& expression);

    // Whether the text compiled (evaluate may be used).
    bool isCompiled() const noexcept { return ! program.empty(); }
    // The expression's value for the stored value x (as the scope reads it: the var as a double).
    double evaluate (double x) const noexcept;

    // The deepest stack a program may need, and the deepest function nesting it may hold (the parsed expression
    // fails beyond 256 levels of function calls; nothing near it compiles).
    static constexpr int maxStack = 128;
    static constexpr int maxCallDepth = 100;

private:
    enum class op : std::uint8_t
    {
        constant,
        variable,
        add,
        subtract,
        multiply,
        divide,
        negate,
        minimum,
        maximum,
        lut,
        flut,
        sine,
        cosine,
        tangent,
        absolute,
        logarithm,
        exponential,
        logTaper,
        inverseLogTaper
    };
    struct instruction
    {
        op code = op::constant;
        int count = 0;       // arguments a function takes from the stack
        double number = 0.0; // a constant, or a taper's parameter
    };

    bool emit (const juce::Expression& term, int depth, int callDepth);

    std::vector<instruction> program;
    int deepest = 0;
};
} // namespace tubeforge
