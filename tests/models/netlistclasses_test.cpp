// The netlist circuit classes as data: every embedded class file and order list reads without a fault, each family
// registers its classes in the order of its list, the file form fills every field of a definition, and a malformed
// file is refused with its path and line.

#include "circuits/models/netlistclasses.h"
#include "circuits/registry/registerall.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace tubeforge
{
namespace
{
// For "circuits/models/tspedal/ts_input.circuit" this gives "tspedal". A path without the
// "circuits/models/" part gives an empty string, which matches no family.
juce::String familyOf (const juce::String& path)
{
    return path.fromFirstOccurrenceOf ("circuits/models/", false, false).upToFirstOccurrenceOf ("/", false, false);
}

bool parse (const juce::String& path, const juce::String& text, circuit_file& file, juce::String& error)
{
    // The UTF-8 copy must have a name, because the parser gets a pointer into it. It dies when the
    // helper returns, so the circuit_file filled here must own its texts.
    const auto utf8 = text.toStdString();
    return parseCircuitFile (path, utf8.data(), utf8.size(), file, error);
}
} // namespace

TEST (NetlistClassFiles, EveryEmbeddedFileReadsWithoutAFault)
{
    EXPECT_EQ (juce::String(), netlistClassErrors().joinIntoString ("\n"));
    int classes = 0;
    for (const auto& f : embeddedNetlistClassFiles())
    {
        // Order lists are embedded beside the class files and do not have the class file format,
        // so they are skipped.
        const juce::String path (f.path);
        if (! path.endsWith (".circuit"))
            continue;
        ++classes;
        circuit_file file;
        juce::String error;
        ASSERT_TRUE (parseCircuitFile (path, f.data, f.size, file, error)) << error;
        // The lookup goes by the name read from the file, and the class found must point back to
        // this same path. A second file with the same name would fail the path check.
        const auto* cls = findNetlistClass (file.name);
        ASSERT_NE (nullptr, cls) << path;
        EXPECT_STREQ (file.name.toRawUTF8(), cls->name);
        EXPECT_EQ (path, cls->data->path);
    }
    // The loop above would pass on an empty set of files; the lower bound and the family names
    // below catch files that were not embedded.
    EXPECT_GE (classes, 8);
    for (const char* family : { "tubestage", "tonestack", "powerstage", "powersupply", "tspedal", "guvpedal",
                                "choruspedal", "wahdelaypedal", "distortionpedal", "gatephase" })
        EXPECT_TRUE (netlistFamilies().contains (family)) << family;
}

TEST (NetlistClassFiles, EachFamilyRegistersItsClassFilesInTheOrderOfItsList)
{
    for (const auto& family : netlistFamilies())
    {
        juce::StringArray expected;
        // An order list may name circuits that have no class file. They are left out of the
        // expected names, since registerNetlistFamily is expected to add the netlist classes
        // alone.
        for (const auto& row : netlistFamilyOrder (family))
            if (findNetlistClass (row.name) != nullptr)
                expected.add (row.name);
        // Every class file of the family is listed.
        for (const auto& f : embeddedNetlistClassFiles())
        {
            const juce::String path (f.path);
            if (familyOf (path) == family && path.endsWith (".circuit"))
            {
                // The 8 characters dropped are ".circuit", so "ts_input.circuit" is looked up as
                // "ts_input". The name comes from the path here, which works because the parser
                // refuses a class whose file has another name.
                EXPECT_TRUE (expected.contains (path.fromLastOccurrenceOf ("/", false, false).dropLastCharacters (8))) << path;
            }
        }

        // A local registry starts empty, so what it holds afterwards came from this family alone
        // and can be compared as a whole list.
        circuitRegistry registry;
        registerNetlistFamily (registry, family);
        juce::StringArray registered;
        for (const auto& entry : registry)
            registered.add (entry.name);
        EXPECT_EQ (expected, registered) << family;
    }

    // In the whole registry the tube stages keep that order too, after the circuits of the earlier files.
    registerAllCircuits();
    // Starting at -1 lets index 0 pass the first comparison. The final check on previous then
    // fails if no tube stage was found at all, a case in which the loops would compare nothing.
    int previous = -1;
    for (const auto& row : netlistFamilyOrder ("tubestage"))
        for (size_t i = 0; i < getCircuitRegistry().size(); ++i)
            if (getCircuitRegistry()[i].name == row.name)
            {
                EXPECT_GT ((int) i, previous) << row.name;
                previous = (int) i;
            }
    EXPECT_GT (previous, 0);
}

TEST (NetlistClassFiles, EveryFieldOfADefinitionHasItsForm)
{
    // The text uses each key in the form it allows. "category", "node-pair" and "options" may be
    // repeated and add up, while a repeated "inputs" is refused in a later test. Quotes keep
    // blanks at the ends of a value, and the empty lines at the end show what is trimmed from a
    // netlist.
    const juce::String text = R"(# a test class
[circuit]
name = test_every_field
kind = diodeSwitch
flags = hasInA hasInB hasOutA hasOutB hasOutC hasOutD hasOutE hasTransferCurves hasDirectInA hasDirectInB jitterFromFirstAttempt broadcastsOutputImpedance
inputs = InA InB VPP DirectInA DirectInB
outputs = OutC OutD
keywords = test words
category = Level one
category = Level two
description = "  A description with blanks kept  "
version = 990101
node-pair = cathode 0
node-pair = OutB OutA
live-update = POSITION_RPOT_PRESENCE InB
options = pz_OutA_InA_OutC_0 dcmonotonic
options = pz_OutB_InB_OutD_0

[components]
R1 = 1e6
RPOT_TONE = 250000 taper 13
POSITION_RPOT_TONE = 0.5
U1 = model ideal_opamp
D1 = "1N914"
<gm.u1> = {-fabs(dIR4/(dVdcinput-dVcathode))}
Vbattery = text 9V

[switch SWITCH_DAMPING]
start = 1
position 0 = r12 r13
position 1 = r10 r13
position 2 = r10  r12
position 3 = " c1"

[switch SWITCH_BRIGHT]
position 0 = c8

[ac]
* Circuit name: test_every_field
VA InA 0 0 AC 1
VB InB 0 0 AC 1

C1 InA OutA {C1}
R1 OutA 0 {R1}


)";
    circuit_file file;
    juce::String error;
    ASSERT_TRUE (parse ("circuits/models/test/test_every_field.circuit", text, file, error)) << error;
    const auto& d = file.definition;
    EXPECT_EQ ((int) circuitKind::diodeSwitch, d.kind);
    EXPECT_TRUE (d.hasInA && d.hasInB && d.hasOutA && d.hasOutB && d.hasOutC && d.hasOutD && d.hasOutE
                 && d.hasTransferCurves && d.hasDirectInA && d.hasDirectInB && d.jitterFromFirstAttempt
                 && d.broadcastsOutputImpedance);
    EXPECT_EQ (juce::StringArray ({ "InA", "InB", "VPP", "DirectInA", "DirectInB" }), d.inputPins);
    EXPECT_EQ (juce::StringArray ({ "OutC", "OutD" }), d.outputPins);
    EXPECT_EQ (juce::String ("test words"), file.keywords);
    EXPECT_EQ (juce::String ("Level one\nLevel two"), file.categories);
    // The two blanks at either end survive because the value is quoted in the file; the quotes
    // themselves are not part of the result.
    EXPECT_EQ (juce::String ("  A description with blanks kept  "), file.description);
    EXPECT_EQ (juce::String ("990101"), file.version);
    ASSERT_EQ (2u, d.outputNodePairs.size());
    // A pair reads from left to right: the file's "OutB OutA" makes OutA the partner of OutB.
    EXPECT_EQ (juce::String ("OutA"), d.pairedNode ("OutB"));
    // The file writes this name in capitals and the lookup asks in lower case, so the search must
    // ignore case. The result is dereferenced, so a name that is not found would have to be tested
    // before this form is used.
    EXPECT_EQ (juce::String ("InB"), *d.liveUpdateSelection ("position_rpot_presence"));
    EXPECT_EQ (juce::StringArray ({ "pz_OutA_InA_OutC_0", "dcmonotonic", "pz_OutB_InB_OutD_0" }), d.analysisOptions);

    ASSERT_EQ (7u, d.components.size());
    // The four members are name, number, text and taper. A plain number leaves the text empty and
    // the taper 0; "model ideal_opamp" and a quoted name fill the text and leave the number 0.
    EXPECT_EQ ((circuit_component { "R1", 1e6, {}, 0.0 }), d.components[0]);
    EXPECT_EQ ((circuit_component { "RPOT_TONE", 250000.0, {}, 13.0 }), d.components[1]);
    EXPECT_EQ ((circuit_component { "POSITION_RPOT_TONE", 0.5, {}, 0.0 }), d.components[2]);
    EXPECT_EQ ((circuit_component { "U1", 0.0, "ideal_opamp", 0.0 }), d.components[3]);
    EXPECT_EQ ((circuit_component { "D1", 0.0, "1N914", 0.0 }), d.components[4]);
    EXPECT_EQ (juce::String ("{-fabs(dIR4/(dVdcinput-dVcathode))}"), d.components[5].text);
    EXPECT_EQ (juce::String ("9V"), d.components[6].text);

    ASSERT_EQ (2u, d.switches.size());
    EXPECT_EQ ((circuit_switch ("SWITCH_DAMPING", "r12 r13", "r10 r13", "r10  r12", " c1")), d.switches[0]);
    // Names are split at every single blank, so "r10  r12" gives three entries with an empty one
    // in the middle.
    EXPECT_EQ (juce::StringArray ({ "r10", "", "r12" }), d.switches[0].removedAt[2]);  // the double blank: an empty name
    // The quoted " c1" keeps its leading blank, so the same split puts an empty name in front of
    // "c1".
    EXPECT_EQ (juce::String(), d.switches[0].removedAt[3][0]);
    // Positions the file does not mention remove nothing: SWITCH_BRIGHT gives position 0 alone,
    // and the other three are empty strings.
    EXPECT_EQ ((circuit_switch ("SWITCH_BRIGHT", "c8", "", "", "")), d.switches[1]);
    // The start positions stand in the order of the switch sections. SWITCH_BRIGHT has no "start"
    // line and begins at 0.
    EXPECT_EQ ((std::vector<int> { 1, 0 }), file.switchStarts);

    // Netlists verbatim, an inner empty line kept, the empty lines before the end dropped; the DC and reduced
    // texts derived where the file gives none.
    EXPECT_EQ (juce::String ("* Circuit name: test_every_field\nVA InA 0 0 AC 1\nVB InB 0 0 AC 1\n\nC1 InA OutA {C1}\nR1 OutA 0 {R1}\n"),
               d.acNetlist.text);
    // The DC text is the AC text without the VA and VB source lines, followed by the dcinput
    // source and its sweep from 0 to 1 V in steps of 0.1 V. The inner empty line stays.
    EXPECT_EQ (juce::String ("* Circuit name: test_every_field\n\nC1 InA OutA {C1}\nR1 OutA 0 {R1}\nVDCINPUT dcinput 0 0\n.dc VDCINPUT 0 1 0.1\n"),
               d.dcNetlist.text);
    // The reduced text drops the C1 line and keeps the VA and VB sources, unlike the DC text.
    EXPECT_EQ (juce::String ("* Circuit name: test_every_field\nVA InA 0 0 AC 1\nVB InB 0 0 AC 1\n\nR1 OutA 0 {R1}\n"),
               d.reducedNetlist.text);

    // The define step: the definition and the switches' start positions, stored without forcing.
    netlistClass cls { "test_every_field", nullptr, nullptr, &file };
    // The stage works from cls, which points to file, so both are declared before it and outlive
    // it.
    netlist_stage<double> stage (cls, "test_every_field", 1, juce::ValueTree ("parameters"), nullptr, nullptr);
    // The value is stored before the definition is loaded, and loading stores the start positions
    // without forcing. The 3 must therefore survive against the file's start of 0, while
    // SWITCH_DAMPING, which has no value yet, takes its start of 1.
    stage.storeParameter ("SWITCH_BRIGHT", 3, false);
    stage.loadDefinition();
    EXPECT_EQ (1, (int) stage.getParameter ("SWITCH_DAMPING"));
    EXPECT_EQ (3, (int) stage.getParameter ("SWITCH_BRIGHT"));
    EXPECT_EQ (juce::String ("InB"), stage.getInputPinName (1));
    EXPECT_EQ (juce::String ("OutD"), stage.getOutputPinName (1));
    EXPECT_EQ (d.components, stage.modelA.definition.components);
    // Loading fills both models of the stage, and they must agree.
    EXPECT_EQ (stage.modelA.definition, stage.modelB.definition);
}

