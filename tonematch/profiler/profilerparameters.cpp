// The amplifier profiler's parameter declarations.

#include "tonematch/profiler/profilerparameters.h"

#include "storage/settings.h"

namespace tubeforge::tonematch
{
void declareProfilerParameters (II_circuit& circuit)
{
    circuit.storeParameter ("fZpeakHz", 115.0, false);
    circuit.storeParameter ("fZpeakDb", 12.0, false);
    circuit.storeParameter ("fZpeakQ", 2.0, false);
    for (auto* name : { "iPrimaryGainEngaged", "iSecondaryGainEngaged", "iMasterEngaged", "iNoisegateEngaged",
                        "iBassEngaged", "iMidEngaged", "iTrebleEngaged" })
        circuit.storeParameter (name, 0, false);
    circuit.storeParameter ("cGuitarProfile", loadSettingText ("TmxComboPersistentProfile", {}), true);
    // Exactly "true": "True" or "1" do not count (the profiler itself writes "true" and "false").
    circuit.storeParameter ("bUsesGuitarProfile", loadSettingText ("TmxComboPersistentProfileUse", {}) == "true" ? 1 : 0,
                            true);
}
} // namespace tubeforge::tonematch
