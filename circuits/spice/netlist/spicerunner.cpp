#include "circuits/spice/netlist/spicerunner.h"

#include "circuits/spice/simulator/simulator.h"

namespace tubeforge
{
int spice_runner::poleZero (const juce::StringArray& deck, const juce::String& inputNode, ac_reference_set& reference,
                            pz_result_set& results, const spice_node_pairs& pairs)
{
    return spiceRunPoleZero (deck, inputNode, &reference, &results, &pairs);
}

int spice_runner::dcTransfer (const juce::StringArray& deck, dc_transfer_result& job, const spice_node_pairs& pairs)
{
    return spiceRunDcTransfer (deck, &job, &pairs);
}

int spice_runner::acImpedance (const juce::StringArray& deck, impedance_result& result, const spice_node_pairs& pairs)
{
    return spiceRunAcImpedance (deck, &result, &pairs);
}

int spice_runner::operatingPoint (const juce::StringArray& deck, named_value_list& results,
                                  const spice_node_pairs& pairs)
{
    return spiceRunOperatingPoint (deck, &results, &pairs);
}

int spice_runner::allPassSweep (const juce::StringArray& deck, allpass_sweep_request& request,
                                const spice_node_pairs& pairs)
{
    return spiceRunAllPassSweep (deck, &request, &pairs);
}

juce::String spice_runner::lastError()
{
    const auto e = spiceLastError();
    return e.message.isNotEmpty() ? e.message : spiceErrorText (e.code);
}

spice_runner& spice_runner::standard()
{
    static spice_runner runner;
    return runner;
}
} // namespace tubeforge
