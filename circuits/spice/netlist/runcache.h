#pragma once
// spice_run_cache: finished simulator runs of the standard runner, kept by everything that decides their outcome:
// the kind of run, the deck's lines, the node pairs, the input node and every field of the request records as they
// went in. A run is a function of these (each run loads its deck into a fresh circuit), so a request equal to an
// earlier one gets the records that run left, field for field, without the simulator: loading a preset again, or a
// second module of the same amplifier, analyses nothing twice. Only runs that succeeded are kept; the least recently
// used go first once the kept entries exceed the capacity.
//
// Thread-safe: runs on different threads look up and store side by side (a request that two threads miss at once
// runs twice and is stored once).

#include "circuits/spice/simulator/records.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tubeforge
{
// The request records of a run: before it, what the caller handed in; after it, what the run left there.
struct spice_run_records
{
    ac_reference_set reference;
    pz_result_set poleZero;
    dc_transfer_result dcTransfer;
    impedance_result impedance;
    named_value_list operatingPoint;
    allpass_sweep_request allPassSweep;
};

enum class spiceRunKind : std::uint8_t
{
    poleZero = 1,
    dcTransfer,
    acImpedance,
    operatingPoint,
    allPassSweep
};

class spice_run_cache
{
public:
    // The cache of the standard runner.
    static spice_run_cache& shared();

    // The text that identifies a request: the kind, the deck, the pairs, the input node and the records of the kind
    // (the other records of `records` are not read).
    static std::string requestKey (spiceRunKind kind, const juce::StringArray& deck, const spice_node_pairs& pairs,
                                   const juce::String& inputNode, const spice_run_records& records);

    // The records an equal request left, or null.
    std::shared_ptr<const spice_run_records> find (const std::string& key);
    void store (const std::string& key, spice_run_records records);

    // Off: find finds nothing and store keeps nothing (benchmarks of the simulator's own cost, tests).
    void setEnabled (bool on);
    bool isEnabled() const;
    // Bytes the kept entries may take (keys and records, estimated).
    void setCapacity (std::size_t bytes);
    void clear();

    struct statistics
    {
        std::size_t entries = 0;
        std::size_t bytes = 0;
        std::uint64_t hits = 0;
        std::uint64_t misses = 0;
    };
    statistics getStatistics() const;

private:
    struct entry
    {
        std::shared_ptr<const spice_run_records> records;
        std::size_t bytes = 0;
        std::list<const std::string*>::iterator age;
    };
    void evictBeyond (std::size_t bytes);

    mutable std::mutex lock;
    std::unordered_map<std::string, entry> entries;
    std::list<const std::string*> ages;  // most recently used first
    std::size_t keptBytes = 0;
    std::size_t capacity = 48u << 20;
    bool enabled = true;
    std::uint64_t hits = 0, misses = 0;
};
} // namespace tubeforge
