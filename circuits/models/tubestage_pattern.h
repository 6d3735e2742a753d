#pragma once
// The netlist circuit class pattern: every netlist circuit class is a constant description (registered name, info
// function, definition function) bound to one generic class over spicecircuit<T>. Creating a circuit is one
// allocation; loading its definition, parameter declaration, analyses and the kernel choice are those of
// spicecircuit<T>. A file of netlist classes lists its descriptions in registration order and registers each one
// with the creators of createNetlistClass<T, table, index>.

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
    circuitDescribeFunction describe;    // keywords, categories, description, version date; null: not built yet
    void (*define) (circuit_definition& definition, II_circuit& circuit);  // fills model A's definition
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

    void defineCircuit (circuit_definition& definition) override { description.define (definition, *this); }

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

// Appends one registry entry per built class of the table, in table order; `infoOf` gives, per index, the index
// of the class whose info texts the entry shows (its own as a rule).
template <const netlistClass* Table, int... I>
void registerNetlistClasses (circuitRegistry& registry, const int* infoOf, std::integer_sequence<int, I...>)
{
    const circuitCreateFunction floats[] = { &createNetlistClass<float, Table, I>... };
    const circuitCreateFunction doubles[] = { &createNetlistClass<double, Table, I>... };
    for (int i = 0; i < static_cast<int> (sizeof...(I)); ++i)
    {
        const auto& cls = Table[i];
        const auto* info = &Table[infoOf != nullptr ? infoOf[i] : i];
        if (cls.define == nullptr || info->describe == nullptr)
            continue;
        addCircuitRegistryEntry (registry, circuitRegistryEntry (cls.name, floats[i], doubles[i], info->describe));
    }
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
