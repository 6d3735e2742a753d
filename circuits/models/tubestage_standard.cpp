// Standard tube stages 01 to 08: one 12AX7A_KR triode in common-cathode connection, with or without cathode bypass
// and input coupling capacitors (01 to 04), and with a gain pot and bright capacitor in front of the grid (05 to 08).

#include "circuits/models/tubestage.h"

namespace tubeforge
{
namespace
{
// The columns are the ones a plain part needs. The text column that addComponent also takes is
// missing, so a part with an expression or a model name cannot be given as a row here and is added
// by hand in defineStandardStage.
struct componentRow
{
    const char* name;
    double value;
    // Zero in all rows except those of RPOT_GAIN, which pass 1.0.
    double taper;
};

// Texts, components, flags, kind and pins of a standard stage; the rows are the class's own components, the
// measures and the tube model follow them.
void defineStandardStage (circuit_definition& d, const char* name, std::initializer_list<componentRow> rows)
{
    // The class name selects the netlists, so it must be spelled as tubeStageNetlistsOf knows it.
    // The reduced netlist is derived from the AC text and follows any edit of it; the DC netlist
    // is a text of its own.
    const auto texts = tubeStageNetlistsOf (name);
    d.acNetlist.text = texts.ac;
    d.reducedNetlist.text = reducedNetlistOf (texts.ac);
    d.dcNetlist.text = texts.dc;
    // Components keep the order of the rows, ahead of the three added below. The list lives only
    // for the duration of the call, which is enough because it is read here.
    for (const auto& r : rows)
        d.addComponent ({ r.name, r.value, {}, r.taper });
    // The text is an expression and 0.0 only fills the value column. With dIR4 = 0.001, dVdcinput
    // = 1 and dVcathode = 0.5 it gives -(0.001 / 0.5) = -0.002; fabs keeps the sign negative
    // whichever way the current moves.
    d.addComponent ({ "<gm.v1a>", 0.0, "{-fabs(dIR4/(dVdcinput-dVcathode))}", 0.0 });
    // Voltage over current, so a resistance: 300 V at 1 mA gives 300000 ohms.
    d.addComponent ({ "<VPPInZ>", 0.0, "{VVPP/IR4}", 0.0 });
    // Here the text column holds a bare model name instead of a braced expression.
    d.addComponent ({ "V1a", 0.0, "12AX7A_KR", 0.0 });
    d.hasInA = true;
    d.hasOutA = true;
    d.hasTransferCurves = true;
    d.kind = static_cast<std::int32_t> (circuitKind::tubeStage);
    // The pins match the flags above: one output, one signal input, and the supply VPP listed as a
    // second input.
    d.outputPins.add ("OutA");
    d.inputPins.add ("InA");
    d.inputPins.add ("VPP");
    d.jitterFromFirstAttempt = false;
    d.broadcastsOutputImpedance = false;
}

// All four results are strings passed by reference, so swapped arguments would still compile. Only
// the description differs between the stages.
void describeStandard (juce::String& keywords, juce::String& categories, juce::String& description,
                       juce::String& version, const char* text)
{
    keywords = "tube input simple cathode follower";
    categories = "Tube stages";
    description = text;
    version = "140618";
}
} // namespace

// C21 (0.68 uF) without C1. The unnamed circuit parameter is not needed here but must stay, so
// that the function fits netlistClass::define.
void defineTubeStandard01 (circuit_definition& d, II_circuit&)
{
    defineStandardStage (d, "tubecircuit_standard_01",
                         { { "VHT", 300.0, 0 }, { "R3", 1000.0, 0 }, { "R4", 110000.0, 0 }, { "R1", 1e6, 0 },
                           { "R2", 10000.0, 0 }, { "C21", 6.8e-7, 0 }, { "META_OUTZ_RInA", 1000.0, 0 } });
}

// The rows of 01 plus C1 (4.7 nF).
void defineTubeStandard02 (circuit_definition& d, II_circuit&)
{
    defineStandardStage (d, "tubecircuit_standard_02",
                         { { "VHT", 300.0, 0 }, { "R3", 1000.0, 0 }, { "R4", 110000.0, 0 }, { "R1", 1e6, 0 },
                           { "R2", 10000.0, 0 }, { "C21", 6.8e-7, 0 }, { "C1", 4.7e-9, 0 },
                           { "META_OUTZ_RInA", 1000.0, 0 } });
}

// Neither C21 nor C1; the other values equal those of 01.
void defineTubeStandard03 (circuit_definition& d, II_circuit&)
{
    defineStandardStage (d, "tubecircuit_standard_03",
                         { { "VHT", 300.0, 0 }, { "R3", 1000.0, 0 }, { "R4", 110000.0, 0 }, { "R1", 1e6, 0 },
                           { "R2", 10000.0, 0 }, { "META_OUTZ_RInA", 1000.0, 0 } });
}

// C1 without C21.
void defineTubeStandard04 (circuit_definition& d, II_circuit&)
{
    defineStandardStage (d, "tubecircuit_standard_04",
                         { { "VHT", 300.0, 0 }, { "R3", 1000.0, 0 }, { "R4", 110000.0, 0 }, { "R1", 1e6, 0 },
                           { "R2", 10000.0, 0 }, { "C1", 4.7e-9, 0 }, { "META_OUTZ_RInA", 1000.0, 0 } });
}

// Both C21 and C1, and no R2 row, as in 06 to 08. This stage alone starts the pot at 0.6 and has
// 160000 for META_OUTZ_RInA.
void defineTubeStandard05 (circuit_definition& d, II_circuit&)
{
    defineStandardStage (d, "tubecircuit_standard_05",
                         { { "VHT", 300.0, 0 }, { "R3", 1500.0, 0 }, { "R4", 100000.0, 0 }, { "C21", 2.2e-5, 0 },
                           { "R1", 470000.0, 0 }, { "C2", 1e-10, 0 }, { "C1", 4.7e-9, 0 },
                           { "META_OUTZ_RInA", 160000.0, 0 }, { "POSITION_RPOT_GAIN", 0.6, 0 },
                           { "RPOT_GAIN", 250000.0, 1.0 } });
}

// C21 without C1, with the pot position at 1.0.
void defineTubeStandard06 (circuit_definition& d, II_circuit&)
{
    defineStandardStage (d, "tubecircuit_standard_06",
                         { { "VHT", 300.0, 0 }, { "R3", 1500.0, 0 }, { "R4", 100000.0, 0 }, { "C21", 2.2e-5, 0 },
                           { "R1", 470000.0, 0 }, { "C2", 1e-10, 0 }, { "META_OUTZ_RInA", 1000.0, 0 },
                           { "POSITION_RPOT_GAIN", 1.0, 0 }, { "RPOT_GAIN", 250000.0, 1.0 } });
}

// C1 without C21, otherwise the values of 06.
void defineTubeStandard07 (circuit_definition& d, II_circuit&)
{
    defineStandardStage (d, "tubecircuit_standard_07",
                         { { "VHT", 300.0, 0 }, { "R3", 1500.0, 0 }, { "R4", 100000.0, 0 }, { "C1", 4.7e-9, 0 },
                           { "R1", 470000.0, 0 }, { "C2", 1e-10, 0 }, { "META_OUTZ_RInA", 1000.0, 0 },
                           { "POSITION_RPOT_GAIN", 1.0, 0 }, { "RPOT_GAIN", 250000.0, 1.0 } });
}

// Neither C21 nor C1; C2 and the pot remain.
void defineTubeStandard08 (circuit_definition& d, II_circuit&)
{
    defineStandardStage (d, "tubecircuit_standard_08",
                         { { "VHT", 300.0, 0 }, { "R3", 1500.0, 0 }, { "R4", 100000.0, 0 }, { "R1", 470000.0, 0 },
                           { "C2", 1e-10, 0 }, { "META_OUTZ_RIn", 1000.0, 0 }, { "POSITION_RPOT_GAIN", 1.0, 0 },
                           { "RPOT_GAIN", 250000.0, 1.0 } });
}

// The number is pasted into the function name and never read as a value, so 08, which is no valid
// octal literal, works and the leading zero is kept.
#define TF_DESCRIBE(nn, text)                                                                                          \
    void describeTubeStandard##nn (juce::String& k, juce::String& c, juce::String& d, juce::String& v)                   \
    {                                                                                                                  \
        describeStandard (k, c, d, v, text);                                                                           \
    }
TF_DESCRIBE (01, "Standard tube circuit 01")
TF_DESCRIBE (02, "Standard tube circuit 02")
TF_DESCRIBE (03, "Standard tube circuit 03")
TF_DESCRIBE (04, "Standard tube circuit 04")
TF_DESCRIBE (05, "Standard tube circuit 05 (with gainpot, bright)")
TF_DESCRIBE (06, "Standard tube circuit 06 (with gainpot, bright)")
TF_DESCRIBE (07, "Standard tube circuit 07 (with gainpot, bright)")
TF_DESCRIBE (08, "Standard tube circuit 08 (with gainpot, bright)")
#undef TF_DESCRIBE
} // namespace tubeforge
