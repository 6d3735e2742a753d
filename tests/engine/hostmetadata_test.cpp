// What the built LV2's bundle tells a host about the plug-in, read as a host reads it: its Turtle files parse
// (sordi, the Turtle reader of the LV2 tools), and each parameter is described as it is whatever rig plays (a host
// reads the bundle once, and never hears of another rig's names): by its own automation name ("Amp gain", "Knob 1"),
// a value from 0 to 1 without steps or unit, its default the value the VST3 reports for the factory default preset a
// fresh instance starts with. Preset names holding what ends or breaks a Turtle string (quotes, backslashes, line
// breaks) are written so that the bundle parses and each name reads back as it is. Fails when the plug-ins have not
// been built or sordi is missing.

#include "tests/engine/builtplugin.h"
#include "tests/engine/enginefixture.h"
#include "hosts/plugin/processor.h"

#include <map>

namespace tubeforge::test
{
namespace
{
const juce::String pluginUri = "https://korvane-electronics.com/plugins/tubeforge4";

// The statements of a Turtle file as N-Triples lines; false (with what sordi said) when it does not parse.
bool readTurtle (const juce::File& file, juce::StringArray& triples, juce::String& said)
{
    juce::ChildProcess sordi;
    if (! sordi.start (juce::StringArray { "sordi", "-i", "turtle", "-o", "ntriples",
                                           juce::URL (file).toString (false) },
                       juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        said = "sordi could not be started (scripts/setup installs \"sordi\")";
        return false;
    }
    said = sordi.readAllProcessOutput();
    sordi.waitForProcessToFinish (60000);
    triples = juce::StringArray::fromLines (said);
    triples.removeEmptyStrings();
    return sordi.getExitCode() == 0 && ! said.containsIgnoreCase ("error");
}

// A parameter as the bundle describes it.
struct describedParameter
{
    juce::String label, unit;
    double defaultValue = -1.0;
    bool enumeration = false, toggled = false;
};

std::map<juce::String, describedParameter> parametersOf (const juce::StringArray& triples)
{
    std::map<juce::String, describedParameter> found;
    const juce::String prefix = "<" + pluginUri + ":";
    for (const auto& line : triples)
    {
        if (! line.startsWith (prefix))
            continue;
        const auto id = line.fromFirstOccurrenceOf (prefix, false, false).upToFirstOccurrenceOf (">", false, false);
        const auto rest = line.fromFirstOccurrenceOf ("> ", false, false);
        const auto predicate = rest.upToFirstOccurrenceOf (" ", false, false);
        const auto object = rest.fromFirstOccurrenceOf (" ", false, false).upToLastOccurrenceOf (" .", false, false);
        auto& p = found[id];
        if (predicate == "<http://www.w3.org/2000/01/rdf-schema#label>")
            p.label = object.fromFirstOccurrenceOf ("\"", false, false).upToLastOccurrenceOf ("\"", false, false);
        else if (predicate == "<http://lv2plug.in/ns/lv2core#default>")
            p.defaultValue = object.fromFirstOccurrenceOf ("\"", false, false).getDoubleValue();
        else if (predicate == "<http://lv2plug.in/ns/extensions/units#unit>")
            p.unit = object;
        else if (predicate == "<http://lv2plug.in/ns/lv2core#portProperty>")
        {
            p.enumeration = p.enumeration || object.contains ("#enumeration");
            p.toggled = p.toggled || object.contains ("#toggled");
        }
    }
    return found;
}

TEST (builtPluginBundle, parsesAndDescribesEachParameterByItsOwnNameWithTheFreshInstancesDefault)
{
    if (std::getenv ("TUBEFORGE_TEST_IN_CHILD") == nullptr)
    {
        juce::String output;
        EXPECT_TRUE (passesInAFreshProcess (
            "builtPluginBundle.parsesAndDescribesEachParameterByItsOwnNameWithTheFreshInstancesDefault", output))
            << output;
        return;
    }
    ASSERT_TRUE (builtLv2().isDirectory()) << "the LV2 is not built at " << builtLv2().getFullPathName();
    ASSERT_TRUE (builtVst3().exists()) << "the VST3 is not built at " << builtVst3().getFullPathName();
    std::map<juce::String, describedParameter> lv2;
    for (const char* name : { "manifest.ttl", "dsp.ttl", "ui.ttl" })
    {
        juce::StringArray triples;
        juce::String said;
        ASSERT_TRUE (readTurtle (builtLv2().getChildFile (name), triples, said)) << name << ":\n" << said;
        for (const auto& [id, p] : parametersOf (triples))
            if (p.defaultValue >= 0.0)
                lv2[id] = p;
    }
    ASSERT_EQ (lv2.size(), 26u);

    const scopedEnvironment data ("TUBEFORGE_DATA_DIR", pluginDataFolder().getFullPathName());
    juce::String error;
    auto vst3 = loadBuiltPlugin (error);
    ASSERT_NE (vst3, nullptr) << error;
    int compared = 0;
    // The host's parameters in the plug-in's order: the 26 automation parameters first.
    const auto parameters = vst3->getParameters();
    ASSERT_GE (parameters.size(), 26);
    for (int index = 0; index < 26; ++index)
    {
        auto* parameter = parameters[index];
        const auto id = getAutomationParameterId (index);
        ASSERT_EQ (lv2.count (id), 1u) << "the bundle does not describe " << id;
        const auto& described = lv2[id];
        ++compared;
        EXPECT_EQ (described.label, getAutomationTypeName (index)) << id;
        EXPECT_NEAR (described.defaultValue, parameter->getDefaultValue(), 1e-4) << id;
        EXPECT_FALSE (described.enumeration) << id;
        EXPECT_FALSE (described.toggled) << id;
        EXPECT_EQ (described.unit, juce::String()) << id;
    }
    EXPECT_EQ (compared, 26);
    // Not the default preset's amplifier's names (the 8808's "Gain", "Middle", "Lead", "Presence"), which the VST3
    // shows while that rig plays; its bass knob's value as the default.
    EXPECT_EQ (lv2["amp_gain"].label, "Amp gain");
    EXPECT_EQ (lv2["mid"].label, "Mid");
    EXPECT_EQ (lv2["volume"].label, "Volume");
    EXPECT_EQ (lv2["knob_1"].label, "Knob 1");
    EXPECT_EQ (parameters[0]->getName (1024), "Gain");
    EXPECT_NEAR (lv2["bass"].defaultValue, 0.5, 1e-4);
}
// The text of an N-Triples string literal ("..." with its escapes).
juce::String literalText (const juce::String& object)
{
    const auto quoted = object.fromFirstOccurrenceOf ("\"", false, false).upToLastOccurrenceOf ("\"", false, false);
    juce::String text;
    for (int i = 0; i < quoted.length(); ++i)
    {
        auto c = quoted[i];
        if (c == '\\' && i + 1 < quoted.length())
        {
            const auto e = quoted[++i];
            c = e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
        }
        text += juce::String::charToString (c);
    }
    return text;
}

struct oddNameCase
{
    const char* name;
    const char* preset;
};

class presetNamesInTheBundle : public ::testing::TestWithParam<oddNameCase>
{
};

// The factory folder the bundle is made from holds one bank with a preset of the case's name (the factory data
// otherwise), and JUCE's LV2 helper writes the bundle's Turtle files from the built plug-in as the build does: they
// parse, and the preset's label reads back as its name.
TEST_P (presetNamesInTheBundle, parseAndReadBackAsTheyAre)
{
    const auto& c = GetParam();
    ASSERT_TRUE (builtLv2().isDirectory()) << "the LV2 is not built at " << builtLv2().getFullPathName();
    const auto helper = cliBinary().getSiblingFile ("juce_lv2_helper");
    ASSERT_TRUE (helper.existsAsFile()) << "the LV2 helper is not built at " << helper.getFullPathName();
    temporaryFolder folder;
    const auto factory = folder.file ("factory"), bundle = folder.file ("odd.lv2");
    ASSERT_TRUE (factory.getChildFile ("presets_packed").createDirectory());
    ASSERT_TRUE (bundle.createDirectory());
    for (const auto& entry : dataFolderLocation::factory().findChildFiles (juce::File::findFilesAndDirectories, false))
        if (entry.getFileName() != "presets_packed")
            ASSERT_TRUE (entry.createSymbolicLink (factory.getChildFile (entry.getFileName()), true));
    juce::XmlElement bank ("bank");
    bank.setAttribute ("name", "Odd Names");
    auto* preset = bank.createNewChildElement ("preset");
    preset->setAttribute ("id", "odd");
    preset->setAttribute ("name", juce::String::fromUTF8 (c.preset));
    preset->setAttribute ("description", "A name a Turtle string must escape.");
    preset->createNewChildElement ("module")->setAttribute ("name", "Korvane 8808");
    ASSERT_TRUE (bank.writeTo (folder.file ("odd.xml")));
    int code = 0;
    const auto packed = runProgram ({ cliBinary().getFullPathName(), "factory-bank", folder.file ("odd.xml").getFullPathName(),
                                      factory.getFullPathName(),
                                      factory.getChildFile ("presets_packed/odd.sa").getFullPathName() },
                                    code);
    ASSERT_EQ (code, 0) << packed;
    ASSERT_TRUE (builtLv2().getChildFile ("libtubeforge4.so").copyFileTo (bundle.getChildFile ("libtubeforge4.so")));
    {
        const scopedEnvironment fromFactory ("TUBEFORGE_FACTORY_DATA_DIR", factory.getFullPathName());
        const scopedEnvironment data ("TUBEFORGE_DATA_DIR", folder.file ("home").getFullPathName());
        const auto written = runProgram ({ helper.getFullPathName(), bundle.getChildFile ("libtubeforge4.so").getFullPathName() },
                                         code);
        ASSERT_EQ (code, 0) << written;
    }
    juce::StringArray labels;
    for (const char* name : { "manifest.ttl", "dsp.ttl", "ui.ttl" })
    {
        juce::StringArray triples;
        juce::String said;
        ASSERT_TRUE (readTurtle (bundle.getChildFile (name), triples, said)) << name << ":\n" << said;
        for (const auto& line : triples)
            if (line.contains ("> <http://www.w3.org/2000/01/rdf-schema#label> ") && line.contains (":preset"))
                labels.add (literalText (line.fromFirstOccurrenceOf ("#label> ", false, false)));
    }
    EXPECT_TRUE (labels.contains (juce::String::fromUTF8 (c.preset)))
        << "the presets' labels: [" << labels.joinIntoString ("] [") << "]";
}

INSTANTIATE_TEST_SUITE_P (builtPluginBundle, presetNamesInTheBundle,
                          ::testing::Values (oddNameCase { "quotes", "Say \"hi\" twice" },
                                             oddNameCase { "backslashes", "Left \\ right \\\\ both" },
                                             oddNameCase { "lineBreaks", "First line\nsecond\r\nthird" },
                                             oddNameCase { "trailingBackslash", "Ends in \\" },
                                             oddNameCase { "allAtOnce", "\"Q\" \\ \n \"" }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace tubeforge::test
