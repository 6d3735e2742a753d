/*
 * Checks the built-in model library in two ways: by its lookups and fixed positions, and by
 * solving a small circuit around library entries picked by index. A subcircuit's lines hold
 * placeholders, so the helpers merge its parameters, fill the placeholders in and wrap the result
 * in a circuit that suits its kind. That deck then goes through an operating point and a
 * fixed-step DC sweep. The library is shared state, and the tests that read subcircuit entries
 * build it first, so each can also run alone.
 */
#include "circuits/spice/simulator/modellibrary.h"
#include "circuits/spice/simulator/deck.h"
#include "circuits/spice/simulator/simulator.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

namespace tubeforge
{
namespace
{
// The parameters of a model as the netlist engine merges them: every entry of that subcircuit name, later
// values replacing earlier ones.
juce::StringPairArray mergedParameters (const juce::String& name)
{
    // Keys ignore case, so a later entry that spells a parameter differently still replaces the
    // earlier value and keeps its place in the key order.
    juce::StringPairArray merged (true);
    for (int i = 0; auto* m = getSpiceModel (i); ++i)
        if (m->subcircuitName.equalsIgnoreCase (name))
            for (auto& key : m->parameters.getAllKeys())
                merged.set (key, m->parameters[key]);
    return merged;
}

// A subcircuit definition with the placeholders filled: transconductances of a typical bias point, op-amp
// parameters evaluated.
juce::StringArray subcircuit (const spice_model& m)
{
    juce::StringArray out;
    out.add (".subckt " + m.subcircuitName + " " + m.pins.joinIntoString (" "));
    const auto params = mergedParameters (m.subcircuitName);
    const double aol = params["AOL"].getDoubleValue(), gbw = params["GBW"].getDoubleValue();
    for (auto line : m.lines)
    {
        // The closing brace is part of the match, so filling {gm} leaves {gm1} and {gm3} alone.
        line = line.replace ("{gm}", "-0.0016").replace ("{gm1}", "-0.005").replace ("{gm3}", "-0.0005");
        // The quotient is matched as exact text and worked out here: for lm308, 300000 / 400000 /
        // 6.28318530717959 is about 0.119.
        line = line.replace ("{AOL/GBW/6.28318530717959}", formatSpiceNumber (aol / gbw / 6.28318530717959));
        line = line.replace ("{AOL}", formatSpiceNumber (aol));
        out.add (line);
    }
    out.add (".ends");
    return out;
}

struct harness
{
    juce::StringArray deck;
    double low, high;
};

// Builds the test circuit by kind. Each one drives the node dcinput from VDCINPUT and takes its
// output at OutA, and the nodes on the X1 line must stand in the order of the subcircuit's pins.
harness harnessFor (const spice_model& m)
{
    // SPICE takes the first line of a deck as its title, so this one has to stay ahead of the
    // definition.
    juce::StringArray d { "* " + m.modelName + " " + m.variant };
    d.addArray (subcircuit (m));
    double low = -1, high = 1;
    if (m.kind == "triode")
    {
        d.addArray ({ "VHT VPP 0 300", "R4 VPP OutA 100k", "R3 cathode 0 1.5k", "VDCINPUT dcinput 0 0",
                      "X1 OutA dcinput cathode " + m.subcircuitName });
        low = -5;
        high = 1;
    }
    else if (m.kind == "tetrode")
    {
        d.addArray ({ "VHT VPP 0 300", "R4 VPP OutA 5k", "RS VPP screen 1k", "R3 cathode 0 100", "VDCINPUT dcinput 0 0",
                      "X1 OutA screen dcinput cathode " + m.subcircuitName });
        low = -30;
        high = 0;
    }
    else if (m.kind == "opamp")
    {
        // Inverting amplifier with a gain of about -100k / 10k = -10, so an input of -1 to 1 V
        // asks for roughly 10 to -10 V at OutA.
        d.addArray ({ "VDCINPUT dcinput 0 0", "R1 dcinput inv 10k", "R2 inv OutA 100k",
                      "X1 inv 0 OutA " + m.subcircuitName });
    }
    else
        d.addArray ({ "VDCINPUT dcinput 0 0", "X1 dcinput OutA " + m.subcircuitName, "R1 OutA 0 10k" });
    return { d, low, high };
}

// Returns the first non-zero code. When the operating point fails, the sweep is not run and dc
// stays as the caller passed it.
int runOpAndSweep (const juce::StringArray& deck, double low, double high, named_value_list& op, dc_transfer_result& dc)
{
    if (int code = spiceRunOperatingPoint (deck, &op))
        return code;
    dc.mode = 6;
    dc.low = low;
    dc.high = high;
    dc.stepCount = 20;
    dc.fixedStep = true;
    return spiceRunDcTransfer (deck, &dc);
}
} // namespace

TEST (ModelLibrary, HoldsFortyTwoEntriesOnceAndFindsThemAsDescribed)
{
    buildSpiceModelLibrary();
    // The second build must add nothing, or the count below would exceed 42.
    buildSpiceModelLibrary();
    EXPECT_EQ (42, getSpiceModelCount());
    EXPECT_EQ (nullptr, getSpiceModel (-1));
    EXPECT_EQ (nullptr, getSpiceModel (42));
    EXPECT_EQ (juce::String ("12AT7_SJ"), getSpiceModel (0)->modelName);
    EXPECT_EQ (juce::String ("dc"), getSpiceModel (0)->variant);
    EXPECT_EQ (getSpiceModel (17), findSpiceModelBySubcircuit ("el34"));
    EXPECT_EQ (getSpiceModel (4), findSpiceModelBySubcircuit ("12AX7A_sj"));
    EXPECT_EQ (getSpiceModel (35)->description, getSpiceModelDescription ("lm308"));
    // An empty description does not mean an unknown model: 12AX7A_SJ was found just above, yet it
    // gives the same answer as a name the library lacks.
    EXPECT_TRUE (getSpiceModelDescription ("12AX7A_SJ").isEmpty());
    EXPECT_TRUE (getSpiceModelDescription ("nosuch").isEmpty());
    // The answer comes in the library's spelling and may differ from the name asked for by more
    // than case.
    EXPECT_EQ (juce::String ("6V6"), getSpiceModelSubcircuit ("6v6_sj"));
    EXPECT_EQ (juce::String ("12AT7_SJ"), getSpiceModelSubcircuit ("12at7_sj"));
    EXPECT_EQ (juce::String ("divider"), getSpiceModelSubcircuit ("divider"));
    EXPECT_TRUE (getSpiceModelSubcircuit ("nosuch").isEmpty());
    EXPECT_EQ (juce::String ("Generic diode"), getDiodeModel (3)->displayName);
    EXPECT_EQ (juce::String ("1N4148"), getDiodeModel (4)->displayName);
    EXPECT_EQ (nullptr, getDiodeModel (5));
    EXPECT_EQ (nullptr, getDiodeModel (-1));
    EXPECT_EQ (juce::String ("Red LED"), findDiodeModel ("redled1")->displayName);
    EXPECT_EQ (getDiodeModel (4), findDiodeModel ("1n4148"));

    const auto lm308 = mergedParameters ("lm308");
    EXPECT_EQ (juce::String ("AOL"), lm308.getAllKeys()[0]);
    EXPECT_EQ (juce::String ("300000"), lm308["AOL"]);
    EXPECT_EQ (juce::String ("200000"), lm308["slewrate"]);
    EXPECT_EQ (juce::String ("400000"), lm308["GBW"]);
    EXPECT_EQ (1, mergedParameters ("ideal_opamp").size());

    // Every model has one "dc" entry and one "pz" entry, the "dc" entry first.
    for (int i = 0; auto* m = getSpiceModel (i); ++i)
    {
        if (m->variant != "dc")
            continue;
        int pz = -1;
        for (int j = 0; auto* other = getSpiceModel (j); ++j)
            if (other->modelName.equalsIgnoreCase (m->modelName) && other->variant == "pz")
                pz = j;
        // With no "pz" entry the index stays -1, so this one comparison checks both that the entry
        // exists and that it comes after the "dc" one.
        EXPECT_GT (pz, i) << m->modelName;
        EXPECT_EQ (m->subcircuitName, m->modelName);
    }
}

class EveryLibraryEntry : public ::testing::TestWithParam<int>
{
};

TEST_P (EveryLibraryEntry, SolvesAnOperatingPointAndADcSweep)
{
    buildSpiceModelLibrary();
    const auto* m = getSpiceModel (GetParam());
    ASSERT_NE (nullptr, m);
    const auto h = harnessFor (*m);
    named_value_list op;
    dc_transfer_result dc;
    ASSERT_EQ (0, runOpAndSweep (h.deck, h.low, h.high, op, dc))
        << m->modelName << " " << m->variant << ": " << spiceLastError().message;
    EXPECT_FALSE (op.empty());
    EXPECT_GE (dc.sweep.size(), 20u);
    EXPECT_EQ (dc.sweep.size(), dc.outA.size());
}

// The range repeats the count of 42 checked above, so it has to change with the library. Names are
// made before any test body runs, hence the build here, and the index at the end keeps them
// unique, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P (ModelLibrary, EveryLibraryEntry, ::testing::Range (0, 42), [] (const auto& info) {
    buildSpiceModelLibrary();
    const auto* m = getSpiceModel (info.param);
    return m == nullptr ? "entry" + std::to_string (info.param)
                        : test::readableName (m->modelName + " " + m->variant) + "_" + std::to_string (info.param);
});

