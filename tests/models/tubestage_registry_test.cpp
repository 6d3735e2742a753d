// The tube-stage file: its 96 names in order, the registry entries of the built classes, the definitions of the
// standard stages 01 to 35 and of the amplifier families' stages (info, kind, pins, flags, switches, node pairs,
// live-update pairs, pole-zero jobs). Their switches are tubestage_switch_test.cpp's, the definitions at work
// tubestage_file_test.cpp's.

#include "circuits/models/netlistclasses.h"
#include "circuits/registry/registerall.h"
#include "circuits/spice/simulator/modellibrary.h"
#include "platform/notifier.h"
#include "tests/netlist/testcircuits.h"
#include "tests/models/tubestagefixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace tubeforge
{
namespace
{
using namespace test;

// The index of a name in the family's order list, -1 when it is not listed.
int tubeStageClassIndex (const juce::String& name)
{
    // Scans the family list from the front and compares whole names, case included, so the first
    // match gives the index. That index is also the class's place in the order list.
    const auto order = netlistFamilyOrder ("tubestage");
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i].name == name)
            return (int) i;
    // The -1 is relied on by the registration-order test: an unlisted name falls below any allowed
    // index there and fails.
    return -1;
}

// The index of the class whose info texts the entry of that index shows.
int tubeStageInfoIndex (int index)
{
    // The index goes straight into the order list, so it has to be one that tubeStageClassIndex
    // found, not its -1.
    const auto& row = netlistFamilyOrder ("tubestage")[(size_t) index];
    // An empty infoFrom means the class shows its own texts, so the index comes back unchanged.
    // Otherwise the named class is looked up once; an infoFrom on that second class is not
    // followed.
    return row.infoFrom.isEmpty() ? index : tubeStageClassIndex (row.infoFrom);
}

// The flags of a definition, as the words of a class file.
juce::String flagWords (const circuit_definition& d)
{
    // The words are joined in the order of the array below, and the tables are compared with the
    // result as one string. A flag that is set but not listed in a row therefore fails just like a
    // missing one, and a row must write its words in this order: "hasInA hasOutB hasOutA" would
    // not match.
    juce::StringArray w;
    // A flag added to circuit_definition is checked only once it has a pair here. Putting a new
    // pair in the middle changes the word order that every row having that flag must use.
    const std::pair<bool, const char*> flags[] = { { d.hasInA, "hasInA" }, { d.hasInB, "hasInB" }, { d.hasOutA, "hasOutA" },
                                                   { d.hasOutB, "hasOutB" }, { d.hasOutC, "hasOutC" }, { d.hasOutD, "hasOutD" },
                                                   { d.hasOutE, "hasOutE" }, { d.hasTransferCurves, "hasTransferCurves" },
                                                   { d.hasDirectInA, "hasDirectInA" }, { d.hasDirectInB, "hasDirectInB" },
                                                   { d.jitterFromFirstAttempt, "jitterFromFirstAttempt" },
                                                   { d.broadcastsOutputImpedance, "broadcastsOutputImpedance" } };
    // Only set flags add a word, so a definition with just InA and OutA gives "hasInA hasOutA", as
    // the row for jcm_e expects.
    for (const auto& f : flags)
        if (f.first)
            w.add (f.second);
    return w.joinIntoString (" ");
}

// What a standard stage 09 to 35 registers and defines: its info, pins and flags, its switches with their start
// positions, its node pairs and pole-zero jobs.
struct standardStageEntry
{
    // Used three ways: to find the registry entry, to create the circuit, and as the tail of the
    // "* Circuit name: " title line.
    const char* name;
    const char* description;
    // The registry's search text is expected to be the name, one space, then these keywords
    // exactly.
    const char* keywords;
    // Pin names in index order, separated by single spaces. Supply pins and plain nodes count too:
    // "InA N001 VPP" makes N001 pin 1, although no flag word stands for it.
    const char* inputs;
    // Only the pins the circuit exposes. The flags may name more outputs: tubecircuit_standard_14
    // exposes OutC and OutD but also sets hasOutA and hasOutB.
    const char* outputs;
    // Words in the order flagWords writes them, with single spaces between.
    const char* flags;
    // The rows are filled by position, so from here on a field can be left out only if all those
    // after it are left out too. A row that needs a later one writes "" for the fields it skips.
    // Reordering the members would silently shift the meaning of the strings.
    const char* switches = "";   // "NAME=START ..."
    const char* nodePairs = "";  // "A=B ..."
    // The definition's analysisOptions joined by spaces. The two pz_ words of
    // tubecircuit_standard_22 are thus two separate options, and their order counts.
    const char* options = "";
    const char* liveUpdates = "";  // "PARAMETER=PIN ..."
    // Most rows keep the default 2; the others give 1, 4, 5 or 7 explicitly. The rows of kind 1 in
    // these tables all lack hasTransferCurves.
    int kind = 2;
    // Compared as text, not as a number.
    const char* version = "140618";
    // Split at line feeds rather than spaces, because a category such as "Tube stages" contains a
    // space itself. "Tube stages\nTonestacks" gives two categories.
    const char* categories = "Tube stages";  // one a line
};

