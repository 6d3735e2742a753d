// The tube-stage file: its 96 names in order, the registry entries of the built classes, the definitions of the
// standard stages 01 to 35 and of the amplifier families' stages (info, kind, pins, flags, switches, node pairs,
// live-update pairs, pole-zero jobs), what their switch positions leave out of the decks, and a position out of range.

#include "circuits/models/netlistclasses.h"
#include "circuits/registry/registerall.h"
#include "circuits/spice/simulator/modellibrary.h"
#include "platform/notifier.h"
#include "tests/netlist/testcircuits.h"

#include <gtest/gtest.h>

#include <memory>

namespace tubeforge
{
namespace
{
const char* const fileOrder[] = {
    "tubecircuit_standard_01", "tubecircuit_standard_02", "tubecircuit_standard_03", "tubecircuit_standard_04",
    "tubecircuit_standard_05", "tubecircuit_standard_06", "tubecircuit_standard_07", "tubecircuit_standard_08",
    "tubecircuit_standard_09", "tubecircuit_standard_10", "tubecircuit_standard_11", "tubecircuit_standard_12",
    "tubecircuit_standard_13", "tubecircuit_standard_14", "tubecircuit_standard_15", "tubecircuit_standard_16",
    "tubecircuit_standard_17", "tubecircuit_standard_18", "tubecircuit_standard_19", "tubecircuit_standard_20",
    "tubecircuit_standard_21", "tubecircuit_standard_22", "tubecircuit_standard_23", "tubecircuit_standard_24",
    "tubecircuit_standard_25", "tubecircuit_standard_26", "tubecircuit_standard_27", "tubecircuit_standard_28",
    "tubecircuit_standard_29", "tubecircuit_standard_30", "tubecircuit_standard_31", "tubecircuit_standard_32",
    "tubecircuit_standard_33", "tubecircuit_standard_34", "tubecircuit_standard_35", "amp_oberonii_ltp",
    "amp_4410_ltp", "amp_8808_ltp", "amp_8808plus_ltp", "amp_8808_v1b", "amp_8808_v1a", "amp_8808_v2a",
    "amp_8808_v2b", "amp_8808_v5b", "amp_8808_v5a", "amp_8808_v3b", "amp_8808_v3a", "amp_kelmar_m36_v1",
    "amp_kelmar_m36_v2", "amp_kelmar_m36_driver", "amp_kelmar_m36_driver_2", "amp_kelmar_m36_ltp",
    "amp_kelmar_oc22_v1", "amp_kelmar_oc22_v2", "marigold_2", "marigold_3", "marigold_4", "marigold_5", "marigold_6",
    "marigold_ltp", "amp_8808plus_clean", "u80_merger_stage", "u80_ltp", "jcm_a", "jcm_b", "jcm_c", "jcm_d", "jcm_e",
    "jcm_f", "jcm_ltp", "tube_tremolo", "p40_a", "p40_b", "p40_c", "p40_d", "p40_e", "p40_f", "p40_g", "p40_h",
    "p40_i", "amp_h1", "amp_h2", "amp_h3", "amp_h4", "amp_h5", "amp_h6", "amp_h7", "amp_h_ltp", "amp_h_ltp_v2",
    "amp_c25b", "amp_f_ltp", "amp_ashgrove_dual_ltp", "amp_ashgrove_dual_driver", "amp_ashgrove_dual_v2a",
    "amp_quill_ac30_v2", "sundowner_ltp", "amp_harrow_ltp", "kx2000_tube1",
};
constexpr int tubeStageClassCount = 98;
static_assert (sizeof (fileOrder) / sizeof (fileOrder[0]) == tubeStageClassCount);

// The index of a name in the family's order list, -1 when it is not listed.
int tubeStageClassIndex (const juce::String& name)
{
    const auto order = netlistFamilyOrder ("tubestage");
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i].name == name)
            return (int) i;
    return -1;
}

// The index of the class whose info texts the entry of that index shows.
int tubeStageInfoIndex (int index)
{
    const auto& row = netlistFamilyOrder ("tubestage")[(size_t) index];
    return row.infoFrom.isEmpty() ? index : tubeStageClassIndex (row.infoFrom);
}

std::unique_ptr<spicecircuit<double>> create (const circuitRegistry& registry, const char* name)
{
    std::unique_ptr<II_circuit> c (createCircuitFrom (registry, true, name, 1, juce::ValueTree ("parameters"), nullptr, nullptr));
    if (dynamic_cast<spicecircuit<double>*> (c.get()) == nullptr)
        return nullptr;
    return std::unique_ptr<spicecircuit<double>> (static_cast<spicecircuit<double>*> (c.release()));
}

// The flags of a definition, as the words of a class file.
juce::String flagWords (const circuit_definition& d)
{
    juce::StringArray w;
    const std::pair<bool, const char*> flags[] = { { d.hasInA, "hasInA" }, { d.hasInB, "hasInB" }, { d.hasOutA, "hasOutA" },
                                                   { d.hasOutB, "hasOutB" }, { d.hasOutC, "hasOutC" }, { d.hasOutD, "hasOutD" },
                                                   { d.hasOutE, "hasOutE" }, { d.hasTransferCurves, "hasTransferCurves" },
                                                   { d.hasDirectInA, "hasDirectInA" }, { d.hasDirectInB, "hasDirectInB" },
                                                   { d.jitterFromFirstAttempt, "jitterFromFirstAttempt" },
                                                   { d.broadcastsOutputImpedance, "broadcastsOutputImpedance" } };
    for (const auto& f : flags)
        if (f.first)
            w.add (f.second);
    return w.joinIntoString (" ");
}

// What a standard stage 09 to 35 registers and defines: its info, pins and flags, its switches with their start
// positions, its node pairs and pole-zero jobs.
struct standardStageEntry
{
    const char* name;
    const char* description;
    const char* keywords;
    const char* inputs;
    const char* outputs;
    const char* flags;
    const char* switches = "";   // "NAME=START ..."
    const char* nodePairs = "";  // "A=B ..."
    const char* options = "";
    const char* liveUpdates = "";  // "PARAMETER=PIN ..."
    int kind = 2;
    const char* version = "140618";
    const char* categories = "Tube stages";  // one a line
};

std::ostream& operator<< (std::ostream& s, const standardStageEntry& e) { return s << e.name; }

