#pragma once
// A push-pull pair's shared cathode climbing under a loud note. The pair's cathode resistor, bypassed, holds the
// cathode at rest for the signal, but the pair's current beyond rest (a loud note drives each tube further on than
// the other goes off) charges the bypass capacitor over tens of milliseconds, and the cathode climbs: both tubes
// bias colder, and the pair plays quieter and more crossed over than its curve, swept with the cathode at rest,
// gives. A power stage whose instance sets META_PAIRCATHODEMOVES to 1 (0 in its class: the curve as swept) reads
// its first plate's own current in its sweep beside the plates' output, and its kernel moves the cathode.

#include "circuits/spice/tables/alut.h"
#include "circuits/spice/tables/circuitdefinition.h"
#include "circuits/spice/simulator/records.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace tubeforge
{
// Evaluates a component's value or a brace expression over the stage's components.
using componentValue = std::function<double (const juce::String&)>;

// Whether the stage's class carries META_PAIRCATHODEMOVES and the instance sets it on.
bool pairCathodeMoves (const circuit_definition& d, const componentValue& value);

// The sweep deck of a pair on its centre-tapped primary: OutB made the first plate's current (amps). False (the
// lines as they were) when the deck has no primary of the pair's.
bool readFirstPlateOnOutB (juce::StringArray& lines);

// The cathode's resistor and bypass capacitor (ohms, farads) between the node "cathode" and ground in the class's
// netlist, 0 where there is none.
struct pairCathodeParts
{
    double ohms = 0.0, farads = 0.0;
};
pairCathodeParts pairCathodePartsOf (const circuit_definition& d, const componentValue& value);

// The kernel's constants from the pair's curves: transferA (the plates' output over the drive, slope 1 at rest) and
// transferB (the first plate's current beyond rest on the same axis), its cathode parts and its rest (the
// cathode's current over the plates', from the operating point). scale makes the two plates' difference the
// curve's slope at rest; gain is the rise (drive units) per amp of both plates' currents summed. All 0 where
// anything is missing.
struct pairCathodeDesign
{
    double scale = 0.0, gain = 0.0;
};
template <typename T>
pairCathodeDesign designPairCathode (const alut<T, 256>& transferA, const alut<T, 256>& transferB, const pairCathodeParts& parts,
                                     const named_value_list& operatingPoint);

// The rise's low-pass step at the kernel's rate (the cathode's resistor and bypass as one time constant), 0 where
// the parts or the rate are missing.
double pairCathodeStep (const pairCathodeParts& parts, double sampleRate);
} // namespace tubeforge
