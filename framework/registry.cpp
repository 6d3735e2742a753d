#include "framework/registry.h"

#include "framework/circuit.h"

namespace tubeforge
{
juce::StringArray splitCategoryLines (const juce::String& text)
{
    juce::StringArray lines;
    if (text.isEmpty())
        return lines;
    juce::String current;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c == '\n' || c == '\r')
        {
            lines.add (current);
            current.clear();
            if (c == '\r' && *p == '\n')
                ++p;
        }
        else
        {
            current += juce::String::charToString (c);
        }
    }
    lines.add (current);
    return lines;
}

circuitRegistryEntry::circuitRegistryEntry (const juce::String& typeName, circuitCreateFunction floatCreator,
                                            circuitCreateFunction doubleCreator, circuitDescribeFunction describe)
    : name (typeName), createFloat (floatCreator), createDouble (doubleCreator)
{
    juce::String keywords, categoriesText;
    if (describe != nullptr)
        describe (keywords, categoriesText, description, version);
    searchText = name + " " + keywords;
    categories = splitCategoryLines (categoriesText);
    if (categories.isEmpty())
        categories.add ("Test");
}

void addCircuitRegistryEntry (circuitRegistry& registry, const circuitRegistryEntry& entry)
{
    registry.push_back (entry);
}

circuitRegistry& getCircuitRegistry()
{
    static circuitRegistry registry;
    return registry;
}

II_circuit* createCircuitFrom (const circuitRegistry& registry, bool doublePrecision, const juce::String& typeName,
                               int suid, juce::ValueTree parameters, jSimpleArchive* archive, II_module* module)
{
    for (auto& entry : registry)
    {
        if (entry.name != typeName)
            continue;
        auto create = doublePrecision ? entry.createDouble : entry.createFloat;
        if (create == nullptr)
            return nullptr;
        auto* circuit = create (typeName, suid, std::move (parameters), archive, module);
        if (circuit != nullptr)
        {
            circuit->loadDefinition();
            circuit->declareParameters();
        }
        return circuit;
    }
    return nullptr;
}

II_circuit* createFloatCircuit (const juce::String& typeName, int suid, juce::ValueTree parameters,
                                jSimpleArchive* archive, II_module* module)
{
    return createCircuitFrom (getCircuitRegistry(), false, typeName, suid, std::move (parameters), archive, module);
}

II_circuit* createDoubleCircuit (const juce::String& typeName, int suid, juce::ValueTree parameters,
                                 jSimpleArchive* archive, II_module* module)
{
    return createCircuitFrom (getCircuitRegistry(), true, typeName, suid, std::move (parameters), archive, module);
}
} // namespace tubeforge
