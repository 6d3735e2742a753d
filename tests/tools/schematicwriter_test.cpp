// The schematic generator: for every registered netlist circuit class a schematic that names every component of
// the class once as a part (so each is present and clickable), marks the class's input and output pins, and puts
// signal, supply and ground where a reader looks for them.

#include "circuits/models/netlistclasses.h"
#include "circuits/registry/registerall.h"
#include "framework/circuit.h"
#include "tools/schematics/blockschematic.h"
#include "tests/support/testsupport.h"
#include "tools/schematics/schematicwriter.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

namespace tubeforge
{
namespace
{
// The registered name of one circuit, the parameter of both parameterised suites below.
struct classCase
{
    juce::String name;
};

// Walks the families in their listed order and leaves out rows for which no netlist class is
// found, so callers may look up each returned name again and expect a class.
std::vector<classCase> everyNetlistClass()
{
    std::vector<classCase> out;
    for (const auto& family : netlistFamilies())
        for (const auto& row : netlistFamilyOrder (family))
            if (findNetlistClass (row.name) != nullptr)
                out.push_back ({ row.name });
    return out;
}

// Instance names of the parts, and the anchor of each ("SYMBOL kind x y orientation" then "SYMATTR InstName").
struct writtenPart
{
    juce::String symbol;
    int x = 0, y = 0;
};

// Reads the drawing line by line. A SYMBOL line is held until the InstName line after it supplies
// the key: "SYMBOL res 16 32 R0" followed by "SYMATTR InstName R1" gives parts["R1"] = { res, 16,
// 32 }. A symbol that gets no InstName never enters the map. Flags and pins are appended to
// whatever the caller's arrays already hold.
std::map<juce::String, writtenPart> partsOf (const juce::String& text, juce::StringArray& flags, juce::StringArray& pins)
{
    std::map<juce::String, writtenPart> parts;
    writtenPart held;
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        auto t = juce::StringArray::fromTokens (line, " ", "");
        if (t[0] == "SYMBOL")
            held = { t[1], t[2].getIntValue(), t[3].getIntValue() };
        else if (t[0] == "SYMATTR" && t[1] == "InstName")
        {
            // The map can hold a name only once and the next line overwrites, so a duplicate has
            // to be reported here; afterwards it could no longer be seen.
            EXPECT_EQ (parts.count (t[2]), 0u) << "named once: " << t[2];
            parts[t[2]] = held;
        }
        else if (t[0] == "FLAG")
            flags.add (t[3]);
        else if (t[0] == "IOPIN")
            pins.add (t[3]);
    }
    return parts;
}

class generatedSchematic : public ::testing::TestWithParam<classCase>
{
};

TEST_P (generatedSchematic, namesEveryComponentOfItsClassAndMarksItsPins)
{
    const auto* cls = findNetlistClass (GetParam().name);
    ASSERT_NE (cls, nullptr);
    ASSERT_NE (cls->data, nullptr);
    const auto& d = cls->data->definition;
    const auto text = writeSchematic (d);
    juce::StringArray flags, pins;
    const auto parts = partsOf (text, flags, pins);
    // This asks only that no component is missing; parts beyond the list do not fail here.
    for (const auto& name : schematicComponentNames (d))
        EXPECT_EQ (parts.count (name), 1u) << name;
    EXPECT_TRUE (text.contains ("\nRECTANGLE Normal "));
    // Every output pin the AC netlist reaches is marked as such.
    for (const auto& out : d.outputPins)
    {
        // The name must stand as a whole word, with a space before it and a space or line end
        // after it: "Out" is found in "R1 Out 0", but not in "R1 Out2 0". A pin that is not found
        // needs no flag.
        const bool reached = d.acNetlist.text.contains (" " + out + " ") || d.acNetlist.text.contains (" " + out + "\n");
        EXPECT_TRUE (! reached || flags.contains (out)) << out;
    }
}

// The class name is used unchanged as the test name, so it must be unique and hold only letters,
// digits and underscores, as gtest demands.
INSTANTIATE_TEST_SUITE_P (everyClass, generatedSchematic, ::testing::ValuesIn (everyNetlistClass()),
                          [] (const auto& info) { return info.param.name.toStdString(); });

TEST (generatedSchematicLayout, aTubeStageHasItsSupplyAboveItsCathodeResistorBelowAndTheSignalLeftToRight)
{
    const auto* cls = findNetlistClass ("amp_8808_v1a");
    ASSERT_NE (cls, nullptr);
    juce::StringArray flags, pins;
    // Not const, because the lookups below use operator[], which inserts an empty part at 0, 0 for
    // a name that is absent.
    auto parts = partsOf (writeSchematic (cls->data->definition), flags, pins);
    // The plate resistor hangs from the supply, the cathode resistor stands on ground, the grid stopper lies between.
    EXPECT_LT (parts["R4"].y, parts["V1a"].y);
    // y grows down the page, so the greater y is the lower part.
    EXPECT_GT (parts["R3"].y, parts["V1a"].y);
    EXPECT_EQ (parts["R2"].symbol, "res");
    EXPECT_LT (parts["R2"].x, parts["V1a"].x);
    EXPECT_EQ (parts["V1a"].symbol, "triode");
    EXPECT_EQ (parts["C21"].symbol, "cap");
    EXPECT_TRUE (pins.contains ("In"));
    EXPECT_TRUE (pins.contains ("Out"));
    EXPECT_TRUE (flags.contains ("0"));
}

TEST (generatedSchematicLayout, aPotIsOneThreeLeggedPartAndAModelOfAnOpAmpItsSymbol)
{
    const auto* ltp = findNetlistClass ("amp_4410_ltp");
    ASSERT_NE (ltp, nullptr);
    juce::StringArray flags, pins;
    auto parts = partsOf (writeSchematic (ltp->data->definition), flags, pins);
    EXPECT_EQ (parts["RPOT_VOLUME"].symbol, "r_pot");
    // An element with this dotted name must not be drawn as a part of its own; count looks it up
    // without inserting it.
    EXPECT_EQ (parts.count ("R1.XU5"), 0u);
    bool opamp = false;
    // One op-amp symbol in any class is enough. Since partsOf runs on the classes here as well, a
    // name drawn twice is also reported from this loop.
    for (const auto& c : everyNetlistClass())
    {
        const auto* cls = findNetlistClass (c.name);
        juce::StringArray f, p;
        for (const auto& [name, part] : partsOf (writeSchematic (cls->data->definition), f, p))
            opamp = opamp || part.symbol == "opamp";
    }
    EXPECT_TRUE (opamp);
}

TEST (generatedSymbols, everyVectorSymbolIsAnSvgOfItsOwnSize)
{
    struct sized
    {
        const char* name;
        float w, h;
    };
    const auto symbols = schematicSymbols();
    for (const auto& s : { sized { "res", 32, 96 }, sized { "r_pot", 48, 96 }, sized { "r_adjustable", 32, 96 },
                           sized { "cap", 32, 64 }, sized { "diode", 32, 64 }, sized { "gnd", 32, 24 },
                           sized { "triode", 96, 96 }, sized { "tetrode", 96, 96 }, sized { "opamp", 96, 96 },
                           sized { "res_x", 32, 96 }, sized { "cap_x", 32, 64 } })
    {
        ASSERT_EQ (symbols.count (s.name), 1u) << s.name;
        auto xml = juce::parseXML (symbols.at (s.name));
        ASSERT_NE (xml, nullptr) << s.name;
        auto drawable = juce::Drawable::createFromSVG (*xml);
        ASSERT_NE (drawable, nullptr) << s.name;
        // The comparison is exact and includes the origin: the triode must fill precisely 96 by 96
        // from 0, 0, neither shifted nor spilling over.
        EXPECT_EQ (drawable->getDrawableBounds(), juce::Rectangle<float> (0, 0, s.w, s.h)) << s.name;
    }
    const auto icons = schematicIcons();
    for (const char* name : { "npn.png", "pnp.png", "njf.png", "inductance.png", "fixed_voltage.png", "exposed_value.png" })
    {
        ASSERT_EQ (icons.count (name), 1u) << name;
        EXPECT_TRUE (icons.at (name).isValid()) << name;
    }
}
// Every registered circuit that is not a netlist class gets a block schematic from a fresh instance: each of its
// pins marked as an input or output, each editable parameter a part of the symbol its value is edited with.
std::vector<classCase> everyDigitalCircuit()
{
    // The registry has to be filled before it is read: this list is built while gtest registers
    // its parameterised tests, before a test body runs.
    registerAllCircuits();
    std::vector<classCase> out;
    for (const auto& entry : getCircuitRegistry())
        if (findNetlistClass (entry.name) == nullptr)
            out.push_back ({ entry.name });
    return out;
}

// The symbol expected for a parameter follows the type its value is held in, not its name.
// Whatever is not a string, binary data or a double, a bool included, falls through to the integer
// symbol.
juce::String symbolForValue (const juce::var& v)
{
    if (v.isString())
        return "exposed_string";
    if (v.isBinaryData())
        return "exposed_memoryblock";
    if (v.isDouble())
        return "exposed_float";
    return "exposed_integer";
}

class blockSchematic : public ::testing::TestWithParam<classCase>
{
};

TEST_P (blockSchematic, marksEveryPinAndNamesEveryParameterWithItsSymbol)
{
    // The parameter tree passed in holds no properties, so the parameters checked below are those
    // the new instance reports itself.
    std::unique_ptr<II_circuit> circuit (createFloatCircuit (GetParam().name, 1, juce::ValueTree ("parameters"), nullptr, nullptr));
    ASSERT_NE (circuit, nullptr);
    const auto text = writeBlockSchematic (*circuit);
    juce::StringArray flags, pins;
    const auto parts = partsOf (text, flags, pins);
    EXPECT_TRUE (text.contains ("\nRECTANGLE Normal "));
    // Fields in the drawing are separated by spaces, so a name with a space must be written with
    // underscores to be read back as one token.
    EXPECT_TRUE (flags.contains (GetParam().name.replaceCharacter (' ', '_'))) << "the type name stands above the box";
    int inputs = 0, outputs = 0;
    // Looks at pin indices 0 to 7. An empty name or one containing a space does not count as a pin
    // to be marked.
    for (int k = 0; k < 8; ++k)
    {
        if (const auto in = circuit->getInputPinName (k); in.isNotEmpty() && ! in.containsChar (' '))
        {
            ++inputs;
            EXPECT_TRUE (flags.contains (in)) << in;
        }
        if (const auto out = circuit->getOutputPinName (k); out.isNotEmpty() && ! out.containsChar (' '))
        {
            ++outputs;
            EXPECT_TRUE (flags.contains (out)) << out;
        }
    }
    int markedIn = 0, markedOut = 0;
    for (const auto& mark : pins)
        (mark == "In" ? markedIn : markedOut) += 1;
    // The totals catch what the flag checks cannot: two pins sharing a name would both be
    // satisfied by a single flag, but they need two marks.
    EXPECT_EQ (markedIn, inputs);
    EXPECT_EQ (markedOut, outputs);
    const auto tree = circuit->getParameters();
    // Counts the parts the parameters call for, to be compared with the whole map at the end.
    size_t expected = 0;
    for (int i = 0; i < tree.getNumProperties(); ++i, ++expected)
    {
        const auto name = tree.getPropertyName (i).toString();
        ASSERT_EQ (parts.count (name), 1u) << name;
        EXPECT_EQ (parts.at (name).symbol, symbolForValue (tree[tree.getPropertyName (i)])) << name;
    }
    for (const auto& child : tree)
    {
        const auto group = child["instname"].toString();
        // A child with a cType is drawn as one filter part under its instname, whatever number of
        // properties it has.
        if (child.hasProperty ("cType"))
        {
            ++expected;
            ASSERT_EQ (parts.count (group), 1u) << group;
            EXPECT_TRUE (parts.at (group).symbol.startsWith ("tweak_genfilter_")) << group;
            continue;
        }
        // Any other child gives one part per property, named group-property: instname "eq" with
        // "gain" and "freq" expects eq-gain and eq-freq, adding 2. The instname itself is the
        // prefix and gets no part.
        for (int i = 0; i < child.getNumProperties(); ++i)
            if (child.getPropertyName (i).toString() != "instname")
            {
                ++expected;
                EXPECT_EQ (parts.count (group + "-" + child.getPropertyName (i).toString()), 1u);
            }
    }
    // A circuit of this kind has one part more than its parameters account for.
    if (blockKindOf (GetParam().name) == "program")
    {
        ++expected;
        EXPECT_EQ (parts.count ("sourcecode"), 1u);
    }
    // Together with the lookups above, equal totals mean that the drawing holds no part beyond the
    // expected ones.
    EXPECT_EQ (parts.size(), expected);
}

// Circuit names may contain characters gtest refuses in a test name, so they pass through
// readableName here.
INSTANTIATE_TEST_SUITE_P (everyDigitalCircuit, blockSchematic, ::testing::ValuesIn (everyDigitalCircuit()),
                          [] (const auto& info) { return test::readableName (info.param.name); });

TEST (blockSchematicKinds, theKindOfACircuitFollowsItsName)
{
    // The kind need not appear in the name: noisegate_1 and envelope_follower are both "dynamics".
    // The "program" row matters to the suite above, which expects the extra sourcecode part for
    // that kind.
    const std::pair<const char*, const char*> cases[] = {
        { "simplegain", "gain" },        { "s_filter_2nd_4", "filter" },     { "convolution_circuit_ext", "convolution" },
        { "noisegate_1", "dynamics" },   { "envelope_follower", "dynamics" }, { "chorus_circuit", "modulation" },
        { "splittermerger", "routing" }, { "true_bypass", "routing" },       { "moduleinput", "connector" },
        { "moduleoutput", "connector" }, { "sourcecode_circuit", "program" }, { "tmx_profiler", "analysis" },
    };
    for (const auto& [type, kind] : cases)
        EXPECT_EQ (blockKindOf (type), kind) << type;
}
} // namespace
} // namespace tubeforge