// GoogleTest prints a parameter through this operator, so a failing case shows the stage's name
// instead of the raw bytes of the struct. It has to stay in the same namespace as the struct to be
// found.
std::ostream& operator<< (std::ostream& s, const standardStageEntry& e) { return s << e.name; }

// Keyword texts shared by many rows. Editing one changes the expectation of every row that uses
// it, so a single differing stage needs its own string.
const char* const plain = "tube input simple cathode follower";
const char* const bypass = "tube input simple cathode follower bypass";
const char* const quill = "tube input simple cathode follower vox quill";
// The flag words of the common one-input and two-input stages. The two later tables use them as
// well, not only the standard stages.
const char* const one = "hasInA hasOutA hasTransferCurves";
const char* const two = "hasInA hasInB hasOutA hasTransferCurves";

// One row for each standard stage from 09 to 35. Stages 01 to 08 have no row here; the
// registration tests below check their names and a few of their texts. As an example of the
// positions, the "OutA=OutB" of stage 22 is its node pair, the empty string before it says that it
// has no switches, and the pz_ words after it are its options.
const standardStageEntry standardStages[] = {
    { "tubecircuit_standard_09", "Standard tube circuit 09 (with gainpot)", plain, "InA VPP", "OutA", one, "", "", "sourceat1khz" },
    { "tubecircuit_standard_10", "Standard tube circuit 10 (with gainpot)", plain, "InA VPP", "OutA", one },
    { "tubecircuit_standard_11", "Standard tube circuit 11 (with gainpot)", plain, "InA VPP", "OutA", one },
    { "tubecircuit_standard_12", "Standard tube circuit 12 (with gainpot)", plain, "InA VPP", "OutA", one },
    { "tubecircuit_standard_13", "Standard tube circuit 13 (phase splitter)", "tube long tail pair ltp phase splitter", "InA VPP", "OutA OutB", "hasInA hasOutA hasOutB hasTransferCurves", "", "", "sourceat1khz" },
    { "tubecircuit_standard_14", "Standard tube circuit 14 (phase splitter) with volume controls",
      "tube long tail pair ltp phase splitter gain volume", "InA VPP", "OutC OutD",
      "hasInA hasOutA hasOutB hasOutC hasOutD hasTransferCurves broadcastsOutputImpedance" },
    { "tubecircuit_standard_15", "Standard tube circuit 15 (phase splitter) with volume controls",
      "tube long tail pair ltp phase splitter gain volume", "InA InB VPP", "OutA OutB",
      "hasInA hasInB hasOutA hasOutB hasTransferCurves" },
    { "tubecircuit_standard_16", "Standard tube circuit 16. Cap can be bypassed.", bypass, "InA VPP", "OutA", one, "SWITCH_USE_CAP=0" },
    { "tubecircuit_standard_17", "Standard tube circuit 17. Cap can be bypassed.", bypass, "InA VPP", "OutA", one, "SWITCH_USE_CAP=0" },
    { "tubecircuit_standard_18", "Standard tube circuit 18.", plain, "InA VPP", "OutA", one },
    { "tubecircuit_standard_19", "Standard tube circuit 19. Cap can be bypassed.", bypass, "InA VPP", "OutA", one, "SWITCH_USE_CAP=0" },
    { "tubecircuit_standard_20", "Standard tube circuit 20.", plain, "InA VPP", "OutA", one },
    { "tubecircuit_standard_21", "Standard tube circuit 21.", plain, "InA InB VPP DirectInA DirectInB", "OutE",
      "hasInA hasInB hasOutA hasOutB hasOutE hasTransferCurves hasDirectInA hasDirectInB", "SWITCH_USE_TREMOLO_CAP=0" },
    { "tubecircuit_standard_22", "Standard tube circuit 22.", quill, "InA VPP", "OutC OutD",
      "hasInA hasOutA hasOutB hasOutC hasOutD hasTransferCurves", "", "OutA=OutB", "pz_OutA_InA_OutC_0 pz_OutB_InB_OutD_0" },
    { "tubecircuit_standard_23", "Standard tube circuit 23.", quill, "InA InB VPP", "OutA OutB",
      "hasInA hasInB hasOutA hasOutB hasTransferCurves" },
    { "tubecircuit_standard_24", "Standard tube circuit 24.", quill, "InA VPP", "OutA", one },
    { "tubecircuit_standard_25", "Standard tube circuit 25.", "tube input simple cathode follower ironhill", "InA InB VPP", "OutA", two, "SWITCH_CAP_TO_GROUND=0 SWITCH_SILENCE_FEEDBACK=1 SWITCH_FORCE_NO_FEEDBACK_NO_GAIN=0", "", "sourceat1khz" },
    { "tubecircuit_standard_26", "Standard tube circuit 26.",
      "tube input simple cathode follower ironhill feedback nfb presence resonance", "InA InB VPP", "OutA", two },
    { "tubecircuit_standard_27", "Standard tube circuit 27.", "tube input simple cathode follower ironhill duoflux", "InA VPP", "OutA OutD", "hasInA hasOutA hasOutB hasOutD hasTransferCurves", "", "cathode=OutB", "sourceat1khz" },
    { "tubecircuit_standard_28", "Standard tube circuit 28.", "tube input simple cathode follower sundowner", "InA InB VPP", "OutA", two, "", "", "" },
    { "tubecircuit_standard_29", "Standard tube circuit 29.", plain, "InA VPP", "OutA", one, "SWITCH_BOOST=0 SWITCH_BRIGHT=0" },
    { "tubecircuit_standard_30", "Standard tube circuit 30.", plain, "InA VPP", "OutA", one },
    { "tubecircuit_standard_31", "Standard tube circuit 31.", plain, "InA VPP", "OutA", one },
    { "tubecircuit_standard_32", "Standard tube circuit 32.", plain, "InA VPP", "OutA", one },
    { "tubecircuit_standard_33", "Standard tube circuit 33.", plain, "InA VPP", "OutA", one },
    { "tubecircuit_standard_34", "Standard tube circuit 34.", plain, "InA VPP", "OutA", one },
    { "tubecircuit_standard_35", "Standard tube circuit 35.", plain, "InA VPP", "OutA", one },
};

