#pragma once
// spice_run_memo: a runner in front of another that keeps the records of every DC transfer it ran successfully, by
// the request (the deck, the node pairs and the request record as it went in), and answers a later equal request
// with them. A circuit sends runs it knows it will make later to a thread beside it through a memo (a stage's sagged
// sweeps while it sweeps its nominal curve), then makes its own requests through the same memo: a run is a function
// of its request, so what the memo answers is what the run would have left, to the bit. Requests it holds nothing
// for, and the other kinds of run, go to the runner behind it.
//
// Thread-safe: one thread may fill it while another asks.

#include "circuits/spice/netlist/spicerunner.h"

#include <map>
#include <mutex>
#include <string>

namespace tubeforge
{
class spice_run_memo : public spice_runner
{
public:
    explicit spice_run_memo (spice_runner& runner) : behind (runner) {}

    int dcTransfer (const juce::StringArray& deck, dc_transfer_result& job, const spice_node_pairs& pairs) override;
    int poleZero (const juce::StringArray& deck, const juce::String& inputNode, ac_reference_set& reference,
                  pz_result_set& results, const spice_node_pairs& pairs) override
    {
        return behind.poleZero (deck, inputNode, reference, results, pairs);
    }
    int acImpedance (const juce::StringArray& deck, impedance_result& result, const spice_node_pairs& pairs) override
    {
        return behind.acImpedance (deck, result, pairs);
    }
    int operatingPoint (const juce::StringArray& deck, named_value_list& results, const spice_node_pairs& pairs) override
    {
        return behind.operatingPoint (deck, results, pairs);
    }
    int allPassSweep (const juce::StringArray& deck, allpass_sweep_request& request, const spice_node_pairs& pairs) override
    {
        return behind.allPassSweep (deck, request, pairs);
    }
    juce::String lastError() override { return behind.lastError(); }

    // How many requests the memo answered from what it kept (tests).
    int answered() const;

private:
    spice_runner& behind;
    mutable std::mutex lock;
    std::map<std::string, dc_transfer_result> kept;
    int answers = 0;
};
} // namespace tubeforge