class EveryDiodeRow : public ::testing::TestWithParam<int>
{
};

// The diode's model line goes straight into the deck, with no subcircuit around it. The source's
// own 1 V sets the operating point, while the sweep runs from -5 to 5 V.
TEST_P (EveryDiodeRow, SolvesAnOperatingPointAndADcSweep)
{
    const auto* row = getDiodeModel (GetParam());
    ASSERT_NE (nullptr, row);
    const juce::StringArray deck { "* diode " + row->modelName, "VDCINPUT dcinput 0 1", "R1 dcinput OutA 1k",
                                   "D1 OutA 0 " + row->modelName, row->modelLine };
    named_value_list op;
    dc_transfer_result dc;
    ASSERT_EQ (0, runOpAndSweep (deck, -5, 5, op, dc)) << row->modelName << ": " << spiceLastError().message;
    // Forward biased at 1 V through 1 kOhm: the diode holds its forward voltage.
    double vOut = 0;
    for (auto& v : op)
        if (v.name.equalsIgnoreCase ("VOutA"))
            vOut = v.value;
    // If no value is named VOutA, vOut is still 0 and this fails. The upper bound shows that
    // current flows: at 0.6 V, for example, the resistor carries (1 - 0.6) / 1k = 0.4 mA.
    EXPECT_GT (vOut, 0.2) << row->modelName;
    EXPECT_LT (vOut, 1.0) << row->modelName;
}

INSTANTIATE_TEST_SUITE_P (ModelLibrary, EveryDiodeRow, ::testing::Range (0, 4), [] (const auto& info) {
    const auto* row = getDiodeModel (info.param);
    return row == nullptr ? "row" + std::to_string (info.param) : test::readableName (row->modelName);
});
} // namespace tubeforge
