#pragma once
// The meaning of names in netlist brace expressions ("{R4}", "{RPOT_GAIN*POSITION_RPOT_GAIN+1}", "{VVPP/IR4}"):
// components and parameters of the circuit, pot tapers, the output impedance of the circuit feeding an input, and
// the results of the last operating-point and DC analyses.

#include "circuits/spice/netlist/sourceshelf.h"
#include "circuits/spice/tables/circuitdefinition.h"
#include "framework/circuit.h"

#include <juce_core/juce_core.h>

namespace tubeforge
{
class variablescope : public juce::Expression::Scope
{
public:
    // The references are not owned; either result list may be null. Names that resolve to nothing are appended
    // to `unresolved` (when given) and count as 0.
    variablescope (const std::vector<circuit_component>& components, const named_value_list* operatingPoint,
                   const named_value_list* dcResults, II_circuit& circuit, juce::StringArray* unresolved);
    ~variablescope() override = default;

    juce::Expression getSymbolValue (const juce::String& symbol) const override;
    double evaluateFunction (const juce::String& functionName, const double* parameters,
                             int numParameters) const override;

    // The value of a symbol by the resolution rules; `resolved` false when no rule matched.
    double resolve (const juce::String& symbol, bool& resolved) const;

private:
    const std::vector<circuit_component>& components;
    const named_value_list* operatingPoint;
    const named_value_list* dcResults;
    II_circuit& circuit;
    juce::StringArray* unresolved;
};

// The value of a parameter var as a component value: a double as it is; an integer of any width (or a text holding
// only a decimal integer) as a resistor code for a name beginning with "R" and as a capacitor code for a name
// beginning with "C"; 0 for anything else.
double componentValueOf (const juce::String& name, const juce::var& stored);

// Whether the input is the first grid input of a push-pull pair (two tubes, U1 and U2, its opposite input
// connected), which reads its source's impedance between that source's two outputs.
bool drivesPair (II_circuit& circuit, const std::vector<circuit_component>& components, int pin);

// The shelf the circuit feeding the named input gives as its impedance over the band ("outzshelf"); none for an
// unknown or unconnected pin, a pair's grids and a source that gives none.
source_shelf sourceShelfOf (II_circuit& circuit, const std::vector<circuit_component>& components, const juce::String& pinName);

// The first entry of the list whose name equals the key, ignoring case; null when none.
const named_value* findNamedValue (const named_value_list* list, const juce::String& key);

// Parses and evaluates one expression text. On a parse error `error` receives "Spice netlist parse error: " and
// the parser's text and the result is 0; on an evaluation error "Spice netlist evaluation error: " and the
// evaluator's text, with the evaluator's result. Unresolved names are appended to `unresolved`.
double evaluateNetlistExpression (const juce::String& text, const std::vector<circuit_component>& components,
                                  const named_value_list* operatingPoint, const named_value_list* dcResults,
                                  II_circuit& circuit, juce::String& error, juce::StringArray& unresolved);
} // namespace tubeforge
