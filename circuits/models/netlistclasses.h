#pragma once
// The netlist circuit classes of the program: one data file per class under circuits/models/<family>/, compiled
// into the program, and per family an order list ("order") that gives the registration order. Read once, on first
// use. A family registers the classes of its order list that have a file, in list order; a class whose kind needs
// code of its own names a creator hook (netlistCreatorHooks) in its file.

#include "circuits/models/embeddedclasses.h"
#include "circuits/models/tubestage_pattern.h"

#include <vector>

namespace tubeforge
{
// A creator for the classes whose file names it ("creator = NAME"): the float and double creators it registers.
struct netlistCreatorHook
{
    const char* name;
    circuitCreateFunction createFloat;
    circuitCreateFunction createDouble;
};
const std::vector<netlistCreatorHook>& netlistCreatorHooks();

// One row of a family's order list.
struct netlistOrderRow
{
    juce::String name;
    juce::String infoFrom;  // "NAME info OTHER": the registry shows OTHER's info texts; empty: the class's own
};

// The class of that registered name, or null when no file defines it.
const netlistClass* findNetlistClass (const juce::String& name);
// The order list of a family ("tubestage"); empty when the family has none.
std::vector<netlistOrderRow> netlistFamilyOrder (const juce::String& family);
// The families that have an order list, in path order.
juce::StringArray netlistFamilies();
// Everything that was wrong with the files ("path:line: message"); a malformed file defines no class.
juce::StringArray netlistClassErrors();
// The faults of a set of class files and order lists, read as the program reads its own (tests).
juce::StringArray checkNetlistClassFiles (const embedded_file_set& files);

// Appends the registry entries of a family: every name of its order list that has a class file, in list order.
void registerNetlistFamily (circuitRegistry& registry, const juce::String& family);

// The creator of a class defined by its file: a Stage (the netlist stage, or a class of its own over it that a
// creator hook names) bound to the class of that type name.
template <typename Stage>
II_circuit* createNetlistFileClass (const juce::String& typeName, int suid, juce::ValueTree parameters,
                                    jSimpleArchive* archive, II_module* module)
{
    const netlistClass* cls = findNetlistClass (typeName);
    if (cls == nullptr)
        return nullptr;
    return new Stage (*cls, typeName, suid, std::move (parameters), archive, module);
}

// The generic creator of a class defined by its file: the netlist stage.
template <typename T>
II_circuit* createNetlistFileStage (const juce::String& typeName, int suid, juce::ValueTree parameters,
                                    jSimpleArchive* archive, II_module* module)
{
    return createNetlistFileClass<netlist_stage<T>> (typeName, suid, std::move (parameters), archive, module);
}
} // namespace tubeforge