// One faulty text and the message it must give. The name becomes part of the test's name, so it
// must be unique and made of letters, digits or underscores.
struct malformedCase
{
    const char* name;
    const char* text;  // after a valid head "[circuit]\nname = x\nkind = linear\n" (lines 1 to 3)
    const char* error;  // what the error says, after the path
};

// GoogleTest finds this function by argument lookup when it prints a parameter, so it has to stay
// in the namespace of malformedCase.
void PrintTo (const malformedCase& c, std::ostream* os)
{
    *os << c.name;
}

class MalformedClassFile : public testing::TestWithParam<malformedCase>
{
};

TEST_P (MalformedClassFile, IsRefusedWithItsPathAndLine)
{
    const auto& c = GetParam();
    circuit_file file;
    juce::String error;
    const juce::String text = juce::String ("[circuit]\nname = x\nkind = linear\n") + c.text;
    EXPECT_FALSE (parse ("circuits/models/test/x.circuit", text, file, error));
    // Comparing the start of the message lets a row give a shortened text, as "TaperWithoutNumber"
    // does.
    EXPECT_TRUE (error.startsWith (juce::String ("circuits/models/test/x.circuit:") + c.error)) << error;
}

const malformedCase malformedCases[] = {
    { "UnknownSection", "[acnetlist]\n", "4: unknown section [acnetlist]" },
    { "UnknownKey", "flag = hasInA\n[ac]\n", "4: unknown key \"flag\" in [circuit]" },
    { "UnknownFlag", "flags = hasInA hasOutZ\n[ac]\n", "4: unknown flag \"hasOutZ\"" },
    { "KeyTwice", "inputs = InA\ninputs = InB\n[ac]\n", "5: \"inputs\" is given twice" },
    { "SpiceSuffixIsNoNumber", "[components]\nR1 = 10k\n[ac]\n", "5: expected \"R1 = NUMBER [taper NUMBER]\"" },
    { "TaperWithoutNumber", "[components]\nRPOT_A = 1e6 taper\n[ac]\n", "5: expected \"RPOT_A = NUMBER" },
    { "MeasureWithoutBracket", "[components]\n<gm.v1a = {x}\n[ac]\n", "5: a measure's name ends with \">\"" },
    { "LineWithoutEquals", "[components]\nR1 1000\n[ac]\n", "5: expected \"key = value\"" },
    { "HeaderWithoutBracket", "[components\n", "4: a section header ends with \"]\"" },
    { "SwitchPositionFour", "[switch SWITCH_A]\nposition 4 = r1\n[ac]\n", "5: expected \"start = N\" or \"position N = NAMES\"" },
    { "SwitchStartFive", "[switch SWITCH_A]\nstart = 5\n[ac]\n", "5: a switch starts at a position from 0 to 3" },
    { "SwitchWithoutName", "[switch]\n[ac]\n", "4: a switch section is [switch NAME]" },
    { "NetlistTwice", "[ac]\nR1 a 0 1\n[ac]\nR2 a 0 1\n", "6: [ac] is given twice" },
    { "NoAcNetlist", "[dc]\nR1 a 0 1\n", "1: a class file has a [circuit] and an [ac] section" },
    { "NineInputs", "inputs = a b c d e f g h i\n[ac]\n", "4: a circuit has at most eight inputs" },
};

