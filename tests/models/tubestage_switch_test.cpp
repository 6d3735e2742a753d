// The tube-stage file's switches: what the standard stages' switch positions leave out of their decks and keep, and a
// position out of range, taken as the nearest one and said once.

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

// A switch setting of a standard stage and the elements its full deck (and its operating-point deck) must leave
// out or keep.
struct switchSetting
{
    // Becomes the last part of the test's name and the text printed for the row, so it has to be
    // unique in the table and hold only letters, digits or underscores, as GoogleTest demands of
    // parameter names.
    const char* label;
    const char* stage;
    // Stored one after the other before a deck is built. With no pairs the stage is tested at the
    // positions it has when created, which is what the AtStart rows do.
    std::vector<std::pair<const char*, int>> positions;
    // Each name is compared with the whole first word of a deck line, so R1 does not stand for
    // R1.XU5. These names are looked for in the full and the operating-point deck, capacitors
    // included.
    const char* absent;   // element names, blank separated
    // Required in the full deck. The operating-point deck must hold them too, except for names
    // that begin with C, which are not asked of it.
    const char* present;
    // When true, the test ends after the DC check of the absent names, so dcUnchanged has no
    // effect on such a row.
    bool dcSwitched = false;  // the DC text holds switched elements: those absent are absent from the DC deck too
    // False turns the comparison round: the DC deck must then differ from that of a newly created
    // stage. P40gBoostOff is the row that uses it.
    bool dcUnchanged = true;  // without switched DC elements: the DC deck is the same at every position
};

// GoogleTest finds this by argument-dependent lookup and prints the label with a failing row;
// without it the parameter would be shown as raw bytes.
std::ostream& operator<< (std::ostream& s, const switchSetting& c) { return s << c.label; }

// Rows for one stage are meant to be read together. SWITCH_DAMPING at 7 expects the same lists as
// at 3, which shows the upper limit, and -4 leaves out R12 and R13 like the row at start. Inside
// the range a stage can still treat positions alike: SWITCH_BOOST of stage 29 at 2 leaves out C3
// and keeps R8, just as at start. Flags missing at the end of a row take the defaults of the
// struct.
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

// Holds no state, since each row creates its own circuit and no position can carry over to the
// next. The class ties the row type to the test body and to the instantiation at the end.
class StandardStageSwitch : public ::testing::TestWithParam<switchSetting>
{
};

// The first words of a deck's lines.
juce::StringArray elementsOf (const juce::StringArray& deck)
{
    // One entry per deck line, in deck order; a line without a blank goes in whole. The lookups
    // that use the result are case-sensitive and match complete entries.
    juce::StringArray names;
    for (const auto& l : deck)
        names.add (l.upToFirstOccurrenceOf (" ", false, false));
    return names;
}

} // namespace

