// Another user of the simulator library that loaded it before us in the same process (the other plug-in binary of
// ours, the VST3 beside the LV2, or the host) runs its own analyses on its own thread while ours run: our results stay
// exactly those of a quiet moment, and nothing crashes, because none of our instances shares its copy of the library.

#include "circuits/spice/simulator/simulator.h"
#include "tests/simulator/deckfixtures.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <thread>

namespace tubeforge
{
namespace
{
int quietPrint (char*, int, void*)
{
    return 0;
}
int quietStatus (char*, int, void*)
{
    return 0;
}
int ignoreExit (int, bool, bool, int, void*)
{
    return 0;
}

using initFn = int (*) (int (*) (char*, int, void*), int (*) (char*, int, void*), int (*) (int, bool, bool, int, void*),
                        void*, void*, void*, void*);
using commandFn = int (*) (char*);
using circFn = int (*) (char**);

std::vector<double> ourSweep()
{
    dc_transfer_result dc;
    dc.mode = 2;
    dc.low = -250.0;
    EXPECT_EQ (spiceRunDcTransfer (test::deckFixture ("tubestage01_dc.cir"), &dc), 0);
    return dc.outA;
}

TEST (simulatorInstances, anotherUserOfTheInstalledLibraryDoesNotShareOurState)
{
    void* other = dlopen ("libngspice.so.0", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (other, nullptr) << dlerror();
    auto init = reinterpret_cast<initFn> (dlsym (other, "ngSpice_Init"));
    auto command = reinterpret_cast<commandFn> (dlsym (other, "ngSpice_Command"));
    auto circ = reinterpret_cast<circFn> (dlsym (other, "ngSpice_Circ"));
    ASSERT_TRUE (init && command && circ);
    init (quietPrint, quietStatus, ignoreExit, nullptr, nullptr, nullptr, nullptr);
    const auto before = ourSweep();
    ASSERT_FALSE (before.empty());

    std::atomic<bool> stop { false };
    std::atomic<int> foreignRuns { 0 };
    std::thread foreign ([&] {
        while (! stop.load())
        {
            char l0[] = "* another user", l1[] = "R1 a 0 2k", l2[] = "V1 a 0 DC 3", l3[] = ".end";
            char* lines[] = { l0, l1, l2, l3, nullptr };
            circ (lines);
            char op[] = "op";
            command (op);
            ++foreignRuns;
        }
    });
    for (int round = 0; round < 5; ++round)
        EXPECT_EQ (ourSweep(), before) << "round " << round;
    stop = true;
    foreign.join();
    EXPECT_GT (foreignRuns.load(), 0);
}
} // namespace
} // namespace tubeforge
