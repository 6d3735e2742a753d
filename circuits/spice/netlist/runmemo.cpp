/*
 * Answers a DC transfer from the kept records, or runs it behind and keeps what a run returning 0
 * left.
 */
#include "circuits/spice/netlist/runmemo.h"

#include "circuits/spice/netlist/runcache.h"

namespace tubeforge
{
int spice_run_memo::dcTransfer (const juce::StringArray& deck, dc_transfer_result& job, const spice_node_pairs& pairs)
{
    spice_run_records request;
    // Copied before the run overwrites `job`, since the key needs the request as it came in.
    request.dcTransfer = job;
    const auto key = spice_run_cache::requestKey (spiceRunKind::dcTransfer, deck, pairs, {}, request);
    {
        const std::lock_guard<std::mutex> g (lock);
        if (const auto it = kept.find (key); it != kept.end())
        {
            job = it->second;
            ++answers;
            return 0;
        }
    }
    // Runs unlocked, so other threads can ask meanwhile; of two equal runs, emplace keeps the
    // first.
    const int code = behind.dcTransfer (deck, job, pairs);
    if (code == 0)
    {
        const std::lock_guard<std::mutex> g (lock);
        kept.emplace (key, job);
    }
    return code;
}

int spice_run_memo::answered() const
{
    const std::lock_guard<std::mutex> g (lock);
    return answers;
}
} // namespace tubeforge