// The phase splitters and the stages of the first amplifier families, in registration order.
const char* const ltpFeedback = "tube long tail pair ltp phase splitter feedback fbk";
// Two inputs and two outputs with transfer curves. The order is that of flagWords, not that of the
// pins.
const char* const splitterFlags = "hasInA hasInB hasOutA hasOutB hasTransferCurves";
// The same words as `one`, under a second name for the rows of kind 7 and the tone stack drivers.
// A change to the common flags has to be made in both.
const char* const oneInputFollower = "hasInA hasOutA hasTransferCurves";
// Both pots are paired with the pin InB. Resonance stands before presence because the pairs are
// compared in the order of the definition's liveUpdatePaths.
const char* const presenceResonance = "POSITION_RPOT_RESONANCE=InB POSITION_RPOT_PRESENCE=InB";
const char* const marigoldGain = "tube input simple cathode follower gain";
// Passed as the kind of a row, the tenth of its fields after the name. Rows using it must fill
// switches, node pairs, options and live updates first, if only with "".
const int linearBias = 7;

// Row i must describe the registry entry at 35 + i: the test of the first amplifier families
// compares this table with the registry by position. A new stage goes in at its registration
// place, and the static_assert on the row count has to follow.
const standardStageEntry amplifierStages[] = {
    { "amp_oberonii_ltp", "Phase splitter. With Feedback (presence & resonance)", ltpFeedback, "InA InB VPP", "OutA OutB",
      splitterFlags, "", "", "", presenceResonance },
    { "amp_4410_ltp", "Phase splitter. With Feedback (damping)", ltpFeedback, "InA InB VPP", "OutA OutB", splitterFlags,
      "SWITCH_DAMPING=0" },
    // Registered with the info texts of the Oberon splitter.
    { "amp_8808_ltp", "Phase splitter. With Feedback (presence & resonance)", ltpFeedback, "InA InB VPP", "OutA OutB",
      splitterFlags, "", "", "", presenceResonance },
    { "amp_8808plus_ltp", "Phase splitter. With Feedback (dual presence & resonance)", ltpFeedback, "InA InB VPP",
      "OutA OutB", splitterFlags, "SWITCH_CHANNEL=0", "", "",
      "POSITION_RPOT_CLEAN_RESONANCE=InB POSITION_RPOT_CLEAN_PRESENCE=InB POSITION_RPOT_RYTHM_RESONANCE=InB "
      "POSITION_RPOT_RYTHM_PRESENCE=InB" },
    { "amp_8808_v1b", "2nd stage of the 8808 (V1B)", "tube gain 8808", "InA VPP", "OutA", one,
      "SWITCH_CRUNCH_BLEED=1 SWITCH_CHANNEL=1 SWITCH_CRUNCH_PATH=1 SWITCH_BRIGHT=1 SWITCH_K1A=1" },
    { "amp_8808_v1a", "1st stage of the 8808 (V1A)", "tube input gain 8808", "InA VPP", "OutA", one },
    { "amp_8808_v2a", "3rd stage of the 8808 (V2A)", "tube gain 8808", "InA VPP", "OutA", one, "SWITCH_K2A=1" },
    { "amp_8808_v2b", "4th stage of the 8808 (V2B)", "tube gain 8808", "InA VPP", "OutA", one },
    { "amp_8808_v5b", "5th stage of the 8808 (V5B)", "tube gain 8808", "InA VPP", "OutA", one },
    { "amp_8808_v5a", "6th stage of the 8808 (V5A)", "tube gain 8808 feedback", "InA VPP", "OutC",
      "hasInA hasOutA hasOutC hasTransferCurves" },
    { "amp_8808_v3b", "7th stage of the 8808 (V3B)", "tube gain 8808 driver", "InA VPP", "OutA", oneInputFollower, "",
      "OutA=cathode", "", "", linearBias },
    { "amp_8808_v3a", "8th stage of the 8808 (V3A)", "tube gain 8808", "InA VPP", "OutA", one },
    { "amp_kelmar_m36_v1", "V1 stage in Kelmar M36", "tube gain high", "InA VPP", "OutA", one },
    { "amp_kelmar_m36_v2", "V2 stage in Kelmar M36", "tube gain high dual drive rythm", "InA InB VPP", "OutA", two, "SWITCH_BRITE=1 SWITCH_CHANNEL_IS_DRIVE=1", "", "sourceat1khz" },
    { "amp_kelmar_m36_driver", "Tonestack driver of Kelmar M36", "tube gain tonestack driver", "InA N001 VPP", "OutA", oneInputFollower, "", "OutA=cathode", "sourceat1khz", "", linearBias },
    { "amp_kelmar_m36_driver_2", "Tonestack driver of Kelmar M36 version 2", "tube gain tonestack driver",
      "InA N001 VPP", "OutA", oneInputFollower, "", "OutA=cathode", "", "", linearBias },
    { "amp_kelmar_m36_ltp", "Long Tail Pair phase splitter of Kelmar M36 (with feedback)", "tube ltp splitter power",
      "InA InB VPP", "OutC OutD", "hasInA hasInB hasOutA hasOutB hasOutC hasOutD hasTransferCurves", "", "", "outputload",
      presenceResonance },
    { "amp_kelmar_oc22_v1", "V1 stage in Kelmar OC22", "tube gain high", "InA VPP", "OutA", one },
    { "amp_kelmar_oc22_v2", "V2 stage in Kelmar OC22", "tube gain high", "InA InB VPP", "OutA", two,
      "SWITCH_BRITE=1 SWITCH_CHANNEL_IS_DRIVE=1" },
    { "marigold_2", "4-way gain stage.", marigoldGain, "InA VPP", "OutA", one,
      "SWITCH_CHANNEL=0 SWITCH_BOTTOM=0 SWITCH_BRIGHT=0", "", "", "", 2, "141112" },
    { "marigold_3", "Lead gain stage.", marigoldGain, "InA VPP", "OutA", one, "SWITCH_MPNQ=0", "", "", "", 2, "141112" },
    { "marigold_4", "Lead and Clean merge stage.", marigoldGain, "InA InB VPP", "OutA", two,
      "SWITCH_MPNQ=0 SWITCH_SOME_LEAD_CHANNEL=0", "", "", "", 2, "141112" },
    { "marigold_5", "Marigold effect loop driver.", "tube input simple", "InA VPP", "OutA", oneInputFollower, "", "", "",
      "", linearBias, "141113" },
    { "marigold_6", "Marigold dummy effect loop", "tube input simple", "InA VPP", "OutA", one, "", "", "", "", 2, "141113" },
    { "marigold_ltp", "Marigold ltp", "tube ltp pair", "InA InB VPP", "OutA OutB", splitterFlags,
      "SWITCH_CLEAN_CHANNELS=1", "", "", "", 2, "141114" },
    { "amp_8808plus_clean", "Clean gain stage of 8808+", "tube gain 8808 plus +", "InA VPP", "OutA", one,
      "SWITCH_CRUNCH=0" },
    { "u80_merger_stage", "2 input and 1 output merging section with a volume pot.", "tube merge split", "InA InB VPP",
      "OutE", "hasInA hasInB hasOutA hasOutB hasOutE hasTransferCurves broadcastsOutputImpedance" },
    { "u80_ltp", "Long Tail Pair phase splitter of Utility 80 (with feedback)", "tube ltp splitter power", "InA InB VPP",
      "OutA OutB", splitterFlags },
};

