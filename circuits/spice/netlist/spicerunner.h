#pragma once
// The door through which the netlist engine runs its decks. The standard runner calls the simulator adapter and
// answers a request equal to an earlier successful one from the run cache (circuits/spice/netlist/runcache.h);
// tests put a counting or failing runner in its place.

#include "circuits/spice/simulator/records.h"

#include <juce_core/juce_core.h>

namespace tubeforge
{
class spice_runner
{
public:
    virtual ~spice_runner() = default;

    virtual int poleZero (const juce::StringArray& deck, const juce::String& inputNode, ac_reference_set& reference,
                          pz_result_set& results, const spice_node_pairs& pairs);
    virtual int dcTransfer (const juce::StringArray& deck, dc_transfer_result& job, const spice_node_pairs& pairs);
    virtual int acImpedance (const juce::StringArray& deck, impedance_result& result, const spice_node_pairs& pairs);
    virtual int operatingPoint (const juce::StringArray& deck, named_value_list& results,
                                const spice_node_pairs& pairs);
    virtual int allPassSweep (const juce::StringArray& deck, allpass_sweep_request& request,
                              const spice_node_pairs& pairs);
    // The text of the calling thread's last failure.
    virtual juce::String lastError();

    // The process-wide runner of the simulator adapter.
    static spice_runner& standard();
};
} // namespace tubeforge