INSTANTIATE_TEST_SUITE_P (Cases, MalformedClassFile, testing::ValuesIn (malformedCases),
                          [] (const testing::TestParamInfo<malformedCase>& info) { return std::string (info.param.name); });

TEST (NetlistClassFiles, HeadFaultsNameTheirLine)
{
    circuit_file file;
    juce::String error;
    EXPECT_FALSE (parse ("circuits/models/test/x.circuit", "stray text\n[circuit]\n", file, error));
    EXPECT_EQ (juce::String ("circuits/models/test/x.circuit:1: text before the first section header"), error);
    EXPECT_FALSE (parse ("circuits/models/test/x.circuit", "[circuit]\nname = x\nkind = tube\n[ac]\n", file, error));
    EXPECT_EQ (juce::String ("circuits/models/test/x.circuit:3: unknown kind \"tube\""), error);
    EXPECT_FALSE (parse ("circuits/models/test/y.circuit", "[circuit]\nname = x\nkind = linear\n[ac]\n", file, error));
    EXPECT_EQ (juce::String ("circuits/models/test/y.circuit:1: the class \"x\" belongs in a file named x.circuit"), error);
    EXPECT_FALSE (parse ("circuits/models/test/x.circuit", "[circuit]\nname = x\n[ac]\n", file, error));
    EXPECT_EQ (juce::String ("circuits/models/test/x.circuit:1: [circuit] gives at least the name and the kind"), error);
    // CR LF line ends read as LF.
    EXPECT_TRUE (parse ("circuits/models/test/x.circuit", "[circuit]\r\nname = x\r\nkind = linear\r\n[ac]\r\nR1 a 0 1\r\n", file, error)) << error;
    // The same circuit_file has been through four refused parses by now, so this also shows that
    // nothing from them is left in the netlist.
    EXPECT_EQ (juce::String ("R1 a 0 1\n"), file.definition.acNetlist.text);
}