// The stages of the amplifier families and the tremolo: DRAV 900, Parlour 40, Basalt, Quill, Ashgrove, Sundowner,
// Harrow, Cadence 25 and kx2000.
const char* const drav = "tube gain high";
const char* const parlour = "parlour 40 tube";
const char* const basalt = "basalt diezel herbert";
const char* const splitter = "tube ltp splitter power";
const char* const basaltLtp = "basalt diezel herbert ltp splitter power";
// One input with two outputs, as in p40_i, whose pins are InA and VPP in, OutA and OutB out.
const char* const twoOut = "hasInA hasOutA hasOutB hasTransferCurves";
// The same words as splitterFlags of the table above; the two are separate constants, so one does
// not follow a change of the other.
const char* const pairFlags = "hasInA hasInB hasOutA hasOutB hasTransferCurves";
const char* const pairPins = "InA InB VPP";
const char* const presenceB = "POSITION_RPOT_PRESENCE=InB";
// Four pairs on two pins: the deep and presence pots go with InB, the two volume pots with InA.
// Both versions of the amp_h splitter expect them in exactly this order.
const char* const basaltPots = "POSITION_RPOT_DEEP=InB POSITION_RPOT_PRESENCE=InB POSITION_RPOT_VOLUME1=InA POSITION_RPOT_VOLUME2=InA";

