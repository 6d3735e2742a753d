#pragma once
// pinNames: a circuit's pin names, given when the circuit is built. Held as a data member of the circuit class, it
// lets the class inherit its base's constructor (`using base::base;`) instead of repeating the constructor only to
// name its pins:
//
//     using standard_digital<T>::standard_digital;
//     ...
//     pinNames pins { *this, { "In", "InControl" }, { "Out" } };

#include "framework/circuit.h"

#include <initializer_list>

namespace tubeforge
{
struct pinNames
{
    // Names inputs 0, 1, ... and outputs 0, 1, ... in the order given (at most jcCircuitCommon::numPins each).
    pinNames (jcCircuitCommon& circuit, std::initializer_list<const char*> inputNames,
              std::initializer_list<const char*> outputNames)
    {
        size_t i = 0;
        for (auto* name : inputNames)
            circuit.inputs[i++].name = name;
        i = 0;
        for (auto* name : outputNames)
            circuit.outputs[i++].name = name;
    }
};
} // namespace tubeforge
