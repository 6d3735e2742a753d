#pragma once
// operating_point_ahead: an operating point's run started on a thread beside the one that built its deck, to be
// taken up later by whoever solves that deck. The update pass builds every stage's operating-point deck in circuit
// order (each deck reads the output impedances of the stages before it, one run after another) and only then
// solves the decks side by side: started as soon as its deck is built, a stage's run goes on while the decks after
// it are built. A run is a function of its request (the deck, the node pairs and the records as they go in), so
// the records taken up are the ones the solving thread's own run would have left, to the bit; a request that
// differs from the one started, a run that failed or one that no free thread took is made by the caller as before.
//
// Not thread-safe itself: one thread starts and takes (the run it started works on copies of its own).

#include "circuits/spice/simulator/records.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace tubeforge
{
class besideWork;
class spice_runner;

class operating_point_ahead
{
public:
    operating_point_ahead();
    // Waits for a run still going.
    ~operating_point_ahead();
    operating_point_ahead (const operating_point_ahead&) = delete;
    operating_point_ahead& operator= (const operating_point_ahead&) = delete;

    // Starts the run of the request through `runner` on an idle thread (a run started before and not taken is
    // waited for and dropped first); false (nothing started) when no thread is idle.
    bool start (spice_runner& runner, const juce::StringArray& deck, const named_value_list& records,
                const spice_node_pairs& pairs);
    // Waits for the run started; true when it was of this very request and succeeded: `records` then holds what it
    // left. False (records untouched) otherwise. Either way the run is dropped.
    bool take (const juce::StringArray& deck, named_value_list& records, const spice_node_pairs& pairs);
    // Drops the run started, waiting for it if it is still going.
    void drop();

private:
    struct run;
    std::unique_ptr<besideWork> helper;
    std::shared_ptr<run> started;
};
} // namespace tubeforge
