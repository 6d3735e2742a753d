/*
 * Gives the tube-stage tests circuits to work on without a host around them. A test passes the
 * shared registry and a class name to the creating function, checks the result for null, and then
 * stores parameters and builds decks on a circuit it owns. The registry is filled once and only
 * read afterwards, so tests can share it, while each created circuit is separate. The model lookup
 * stands apart from this and prepares the library itself before it searches.
 */
#pragma once
// What the tube-stage file tests build on: the file's class names in order, a class of the tube-stage registry
// created, the registry itself, and whether the model library holds a model.

#include "circuits/models/netlistclasses.h"
#include "circuits/registry/registerall.h"
#include "circuits/spice/netlist/spicecircuit.h"
#include "circuits/spice/simulator/modellibrary.h"

#include <memory>

namespace tubeforge::test
{
// The tube-stage file's class names in its order.
inline const char* const fileOrder[] = {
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
    "amp_quill_ac30_v2", "amp_ember_tc30_v1b", "sundowner_ltp", "amp_harrow_ltp", "kx2000_tube1",
};
constexpr int tubeStageClassCount = 99;
// Adding or removing a name without changing the count stops compilation. Order and duplicates are
// not covered by this check.
static_assert (sizeof (fileOrder) / sizeof (fileOrder[0]) == tubeStageClassCount);

// The caller owns the result. Null means that no circuit was created or that it is not the
// double-precision type, so test the pointer before use.
inline std::unique_ptr<spicecircuit<double>> create (const circuitRegistry& registry, const char* name)
{
    // Owned from the start, so the early return below also deletes a circuit of another type.
    std::unique_ptr<II_circuit> c (createCircuitFrom (registry, true, name, 1, juce::ValueTree ("parameters"), nullptr, nullptr));
    if (dynamic_cast<spicecircuit<double>*> (c.get()) == nullptr)
        return nullptr;
    // Ownership is released only after the type has been confirmed, which is why the unchecked
    // cast is enough here.
    return std::unique_ptr<spicecircuit<double>> (static_cast<spicecircuit<double>*> (c.release()));
}

// Both conditions must hold for the same entry; a matching name with another variant does not
// count. Letter case is ignored in the name.
inline bool libraryHasModel (const juce::String& name, const char* variant)
{
    // Has to come before the count is read, so that a test can call this without any setup.
    buildSpiceModelLibrary();
    for (int i = 0; i < getSpiceModelCount(); ++i)
        if (getSpiceModel (i)->modelName.equalsIgnoreCase (name) && getSpiceModel (i)->variant == variant)
            return true;
    return false;
}

inline const circuitRegistry& tubeStageRegistry()
{
    // Filled on the first call and kept until the program ends, so the returned reference stays
    // valid. The lambda lets the registry be filled and still be const for its users.
    static const circuitRegistry registry = [] {
        circuitRegistry r;
        registerTubeStageCircuits (r);
        return r;
    }();
    return registry;
}
} // namespace tubeforge::test