// These rows are looked up by name only, so unlike the table before, their order is not compared
// with the registry. Several stages have no VPP pin, for instance the diode clipper jcm_c and the
// opamp circuit jcm_f, and here kind, version and categories differ most from the defaults.
const standardStageEntry familyStages[] = {
    { "jcm_a", "1st stage of DRAV 900", drav, "InA VPP", "OutA", one },
    { "jcm_b", "2nd stage of DRAV 900. Assumed to recieve NFB.", "tube gain high nfb", "InA InB VPP", "OutA", two },
    { "jcm_c", "Diode clipper of DRAV 900.", "diode clipper", "InA", "OutA", one, "", "", "", "", 4, "140618", "Distortion" },
    { "jcm_d", "4th stage of DRAV 900.", drav, "InA VPP", "OutA", one },
    { "jcm_e", "5th stage of DRAV 900. Standard brit tonestack including the driver. Has 20dB attenuation.", drav, "InA VPP", "OutA", "hasInA hasOutA", "", "", "", "", 1, "140618", "Tube stages\nTonestacks" },
    { "jcm_f", "Simple Opamp gain circuit", "opamp gain", "InA", "OutA", "hasInA hasOutA", "", "", "", "", 5, "140618", "Opamps\nFilters" },
    { "jcm_ltp", "Long Tail Pair phase splitter of DRAV 900 (with feedback)", splitter, pairPins, "OutA OutB", pairFlags, "", "", "", presenceB, 2, "140618" },
    { "tube_tremolo", "Tube bias vibrato", "tube tremolo vibrato", "InA VPP", "OutA", one, "", "", "", "", 2, "140618", "Tube stages\nMisc" },
    { "p40_a", "1st stage of the Parlour 40", parlour, "InA VPP", "OutA", one },
    { "p40_b", "2nd stage of the Parlour 40", parlour, "InA", "OutA OutB", "hasInA hasOutA hasOutB", "", "", "", "", 1, "140618" },
    { "p40_c", "3rd stage of the Parlour 40", parlour, "InA VPP", "OutA", one, "", "", "sourceat1khz" },
    { "p40_d", "4th stage of the Parlour 40", parlour, "InA VPP", "OutA", one, "", "", "sourceat1khz cathodeshift" },
    { "p40_e", "5th stage of the Parlour 40", parlour, "InA", "OutA", "hasInA hasOutA", "", "", "sourceat1khz", "", 1, "140618" },
    { "p40_f", "6th stage of the Parlour 40", parlour, "InA InB VPP", "OutC", "hasInA hasInB hasOutA hasOutC hasTransferCurves", "", "", "cathodeshift" },
    { "p40_g", "7th stage of the Parlour 40", parlour, "InA", "OutA", "hasInA hasOutA", "SWITCH_BOOST=1", "", "sourceat1khz", "", 1, "140618", "Tube stages\nTonestacks" },
    { "p40_h", "8th stage of the Parlour 40", parlour, "InA InB VPP", "OutA", two },
    { "p40_i", "9th stage of the Parlour 40", parlour, "InA VPP", "OutA OutB", twoOut },
    { "amp_h1", "Input stage", basalt, "InA VPP", "OutC", "hasInA hasOutA hasOutC hasTransferCurves" },
    { "amp_h2", "Clean stage", "basalt diezel herbert clean filter", "InA", "OutA", "hasInA hasOutA", "", "", "", "", 1, "140618" },
    { "amp_h3", "Gain stage", basalt, "InA VPP", "OutC", "hasInA hasOutA hasOutC hasTransferCurves", "SWITCH_PLUSMINUS=1" },
    { "amp_h4", "Gain stage", basalt, "InA VPP", "OutA", one },
    { "amp_h5", "Gain stage", basalt, "InA VPP", "OutC", "hasInA hasOutA hasOutC hasTransferCurves" },
    { "amp_h6", "Mid Cut", basalt, "InA VPP", "OutA", one, "SWITCH_MIDCUT=0" },
    { "amp_h7", "Gain stage", basalt, "InA VPP", "OutA", one },
    { "amp_h_ltp", "Long Tail Pair phase splitter with opamp presence and deep function", basaltLtp, pairPins, "OutA OutB", pairFlags, "SWITCH_VOLUMESELECT=0", "", "", basaltPots, 2, "140618" },
    { "amp_h_ltp_v2", "Long Tail Pair phase splitter with presence and resonance function", basaltLtp, pairPins, "OutA OutB", pairFlags, "SWITCH_VOLUMESELECT=0", "", "", basaltPots, 2, "140817" },
    { "amp_c25b", "Gain stage", "korvane cadence 25", "InA VPP", "OutA", one },
    { "amp_f_ltp", "Long Tail Pair phase splitter of the Quill AC30", "tube ltp splitter power quill vox", pairPins, "OutA OutB",
      pairFlags },
    { "amp_ashgrove_dual_ltp", "Long Tail Pair phase splitter of the Ashgrove Dual (with optional feedback)", splitter, pairPins, "OutA OutB", pairFlags, "SWITCH_MORE_FEEDBACK=1 SWITCH_USE_FEEDBACK=1", "", "", presenceB, 2, "140618" },
    { "amp_ashgrove_dual_driver", "Long Tail Pair phase splitter of Ashgrove Dual", splitter, "InA N002 VPP", "OutA", "hasInA hasOutA", "", "", "", "", 7, "140618" },
    { "sundowner_ltp", "Long Tail Pair phase splitter of Sundowner (with feedback)", splitter, pairPins, "OutA OutB", pairFlags, "", "", "", presenceB, 2, "140618" },
    { "amp_harrow_ltp", "Long Tail Pair phase splitter of Harrow 50 (with feedback)", splitter, pairPins, "OutA OutB", pairFlags, "", "", "", presenceB, 2, "140618" },
    { "kx2000_tube1", "Gain stage", "kx2000", "InA VPP", "OutA", one, "", "", "", "", 2, "150203" },
};