// One circuit gets the row's positions and then builds its full, operating-point and DC decks in
// turn. The first two are checked by element name. The DC deck is checked by name if its own
// elements are switched, and otherwise compared line by line with that of an untouched circuit.
TEST_P (StandardStageSwitch, DecksLeaveOutWhatThePositionsList)
{
    const auto& row = GetParam();
    auto c = create (tubeStageRegistry(), row.stage);
    // Has to stop the test here, because the next statements use the pointer.
    ASSERT_NE (nullptr, c);
    for (const auto& p : row.positions)
        c->storeParameter (p.first, p.second, true);
    // Pole-zero lines are read from this build. The names are copied into a separate array at
    // once, so the builds that follow cannot change what is checked.
    c->buildDeck (c->modelA, deckAc | deckPoleZero, 0, 1.0);
    const auto full = elementsOf (c->modelA.poleZeroDeckA.lines);
    c->buildDeck (c->modelA, deckOperatingPoint, 0, 1.0);
    const auto reduced = elementsOf (c->modelA.operatingPointDeck.lines);
    // Built last and left in the model; which check it gets is decided further down by the row's
    // flags.
    c->buildDeck (c->modelA, deckDcSweep, 0, 1.0);
    for (const auto& name : juce::StringArray::fromTokens (row.absent, " ", ""))
    {
        EXPECT_FALSE (full.contains (name)) << name;
        EXPECT_FALSE (reduced.contains (name)) << name;
    }
    // Guards against a deck that passes the absent check merely because it lacks too much: the
    // elements of the chosen position must really be there.
    for (const auto& name : juce::StringArray::fromTokens (row.present, " ", ""))
    {
        EXPECT_TRUE (full.contains (name)) << name;
        // Capacitors are skipped here, so Stage16CapIn, whose present list is C21 alone, asks
        // nothing of the operating-point deck on this side.
        if (! name.startsWith ("C"))
            EXPECT_TRUE (reduced.contains (name)) << name;
    }
    if (row.dcSwitched)
    {
        const auto dc = elementsOf (c->modelA.dcSweepDeck.lines);
        for (const auto& name : juce::StringArray::fromTokens (row.absent, " ", ""))
            EXPECT_FALSE (dc.contains (name)) << name;
        // The comparison below would be wrong for these rows, because their DC deck is expected to
        // follow the switches.
        return;
    }
    // Otherwise the DC deck is the same at every position, unless the row says a switch reaches it.
    auto fresh = create (tubeStageRegistry(), row.stage);
    // This circuit gets no positions and builds no other deck first. For a row without positions
    // the comparison therefore still shows that the two earlier builds left the DC deck as it was.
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
    // Declared before the scoped notifier, so it is destroyed after it and outlives the time it is
    // installed.
    recordingNotifier notes;
    scopedNotifier installed (notes);
    auto c = create (tubeStageRegistry(), "amp_ashgrove_dual_ltp");
    c->storeParameter ("SWITCH_USE_FEEDBACK", -4, true);
    // The cast gives all three values the type int, which the braced list needs to have one
    // element type. Building three different kinds of deck shows that the notice is not repeated
    // for each kind.
    for (int mode : { deckAc | deckPoleZero, (int) deckOperatingPoint, deckAc | deckPoleZero | deckInputB })
        c->buildDeck (c->modelA, mode, 0, 1.0);
    // At start this stage keeps R12 and leaves out R13, the reverse of what is expected here. The
    // two checks thus tell a position limited to 0 from one that was ignored.
    EXPECT_FALSE (elementsOf (c->modelA.poleZeroDeckA.lines).contains ("R12"));  // position 0
    EXPECT_TRUE (elementsOf (c->modelA.poleZeroDeckA.lines).contains ("R13"));
    // Counts only notices with this wording, so other messages would not disturb the result; the
    // test for the upper limit is stricter and allows one notice in all.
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
    // The same deck three times at an unchanged position: a notice given on each build would make
    // three.
    for (int i = 0; i < 3; ++i)
        c->buildDeck (c->modelA, deckAc | deckPoleZero, 0, 1.0);
    // The build leaves the limited position in the definition, so 9 is read back as 3.
    EXPECT_EQ (3, c->modelA.definition.switches[0].position);
    // Asserted rather than expected, since the lines below read the first notice. A failure prints
    // all the texts, one per line.
    ASSERT_EQ (1, notes.texts().size()) << notes.texts().joinIntoString ("\n");
    EXPECT_TRUE (notes.texts()[0].contains ("SWITCH_DAMPING")) << notes.texts()[0];
    EXPECT_TRUE (notes.texts()[0].contains ("position 3 is used")) << notes.texts()[0];
}

// Naming rows by label instead of by index lets a test filter pick one, such as Stage16CapIn, and
// keeps names stable when rows are inserted.
INSTANTIATE_TEST_SUITE_P (SwitchPositions, StandardStageSwitch, ::testing::ValuesIn (switchSettings),
                          [] (const ::testing::TestParamInfo<switchSetting>& info) { return std::string (info.param.label); });
} // namespace tubeforge
