#pragma once
// The parameters the amplifier profiler circuit declares, in their order: the speaker-impedance peak ("fZpeakHz"
// 115.0, "fZpeakDb" 12.0, "fZpeakQ" 2.0, doubles) and which controls take part ("iPrimaryGainEngaged",
// "iSecondaryGainEngaged", "iMasterEngaged", "iNoisegateEngaged", "iBassEngaged", "iMidEngaged", "iTrebleEngaged",
// ints 0), kept when the circuit's tree already holds them; then the guitar of the test signal, always written from
// the settings that the last choice in any profiler left: "cGuitarProfile" (the text of
// "TmxComboPersistentProfile", empty without it) and "bUsesGuitarProfile" (int 1 exactly when
// "TmxComboPersistentProfileUse" reads "true", else 0).

#include "framework/circuit.h"

namespace tubeforge::tonematch
{
void declareProfilerParameters (II_circuit& circuit);
} // namespace tubeforge::tonematch
