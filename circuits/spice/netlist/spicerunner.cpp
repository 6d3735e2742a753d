/*
 * Passes each kind of simulator run through one shared helper, which either answers from the run
 * cache or calls the simulator and keeps the outcome. The public methods differ only in the record
 * they copy in and out and in the simulator function they call. A per-thread flag notes whether
 * the last answer came from the cache, and lastError depends on it, so it must be asked on the
 * thread that made the run.
 */
#include "circuits/spice/netlist/spicerunner.h"

#include "circuits/spice/netlist/runcache.h"
#include "circuits/spice/simulator/simulator.h"

namespace tubeforge
{
namespace
{
// Whether the calling thread's last run came from the cache (it then succeeded, whatever the simulator's last
// error on this thread says).
thread_local bool lastRunKept = false;

// Answers a request from the cache, or runs it and keeps what a successful run left. `save` copies the caller's
// records into an entry's, `load` an entry's into the caller's.
template <typename Save, typename Load, typename Run>
int keptOrRun (spiceRunKind kind, const juce::StringArray& deck, const spice_node_pairs& pairs, const juce::String& input,
               Save&& save, Load&& load, Run&& run)
{
    auto& cache = spice_run_cache::shared();
    if (! cache.isEnabled())
    {
        lastRunKept = false;
        return run();
    }
    spice_run_records records;
    // Taken before the run, because the key has to describe the records as the caller passed them;
    // the run overwrites them with results.
    save (records);
    const std::string key = spice_run_cache::requestKey (kind, deck, pairs, input, records);
    if (const auto kept = cache.find (key))
    {
        load (*kept);
        lastRunKept = true;
        // A kept answer reports 0 without running, which holds because only runs that returned 0
        // are stored.
        return 0;
    }
    lastRunKept = false;
    const int code = run();
    // A failed run is not kept, so the same request runs again next time. The second save replaces
    // the incoming records with the results before they are stored under the key made earlier.
    if (code == 0)
    {
        save (records);
        cache.store (key, std::move (records));
    }
    return code;
}
} // namespace

int spice_runner::poleZero (const juce::StringArray& deck, const juce::String& inputNode, ac_reference_set& reference,
                            pz_result_set& results, const spice_node_pairs& pairs)
{
    return keptOrRun (
        spiceRunKind::poleZero, deck, pairs, inputNode,
        [&] (spice_run_records& r) { r.reference = reference, r.poleZero = results; },
        [&] (const spice_run_records& r) { reference = r.reference, results = r.poleZero; },
        [&] { return spiceRunPoleZero (deck, inputNode, &reference, &results, &pairs); });
}

int spice_runner::dcTransfer (const juce::StringArray& deck, dc_transfer_result& job, const spice_node_pairs& pairs)
{
    return keptOrRun (
        spiceRunKind::dcTransfer, deck, pairs, {},
        [&] (spice_run_records& r) { r.dcTransfer = job; },
        [&] (const spice_run_records& r) { job = r.dcTransfer; },
        [&] { return spiceRunDcTransfer (deck, &job, &pairs); });
}

int spice_runner::acImpedance (const juce::StringArray& deck, impedance_result& result, const spice_node_pairs& pairs)
{
    return keptOrRun (
        spiceRunKind::acImpedance, deck, pairs, {},
        [&] (spice_run_records& r) { r.impedance = result; },
        [&] (const spice_run_records& r) { result = r.impedance; },
        [&] { return spiceRunAcImpedance (deck, &result, &pairs); });
}

int spice_runner::operatingPoint (const juce::StringArray& deck, named_value_list& results,
                                  const spice_node_pairs& pairs)
{
    return keptOrRun (
        spiceRunKind::operatingPoint, deck, pairs, {},
        [&] (spice_run_records& r) { r.operatingPoint = results; },
        [&] (const spice_run_records& r) { results = r.operatingPoint; },
        [&] { return spiceRunOperatingPoint (deck, &results, &pairs); });
}

int spice_runner::allPassSweep (const juce::StringArray& deck, allpass_sweep_request& request,
                                const spice_node_pairs& pairs)
{
    return keptOrRun (
        spiceRunKind::allPassSweep, deck, pairs, {},
        [&] (spice_run_records& r) { r.allPassSweep = request; },
        [&] (const spice_run_records& r) { request = r.allPassSweep; },
        [&] { return spiceRunAllPassSweep (deck, &request, &pairs); });
}

juce::String spice_runner::lastError()
{
    // A kept answer does not touch the simulator's last error, which may still describe an older
    // failure on this thread, so the text for code 0 is given instead.
    if (lastRunKept)
        return spiceErrorText (0);
    const auto e = spiceLastError();
    return e.message.isNotEmpty() ? e.message : spiceErrorText (e.code);
}

spice_runner& spice_runner::standard()
{
    // Constructed on the first call; the language makes that initialisation happen once even when
    // several threads call together.
    static spice_runner runner;
    return runner;
}
} // namespace tubeforge