// An empty fixture that only carries the row. The three instantiations at the end run the same
// test body over the three tables, so a check added to that body applies to every stage in them.
class StandardStageDefinition : public ::testing::TestWithParam<standardStageEntry>
{
};

} // namespace

// Ties three things together: the family's order list against fileOrder, the classes that borrow
// another class's info texts, and the registry's order against that list.
TEST (TubeStageFile, NinetyEightNamesInFileOrderAndTheBuiltClassesRegisteredInThatOrder)
{
    const auto order = netlistFamilyOrder ("tubestage");
    // A fatal check, since the loop below indexes the list up to tubeStageClassCount and would
    // read past the end of a shorter one.
    ASSERT_EQ ((size_t) tubeStageClassCount, order.size());
    for (int i = 0; i < tubeStageClassCount; ++i)
        EXPECT_EQ (juce::String (fileOrder[i]), order[(size_t) i].name) << i;
    // The splitter of the 8808 borrows its texts, so its info index is that of amp_oberonii_ltp
    // and not its own.
    EXPECT_EQ (tubeStageClassIndex ("amp_oberonii_ltp"), tubeStageInfoIndex (tubeStageClassIndex ("amp_8808_ltp")));
    // These three gain stages borrow from amp_h7, a class that stands after them in the list, so
    // the lookup must not depend on the source coming first. Their rows in familyStages
    // accordingly repeat the description and keywords of amp_h7.
    for (const char* n : { "amp_h3", "amp_h4", "amp_h5" })
        EXPECT_EQ (tubeStageClassIndex ("amp_h7"), tubeStageInfoIndex (tubeStageClassIndex (n))) << n;
    // A class with no infoFrom maps to itself.
    EXPECT_EQ (5, tubeStageInfoIndex (5));

    // A registry of its own, filled by one registration call, so the order seen here is what that
    // call alone produces.
    circuitRegistry registry;
    registerTubeStageCircuits (registry);
    // The lowest list index the next entry may have.
    int next = 0;
    for (const auto& entry : registry)
    {
        const int at = tubeStageClassIndex (entry.name);
        // Each entry must stand later in the list than the one before, though gaps are allowed.
        // After an entry at index 3, next is 4: a second registration of index 3 fails, index 6
        // passes, and an unlisted name fails with -1. The check is fatal so that one misplaced
        // entry does not set off a chain of further failures.
        ASSERT_GE (at, next) << entry.name.toStdString();
        next = at + 1;
    }
    // Guards the fixed indices 0 to 7 used below.
    ASSERT_GE (registry.size(), 8u);
    // The check above would accept gaps; this one demands that the first eight classes are
    // registered without any.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (juce::String (fileOrder[i]), registry[(size_t) i].name);

    const auto& e = registry[0];
    // Spelled out in full here as a check of the format itself: name, one space, keywords.
    EXPECT_EQ (juce::String ("tubecircuit_standard_01 tube input simple cathode follower"), e.searchText);
    EXPECT_EQ (juce::String ("Standard tube circuit 01"), e.description);
    EXPECT_EQ (juce::StringArray ("Tube stages"), e.categories);
    EXPECT_EQ (juce::String ("140618"), e.version);
    EXPECT_EQ (juce::String ("Standard tube circuit 08 (with gainpot, bright)"), registry[7].description);
}

