#pragma once
// The text listing of the registered circuit types (the CLI's "circuits" command).

#include "framework/registry.h"

#include <iosfwd>

namespace tubeforge
{
// One line per entry, in registry order: name, TAB, categories joined by "/", TAB, version date; then a last line
// "N circuit types".
void writeCircuitListing (const circuitRegistry& registry, std::ostream& out);
} // namespace tubeforge