const char* const plain = "tube input simple cathode follower";
const char* const bypass = "tube input simple cathode follower bypass";
const char* const quill = "tube input simple cathode follower vox quill";
const char* const one = "hasInA hasOutA hasTransferCurves";
const char* const two = "hasInA hasInB hasOutA hasTransferCurves";

const standardStageEntry standardStages[] = {
    { "tubecircuit_standard_09", "Standard tube circuit 09 (with gainpot)", plain, "InA VPP", "OutA", one },
    { "tubecircuit_standard_10", "Standard tube circuit 10 (with gainpot)", plain, "InA VPP", "OutA", one },
    { "tubecircuit_standard_11", "Standard tube circuit 11 (with gainpot)", plain, "InA VPP", "OutA", one },
    { "tubecircuit_standard_12", "Standard tube circuit 12 (with gainpot)", plain, "InA VPP", "OutA", one },
    { "tubecircuit_standard_13", "Standard tube circuit 13 (phase splitter)", "tube long tail pair ltp phase splitter",
      "InA VPP", "OutA OutB", "hasInA hasOutA hasOutB hasTransferCurves" },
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
    { "tubecircuit_standard_25", "Standard tube circuit 25.", "tube input simple cathode follower ironhill", "InA InB VPP", "OutA", two,
      "SWITCH_CAP_TO_GROUND=0 SWITCH_SILENCE_FEEDBACK=1 SWITCH_FORCE_NO_FEEDBACK_NO_GAIN=0" },
    { "tubecircuit_standard_26", "Standard tube circuit 26.",
      "tube input simple cathode follower ironhill feedback nfb presence resonance", "InA InB VPP", "OutA", two },
    { "tubecircuit_standard_27", "Standard tube circuit 27.", "tube input simple cathode follower ironhill duoflux", "InA VPP",
      "OutA OutD", "hasInA hasOutA hasOutB hasOutD hasTransferCurves", "", "cathode=OutB" },
    { "tubecircuit_standard_28", "Standard tube circuit 28.", "tube input simple cathode follower sundowner", "InA InB VPP", "OutA", two },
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
const char* const splitterFlags = "hasInA hasInB hasOutA hasOutB hasTransferCurves";
const char* const oneInputFollower = "hasInA hasOutA hasTransferCurves";
const char* const presenceResonance = "POSITION_RPOT_RESONANCE=InB POSITION_RPOT_PRESENCE=InB";
const char* const marigoldGain = "tube input simple cathode follower gain";
const int linearBias = 7;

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
    { "amp_kelmar_m36_v2", "V2 stage in Kelmar M36", "tube gain high dual drive rythm", "InA InB VPP", "OutA", two,
      "SWITCH_BRITE=1 SWITCH_CHANNEL_IS_DRIVE=1" },
    { "amp_kelmar_m36_driver", "Tonestack driver of Kelmar M36", "tube gain tonestack driver", "InA N001 VPP", "OutA",
      oneInputFollower, "", "OutA=cathode", "", "", linearBias },
    { "amp_kelmar_m36_driver_2", "Tonestack driver of Kelmar M36 version 2", "tube gain tonestack driver",
      "InA N001 VPP", "OutA", oneInputFollower, "", "OutA=cathode", "", "", linearBias },
    { "amp_kelmar_m36_ltp", "Long Tail Pair phase splitter of Kelmar M36 (with feedback)", "tube ltp splitter power",
      "InA InB VPP", "OutC OutD", "hasInA hasInB hasOutA hasOutB hasOutC hasOutD hasTransferCurves", "", "", "",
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
const char* const twoOut = "hasInA hasOutA hasOutB hasTransferCurves";
const char* const pairFlags = "hasInA hasInB hasOutA hasOutB hasTransferCurves";
const char* const pairPins = "InA InB VPP";
const char* const presenceB = "POSITION_RPOT_PRESENCE=InB";
const char* const basaltPots = "POSITION_RPOT_DEEP=InB POSITION_RPOT_PRESENCE=InB POSITION_RPOT_VOLUME1=InA POSITION_RPOT_VOLUME2=InA";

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
    { "p40_c", "3rd stage of the Parlour 40", parlour, "InA VPP", "OutA", one },
    { "p40_d", "4th stage of the Parlour 40", parlour, "InA VPP", "OutA", one },
    { "p40_e", "5th stage of the Parlour 40", parlour, "InA", "OutA", "hasInA hasOutA", "", "", "", "", 1, "140618" },
    { "p40_f", "6th stage of the Parlour 40", parlour, "InA InB VPP", "OutC", "hasInA hasInB hasOutA hasOutC hasTransferCurves" },
    { "p40_g", "7th stage of the Parlour 40", parlour, "InA", "OutA", "hasInA hasOutA", "SWITCH_BOOST=1", "", "", "", 1, "140618", "Tube stages\nTonestacks" },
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

bool libraryHasModel (const juce::String& name, const char* variant)
{
    buildSpiceModelLibrary();
    for (int i = 0; i < getSpiceModelCount(); ++i)
        if (getSpiceModel (i)->modelName.equalsIgnoreCase (name) && getSpiceModel (i)->variant == variant)
            return true;
    return false;
}

const circuitRegistry& tubeStageRegistry()
{
    static const circuitRegistry registry = [] {
        circuitRegistry r;
        registerTubeStageCircuits (r);
        return r;
    }();
    return registry;
}

class StandardStageDefinition : public ::testing::TestWithParam<standardStageEntry>
{
};

// A switch setting of a standard stage and the elements its full deck (and its operating-point deck) must leave
// out or keep.
struct switchSetting
{
    const char* label;
    const char* stage;
    std::vector<std::pair<const char*, int>> positions;
    const char* absent;   // element names, blank separated
    const char* present;
    bool dcSwitched = false;  // the DC text holds switched elements: those absent are absent from the DC deck too
    bool dcUnchanged = true;  // without switched DC elements: the DC deck is the same at every position
};

std::ostream& operator<< (std::ostream& s, const switchSetting& c) { return s << c.label; }

const switchSetting switchSettings[] = {
    { "Stage16AtStart", "tubecircuit_standard_16", {}, "C21", "R3 R4" },
    { "Stage16CapIn", "tubecircuit_standard_16", { { "SWITCH_USE_CAP", 1 } }, "", "C21" },
    { "Stage16PositionThreeAsOne", "tubecircuit_standard_16", { { "SWITCH_USE_CAP", 3 } }, "", "C21" },
    { "Stage17AtStart", "tubecircuit_standard_17", {}, "C21", "C1" },
    { "Stage19CapIn", "tubecircuit_standard_19", { { "SWITCH_USE_CAP", 1 } }, "", "C21 C1 C2" },
    { "Stage21AtStart", "tubecircuit_standard_21", {}, "C1", "C3 C4 C5 RGRIDSHORT" },
    { "Stage21TremoloCapIn", "tubecircuit_standard_21", { { "SWITCH_USE_TREMOLO_CAP", 1 } }, "", "C1" },
    { "Stage25AtStart", "tubecircuit_standard_25", {}, "R8", "R9 R6 R7 C2" },
    { "Stage25FeedbackOpen", "tubecircuit_standard_25", { { "SWITCH_SILENCE_FEEDBACK", 0 } }, "R8 R9", "R6 R7" },
    { "Stage25CapToGround", "tubecircuit_standard_25", { { "SWITCH_CAP_TO_GROUND", 1 } }, "", "R8 R9" },
    { "Stage25ForcedOff", "tubecircuit_standard_25",
      { { "SWITCH_CAP_TO_GROUND", 1 }, { "SWITCH_SILENCE_FEEDBACK", 0 }, { "SWITCH_FORCE_NO_FEEDBACK_NO_GAIN", 1 } }, "R8 R6 R9", "R7 R2" },
    { "Stage29AtStart", "tubecircuit_standard_29", {}, "C3", "R8 C4 C8" },
    { "Stage29Boost", "tubecircuit_standard_29", { { "SWITCH_BOOST", 1 } }, "R8 C3", "R7" },
    { "Stage29Bright", "tubecircuit_standard_29", { { "SWITCH_BRIGHT", 1 } }, "", "C3 R8" },
    { "Stage29BoostAtTwoAsZero", "tubecircuit_standard_29", { { "SWITCH_BOOST", 2 } }, "C3", "R8" },

    { "Damping4410AtStart", "amp_4410_ltp", {}, "R12 R13", "R10 R4", true },
    { "Damping4410One", "amp_4410_ltp", { { "SWITCH_DAMPING", 1 } }, "R10 R13", "R12", true },
    { "Damping4410Two", "amp_4410_ltp", { { "SWITCH_DAMPING", 2 } }, "R10 R12", "R13", true },
    { "Damping4410ThreeKeepsAll", "amp_4410_ltp", { { "SWITCH_DAMPING", 3 } }, "", "R10 R12 R13", true },
    { "Damping4410SevenClampedToThree", "amp_4410_ltp", { { "SWITCH_DAMPING", 7 } }, "", "R10 R12 R13", true },
    { "Damping4410BelowZeroClampedToZero", "amp_4410_ltp", { { "SWITCH_DAMPING", -4 } }, "R12 R13", "R10", true },
    { "Splitter8808PlusCleanChannel", "amp_8808plus_ltp", {}, "C6 R1.XU5 C7 R1.XU6", "C5 R1.XU4 C4 R1.XU3" },
    { "Splitter8808PlusRhythmChannel", "amp_8808plus_ltp", { { "SWITCH_CHANNEL", 1 } }, "C5 R1.XU4 C4 R1.XU3",
      "C6 R1.XU5 C7 R1.XU6" },
    { "Splitter8808PlusBothSets", "amp_8808plus_ltp", { { "SWITCH_CHANNEL", 2 } }, "", "C5 R1.XU4 C4 R1.XU3 C6 R1.XU5 C7 R1.XU6" },
    { "V1bAtStartLeadChannel", "amp_8808_v1b", {}, "C7 R8 C6 R7 R9 C8 R10 RBRIGHT R18 C12 C11 R1.XU3 R2.XU3",
      "R11 C9 R15 R12 C10 R1.XU7 R2.XU7 R27 R26 C1 C15 R24" },
    { "V1bRhythmChannel", "amp_8808_v1b", { { "SWITCH_CHANNEL", 0 } }, "C10 R12 R11 C9 R15 R1.XU7 R2.XU7 C7 R8",
      "C6 R7 R9 C8 R10 RBRIGHT R18 C12 C11 R1.XU3 R2.XU3" },
    { "V1bRhythmSwitchesAtZero", "amp_8808_v1b",
      { { "SWITCH_CHANNEL", 0 }, { "SWITCH_CRUNCH_PATH", 0 }, { "SWITCH_BRIGHT", 0 }, { "SWITCH_CRUNCH_BLEED", 0 }, { "SWITCH_K1A", 0 } },
      "C6 R7 RBRIGHT R18 C12 C15", "C7 R8 C8 R10 R9 C1" },
    { "V2aGridLeakAlone", "amp_8808_v2a", { { "SWITCH_K2A", 0 } }, "R19", "R14 R13" },
    { "M36V2AtStartDrive", "amp_kelmar_m36_v2", {}, "R7 C5 C6 R5 R1.XU1 R2.XU1", "R4 C3 R3 R1.XU3 R2.XU3", true },
    { "M36V2Rhythm", "amp_kelmar_m36_v2", { { "SWITCH_CHANNEL_IS_DRIVE", 0 } }, "R4 C3 R3 R1.XU3 R2.XU3",
      "R7 C5 C6 R5 R1.XU1 R2.XU1", true },
    { "M36V2RhythmNotBright", "amp_kelmar_m36_v2", { { "SWITCH_CHANNEL_IS_DRIVE", 0 }, { "SWITCH_BRITE", 0 } }, "C6 R4",
      "C5 R5 R1.XU1", true },
    { "M36V2BothChannels", "amp_kelmar_m36_v2", { { "SWITCH_CHANNEL_IS_DRIVE", 2 } }, "", "R4 C3 R1.XU3 R7 C5 C6 R1.XU1", true },
    { "Oc22V2AtStartDrive", "amp_kelmar_oc22_v2", {}, "R7 C5 C6 C2 R5 R1.XU1 R2.XU1", "R4 C3 R3 R1.XU3 R2.XU3", true },
    { "Oc22V2Rhythm", "amp_kelmar_oc22_v2", { { "SWITCH_CHANNEL_IS_DRIVE", 0 } }, "R4 C3 R3 R1.XU3 R2.XU3",
      "R7 C5 C6 C2 R5 R1.XU1 R2.XU1", true },
    { "Oc22V2RhythmNotBright", "amp_kelmar_oc22_v2", { { "SWITCH_CHANNEL_IS_DRIVE", 0 }, { "SWITCH_BRITE", 0 } }, "C6",
      "C2 C5 R5", true },
    { "Marigold2PathOne", "marigold_2", {},
      "C8 R13 R15 R14 R22 C9 R12 R16 R17 R18 R23 R25 R1.XU9 R1.XU10 C4 C7 C6 R11 C3 R3",
      "R21 C5 R8 R9 R10 R1.XU7 C2 R4 R5 R1.XU8 R2 R7", true },
    { "Marigold2PathTwo", "marigold_2", { { "SWITCH_CHANNEL", 1 } }, "R21 C8 R1.XU9 R22 C9 R12 R1.XU10 R23 C4 C7",
      "R25 C2 R4 R5 R1.XU8 C5 R1.XU7 R2 R7", true },
    { "Marigold2PathThree", "marigold_2", { { "SWITCH_CHANNEL", 2 } }, "C4 C5 R8 R9 R1.XU7 R21 R7 C2 R1.XU8 R25 R23",
      "C8 R13 R15 R1.XU9 R14 R22 C9 R1.XU10 R12 R2", true },
    { "Marigold2PathFour", "marigold_2", { { "SWITCH_CHANNEL", 3 } }, "C5 R21 R7 R22 R1.XU7", "R23 C9 R12 R1.XU10 C8", true },
    { "Marigold2BottomAndBright", "marigold_2", { { "SWITCH_BOTTOM", 1 }, { "SWITCH_BRIGHT", 1 } }, "R25 R12",
      "C4 C5 C7 C2 C6 R11 C3 R3 R21", true },
    { "Marigold3ThroughR5", "marigold_3", {}, "R11", "R5 C6 C4 R6" },
    { "Marigold3ThroughR11", "marigold_3", { { "SWITCH_MPNQ", 1 } }, "C6 R5", "R11 C4 R6" },
    { "Marigold4AtStartInB", "marigold_4", {}, "R1 C2 R3 R4 R7", "R5 C1 R6 C11 R14" },
    { "Marigold4Lead", "marigold_4", { { "SWITCH_SOME_LEAD_CHANNEL", 1 } }, "R5 C1 R2 C10 R6 R7 C11", "R1 C2 R3 R4 R17" },
    { "Marigold4SecondNetwork", "marigold_4", { { "SWITCH_MPNQ", 1 } }, "R6 R1", "R7 R11" },
    { "MarigoldLtpMasterA", "marigold_ltp", {}, "R27", "R24 R1.XU7 R2.XU7 R1.XU6" },
    { "MarigoldLtpMasterB", "marigold_ltp", { { "SWITCH_CLEAN_CHANNELS", 0 } }, "R24", "R27 R1.XU6 R2.XU6" },
    { "MarigoldLtpBothMasters", "marigold_ltp", { { "SWITCH_CLEAN_CHANNELS", 3 } }, "", "R24 R27" },
    { "Clean8808PlusAtStart", "amp_8808plus_clean", {}, "R6 C2", "R7 R3 R4 C3 R8 C7 R18" },
    { "Clean8808PlusCrunch", "amp_8808plus_clean", { { "SWITCH_CRUNCH", 1 } }, "R7 R3 R4 C3", "R6 C2 R8 C7 R18 C12" },
    { "P40gAtStart", "p40_g", {}, "", "R6 R2 C1 C2" },
    { "P40gBoostOff", "p40_g", { { "SWITCH_BOOST", 0 } }, "R6", "R2 C1 C2", false, false },
    { "AmpH3AtStart", "amp_h3", {}, "R2 C2 R3 C3 R4 R5", "C4 C13 R6 R13 R14 R1.XU5" },
    { "AmpH3Minus", "amp_h3", { { "SWITCH_PLUSMINUS", 0 } }, "C4 C13 R6 R13", "R2 C2 R3 C3 R4 R5 R14" },
    { "AmpH6AtStart", "amp_h6", {}, "R1.XU3 R2", "R9 R11 R1.XU4" },
    { "AmpH6MidCut", "amp_h6", { { "SWITCH_MIDCUT", 1 } }, "R9 R11", "R1.XU3 R2 R1.XU4" },
    { "AmpHLtpAtStart", "amp_h_ltp", {}, "R1.XU5", "R1.XU8 R1.XU10 R1.XU11" },
    { "AmpHLtpVolume2", "amp_h_ltp", { { "SWITCH_VOLUMESELECT", 1 } }, "R1.XU8", "R1.XU5" },
    { "AmpHLtpBothVolumes", "amp_h_ltp", { { "SWITCH_VOLUMESELECT", 2 } }, "", "R1.XU5 R1.XU8" },
    { "AmpHLtpV2AtStart", "amp_h_ltp_v2", {}, "R1.XU5", "R1.XU8" },
    { "AshgroveAtStart", "amp_ashgrove_dual_ltp", {}, "R13", "R10 R12 R4 RVBSOURCE" },
    { "AshgroveFeedbackOff", "amp_ashgrove_dual_ltp", { { "SWITCH_USE_FEEDBACK", 0 } }, "R12", "R13 R10" },
    { "AshgroveLessFeedback", "amp_ashgrove_dual_ltp", { { "SWITCH_MORE_FEEDBACK", 0 } }, "R10 R13", "R12 R4" },
    { "AshgroveFeedbackAtTwo", "amp_ashgrove_dual_ltp", { { "SWITCH_USE_FEEDBACK", 2 } }, "", "R12 R13" },
    { "AshgroveFeedbackBeyondRangeAsThree", "amp_ashgrove_dual_ltp", { { "SWITCH_USE_FEEDBACK", 7 } }, "", "R12 R13" },
};

class StandardStageSwitch : public ::testing::TestWithParam<switchSetting>
{
};

// The first words of a deck's lines.
juce::StringArray elementsOf (const juce::StringArray& deck)
{
    juce::StringArray names;
    for (const auto& l : deck)
        names.add (l.upToFirstOccurrenceOf (" ", false, false));
    return names;
}
} // namespace

TEST (TubeStageFile, NinetyEightNamesInFileOrderAndTheBuiltClassesRegisteredInThatOrder)
{
    const auto order = netlistFamilyOrder ("tubestage");
    ASSERT_EQ ((size_t) tubeStageClassCount, order.size());
    for (int i = 0; i < tubeStageClassCount; ++i)
        EXPECT_EQ (juce::String (fileOrder[i]), order[(size_t) i].name) << i;
    EXPECT_EQ (tubeStageClassIndex ("amp_oberonii_ltp"), tubeStageInfoIndex (tubeStageClassIndex ("amp_8808_ltp")));
    for (const char* n : { "amp_h3", "amp_h4", "amp_h5" })
        EXPECT_EQ (tubeStageClassIndex ("amp_h7"), tubeStageInfoIndex (tubeStageClassIndex (n))) << n;
    EXPECT_EQ (5, tubeStageInfoIndex (5));

    circuitRegistry registry;
    registerTubeStageCircuits (registry);
    int next = 0;
    for (const auto& entry : registry)
    {
        const int at = tubeStageClassIndex (entry.name);
        ASSERT_GE (at, next) << entry.name.toStdString();
        next = at + 1;
    }
    ASSERT_GE (registry.size(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (juce::String (fileOrder[i]), registry[(size_t) i].name);

    const auto& e = registry[0];
    EXPECT_EQ (juce::String ("tubecircuit_standard_01 tube input simple cathode follower"), e.searchText);
    EXPECT_EQ (juce::String ("Standard tube circuit 01"), e.description);
    EXPECT_EQ (juce::StringArray ("Tube stages"), e.categories);
    EXPECT_EQ (juce::String ("140618"), e.version);
    EXPECT_EQ (juce::String ("Standard tube circuit 08 (with gainpot, bright)"), registry[7].description);
}

TEST (TubeStageFile, StandardStagesDefineTheirNetlistsComponentsAndPins)
{
    circuitRegistry registry;
    registerTubeStageCircuits (registry);
    const char* const components[8] = {
        "VHT R3 R4 R1 R2 C21 META_OUTZ_RInA",
        "VHT R3 R4 R1 R2 C21 C1 META_OUTZ_RInA",
        "VHT R3 R4 R1 R2 META_OUTZ_RInA",
        "VHT R3 R4 R1 R2 C1 META_OUTZ_RInA",
        "VHT R3 R4 C21 R1 C2 C1 META_OUTZ_RInA POSITION_RPOT_GAIN RPOT_GAIN",
        "VHT R3 R4 C21 R1 C2 META_OUTZ_RInA POSITION_RPOT_GAIN RPOT_GAIN",
        "VHT R3 R4 C1 R1 C2 META_OUTZ_RInA POSITION_RPOT_GAIN RPOT_GAIN",
        "VHT R3 R4 R1 C2 META_OUTZ_RIn POSITION_RPOT_GAIN RPOT_GAIN",
    };
    for (int i = 0; i < 8; ++i)
    {
        auto c = create (registry, fileOrder[i]);
        ASSERT_NE (nullptr, c) << fileOrder[i];
        const auto& d = c->modelA.definition;
        EXPECT_EQ (2, d.kind);
        EXPECT_TRUE (d.hasInA && d.hasOutA && d.hasTransferCurves);
        EXPECT_FALSE (d.hasInB || d.hasOutB || d.hasOutC || d.hasOutD || d.hasOutE || d.hasDirectInA || d.hasDirectInB);
        EXPECT_EQ (juce::String ("InA"), c->getInputPinName (0));
        EXPECT_EQ (juce::String ("VPP"), c->getInputPinName (1));
        EXPECT_EQ (juce::String (""), c->getInputPinName (2));
        EXPECT_EQ (juce::String ("OutA"), c->getOutputPinName (0));
        EXPECT_EQ (juce::String (""), c->getOutputPinName (1));

        juce::StringArray names;
        for (const auto& comp : d.components)
            names.add (comp.name);
        EXPECT_EQ (juce::String (components[i]) + " <gm.v1a> <VPPInZ> V1a", names.joinIntoString (" ")) << fileOrder[i];
        EXPECT_EQ (juce::String ("{VVPP/IR4}"), d.findComponent ("<VPPInZ>")->text);
        EXPECT_EQ (juce::String ("12AX7A_KR"), c->getParameter ("V1a").toString());

        // Texts: title line, a final line feed (so an empty last line), the reduced text without capacitors.
        for (const auto* t : { &d.acNetlist, &d.dcNetlist, &d.reducedNetlist })
        {
            EXPECT_EQ (juce::String ("* Circuit name: ") + fileOrder[i], t->lines[0]);
            EXPECT_EQ (juce::String (""), t->lines[t->lines.size() - 1]);
        }
        for (const auto& line : d.reducedNetlist.lines)
            EXPECT_FALSE (line.startsWith ("C")) << line;
        EXPECT_EQ (d.dcNetlist.lines[d.dcNetlist.lines.size() - 2], ".dc VDCINPUT 0 1 0.1");
        EXPECT_EQ (c->modelB.definition, d);

        std::unique_ptr<II_circuit> asFloat (createCircuitFrom (registry, false, fileOrder[i], 1, juce::ValueTree ("p"), nullptr, nullptr));
        auto* sf = dynamic_cast<spicecircuit<float>*> (asFloat.get());
        ASSERT_NE (nullptr, sf);
        EXPECT_EQ (sf->modelA.definition, d);
    }
    auto c3 = create (registry, "tubecircuit_standard_03");
    EXPECT_EQ (c3->modelA.definition.acNetlist.text, c3->modelA.definition.reducedNetlist.text);
    auto c2 = create (registry, "tubecircuit_standard_02");
    EXPECT_EQ (c2->modelA.definition.acNetlist.lines.size() - 2, c2->modelA.definition.reducedNetlist.lines.size());
    // The DC texts of 05, 07 and 08 carry no comment line, that of 06 does.
    EXPECT_FALSE (create (registry, "tubecircuit_standard_05")->modelA.definition.dcNetlist.text.contains (";tran"));
    EXPECT_TRUE (create (registry, "tubecircuit_standard_06")->modelA.definition.dcNetlist.text.contains (";tran"));
}

TEST (TubeStageFile, PotParametersAreCodedAndReadBack)
{
    circuitRegistry registry;
    registerTubeStageCircuits (registry);
    auto c = create (registry, "tubecircuit_standard_05");
    EXPECT_DOUBLE_EQ (0.6, (double) c->getParameter ("POSITION_RPOT_GAIN"));
    EXPECT_DOUBLE_EQ (160000.0, (double) c->getParameter ("META_OUTZ_RInA"));
    const auto& d = c->modelA.definition;
    EXPECT_NEAR (240000.0, c->evaluateExpression ("RPOT_GAIN", d.components, nullptr, nullptr), 1e-6);
    EXPECT_NEAR (1500.0, c->evaluateExpression ("R3", d.components, nullptr, nullptr), 1e-9);
    EXPECT_NEAR (1e-10, c->evaluateExpression ("C2", d.components, nullptr, nullptr), 1e-20);
    // Nothing feeds InA: the source resistance reads as 1 ohm whatever the parameter holds.
    EXPECT_NEAR (1.0, c->evaluateExpression ("META_OUTZ_RInA", d.components, nullptr, nullptr), 1e-12);
}

TEST (TubeStageFile, ReducedTextDropsCapacitorLinesOnly)
{
    EXPECT_EQ (juce::String ("* t\nR1 a b 1\n;c\n"), reducedNetlistOf ("* t\nC1 a b 1\nR1 a b 1\n;c\nC2 x y 2\n"));
    EXPECT_EQ (juce::String (""), reducedNetlistOf (""));
    EXPECT_EQ (juce::String ("R1 a b 1"), reducedNetlistOf ("R1 a b 1"));
}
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
    constexpr size_t count = sizeof (amplifierStages) / sizeof (amplifierStages[0]);
    static_assert (count == 28);
    ASSERT_GE (registry.size(), 35 + count);
    for (size_t i = 0; i < count; ++i)
    {
        EXPECT_EQ (juce::String (fileOrder[35 + i]), registry[35 + i].name) << i;
        EXPECT_EQ (juce::String (amplifierStages[i].name), registry[35 + i].name) << i;
    }
    // The 8808 splitter shows the Oberon splitter's four texts; only its name differs.
    const auto& oberon = registry[35];
    const auto& splitter8808 = registry[37];
    EXPECT_EQ (oberon.description, splitter8808.description);
    EXPECT_EQ (oberon.categories, splitter8808.categories);
    EXPECT_EQ (oberon.version, splitter8808.version);
    EXPECT_EQ (oberon.searchText.fromFirstOccurrenceOf (" ", false, false),
               splitter8808.searchText.fromFirstOccurrenceOf (" ", false, false));
}

// Defaults off the E24 series are snapped to it (and so is every deck), pots read through their tapers, and a
// pot's two halves add up to its value plus 2 ohm.
TEST (TubeStageFile, AmplifierStageDefaultsSnapToTheSeriesAndPotsFollowTheirTapers)
{
    struct valueCase
    {
        const char* stage;
        const char* expression;
        double expected;
    };
    const valueCase cases[] = {
        { "amp_oberonii_ltp", "RPOT_VOLUME", 240000.0 },
        { "amp_8808_ltp", "C4", 1.3e-7 },
        { "amp_8808plus_ltp", "C7", 1.3e-7 },
        { "amp_8808_v1b", "R26", 1800.0 },
        { "amp_8808_v1b", "POSITION_RPOT_RYTHM", 0.15 },
        { "amp_8808_v2b", "R5", 1800.0 },
        { "amp_kelmar_m36_v1", "RPOT_GAIN", 510000.0 },
        { "amp_kelmar_m36_v1", "POSITION_RPOT_GAIN", 0.3 },
        { "amp_kelmar_m36_v2", "POSITION_RPOT_RYTHM", 0.15 },
        { "amp_kelmar_m36_v2", "VHT1", 300.0 },
        { "marigold_ltp", "R1", 82000.0 },
        { "marigold_ltp", "RPOT_PRESENCE", 51000.0 },
        { "marigold_ltp", "RPOT_DEPTH", 240000.0 },
        { "u80_merger_stage", "C1", 5.1e-6 },
        { "u80_merger_stage", "RPOT_VOLUME*POSITION_RPOT_VOLUME+1 + RPOT_VOLUME*(1-POSITION_RPOT_VOLUME)+1", 1000002.0 },
    };
    for (const auto& k : cases)
    {
        auto c = create (tubeStageRegistry(), k.stage);
        ASSERT_NE (nullptr, c) << k.stage;
        EXPECT_NEAR (k.expected, c->evaluateExpression (k.expression, c->modelA.definition.components, nullptr, nullptr),
                     std::abs (k.expected) * 1e-6)
            << k.stage << ": " << k.expression;
    }
    // The 12AT7 of the Utility 80 splitter is found whatever the case of its name.
    EXPECT_TRUE (libraryHasModel ("12at7_sj", "dc") && libraryHasModel ("12AT7_SJ", "pz"));
}

// Controls that no netlist line uses cost no simulation: moving them leaves every deck as it was, so the
// pole-zero pass finds nothing new to run.
TEST (TubeStageFile, DeadControlsLeaveEveryDeckUnchanged)
{
    struct deadControl
    {
        const char* stage;
        const char* parameter;
        const char* value;
    };
    const deadControl controls[] = {
        { "amp_kelmar_m36_ltp", "POSITION_RPOT_PRESENCE", "0.2" },
        { "amp_kelmar_m36_ltp", "POSITION_RPOT_RESONANCE", "0.3" },
        { "amp_kelmar_m36_ltp", "RPOT_PRESENCE", "47000" },
        { "u80_merger_stage", "R7", "1000" },
    };
    for (const auto& k : controls)
    {
        auto c = create (tubeStageRegistry(), k.stage);
        ASSERT_NE (nullptr, c);
        auto hashes = [&c] {
            std::vector<std::int64_t> h;
            const int modes[] = { deckAc | deckPoleZero, deckAc | deckPoleZero | deckInputB, deckOperatingPoint, deckDcSweep,
                                  deckOutputImpedance | deckAc };
            for (int mode : modes)
            {
                c->buildDeck (c->modelA, mode, 0, 1.0);
                h.push_back (c->modelA.builtDeckHash);
            }
            return h;
        };
        const auto before = hashes();
        c->storeParameter (k.parameter, juce::String (k.value).getDoubleValue(), true);
        EXPECT_EQ (before, hashes()) << k.stage << " " << k.parameter;
    }
}

TEST_P (StandardStageDefinition, RegistersItsInfoAndDefinesItsPinsFlagsSwitchesAndPairs)
{
    const auto& e = GetParam();
    const auto& registry = tubeStageRegistry();
    const circuitRegistryEntry* entry = nullptr;
    for (const auto& r : registry)
        if (r.name == e.name)
            entry = &r;
    ASSERT_NE (nullptr, entry);
    EXPECT_EQ (juce::String (e.name) + " " + e.keywords, entry->searchText);
    EXPECT_EQ (juce::String (e.description), entry->description);
    EXPECT_EQ (juce::StringArray::fromLines (e.categories), entry->categories);
    EXPECT_EQ (juce::String (e.version), entry->version);

    for (bool doublePrecision : { true, false })
    {
        std::unique_ptr<II_circuit> c (createCircuitFrom (registry, doublePrecision, e.name, 1, juce::ValueTree ("p"), nullptr, nullptr));
        ASSERT_NE (nullptr, c);
        const circuit_definition& d = doublePrecision ? dynamic_cast<spicecircuit<double>&> (*c).modelA.definition
                                                      : dynamic_cast<spicecircuit<float>&> (*c).modelA.definition;
        EXPECT_EQ (e.kind, d.kind);
        EXPECT_EQ (juce::String (e.flags), flagWords (d));
        EXPECT_EQ (juce::String (e.inputs), d.inputPins.joinIntoString (" "));
        EXPECT_EQ (juce::String (e.outputs), d.outputPins.joinIntoString (" "));
        for (int i = 0; i < d.inputPins.size(); ++i)
            EXPECT_EQ (d.inputPins[i], c->getInputPinName (i));

        juce::StringArray switches, pairs, live;
        for (const auto& sw : d.switches)
            switches.add (sw.name + "=" + c->getParameter (sw.name).toString());
        for (const auto& p : d.outputNodePairs)
            pairs.add (p.first + "=" + p.second);
        for (const auto& p : d.liveUpdatePaths)
            live.add (p.first + "=" + p.second);
        EXPECT_EQ (juce::String (e.liveUpdates), live.joinIntoString (" "));
        EXPECT_EQ (juce::String (e.switches), switches.joinIntoString (" "));
        EXPECT_EQ (juce::String (e.nodePairs), pairs.joinIntoString (" "));
        EXPECT_EQ (juce::String (e.options), d.analysisOptions.joinIntoString (" "));

        // Title line and final line feed in every text; the reduced text has no capacitor; the DC text ends with
        // the sweep and holds no input source.
        for (const auto* t : { &d.acNetlist, &d.dcNetlist, &d.reducedNetlist })
        {
            EXPECT_EQ (juce::String ("* Circuit name: ") + e.name, t->lines[0]);
            EXPECT_EQ (juce::String (""), t->lines[t->lines.size() - 1]);
        }
        for (const auto& line : d.reducedNetlist.lines)
            EXPECT_FALSE (line.startsWith ("C")) << line;
        for (const auto& line : d.dcNetlist.lines)
            EXPECT_FALSE (line.startsWith ("VA ") || line.startsWith ("VB ")) << line;
        EXPECT_EQ (juce::String ("VDCINPUT dcinput 0 0"), d.dcNetlist.lines[d.dcNetlist.lines.size() - 3]);
        EXPECT_EQ (juce::String (".dc VDCINPUT 0 1 0.1"), d.dcNetlist.lines[d.dcNetlist.lines.size() - 2]);
        // Every device model the stage binds is in the library, large- and small-signal.
        // (a diode's model is a row of the diode table).
        for (const auto& comp : d.components)
            if (! comp.name.startsWithChar ('<') && comp.text.isNotEmpty())
            {
                if (comp.name.startsWithIgnoreCase ("D"))
                    EXPECT_NE (nullptr, findDiodeModel (comp.text)) << comp.name << " = " << comp.text;
                else
                    for (const char* variant : { "dc", "pz" })
                        EXPECT_TRUE (libraryHasModel (comp.text, variant)) << comp.name << " = " << comp.text << " " << variant;
            }
    }
}

INSTANTIATE_TEST_SUITE_P (StandardStages09To35, StandardStageDefinition, ::testing::ValuesIn (standardStages),
                          [] (const ::testing::TestParamInfo<standardStageEntry>& info) {
                              return std::string ("Stage") + std::string (info.param.name).substr (21);
                          });
INSTANTIATE_TEST_SUITE_P (FirstAmplifierFamilies, StandardStageDefinition, ::testing::ValuesIn (amplifierStages),
                          [] (const ::testing::TestParamInfo<standardStageEntry>& info) { return std::string (info.param.name); });
INSTANTIATE_TEST_SUITE_P (AmplifierFamilies, StandardStageDefinition, ::testing::ValuesIn (familyStages),
                          [] (const ::testing::TestParamInfo<standardStageEntry>& info) { return std::string (info.param.name); });
TEST_P (StandardStageSwitch, DecksLeaveOutWhatThePositionsList)
{
    const auto& row = GetParam();
    auto c = create (tubeStageRegistry(), row.stage);
    ASSERT_NE (nullptr, c);
    for (const auto& p : row.positions)
        c->storeParameter (p.first, p.second, true);
    c->buildDeck (c->modelA, deckAc | deckPoleZero, 0, 1.0);
    const auto full = elementsOf (c->modelA.poleZeroDeckA.lines);
    c->buildDeck (c->modelA, deckOperatingPoint, 0, 1.0);
    const auto reduced = elementsOf (c->modelA.operatingPointDeck.lines);
    c->buildDeck (c->modelA, deckDcSweep, 0, 1.0);
    for (const auto& name : juce::StringArray::fromTokens (row.absent, " ", ""))
    {
        EXPECT_FALSE (full.contains (name)) << name;
        EXPECT_FALSE (reduced.contains (name)) << name;
    }
    for (const auto& name : juce::StringArray::fromTokens (row.present, " ", ""))
    {
        EXPECT_TRUE (full.contains (name)) << name;
        if (! name.startsWith ("C"))
            EXPECT_TRUE (reduced.contains (name)) << name;
    }
    if (row.dcSwitched)
    {
        const auto dc = elementsOf (c->modelA.dcSweepDeck.lines);
        for (const auto& name : juce::StringArray::fromTokens (row.absent, " ", ""))
            EXPECT_FALSE (dc.contains (name)) << name;
        return;
    }
    // Otherwise the DC deck is the same at every position, unless the row says a switch reaches it.
    auto fresh = create (tubeStageRegistry(), row.stage);
    fresh->buildDeck (fresh->modelA, deckDcSweep, 0, 1.0);
    if (row.dcUnchanged)
        EXPECT_EQ (fresh->modelA.dcSweepDeck.lines, c->modelA.dcSweepDeck.lines);
    else
        EXPECT_NE (fresh->modelA.dcSweepDeck.lines, c->modelA.dcSweepDeck.lines);
}

// A switch position beyond the four a switch has is taken as the nearest one, and said once, however many decks
// are built.
TEST (TubeStageFile, SwitchPositionBelowRangeIsClampedAndReportedOnce)
{
    recordingNotifier notes;
    scopedNotifier installed (notes);
    auto c = create (tubeStageRegistry(), "amp_ashgrove_dual_ltp");
    c->storeParameter ("SWITCH_USE_FEEDBACK", -4, true);
    for (int mode : { deckAc | deckPoleZero, (int) deckOperatingPoint, deckAc | deckPoleZero | deckInputB })
        c->buildDeck (c->modelA, mode, 0, 1.0);
    EXPECT_FALSE (elementsOf (c->modelA.poleZeroDeckA.lines).contains ("R12"));  // position 0
    EXPECT_TRUE (elementsOf (c->modelA.poleZeroDeckA.lines).contains ("R13"));
    int reports = 0;
    for (const auto& text : notes.texts())
        reports += text.contains ("SWITCH_USE_FEEDBACK has no position -4") ? 1 : 0;
    EXPECT_EQ (1, reports);
}

// A switch position beyond the four a switch has is taken as the nearest one, and said once however many decks
// are built at it.
TEST (TubeStageFile, SwitchPositionOutOfRangeIsClampedAndReportedOnce)
{
    recordingNotifier notes;
    scopedNotifier use (notes);
    auto c = create (tubeStageRegistry(), "amp_4410_ltp");
    ASSERT_NE (nullptr, c);
    c->storeParameter ("SWITCH_DAMPING", 9, true);
    for (int i = 0; i < 3; ++i)
        c->buildDeck (c->modelA, deckAc | deckPoleZero, 0, 1.0);
    EXPECT_EQ (3, c->modelA.definition.switches[0].position);
    ASSERT_EQ (1, notes.texts().size()) << notes.texts().joinIntoString ("\n");
    EXPECT_TRUE (notes.texts()[0].contains ("SWITCH_DAMPING")) << notes.texts()[0];
    EXPECT_TRUE (notes.texts()[0].contains ("position 3 is used")) << notes.texts()[0];
}

// The supply a stage's VPP pin announces sets VHT (and VPP, VHT2); the M36 and OC22 V2 stages name their source
// VHT1, which keeps its own value (a preset or parameter map sets it) while the supply's sag still scales it.
TEST (TubeStageFile, Vht1KeepsItsValueWhenTheSupplyAnnouncesAVoltage)
{
    test::fakeSupply supply (400.0, 1.0);
    for (const char* name : { "amp_kelmar_m36_v1", "amp_kelmar_oc22_v1", "amp_kelmar_m36_v2", "amp_kelmar_oc22_v2" })
    {
        auto c = create (tubeStageRegistry(), name);
        ASSERT_NE (nullptr, c) << name;
        test::wire (supply, 0, *c, "VPP", "ht");
        c->readSupplyVoltages();
        const bool ownSource = c->modelA.definition.findComponent ("VHT1") != nullptr;
        c->buildDeck (c->modelA, deckOperatingPoint, 0, 1.0);
        const auto full = c->modelA.operatingPointDeck.lines.joinIntoString ("\n");
        c->buildDeck (c->modelA, deckOperatingPoint, 0, 0.9);
        const auto sagged = c->modelA.operatingPointDeck.lines.joinIntoString ("\n");
        if (ownSource)
        {
            EXPECT_DOUBLE_EQ (300.0, (double) c->getParameter ("VHT1")) << name;
            EXPECT_TRUE (full.contains ("VHT1 VPP 0 300\n")) << full;
            EXPECT_TRUE (sagged.contains ("VHT1 VPP 0 270\n")) << sagged;
        }
        else
        {
            EXPECT_DOUBLE_EQ (400.0, (double) c->getParameter ("VHT")) << name;
            EXPECT_TRUE (full.contains ("VHT VPP 0 400\n")) << full;
        }
    }
}

// Moving a control that no line uses runs no analysis; moving one that a line uses runs the pole-zero pass.
TEST (TubeStageFile, DeadControlsCostNoSimulationRun)
{
    struct liveControl
    {
        const char* stage;
        const char* parameter;
        double value;
        bool runs;
    };
    const liveControl controls[] = {
        { "amp_kelmar_m36_ltp", "POSITION_RPOT_PRESENCE", 0.2, false },
        { "amp_kelmar_m36_ltp", "POSITION_RPOT_RESONANCE", 0.4, false },
        { "marigold_ltp", "POSITION_RPOT_PRESENCE", 0.8, true },
        { "u80_merger_stage", "POSITION_RPOT_VOLUME", 0.8, true },
    };
    for (const auto& k : controls)
    {
        test::countingRunner runner;
        auto c = create (tubeStageRegistry(), k.stage);
        ASSERT_NE (nullptr, c);
        runNetlistUpdatePasses (*c, 48000.0);
        c->rebuild();
        c->prepare();
        c->setSpiceRunner (&runner);
        c->storeParameter (k.parameter, k.value, true);
        c->parameterChanged (k.parameter, k.value);
        const int runs = runner.poleZeroRuns + runner.dcRuns + runner.operatingPointRuns + runner.impedanceRuns;
        if (k.runs)
            EXPECT_GT (runner.poleZeroRuns, 0) << k.stage << " " << k.parameter;
        else
            EXPECT_EQ (0, runs) << k.stage << " " << k.parameter;
        c->setSpiceRunner (nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P (SwitchPositions, StandardStageSwitch, ::testing::ValuesIn (switchSettings),
                          [] (const ::testing::TestParamInfo<switchSetting>& info) { return std::string (info.param.label); });
} // namespace tubeforge