// Entry i must be class i of the list, so within the first 35 neither a gap nor an extra entry is
// accepted.
TEST (TubeStageFile, AllThirtyFiveStandardStagesRegisterFirstInFileOrder)
{
    const auto& registry = tubeStageRegistry();
    ASSERT_GE (registry.size(), 35u);
    for (int i = 0; i < 35; ++i)
        EXPECT_EQ (juce::String (fileOrder[i]), registry[(size_t) i].name) << i;
}

TEST (TubeStageFile, FirstAmplifierFamiliesRegisterRightAfterTheStandardStages)
{
    const auto& registry = tubeStageRegistry();
    // Counted from the table, so that the size check and the loop cover every row.
    constexpr size_t count = sizeof (amplifierStages) / sizeof (amplifierStages[0]);
    // Stops the build when a row is added or removed, as a reminder that the registry positions
    // from 35 to 62 are tied to this table.
    static_assert (count == 28);
    ASSERT_GE (registry.size(), 35 + count);
    for (size_t i = 0; i < count; ++i)
    {
        // The registry is compared with two separate lists, fileOrder and the table. If only one
        // of the two lines fails, the list named in that line is the one out of step.
        EXPECT_EQ (juce::String (fileOrder[35 + i]), registry[35 + i].name) << i;
        EXPECT_EQ (juce::String (amplifierStages[i].name), registry[35 + i].name) << i;
    }
    // The 8808 splitter shows the Oberon splitter's four texts; only its name differs.
    const auto& oberon = registry[35];
    // Index 37 is 35 plus 2, the third row of amplifierStages; the Oberon splitter is the first,
    // at 35. Stages inserted before them move both numbers.
    const auto& splitter8808 = registry[37];
    EXPECT_EQ (oberon.description, splitter8808.description);
    EXPECT_EQ (oberon.categories, splitter8808.categories);
    EXPECT_EQ (oberon.version, splitter8808.version);
    // Cuts the name off by keeping what follows the first space. This works because stage names
    // contain no space, and it leaves just the keywords to compare.
    EXPECT_EQ (oberon.searchText.fromFirstOccurrenceOf (" ", false, false),
               splitter8808.searchText.fromFirstOccurrenceOf (" ", false, false));
}

