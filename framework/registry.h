#pragma once
// The circuit registry: the process-wide table of circuit types, each with a float and a double creator and four
// describing texts. Filled once per process by registerAllCircuits of circuits/registry (every circuit file's register
// function, in a fixed order), read-only afterwards.

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace tubeforge
{
class II_circuit;
class II_module;
class jSimpleArchive;

// Allocates a circuit (jcCircuit<T> constructor with the five arguments, derived set-up, pin names); the caller
// owns the result.
using circuitCreateFunction = II_circuit* (*) (const juce::String& typeName, int suid, juce::ValueTree parameters,
                                              jSimpleArchive* archive, II_module* module);
// Fills keywords, the categories text (one category per line), a one-line description and the version (YYMMDD).
using circuitDescribeFunction = void (*) (juce::String& keywords, juce::String& categories,
                                          juce::String& description, juce::String& version);

struct circuitRegistryEntry
{
    // Calls describe once (it is not kept).
    circuitRegistryEntry (const juce::String& name, circuitCreateFunction createFloat,
                          circuitCreateFunction createDouble, circuitDescribeFunction describe);

    juce::String name;
    juce::String searchText;  // name + " " + keywords
    juce::String description;
    juce::StringArray categories;  // the lines of the categories text; "Test" when it has none
    juce::String version;
    circuitCreateFunction createFloat = nullptr;
    circuitCreateFunction createDouble = nullptr;
};

using circuitRegistry = std::vector<circuitRegistryEntry>;

// The lines of a text: a line ends at LF, CR or CR LF; an empty text has none; empty lines count.
juce::StringArray splitCategoryLines (const juce::String& text);

// Appends a copy of the entry.
void addCircuitRegistryEntry (circuitRegistry& registry, const circuitRegistryEntry& entry);

// The process-wide registry (empty until circuits/registry's registerAllCircuits has run).
circuitRegistry& getCircuitRegistry();

// Creates a circuit by exact type name through the process-wide registry, then runs loadDefinition and
// declareParameters. Null when no entry has that name.
II_circuit* createFloatCircuit (const juce::String& typeName, int suid, juce::ValueTree parameters,
                                jSimpleArchive* archive, II_module* module);
II_circuit* createDoubleCircuit (const juce::String& typeName, int suid, juce::ValueTree parameters,
                                 jSimpleArchive* archive, II_module* module);
// The same with a given registry.
II_circuit* createCircuitFrom (const circuitRegistry& registry, bool doublePrecision, const juce::String& typeName,
                               int suid, juce::ValueTree parameters, jSimpleArchive* archive, II_module* module);

// A creator for a circuit class C whose constructor takes the five creator arguments.
template <class C>
II_circuit* makeCircuit (const juce::String& typeName, int suid, juce::ValueTree parameters, jSimpleArchive* archive,
                         II_module* module)
{
    return new C (typeName, suid, std::move (parameters), archive, module);
}
} // namespace tubeforge
