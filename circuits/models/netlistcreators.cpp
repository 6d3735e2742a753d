// The creator hooks of the netlist classes whose kind needs code of its own: a class file names one with
// "creator = NAME", and the family registers the hook's creators for it instead of the generic netlist stage. A hook
// creator builds its own class over netlist_stage<T>, bound to findNetlistClass (typeName), so the class's
// definition still comes from its file.

#include "circuits/models/netlistclasses.h"
#include "circuits/models/powersupply.h"
#include "circuits/models/tubetremolo.h"

namespace tubeforge
{
const std::vector<netlistCreatorHook>& netlistCreatorHooks()
{
    static const std::vector<netlistCreatorHook> hooks {
        { "tube_tremolo", &createTubeTremolo<float>, &createTubeTremolo<double> },
        { "powersupply", &createPowerSupply<float>, &createPowerSupply<double> },
    };
    return hooks;
}
} // namespace tubeforge
