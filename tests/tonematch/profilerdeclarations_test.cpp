// The declarations of the amplifier profiler's and the spectrum analyser's parameters: every parameter with its
// name, kind, default and order; which of them keep a value the circuit's tree already holds; and the guitar
// settings the profiler starts from.

#include "platform/datafolder.h"
#include "storage/settings.h"
#include "tests/support/registrysupport.h"
#include "tests/support/testsupport.h"
#include "tonematch/profiler/profilerparameters.h"
#include "tonematch/circuits/tmxcircuits.h"

#include <gtest/gtest.h>

#include <memory>

namespace tubeforge::tonematch
{
namespace
{
// Runs the parameter declarations of two circuits on a tree whose contents the test controls, and
// compares what they leave there with one table. declareInto does the work for every test: it
// creates the circuit, empties its tree, puts in the values to be held and declares again. The
// guitar tests additionally write settings first, because the profiler's declarations read them. A
// settingsFolder must therefore exist before declareInto is called, or the result would depend on
// the settings of the machine.
enum class kind
{
    real,
    integer,
    text
};

// One row of the table, used both as a test parameter and, by its position, as the expected order.
struct declaration
{
    const char* circuit;
    const char* name;
    kind type;
    juce::var value;   // the default (with the settings absent)
    bool forced;       // written even when the tree holds the parameter
    juce::var other;   // a value of the same kind that differs from the default
};

// GoogleTest finds this by argument-dependent lookup and prints the circuit and parameter name
// when a row fails, not the raw bytes of the struct.
void PrintTo (const declaration& d, std::ostream* os) { *os << d.circuit << "." << d.name; }

// The order of the rows is part of the expectation, so a new parameter belongs at the position
// where it is declared. The literals fix the kind as well: 115.0 makes a double and 4096 an int.
const declaration declarations[] = {
    { "tmx_profiler", "fZpeakHz", kind::real, 115.0, false, 98.5 },
    { "tmx_profiler", "fZpeakDb", kind::real, 12.0, false, -3.0 },
    { "tmx_profiler", "fZpeakQ", kind::real, 2.0, false, 0.7 },
    { "tmx_profiler", "iPrimaryGainEngaged", kind::integer, 0, false, 1 },
    { "tmx_profiler", "iSecondaryGainEngaged", kind::integer, 0, false, 1 },
    { "tmx_profiler", "iMasterEngaged", kind::integer, 0, false, 1 },
    { "tmx_profiler", "iNoisegateEngaged", kind::integer, 0, false, 1 },
    { "tmx_profiler", "iBassEngaged", kind::integer, 0, false, 1 },
    { "tmx_profiler", "iMidEngaged", kind::integer, 0, false, 1 },
    { "tmx_profiler", "iTrebleEngaged", kind::integer, 0, false, 1 },
    { "tmx_profiler", "cGuitarProfile", kind::text, juce::String(), true, "strat neck" },
    { "tmx_profiler", "bUsesGuitarProfile", kind::integer, 0, true, 1 },
    { "fft_analyzer", "iFFTSIZE", kind::integer, 4096, true, 1024 },
    { "fft_analyzer", "iDisplayMode", kind::integer, 0, true, 2 },
};

// Looks at the stored type without converting. Comparing values is not enough, since a juce::var
// holding the int 2 equals one holding the double 2.0.
bool hasKind (const juce::var& v, kind k)
{
    switch (k)
    {
        case kind::real: return v.isDouble();
        case kind::integer: return v.isInt();
        case kind::text: return v.isString();
    }
    return false;
}

// A data folder of its own (no settings files unless a test writes them).
struct settingsFolder
{
    settingsFolder() { dataFolderLocation::setOverride (folder.path()); }
    // The body of a destructor runs before the members are destroyed, so the override is gone
    // before the folder it points to.
    ~settingsFolder() { dataFolderLocation::setOverride ({}); }
    test::temporaryFolder folder;
};

// The circuit with its tree emptied and then given `held`; then its declarations run again.
juce::ValueTree declareInto (const juce::String& type, const juce::NamedValueSet& held)
{
    std::unique_ptr<II_circuit> circuit (createCircuitFrom (test::registryOf<&registerTmxCircuits>(), false, type, 1,
                                                            juce::ValueTree ("parameters"), nullptr, nullptr));
    EXPECT_NE (circuit, nullptr);
    // EXPECT_NE does not end the function, so the null case has to return by itself. The empty
    // tree then makes the callers' checks fail instead of crashing.
    if (circuit == nullptr)
        return {};
    auto tree = circuit->getParameters();
    // A ValueTree is a handle to shared data, so this empties the circuit's own parameters. What
    // creation already put there would otherwise count as held and hide the defaults.
    tree.removeAllProperties (nullptr);
    for (const auto& p : held)
        tree.setProperty (p.name, p.value, nullptr);
    // The profiler's declarations are called directly as a free function; the analyser's run
    // through the circuit.
    if (type == "tmx_profiler")
        declareProfilerParameters (*circuit);
    else
        circuit->declareParameters();
    // A deep copy, independent of the circuit that is destroyed on return.
    return tree.createCopy();
}

class parameterDeclaration : public ::testing::TestWithParam<declaration>
{
};

// With nothing held and no settings written, the tree must show the plain defaults.
TEST_P (parameterDeclaration, hasItsKindAndDefault)
{
    settingsFolder settings;
    const auto& d = GetParam();
    const auto tree = declareInto (d.circuit, {});
    const auto value = tree.getProperty (d.name);
    EXPECT_TRUE (hasKind (value, d.type)) << value.toString();
    EXPECT_TRUE (value == d.value) << value.toString();
}

TEST_P (parameterDeclaration, keepsAHeldValueUnlessItIsAlwaysWritten)
{
    settingsFolder settings;
    const auto& d = GetParam();
    juce::NamedValueSet held;
    held.set (d.name, d.other);
    const auto value = declareInto (d.circuit, held).getProperty (d.name);
    // For example, fZpeakHz held at 98.5 stays 98.5, whereas iFFTSIZE held at 1024 goes back to
    // 4096.
    EXPECT_TRUE (value == (d.forced ? d.value : d.other)) << value.toString();
    EXPECT_TRUE (hasKind (value, d.type));
}

// GoogleTest needs unique names; the circuit and the parameter together provide them.
INSTANTIATE_TEST_SUITE_P (table, parameterDeclaration, ::testing::ValuesIn (declarations),
                          [] (const auto& info) {
                              return test::readableName (juce::String (info.param.circuit) + " " + info.param.name);
                          });

TEST (parameterDeclarations, comeInTheOrderOfTheTable)
{
    settingsFolder settings;
    for (const char* circuit : { "tmx_profiler", "fft_analyzer" })
    {
        const auto tree = declareInto (circuit, {});
        juce::StringArray expected, declared;
        for (const auto& d : declarations)
            if (juce::String (d.circuit) == circuit)
                expected.add (d.name);
        // Properties added to an empty tree keep the order of their insertion. Comparing the
        // joined names catches a missing, extra or misplaced parameter in one go.
        for (int i = 0; i < tree.getNumProperties(); ++i)
            declared.add (tree.getPropertyName (i).toString());
        EXPECT_EQ (declared.joinIntoString (","), expected.joinIntoString (",")) << circuit;
    }
}

// The stored text of the use setting and the value the parameter must take from it.
struct guitarSettings
{
    const char* label;
    const char* useText;  // null: no setting
    int uses;
};

void PrintTo (const guitarSettings& g, std::ostream* os) { *os << g.label; }

class profilerGuitarSettings : public ::testing::TestWithParam<guitarSettings>
{
};

TEST_P (profilerGuitarSettings, decideWhetherTheTestSignalPlaysThroughTheGuitar)
{
    settingsFolder settings;
    saveSettingText ("TmxComboPersistentProfile", "strat neck");
    if (GetParam().useText != nullptr)
        saveSettingText ("TmxComboPersistentProfileUse", GetParam().useText);
    juce::NamedValueSet held;
    held.set ("cGuitarProfile", "old");
    // The held value is the opposite of the expected one, so a declaration that left it alone
    // would fail: where 0 is expected, the tree starts with 1.
    held.set ("bUsesGuitarProfile", 1 - GetParam().uses);
    const auto tree = declareInto ("tmx_profiler", held);
    EXPECT_EQ (tree.getProperty ("cGuitarProfile").toString(), "strat neck");
    EXPECT_TRUE (tree.getProperty ("bUsesGuitarProfile").isInt());
    EXPECT_EQ ((int) tree.getProperty ("bUsesGuitarProfile"), GetParam().uses);
}

// Only the exact text "true" switches the guitar on. "True" and "1" count as off, and so does an
// absent setting, even though a profile name is stored.
INSTANTIATE_TEST_SUITE_P (table, profilerGuitarSettings,
                          ::testing::Values (guitarSettings { "absent", nullptr, 0 }, guitarSettings { "true", "true", 1 },
                                             guitarSettings { "capitalised", "True", 0 },
                                             guitarSettings { "one", "1", 0 }, guitarSettings { "false", "false", 0 }),
                          [] (const auto& info) { return std::string (info.param.label); });
} // namespace
} // namespace tubeforge::tonematch
