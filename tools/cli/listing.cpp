/*
 * Prints each registry entry as a tab-separated line, then the count, so an empty registry gives
 * just "0 circuit types".
 */
#include "tools/cli/listing.h"

#include <ostream>

namespace tubeforge
{
void writeCircuitListing (const circuitRegistry& registry, std::ostream& out)
{
    for (auto& entry : registry)
        out << entry.name.toStdString() << '\t' << entry.categories.joinIntoString ("/").toStdString() << '\t'
            << entry.version.toStdString() << '\n';
    out << registry.size() << " circuit types\n";
}
} // namespace tubeforge