TEST (NetlistClassFiles, ReducedTextDropsCapacitorLinesOnly)
{
    // The choice goes by how a line begins: "C1" and "C2" go, while ";c" begins with a semicolon
    // and stays.
    EXPECT_EQ (juce::String ("* t\nR1 a b 1\n;c\n"), reducedNetlistOf ("* t\nC1 a b 1\nR1 a b 1\n;c\nC2 x y 2\n"));
    // VA and VB are dropped as the AC sources of the two inputs, but VC is an ordinary source and
    // stays. The appended sweep is cut off before comparing, since another test covers it.
    EXPECT_EQ (juce::String ("VC a 0 1\nR1 a b 1\n"), dcSweepNetlistOf ("VA InA 0 0 AC 1\nVC a 0 1\nVB InB 0 AC 1\nR1 a b 1\n").upToFirstOccurrenceOf ("VDCINPUT", false, false));
}

TEST (NetlistClassFiles, FaultsAcrossFilesAreNamed)
{
    // A line of the list is a class name, or "NAME info OTHER" for a class that shows the info
    // text of another one. A line starting with "#" is a comment.
    const char* const order = "# list\nfam_a\nfam_b info fam_missing\n";
    const char* const classA = "[circuit]\nname = fam_a\nkind = linear\n[ac]\nR1 a 0 1\n";
    const char* const classB = "[circuit]\nname = fam_b\nkind = linear\ncreator = no_such_hook\n[ac]\nR1 a 0 1\n";
    const char* const classC = "[circuit]\nname = fam_c\nkind = linear\n[ac]\nR1 a 0 1\n";
    const char* const classD = "[circuit]\nname = fam_d\nkind = linear\n[ac]\nR1 a 0 1\n";
    const char* const broken = "[circuit]\nname = fam_e\nkind = linear\n[ac]\n[dc]\n[dc]\n";
    // The files are built so that faults meet: fam_b names an unknown hook, fam_c and fam_d are
    // unlisted, fam_e does not parse, and the second fam_a repeats a name. The folder "other" has
    // no order list at all.
    const embedded_file files[] = {
        { "circuits/models/fam/fam_a.circuit", classA, std::strlen (classA) },
        { "circuits/models/fam/fam_b.circuit", classB, std::strlen (classB) },
        { "circuits/models/fam/fam_c.circuit", classC, std::strlen (classC) },
        { "circuits/models/fam/fam_e.circuit", broken, std::strlen (broken) },
        { "circuits/models/fam/order", order, std::strlen (order) },
        { "circuits/models/other/fam_d.circuit", classD, std::strlen (classD) },
        { "circuits/models/other/fam_a.circuit", classA, std::strlen (classA) },
    };
    // Faults of single files come first, in the order of the array, and missing list entries
    // follow. A file already refused gives one message: fam_e is also unlisted, and fam_b's info
    // name has no class, but neither is reported again.
    const auto errors = checkNetlistClassFiles ({ files, (int) std::size (files) });
    EXPECT_EQ (juce::StringArray ({
                   "circuits/models/fam/fam_b.circuit:4: no creator hook named \"no_such_hook\"",
                   "circuits/models/fam/fam_e.circuit:6: [dc] is given twice",
                   "circuits/models/other/fam_a.circuit:1: the class \"fam_a\" is defined twice",
                   "circuits/models/fam/fam_c.circuit:1: \"fam_c\" is not listed in circuits/models/fam/order",
                   "circuits/models/other/fam_d.circuit:1: \"fam_d\" is not listed in circuits/models/other/order",
               }),
               errors)
        << errors.joinIntoString ("\n");

    const char* const orderWithInfo = "fam_a info fam_gone\nfam_a\n";
    const embedded_file second[] = { { "circuits/models/fam/fam_a.circuit", classA, std::strlen (classA) },
                                     { "circuits/models/fam/order", orderWithInfo, std::strlen (orderWithInfo) } };
    EXPECT_EQ (juce::StringArray ({ "circuits/models/fam/order:2: \"fam_a\" is listed twice",
                                    "circuits/models/fam/fam_a.circuit:1: \"fam_a\" is not listed in circuits/models/fam/order" }),
               checkNetlistClassFiles ({ second, 2 }));
    const char* const orderInfoGone = "fam_a info fam_gone\n";
    const embedded_file third[] = { { "circuits/models/fam/fam_a.circuit", classA, std::strlen (classA) },
                                    { "circuits/models/fam/order", orderInfoGone, std::strlen (orderInfoGone) } };
    // This message names the list without a line number, unlike the faults found while a list is
    // read.
    EXPECT_EQ (juce::StringArray ({ "circuits/models/fam/order: \"fam_a\" shows the info of \"fam_gone\", which has no class file" }),
               checkNetlistClassFiles ({ third, 2 }));
}
} // namespace tubeforge
