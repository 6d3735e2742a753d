#include "circuits/spice/netlist/variablescope.h"

#include "circuits/spice/netlist/valuecodes.h"
#include "circuits/spice/tables/pottaper.h"
#include "framework/expressionlimits.h"

#include <algorithm>
#include <cmath>

namespace tubeforge
{
variablescope::variablescope (const std::vector<circuit_component>& c, const named_value_list* op,
                              const named_value_list* dc, II_circuit& owner, juce::StringArray* names)
    : components (c), operatingPoint (op), dcResults (dc), circuit (owner), unresolved (names)
{
}

namespace
{
// The integer a stored value holds: an int or a 64-bit int, or a text that is nothing but a decimal integer (a
// value read from an XML attribute). False for anything else.
bool integerCode (const juce::var& stored, juce::int64& code)
{
    if (stored.isInt() || stored.isInt64())
    {
        code = static_cast<juce::int64> (stored);
        return true;
    }
    if (! stored.isString())
        return false;
    const auto text = stored.toString().trim();
    const auto digits = text.startsWithChar ('-') || text.startsWithChar ('+') ? text.substring (1) : text;
    if (digits.isEmpty() || ! digits.containsOnly ("0123456789") || digits.length() > 19)
        return false;
    code = text.getLargeIntValue();
    return true;
}

// Whether two names may be equal ignoring case, judged on their first characters: two ASCII characters that differ
// after folding A-Z cannot be (the full comparison, which goes through the locale's case tables for every
// character, is then not needed).
bool mayEqualIgnoringCase (const juce::String& a, const juce::String& b)
{
    auto fold = [] (juce::juce_wchar c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    const juce::juce_wchar x = *a.getCharPointer(), y = *b.getCharPointer();
    return x >= 128 || y >= 128 || fold (x) == fold (y);
}

bool namesEqual (const juce::String& a, const juce::String& b)
{
    return mayEqualIgnoringCase (a, b) && a.equalsIgnoreCase (b);
}
} // namespace

// A push-pull pair's grids (two tubes, U1 and U2), driven in opposite phase from the two outputs of its splitter,
// see what is between those outputs, half each (what the outputs share carries none of it).
bool drivesPair (II_circuit& circuit, const std::vector<circuit_component>& components, int pin)
{
    const int opposite = circuit.getInputPinIndex ("InA_neg");
    auto has = [&components] (const char* name) {
        return std::any_of (components.begin(), components.end(), [name] (const circuit_component& c) { return c.name.equalsIgnoreCase (name); });
    };
    return pin == circuit.getInputPinIndex ("InA") && opposite >= 0 && ! circuit.isPinUnconnected (opposite, false)
        && has ("U2") && ! has ("U3");
}

source_shelf sourceShelfOf (II_circuit& circuit, const std::vector<circuit_component>& components, const juce::String& pinName)
{
    const int pin = circuit.getInputPinIndex (pinName);
    if (pin < 0 || circuit.isPinUnconnected (pin, false) || drivesPair (circuit, components, pin))
        return {};
    // An instance set to take its source over the band where its class takes it at 1 kHz (META_SOURCEAT1KHZ 0)
    // takes a source coupled out through its capacitor too where it also says so (META_SOURCECOUPLED 1): a stage
    // that only takes its source over the band keeps its resistor at 1 kHz where no shelf follows the source.
    const juce::var at1kHz = circuit.getParameterValue ("META_SOURCEAT1KHZ");
    const juce::var coupledToo = circuit.getParameterValue ("META_SOURCECOUPLED");
    const bool coupled = ! at1kHz.isVoid() && static_cast<double> (at1kHz) == 0.0 && ! coupledToo.isVoid()
                         && static_cast<double> (coupledToo) == 1.0;
    const juce::var answer = circuit.getSourceMeta (pin, coupled ? "outzcoupled" : "outzshelf");
    if (! answer.isArray() || answer.size() != 2 + 2 * source_shelf::maxSections + (coupled ? 1 : 0))
        return {};
    source_shelf shelf;
    shelf.series = static_cast<double> (answer[0]);
    for (int k = 0; k < source_shelf::maxSections; ++k)
        shelf.sections[(size_t) k] = { static_cast<double> (answer[1 + 2 * k]), static_cast<double> (answer[2 + 2 * k]) };
    shelf.across = static_cast<double> (answer[1 + 2 * source_shelf::maxSections]);
    if (coupled)
        shelf.coupling = static_cast<double> (answer[2 + 2 * source_shelf::maxSections]);
    return shelf.isValid() ? shelf : source_shelf {};
}

double componentValueOf (const juce::String& name, const juce::var& stored)
{
    if (stored.isDouble())
        return static_cast<double> (stored);
    juce::int64 code = 0;
    if (! integerCode (stored, code))
        return 0.0;
    // A code arrives as whatever integer its source made of it (a 32-bit int from a command line or an older
    // preset, a 64-bit int from the declaration): only its low bytes carry the value.
    if (name.startsWithIgnoreCase ("R"))
        return decodeResistorCode (code);
    if (name.startsWithIgnoreCase ("C"))
        return decodeCapacitorCode (static_cast<std::int32_t> (static_cast<std::uint32_t> (static_cast<std::uint64_t> (code))));
    // Any other component (a supply voltage, a bias, a transformer impedance) holds a plain number, which a preset
    // may well have written as an integer.
    return static_cast<double> (code);
}

const named_value* findNamedValue (const named_value_list* list, const juce::String& key)
{
    if (list == nullptr)
        return nullptr;
    for (const auto& v : *list)
        if (namesEqual (v.name, key))
            return &v;
    return nullptr;
}

double variablescope::resolve (const juce::String& symbol, bool& resolved) const
{
    resolved = true;
    if (symbol.equalsIgnoreCase ("PI"))
        return 3.141592653589793;
    if (symbol.equalsIgnoreCase ("TWOPI") || symbol.equalsIgnoreCase ("TWO_PI"))
        return 6.283185307179586;

    // The output impedance of the circuit feeding an input. An unknown or unconnected pin, and a source that
    // gives no number, count as 1 ohm (an ideal source).
    if (symbol.startsWithIgnoreCase ("META_OUTZ_R"))
    {
        const int pin = circuit.getInputPinIndex (symbol.substring (11));
        if (pin < 0 || circuit.isPinUnconnected (pin, false))
            return 1.0;
        const juce::var answer = circuit.getSourceMeta (pin, drivesPair (circuit, components, pin) ? "outzpair" : "outz");
        return answer.isDouble() ? static_cast<double> (answer) : 1.0;
    }

    if (symbol.startsWithIgnoreCase ("POSITION_"))
    {
        const double position = static_cast<double> (circuit.getParameterValue (symbol));
        const juce::var pot = circuit.getParameter (symbol.substring (9));
        std::uint32_t taper = 0;
        if (pot.isInt64())
            taper = static_cast<std::uint32_t> (static_cast<std::uint64_t> (static_cast<juce::int64> (pot)) >> 32);
        return potTaperFraction (taper, position);
    }

    for (const auto& c : components)
        if (namesEqual (c.name, symbol))
            return componentValueOf (c.name, circuit.getParameter (c.name));

    if (symbol.startsWithIgnoreCase ("V") || symbol.startsWithIgnoreCase ("I"))
        if (auto* v = findNamedValue (operatingPoint, symbol))
            return v->value;
    if (symbol.startsWithIgnoreCase ("dV") || symbol.startsWithIgnoreCase ("dI"))
        if (auto* v = findNamedValue (dcResults, symbol))
            return v->value;

    const juce::var stored = circuit.getParameter (symbol);
    if (stored.isDouble())
        return static_cast<double> (stored);

    resolved = false;
    return 0.0;
}

juce::Expression variablescope::getSymbolValue (const juce::String& symbol) const
{
    bool resolved = false;
    const double value = resolve (symbol, resolved);
    if (! resolved && unresolved != nullptr)
        unresolved->add (symbol);
    return juce::Expression (value);
}

double variablescope::evaluateFunction (const juce::String& name, const double* p, int count) const
{
    if (count >= 1)
    {
        if (name.equalsIgnoreCase ("min"))
            return *std::min_element (p, p + count);
        if (name.equalsIgnoreCase ("max"))
            return *std::max_element (p, p + count);
    }
    if (count == 1)
    {
        const double x = p[0];
        if (name.equalsIgnoreCase ("sqrt"))
            return std::sqrt (x);
        if (name.equalsIgnoreCase ("sin"))
            return std::sin (x);
        if (name.equalsIgnoreCase ("cos"))
            return std::cos (x);
        if (name.equalsIgnoreCase ("tan"))
            return std::tan (x);
        if (name.equalsIgnoreCase ("abs") || name.equalsIgnoreCase ("fabs"))
            return std::abs (x);
        if (name.equalsIgnoreCase ("log"))
            return x > 0.0 ? std::log (x) : -1e9;
        if (name.equalsIgnoreCase ("exp"))
            return std::exp (x);
    }
    return juce::Expression::Scope::evaluateFunction (name, p, count);
}

double evaluateNetlistExpression (const juce::String& text, const std::vector<circuit_component>& components,
                                  const named_value_list* operatingPoint, const named_value_list* dcResults,
                                  II_circuit& circuit, juce::String& error, juce::StringArray& unresolved)
{
    error.clear();
    if (auto problem = expressionTextProblem (text); problem.isNotEmpty())
    {
        error = "Spice netlist parse error: " + problem;
        return 0.0;
    }
    juce::String parseError;
    const juce::Expression expression (text, parseError);
    if (parseError.isNotEmpty())
    {
        error = "Spice netlist parse error: " + parseError;
        return 0.0;
    }
    const variablescope scope (components, operatingPoint, dcResults, circuit, &unresolved);
    juce::String evaluationError;
    const double value = expression.evaluate (scope, evaluationError);
    if (evaluationError.isNotEmpty())
        error = "Spice netlist evaluation error: " + evaluationError;
    return value;
}
} // namespace tubeforge
