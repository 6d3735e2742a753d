#pragma once
// The netlist circuit class pattern: every netlist circuit class is a description (registered name and either its
// class data file or an info and a definition function) bound to one generic class over spicecircuit<T>. Creating
// a circuit is one allocation; loading its definition, parameter declaration, analyses and the kernel choice are
// those of spicecircuit<T>. The classes of the program are data files (netlistclasses.h registers them); a
// description with functions serves classes written in code, such as those of tests.

#include "circuits/models/circuitfile.h"
#include "circuits/spice/kernels/netlistkernels_select.h"
#include "circuits/spice/netlist/spicecircuit.h"
#include "framework/registry.h"

#include <utility>

namespace tubeforge
{
// One netlist circuit class.
struct netlistClass
{
    const char* name;                    // the registered type name
    circuitDescribeFunction describe;    // keywords, categories, description, version date (classes in code)
    void (*define) (circuit_definition& definition, II_circuit& circuit);  // fills model A's definition (code)
    const circuit_file* data = nullptr;  // the class's data file; when set, it defines the class
};

template <typename T>
class netlist_stage : public spicecircuit<T>
{
public:
    netlist_stage (const netlistClass& cls, const juce::String& typeName, int suid, juce::ValueTree parameters,
                   jSimpleArchive* archive, II_module* module)
        : spicecircuit<T> (typeName, suid, std::move (parameters), archive, module), description (cls)
    {
    }

    void defineCircuit (circuit_definition& definition) override
    {
        if (description.data != nullptr)
            applyCircuitFile (*description.data, definition, *this);
        else if (description.define != nullptr)
            description.define (definition, *this);
    }

    const netlistClass& getClass() const noexcept { return description; }

private:
    const netlistClass& description;
};

// The creator of entry Index of a class table (a constant array with static storage).
template <typename T, const netlistClass* Table, int Index>
II_circuit* createNetlistClass (const juce::String& typeName, int suid, juce::ValueTree parameters,
                                jSimpleArchive* archive, II_module* module)
{
    return new netlist_stage<T> (Table[Index], typeName, suid, std::move (parameters), archive, module);
}
} // namespace tubeforge

namespace tubeforge
{
// The update passes a module runs before it prepares a circuit (rate, supply voltages, supply load, transfer
// curves), for a circuit used outside a module (command line, tests, benchmarks). Rebuild and prepare follow.
inline void runNetlistUpdatePasses (II_circuit& circuit, double sampleRate)
{
    circuit.sampleRate = sampleRate;
    circuit.readSupplyVoltages();
    circuit.computeSupplyLoad();
    circuit.buildTransferCurves();
}
} // namespace tubeforge
