#pragma once
// A registry for the tests of one library: built on first use with the circuits of every registration function
// given, then shared by every test of the program.

#include "framework/registry.h"

namespace tubeforge::test
{
template <void (*... Register) (circuitRegistry&)>
const circuitRegistry& registryOf()
{
    static const circuitRegistry registry = [] {
        circuitRegistry r;
        (Register (r), ...);
        return r;
    }();
    return registry;
}
} // namespace tubeforge::test
