// tubeforge-cli netlist: one analysis of a netlist file through the simulator adapter.

#include "tools/cli/netlistcommand.h"
#include "tools/cli/cli.h"

namespace tubeforge::cli
{
namespace
{
const registrar netlistCommand ({ "netlist", netlistCommandUsage, &runNetlistCommand });
} // namespace
} // namespace tubeforge::cli
