// The schematics of the circuits the factory modules are built of: every circuit type named in a factory module's
// "circuitnetwork.xml" has its schematic in the data folder, the schematic reads without a fault, and a digital
// circuit's schematic marks each of its pins and holds a clickable part of the right kind for every parameter a
// fresh instance of it declares (a filter part per filter section, the program part of a compiled circuit).

#include "factorydatafolder.h"

#include "circuits/models/netlistclasses.h"
#include "circuits/registry/registerall.h"
#include "framework/circuit.h"
#include "gui/tweak/schematicpart.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <set>

namespace tubeforge::test
{
namespace
{
struct factoryCircuit
{
    juce::String type;
};

std::vector<factoryCircuit> factoryCircuitTypes()
{
    std::set<juce::String> types;
    const auto modules = sourceTree().getChildFile ("content/modules");
    for (const auto& folder : modules.findChildFiles (juce::File::findDirectories, false))
    {
        auto xml = juce::parseXML (folder.getChildFile ("circuitnetwork.xml"));
        if (xml == nullptr)
            continue;
        for (auto* e : xml->getChildWithTagNameIterator ("circuit"))
            types.insert (e->getStringAttribute ("stockname"));
    }
    std::vector<factoryCircuit> out;
    for (const auto& t : types)
        out.push_back ({ t });
    return out;
}

// The part kind a parameter's value is edited through.
partKind kindForValue (const juce::var& v)
{
    if (v.isString())
        return partKind::exposedString;
    if (v.isBinaryData())
        return partKind::exposedMemoryBlock;
    if (v.isDouble())
        return partKind::exposedFloat;
    if (v.isInt() || v.isInt64() || v.isBool())
        return partKind::exposedInteger;
    return partKind::none;
}

// Every editable parameter of a fresh digital circuit: {part name, kind}.
std::vector<std::pair<juce::String, partKind>> editableParameters (II_circuit& c)
{
    std::vector<std::pair<juce::String, partKind>> out;
    const auto tree = c.getParameters();
    for (int i = 0; i < tree.getNumProperties(); ++i)
        out.emplace_back (tree.getPropertyName (i).toString(), kindForValue (tree[tree.getPropertyName (i)]));
    for (const auto& child : tree)
    {
        const auto group = child["instname"].toString();
        if (child.hasProperty ("cType"))
        {
            out.emplace_back (group, c.getTypeName().contains ("1st") ? partKind::filter1st : partKind::filter2nd);
            continue;
        }
        for (int i = 0; i < child.getNumProperties(); ++i)
            if (child.getPropertyName (i).toString() != "instname")
                out.emplace_back (group + "-" + child.getPropertyName (i).toString(),
                                  kindForValue (child[child.getPropertyName (i)]));
    }
    return out;
}

class factorySchematic : public ::testing::TestWithParam<factoryCircuit>
{
};

TEST (factorySchematics, theFactoryModulesAreReadAndUseDigitalCircuits)
{
    const auto types = factoryCircuitTypes();
    EXPECT_GT (types.size(), 40u);
    int digital = 0;
    for (const auto& t : types)
        digital += findNetlistClass (t.type) == nullptr ? 1 : 0;
    EXPECT_GE (digital, 8);
}

TEST_P (factorySchematic, existsReadsAndHoldsEveryPinAndEditableParameter)
{
    factoryDataFolder data;
    ASSERT_TRUE (data.isReady());
    registerAllCircuits();
    const auto type = GetParam().type;
    const auto file = dataFolderLocation::factory().getChildFile ("gui/circuits/" + type + ".asc");
    ASSERT_TRUE (file.existsAsFile()) << type;
    const auto read = readSchematic (file.loadFileAsString());
    ASSERT_TRUE (read.error.isEmpty()) << read.error;
    ASSERT_FALSE (read.parts.empty());
    if (findNetlistClass (type) != nullptr)
        return;  // the netlist drawings are checked against their classes by the generator's own tests

    std::unique_ptr<II_circuit> circuit (createFloatCircuit (type, 1, juce::ValueTree ("parameters"), nullptr, nullptr));
    ASSERT_NE (circuit, nullptr);
    auto find = [&read] (const juce::String& name) -> const schematicpart* {
        for (const auto& p : read.parts)
            if (p.name == name)
                return &p;
        return nullptr;
    };
    for (int k = 0; k < 8; ++k)
    {
        for (const bool output : { false, true })
        {
            const auto pin = output ? circuit->getOutputPinName (k) : circuit->getInputPinName (k);
            if (pin.isEmpty())
                continue;
            const auto* p = find (pin);
            ASSERT_NE (p, nullptr) << "pin " << pin;
            EXPECT_EQ (p->kind, partKind::netFlag) << pin;
            EXPECT_EQ (p->orientation, output ? orientation::outputPin : orientation::inputPin) << pin;
        }
    }
    const auto parameters = editableParameters (*circuit);
    for (const auto& [name, kind] : parameters)
    {
        const auto* p = find (name);
        ASSERT_NE (p, nullptr) << "parameter " << name;
        EXPECT_EQ (p->kind, kind) << name;
        EXPECT_EQ (p->orientation, orientation::r0) << name;
    }
    if (type.contains ("sourcecode"))
    {
        const auto* program = find ("sourcecode");
        ASSERT_NE (program, nullptr);
        EXPECT_EQ (program->kind, partKind::sourceCode);
    }
    // A frame gives the block its size, and the parts do not sit on one another.
    EXPECT_EQ (read.parts.front().kind, partKind::frame);
    for (size_t i = 0; i < read.parts.size(); ++i)
        for (size_t j = i + 1; j < read.parts.size(); ++j)
            if (read.parts[i].kind >= partKind::exposedMemoryBlock && read.parts[j].kind >= partKind::exposedMemoryBlock
                && read.parts[i].kind != partKind::frame && read.parts[j].kind != partKind::frame)
            {
                EXPECT_FALSE (read.parts[i].x == read.parts[j].x && read.parts[i].y == read.parts[j].y)
                    << read.parts[i].name << " and " << read.parts[j].name;
            }
}

INSTANTIATE_TEST_SUITE_P (everyFactoryCircuit, factorySchematic, ::testing::ValuesIn (factoryCircuitTypes()),
                          [] (const auto& info) { return readableName (info.param.type); });
} // namespace
} // namespace tubeforge::test
