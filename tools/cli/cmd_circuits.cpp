// tubeforge-cli circuits: lists every registered circuit type.

#include "circuits/registry/registerall.h"
#include "tools/cli/listing.h"
#include "tools/cli/cli.h"

#include <ostream>

namespace tubeforge::cli
{
namespace
{
// Refuses any argument with exit code 2, otherwise fills the circuit registry and prints it to
// out.
int runCircuits (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    if (! args.isEmpty())
    {
        err << "usage: tubeforge-cli circuits\n";
        return 2;
    }
    // The listing below reads the registry, so registration has to come before it.
    registerAllCircuits();
    writeCircuitListing (getCircuitRegistry(), out);
    return 0;
}

const registrar circuitsCommand ({ "circuits", "- one line per circuit type: name, categories, version date",
                                   &runCircuits });
} // namespace
} // namespace tubeforge::cli
