/*
 * Gives a push-pull power stage the constants for a cathode that rises with the pair's current.
 * The switch is read from the class's components, the sweep deck gains a source reporting the
 * first plate's current, and the cathode's resistor and capacitor are collected from the AC
 * netlist. Those parts, with the swept curves and the operating point, yield scale and gain, and
 * with the sample rate the low-pass step. Missing inputs give zeros.
 */
#include "circuits/spice/netlist/paircathode.h"

#include "circuits/spice/netlist/netlisttext.h"
#include "circuits/spice/netlist/variablescope.h"

#include <algorithm>
#include <cmath>

namespace tubeforge
{
bool pairCathodeMoves (const circuit_definition& d, const componentValue& value)
{
    return d.isKind (circuitKind::powerStage)
        && std::any_of (d.components.begin(), d.components.end(),
                        [] (const circuit_component& c) { return c.name.equalsIgnoreCase ("META_PAIRCATHODEMOVES"); })
        && value ("META_PAIRCATHODEMOVES") > 0.5;
}

bool readFirstPlateOnOutB (juce::StringArray& lines)
{
    const bool primary = std::any_of (lines.begin(), lines.end(), [] (const juce::String& l) {
        return splitAtBlanks (l)[0].equalsIgnoreCase ("VPRIMARY1");
    });
    if (! primary)
        return false;
    // The behavioural source makes OutB's voltage equal in number to the current through
    // VPRIMARY1: 0.05 A reads as 0.05 V.
    lines.add ("BPAIRPLATE OutB 0 V=i(VPRIMARY1)");
    return true;
}

pairCathodeParts pairCathodePartsOf (const circuit_definition& d, const componentValue& value)
{
    pairCathodeParts parts;
    for (const auto& line : d.acNetlist.lines)
    {
        const auto t = splitAtBlanks (line);
        if (t.size() < 4)
            continue;
        const bool atCathode = (t[1].equalsIgnoreCase ("cathode") && t[2] == "0") || (t[2].equalsIgnoreCase ("cathode") && t[1] == "0");
        if (! atCathode)
            continue;
        const double v = value (t[3].removeCharacters ("{}"));
        // Written as a negation so that NaN is skipped too.
        if (! (v > 0.0) || ! std::isfinite (v))
            continue;
        if (t[0].startsWithIgnoreCase ("r"))
            parts.ohms = parts.ohms > 0.0 ? parts.ohms * v / (parts.ohms + v) : v;
        else if (t[0].startsWithIgnoreCase ("c"))
            parts.farads += v;
    }
    return parts;
}

template <typename T>
pairCathodeDesign designPairCathode (const alut<T, 256>& transferA, const alut<T, 256>& transferB, const pairCathodeParts& parts,
                                     const named_value_list& operatingPoint)
{
    const auto* cathode = findNamedValue (&operatingPoint, "Vcathode");
    const auto* plates = findNamedValue (&operatingPoint, "IRTRANNYHALF");
    if (transferA.knotCount < 2 || transferB.knotCount < 2 || ! (parts.ohms > 0.0) || cathode == nullptr || plates == nullptr
        || plates->value == 0.0)
        return {};
    // The pair's curve has the slope 1 at rest, the difference of the two halves' twice that: one plate's slope
    // times the scale is 1.
    const double slope = transferB.slopeAt (T (0));
    // The cathode carries the screens' current beside the plates': taken in the share it has at rest.
    const double share = std::abs (cathode->value / parts.ohms / plates->value);
    pairCathodeDesign design;
    design.scale = slope != 0.0 ? 1.0 / slope : 0.0;
    // The rise in volts on the drive's axis.
    design.gain = design.scale != 0.0 && transferA.inputScale != 0.0 ? parts.ohms * share / transferA.inputScale : 0.0;
    // A zero slope or input scale has already made the gain 0, so this test covers both.
    if (! std::isfinite (design.scale) || ! std::isfinite (design.gain) || design.gain == 0.0)
        return {};
    return design;
}

double pairCathodeStep (const pairCathodeParts& parts, double sampleRate)
{
    const double seconds = parts.ohms * parts.farads;
    // 470 ohms and 100 uF give 0.047 s, a step of about 0.000443 at 48 kHz.
    return seconds > 0.0 && sampleRate > 0.0 && std::isfinite (seconds) ? 1.0 - std::exp (-1.0 / (seconds * sampleRate)) : 0.0;
}

// The template's body is in this source file, so both sample types are instantiated here for other
// files to link against.
template pairCathodeDesign designPairCathode<float> (const alut<float, 256>&, const alut<float, 256>&, const pairCathodeParts&,
                                                      const named_value_list&);
template pairCathodeDesign designPairCathode<double> (const alut<double, 256>&, const alut<double, 256>&, const pairCathodeParts&,
                                                       const named_value_list&);
} // namespace tubeforge
