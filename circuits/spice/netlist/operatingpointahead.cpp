/*
 * Runs an operating point on a helper thread and hands its records over only if the later request
 * matches. start() keeps copies and a key of the request in a shared run, take() joins the helper
 * before comparing keys, and drop() joins and forgets. The join comes before each read of the
 * run's result.
 */
#include "circuits/spice/netlist/operatingpointahead.h"

#include "circuits/spice/netlist/runcache.h"
#include "circuits/spice/netlist/spicerunner.h"
#include "framework/besidework.h"

namespace tubeforge
{
// What the thread beside reads and writes: copies of the request, and the records its run left.
struct operating_point_ahead::run
{
    std::string request;
    juce::StringArray deck;
    spice_node_pairs pairs;
    named_value_list records;
    int code = -1;
};

namespace
{
std::string requestOf (const juce::StringArray& deck, const named_value_list& records, const spice_node_pairs& pairs)
{
    spice_run_records r;
    r.operatingPoint = records;
    return spice_run_cache::requestKey (spiceRunKind::operatingPoint, deck, pairs, {}, r);
}
} // namespace

operating_point_ahead::operating_point_ahead() : helper (std::make_unique<besideWork>()) {}

operating_point_ahead::~operating_point_ahead()
{
    drop();
}

bool operating_point_ahead::start (spice_runner& runner, const juce::StringArray& deck, const named_value_list& records,
                                   const spice_node_pairs& pairs)
{
    drop();
    auto r = std::make_shared<run>();
    // The key is taken before the run starts, because the run overwrites r->records, which are
    // part of the request.
    r->request = requestOf (deck, records, pairs);
    r->deck = deck;
    r->pairs = pairs;
    r->records = records;
    // The runner is captured by reference and must outlive the run; the lambda's own share keeps
    // the copies alive.
    if (! helper->start ([&runner, r] {
            try
            {
                r->code = runner.operatingPoint (r->deck, r->records, r->pairs);
            }
            catch (...)
            {
                r->code = -1;
            }
        }))
        return false;
    started = std::move (r);
    return true;
}

bool operating_point_ahead::take (const juce::StringArray& deck, named_value_list& records,
                                  const spice_node_pairs& pairs)
{
    if (started == nullptr)
        return false;
    helper->join();
    const auto r = std::move (started);
    started.reset();
    // The caller's records must still be as they went in, or the keys differ.
    if (r->code != 0 || r->request != requestOf (deck, records, pairs))
        return false;
    records = std::move (r->records);
    return true;
}

void operating_point_ahead::drop()
{
    helper->join();
    started.reset();
}
} // namespace tubeforge