// Runs once for each table row: first the registry entry and its texts, then the circuit created
// from it, in both precisions.
TEST_P (StandardStageDefinition, RegistersItsInfoAndDefinesItsPinsFlagsSwitchesAndPairs)
{
    const auto& e = GetParam();
    const auto& registry = tubeStageRegistry();
    const circuitRegistryEntry* entry = nullptr;
    // The search keeps a pointer into the registry and leaves it null when the name is missing;
    // the fatal check after the loop stops the test before that pointer is used.
    for (const auto& r : registry)
        if (r.name == e.name)
            entry = &r;
    ASSERT_NE (nullptr, entry);
    EXPECT_EQ (juce::String (e.name) + " " + e.keywords, entry->searchText);
    EXPECT_EQ (juce::String (e.description), entry->description);
    // Splits the row's text into lines to match the entry's list, so jcm_e must have exactly the
    // categories "Tube stages" and "Tonestacks", in that order.
    EXPECT_EQ (juce::StringArray::fromLines (e.categories), entry->categories);
    EXPECT_EQ (juce::String (e.version), entry->version);

    // The same row must hold for the double and the float circuit, since each is a separate
    // instantiation of the template with its own definition.
    for (bool doublePrecision : { true, false })
    {
        // The circuit lives for one pass of the loop, and the definition below is a reference into
        // it.
        std::unique_ptr<II_circuit> c (createCircuitFrom (registry, doublePrecision, e.name, 1, juce::ValueTree ("p"), nullptr, nullptr));
        ASSERT_NE (nullptr, c);
        // The cast is to a reference, so a circuit of the wrong precision throws std::bad_cast and
        // fails the test instead of yielding a null pointer. Both branches refer to the same
        // definition type, so nothing is copied.
        const circuit_definition& d = doublePrecision ? dynamic_cast<spicecircuit<double>&> (*c).modelA.definition
                                                      : dynamic_cast<spicecircuit<float>&> (*c).modelA.definition;
        EXPECT_EQ (e.kind, d.kind);
        EXPECT_EQ (juce::String (e.flags), flagWords (d));
        EXPECT_EQ (juce::String (e.inputs), d.inputPins.joinIntoString (" "));
        EXPECT_EQ (juce::String (e.outputs), d.outputPins.joinIntoString (" "));
        // The circuit must report its pins by index in the order of the definition, which is what
        // wiring by pin number depends on.
        for (int i = 0; i < d.inputPins.size(); ++i)
            EXPECT_EQ (d.inputPins[i], c->getInputPinName (i));

        // The lists are rebuilt in the notation of the table rows, so one string comparison covers
        // names, values, number and order.
        juce::StringArray switches, pairs, live;
        // The position is read from the circuit's parameter right after creation, which checks the
        // start value the circuit really holds. It must print exactly as in the row, for example
        // "SWITCH_K1A=1".
        for (const auto& sw : d.switches)
            switches.add (sw.name + "=" + c->getParameter (sw.name).toString());
        for (const auto& p : d.outputNodePairs)
            pairs.add (p.first + "=" + p.second);
        for (const auto& p : d.liveUpdatePaths)
            live.add (p.first + "=" + p.second);
        // An empty string in the row is an expectation too: the definition must then have no
        // live-update pair at all. The same goes for the three comparisons that follow.
        EXPECT_EQ (juce::String (e.liveUpdates), live.joinIntoString (" "));
        EXPECT_EQ (juce::String (e.switches), switches.joinIntoString (" "));
        EXPECT_EQ (juce::String (e.nodePairs), pairs.joinIntoString (" "));
        EXPECT_EQ (juce::String (e.options), d.analysisOptions.joinIntoString (" "));

        // Title line and final line feed in every text; the reduced text has no capacitor; the DC text ends with
        // the sweep and holds no input source.
        for (const auto* t : { &d.acNetlist, &d.dcNetlist, &d.reducedNetlist })
        {
            // The title must be the very first line, because SPICE takes line one of a deck as its
            // title and would not read an element placed there.
            EXPECT_EQ (juce::String ("* Circuit name: ") + e.name, t->lines[0]);
            // A text ending in a line feed splits into lines of which the last is empty. The
            // positions counted from the end further down rely on this.
            EXPECT_EQ (juce::String (""), t->lines[t->lines.size() - 1]);
        }
        for (const auto& line : d.reducedNetlist.lines)
            EXPECT_FALSE (line.startsWith ("C")) << line;
        // The space after the name limits the match to the elements VA and VB themselves; a source
        // with a longer name, such as VAB, would pass.
        for (const auto& line : d.dcNetlist.lines)
            EXPECT_FALSE (line.startsWith ("VA ") || line.startsWith ("VB ")) << line;
        // Counted from the end: in a text of 20 lines, index 19 is the empty line, 18 the .dc line
        // and 17 this source. The source has to exist because the .dc line sweeps it by name.
        EXPECT_EQ (juce::String ("VDCINPUT dcinput 0 0"), d.dcNetlist.lines[d.dcNetlist.lines.size() - 3]);
        // From 0 to 1 in steps of 0.1, that is eleven points. The line is expected in every row's
        // DC text, including stages whose flags lack hasTransferCurves.
        EXPECT_EQ (juce::String (".dc VDCINPUT 0 1 0.1"), d.dcNetlist.lines[d.dcNetlist.lines.size() - 2]);
        // Every device model the stage binds is in the library, large- and small-signal.
        // (a diode's model is a row of the diode table).
        for (const auto& comp : d.components)
            if (! comp.name.startsWithChar ('<') && comp.text.isNotEmpty())
            {
                // Names in angle brackets such as <VPPInZ> hold expressions, and components with
                // an empty text name no model, so both were skipped above. The first letter
                // decides the rest: D, in either case, is looked up in the diode table, anything
                // else in the model library under both variants.
                if (comp.name.startsWithIgnoreCase ("D"))
                    EXPECT_NE (nullptr, findDiodeModel (comp.text)) << comp.name << " = " << comp.text;
                else
                    for (const char* variant : { "dc", "pz" })
                        EXPECT_TRUE (libraryHasModel (comp.text, variant)) << comp.name << " = " << comp.text << " " << variant;
            }
    }
}

// Each table has its own prefix, so a failing case shows which table its row is in.
INSTANTIATE_TEST_SUITE_P (StandardStages09To35, StandardStageDefinition, ::testing::ValuesIn (standardStages),
                          [] (const ::testing::TestParamInfo<standardStageEntry>& info) {
                              // "tubecircuit_standard_" is 21 characters long, so
                              // tubecircuit_standard_09 becomes "Stage09". This suits only the
                              // standard table: for a shorter name such as jcm_a, substr would
                              // throw std::out_of_range.
                              return std::string ("Stage") + std::string (info.param.name).substr (21);
                          });
// The stage names serve as test names unchanged, which needs them to be unique within the table
// and made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P (FirstAmplifierFamilies, StandardStageDefinition, ::testing::ValuesIn (amplifierStages),
                          [] (const ::testing::TestParamInfo<standardStageEntry>& info) { return std::string (info.param.name); });
INSTANTIATE_TEST_SUITE_P (AmplifierFamilies, StandardStageDefinition, ::testing::ValuesIn (familyStages),
                          [] (const ::testing::TestParamInfo<standardStageEntry>& info) { return std::string (info.param.name); });
} // namespace tubeforge
