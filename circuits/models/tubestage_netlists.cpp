// The netlist texts of the tube-stage file, by registered name. Lines end with a line feed, the last one too.

#include "circuits/models/tubestage.h"

#include <cstring>

namespace tubeforge
{
namespace
{
// Ties a registered name to its two texts. All members point to string literals, so nothing is
// owned or freed.
struct namedTexts
{
    const char* name;
    tubeStageNetlists texts;
};

// The DC text shared by the stages whose AC text carries the line ";tran 0.1". It leaves out the
// input network and the cathode capacitor: VDCINPUT drives the grid node directly and .dc steps it
// from 0 to 1 V by 0.1 V, which makes 11 points. The argument must be a string literal, since it
// is joined to its neighbours at compile time.
#define TF_STD_DC_TRAN(n)                                                                                              \
    "* Circuit name: " n "\nVHT VPP 0 {VHT}\nR3 cathode 0 {R3}\nR4 VPP OutA {R4}\n;tran 0.1\nXV1a OutA dcinput cathode " \
    "12AX7A_KR\nVDCINPUT dcinput 0 0\n.dc VDCINPUT 0 1 0.1\n"
// The same text without the ";tran 0.1" line, for the stages whose AC text lacks it too (05, 07
// and 08).
#define TF_STD_DC(n)                                                                                                   \
    "* Circuit name: " n "\nVHT VPP 0 {VHT}\nR3 cathode 0 {R3}\nR4 VPP OutA {R4}\nXV1a OutA dcinput cathode "           \
    "12AX7A_KR\nVDCINPUT dcinput 0 0\n.dc VDCINPUT 0 1 0.1\n"

// Names in braces are parameters, not numbers. C21 bypasses the cathode resistor in 01, 02, 05 and
// 06; C1 sits in series with the input in 02, 04, 05 and 07. In 05 to 08 the lines R1.XU2 and
// R2.XU2 are the two halves of a potentiometer with its wiper on dcinput, and C2 bridges the upper
// half. The +1 keeps each half at 1 ohm or more at the ends of travel: at position 0 the lower
// half is 1 ohm and the upper RPOT_GAIN + 1.
const namedTexts texts[] = {
    { "tubecircuit_standard_01",
      { "* Circuit name: tubecircuit_standard_01\nVA InA 0 0 AC 1 0\nVHT VPP 0 {VHT}\nR3 cathode 0 {R3}\nR4 VPP OutA "
        "{R4}\nR1 N001 0 {R1}\nR2 dcinput N001 {R2}\nC21 cathode 0 {C21}\nR5 N001 InA {META_OUTZ_RInA}\n;tran "
        "0.1\nXV1a OutA dcinput cathode 12AX7A_KR\n",
        TF_STD_DC_TRAN ("tubecircuit_standard_01") } },
    { "tubecircuit_standard_02",
      { "* Circuit name: tubecircuit_standard_02\nVA InA 0 0 AC 1 0\nVHT VPP 0 {VHT}\nR3 cathode 0 {R3}\nR4 VPP OutA "
        "{R4}\nR1 N002 0 {R1}\nR2 dcinput N002 {R2}\nC21 cathode 0 {C21}\nR5 N001 InA {META_OUTZ_RInA}\nC1 N002 N001 "
        "{C1}\n;tran 0.1\nXV1a OutA dcinput cathode 12AX7A_KR\n",
        TF_STD_DC_TRAN ("tubecircuit_standard_02") } },
    { "tubecircuit_standard_03",
      { "* Circuit name: tubecircuit_standard_03\nVA InA 0 0 AC 1 0\nVHT VPP 0 {VHT}\nR3 cathode 0 {R3}\nR4 VPP OutA "
        "{R4}\nR1 N001 0 {R1}\nR2 dcinput N001 {R2}\nR5 N001 InA {META_OUTZ_RInA}\n;tran 0.1\nXV1a OutA dcinput "
        "cathode 12AX7A_KR\n",
        TF_STD_DC_TRAN ("tubecircuit_standard_03") } },
    { "tubecircuit_standard_04",
      { "* Circuit name: tubecircuit_standard_04\nVA InA 0 0 AC 1 0\nVHT VPP 0 {VHT}\nR3 cathode 0 {R3}\nR4 VPP OutA "
        "{R4}\nR1 N002 0 {R1}\nR2 dcinput N002 {R2}\nR5 N001 InA {META_OUTZ_RInA}\nC1 N002 N001 {C1}\n;tran 0.1\nXV1a "
        "OutA dcinput cathode 12AX7A_KR\n",
        TF_STD_DC_TRAN ("tubecircuit_standard_04") } },
    { "tubecircuit_standard_05",
      { "* Circuit name: tubecircuit_standard_05\nVA InA 0 0 AC 1 0\nVHT VPP 0 {VHT}\nR3 cathode 0 {R3}\nR4 VPP OutA "
        "{R4}\nC21 cathode 0 {C21}\nR5 N001 InA {META_OUTZ_RInA}\nR1 N002 0 {R1}\nC2 N002 dcinput {C2}\nC1 N002 N001 "
        "{C1}\nXV1a OutA dcinput cathode 12AX7A_KR\nR1.XU2 0 dcinput {RPOT_GAIN*POSITION_RPOT_GAIN+1}\nR2.XU2 N002 "
        "dcinput {RPOT_GAIN*(1-POSITION_RPOT_GAIN)+1}\n",
        TF_STD_DC ("tubecircuit_standard_05") } },
    { "tubecircuit_standard_06",
      { "* Circuit name: tubecircuit_standard_06\nVA InA 0 0 AC 1 0\nVHT VPP 0 {VHT}\nR3 cathode 0 {R3}\nR4 VPP OutA "
        "{R4}\nC21 cathode 0 {C21}\nR5 N001 InA {META_OUTZ_RInA}\nR1 N001 0 {R1}\nC2 N001 dcinput {C2}\n;tran "
        "0.1\nXV1a OutA dcinput cathode 12AX7A_KR\nR1.XU2 0 dcinput {RPOT_GAIN*POSITION_RPOT_GAIN+1}\nR2.XU2 N001 "
        "dcinput {RPOT_GAIN*(1-POSITION_RPOT_GAIN)+1}\n",
        TF_STD_DC_TRAN ("tubecircuit_standard_06") } },
    { "tubecircuit_standard_07",
      { "* Circuit name: tubecircuit_standard_07\nVA InA 0 0 AC 1 0\nVHT VPP 0 {VHT}\nR3 cathode 0 {R3}\nR4 VPP OutA "
        "{R4}\nR5 N001 InA {META_OUTZ_RInA}\nC1 N002 N001 {C1}\nR1 N002 0 {R1}\nC2 N002 dcinput {C2}\nXV1a OutA "
        "dcinput cathode 12AX7A_KR\nR1.XU2 0 dcinput {RPOT_GAIN*POSITION_RPOT_GAIN+1}\nR2.XU2 N002 dcinput "
        "{RPOT_GAIN*(1-POSITION_RPOT_GAIN)+1}\n",
        TF_STD_DC ("tubecircuit_standard_07") } },
    { "tubecircuit_standard_08",
      { "* Circuit name: tubecircuit_standard_08\nVA InA 0 0 AC 1 0\nVHT VPP 0 {VHT}\nR3 cathode 0 {R3}\nR4 VPP OutA "
        "{R4}\nR5 N001 InA {META_OUTZ_RIn}\nR1 N001 0 {R1}\nC2 N001 dcinput {C2}\nXV1a OutA dcinput cathode "
        "12AX7A_KR\nR1.XU2 0 dcinput {RPOT_GAIN*POSITION_RPOT_GAIN+1}\nR2.XU2 N001 dcinput "
        "{RPOT_GAIN*(1-POSITION_RPOT_GAIN)+1}\n",
        TF_STD_DC ("tubecircuit_standard_08") } },
};
#undef TF_STD_DC_TRAN
#undef TF_STD_DC
} // namespace

// Returns the texts of the first entry with exactly this name.
tubeStageNetlists tubeStageNetlistsOf (const juce::String& name)
{
    for (const auto& t : texts)
        if (name == t.name)
            return t.texts;
    // Classes that are registered without a text, such as "amp_h1", end here as well as unknown
    // names, so test the members for null before reading them.
    return { nullptr, nullptr };
}

// Copies the text line by line, each with its line feed, so the kept lines stay unchanged and in
// order. In "tubecircuit_standard_02" this drops C21 and C1; the grid keeps its path to ground
// through R2 and R1. An empty text gives an empty result.
juce::String reducedNetlistOf (const juce::String& acText)
{
    juce::String out;
    int start = 0;
    const int length = acText.length();
    while (start < length)
    {
        int end = acText.indexOfChar (start, '\n');
        // Moves end past the line feed, or to the end of the text when the last line has none. For
        // "R3 c 0 1\nC1 a b 2\n" the feed at 8 gives end 9, and the next line runs from 9 to 18.
        // As end is always beyond start, the loop finishes even on blank lines.
        end = end < 0 ? length : end + 1;
        const auto line = acText.substring (start, end);
        // Only a capital C in the first column counts: the title line starts with "*" and stays,
        // and so would a capacitor line that is indented or in lower case.
        if (! line.startsWithChar ('C'))
            out += line;
        start = end;
    }
    return out;
}
} // namespace tubeforge
