// Circuit programs that take too long, each in a module loaded through the engine beside a dry path: in real time a
// program that hangs costs one late block, one late block after block or in most blocks is stopped and the user
// told; rendered offline a program may be slow where real time would stop it, but not wait without working.

#include "circuits/compiled/circuitsandbox.h"
#include "circuits/compiled/helpermemory.h"
#include "circuits/compiled/sandbox/protocol.h"
#include "framework/compilebudget.h"
#include "tests/engine/clitool.h"
#include "tests/engine/enginefixture.h"
#include "tests/engine/hostileprogramfixture.h"
#include "tests/engine/hostsound.h"
#include "tests/engine/programmodule.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

namespace tubeforge
{
namespace
{
using namespace test;

// Playing in real time, a program that hangs costs one late block, and that block is late by no more than the
// block deadline (twice the block, at least 10 ms) and 20 ms, at short and at long blocks alike.
class hangingProgram : public ::testing::TestWithParam<int>
{
};

TEST_P (hangingProgram, costsOneBlockLateByNoMoreThanTheDeadline)
{
    const int block = GetParam();
    const double deadline = std::max (0.01, 2.0 * block / 48000.0);
    // A busy machine may hold any block up for longer than the margin: a round whose longest block came past it is
    // played again with a fresh program (the deadline itself never comes early, so every round shows it).
    for (int round = 1; round <= 5; ++round)
    {
        temporaryFolder folder;
        // It plays three blocks, then spins in the first sample of the fourth.
        const auto data = dataFolderFor (folder, program ("static int samples = 0; volatile int spin = 1;",
                                                          "if (++samples > " + juce::String (3 * block)
                                                              + ") while (spin) {}"));
        engineWorld world;
        useDataFolder (data);
        auto* module = world.insert (hostileUuid, 0, 0);
        ASSERT_NE (module, nullptr);
        // Every block is timed: the one the program hangs in is the longest.
        double longest = 0.0;
        for (int i = 0; i < 8; ++i)
        {
            const auto from = std::chrono::steady_clock::now();
            world.run (block, 0.4f, 0.4f);
            longest = std::max (longest,
                                std::chrono::duration<double> (std::chrono::steady_clock::now() - from).count());
        }
        EXPECT_GE (longest, deadline) << "no block waited for the hanging program";
        const auto messages = programMessages (world, 3.0);
        ASSERT_EQ (messages.size(), 1) << messages.joinIntoString ("\n");
        EXPECT_TRUE (messages[0].contains ("did not return in time")) << messages[0];
        if (longest < deadline + 0.02 || round == 5)
        {
            EXPECT_LT (longest, deadline + 0.02) << "the late block took " << longest << " s, in each of " << round
                                                 << " rounds";
            break;
        }
        std::cout << "[ NOTE     ] round " << round << ": the longest block took " << longest << " s; again\n";
    }
}

// Playing in real time, a program that answers late every block (its work takes longer than the block lasts, yet
// less than the block deadline) is stopped after a few blocks and the user is told.
TEST (hostileProgram, aProgramLateEveryBlockIsStoppedWithinAFewBlocks)
{
    temporaryFolder folder;
    const auto data = dataFolderFor (folder, program ("volatile int work;", "for (int i = 0; i < 20000; i++) work = i;"));
    engineWorld world;
    useDataFolder (data);
    ASSERT_NE (world.insert (hostileUuid, 0, 0), nullptr);
    // Eight blocks: four late ones and a few more.
    for (int i = 0; i < 8; ++i)
        world.run (64, 0.4f, 0.4f);
    const auto messages = programMessages (world, 3.0);
    ASSERT_EQ (messages.size(), 1) << messages.joinIntoString ("\n");
    EXPECT_TRUE (messages[0].contains ("was late 4 blocks in a row") || messages[0].contains ("did not return in time"))
        << messages[0];
}

// A circuit run sample by sample (oversampled) is held to the same deadlines as one run in blocks. Rendered offline a
// program that is slow in one sample (tens of milliseconds of work, far more than a sample may take in real time)
// plays on and nobody is told anything.
TEST (hostileProgram, anOversampledProgramSlowInOneSampleIsNotStoppedOffline)
{
    temporaryFolder folder;
    const auto data = dataFolderFor (folder,
                                     program ("static int samples = 0; volatile long work;",
                                              "if (++samples == 100) for (long i = 0; i < 40000000; i++) work = i;"),
                                     true, 1, "bIsOversampled=\"1\"");
    engineWorld world;
    useDataFolder (data);
    world.processor->setNonRealtime (true);
    ASSERT_NE (world.insert (hostileUuid, 0, 0), nullptr);
    ASSERT_NE (world.insert (gainUuid, 0, 0), nullptr);
    std::vector<std::vector<float>> out;
    for (int i = 0; i < 6; ++i)
        out = world.run (512, 0.4f, 0.4f);
    EXPECT_TRUE (programMessages (world, 0.2).isEmpty()) << world.notifications.texts().joinIntoString ("\n");
    EXPECT_TRUE (isRunningProgram (world)) << "the program's process was stopped";
    // The program's half passes the oversampling filters (their gain at DC is within a per cent of one); silenced it
    // would leave the dry path's 0.1.
    EXPECT_NEAR (out[0].back(), 0.4f * 1.5f * 0.5f, 0.01f);
}

// Rendered offline in blocks of 64 samples (1.3 ms each), a program that is slow in one block (tens of milliseconds
// of work, as an honest program's block takes when the machine is busy) plays on and nobody is told anything:
// offline nothing waits for real time, so only its processor time counts, and that within a generous budget.
TEST (hostileProgram, aProgramSlowInOneBlockIsNotStoppedOfflineAtSmallBlocks)
{
    temporaryFolder folder;
    const auto data = dataFolderFor (folder, program ("static int blocks = 0; volatile long work;",
                                                      "if (++blocks == 20) for (long i = 0; i < 40000000; i++) work = i;"));
    engineWorld world (48000.0, 64);
    useDataFolder (data);
    world.processor->setNonRealtime (true);
    ASSERT_NE (world.insert (hostileUuid, 0, 0), nullptr);
    ASSERT_NE (world.insert (gainUuid, 0, 0), nullptr);
    std::vector<std::vector<float>> out;
    for (int i = 0; i < 40; ++i)
        out = world.run (64, 0.4f, 0.4f);
    EXPECT_TRUE (programMessages (world, 0.2).isEmpty()) << world.notifications.texts().joinIntoString ("\n");
    EXPECT_TRUE (isRunningProgram (world)) << "the program's process was stopped";
    // The program (x 1) beside the dry path (x 0.5), then the next module (x 0.5).
    EXPECT_NEAR (out[0].back(), 0.4f * 1.5f * 0.5f, 1e-6f);
    EXPECT_NEAR (out[1].back(), 0.4f * 1.5f * 0.5f, 1e-6f);
}

// Playing in real time, a program run sample by sample whose every sample is late (its work takes longer than the
// samples last, yet less than a sample's deadline) is stopped within a few blocks and the user is told.
TEST (hostileProgram, anOversampledProgramLateEverySampleIsStoppedWithinAFewBlocks)
{
    temporaryFolder folder;
    const auto data = dataFolderFor (folder, program ("volatile long work;", "for (long i = 0; i < 100000; i++) work = i;"),
                                     true, 1, "bIsOversampled=\"1\"");
    engineWorld world;
    useDataFolder (data);
    ASSERT_NE (world.insert (hostileUuid, 0, 0), nullptr);
    for (int i = 0; i < 8; ++i)
        world.run (64, 0.4f, 0.4f);
    const auto messages = programMessages (world, 3.0);
    ASSERT_EQ (messages.size(), 1) << messages.joinIntoString ("\n");
    EXPECT_TRUE (messages[0].contains ("was late 4 blocks in a row") || messages[0].contains ("did not return in time"))
        << messages[0];
}

// Playing in real time, a program late in three blocks of every four (never more than three in a row) is stopped
// within two seconds of playing, and the user is told. The program is late by its own doing, not by the machine's
// load: in three blocks of four it sleeps 150 ms in a futex wait (taking no processor time), at blocks of 4096
// samples at 24 kHz, which are late once their answer comes 85 ms after the block is handed over and overdue only
// after 341 ms; the fourth block answers at once. A busy machine may still hold that one up past 85 ms (four
// blocks in a row late) or a sleeping one past its deadline: such a round is played again with a fresh program, and
// one round of five must end with the program stopped for being late in most blocks.
TEST (hostileProgram, aProgramLateInThreeBlocksOfFourIsStoppedWithinTwoSeconds)
{
    constexpr int block = 4096;
    constexpr double rate = 24000.0;
    for (int round = 1; round <= 5; ++round)
    {
        temporaryFolder folder;
        const auto data = dataFolderFor (
            folder, program (pauseDeclarations (150) + "\nstatic int samples = -1;",
                             // Its blocks counted from the note's first sample (the module first settles on silence).
                             "if (samples < 0 && input[0] != 0.0f) samples = 0;\n"
                             "if (samples >= 0 && samples++ % " + juce::String (block) + " == 0 && (samples / "
                                 + juce::String (block) + ") % 4 != 3) pause();"));
        engineWorld world (rate, block);
        useDataFolder (data);
        ASSERT_NE (world.insert (hostileUuid, 0, 0), nullptr);
        // A note that goes on sounding (a steady level would fall quiet behind the input's DC block, and a module at
        // rest runs its circuits in short spans), so each block reaches the program whole.
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        int blocks = 0;
        for (; blocks < 2.0 * rate / block && programMessages (world, 0.0).isEmpty(); ++blocks)
        {
            for (int i = 0; i < block; ++i)
            {
                const auto x = 0.4f * (float) std::cos (2.0 * juce::MathConstants<double>::pi * 220.0
                                                        * (blocks * block + i) / rate);
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            world.processor->processBlock (buffer, midi);
        }
        const auto messages = programMessages (world, 3.0);
        ASSERT_EQ (messages.size(), 1) << "after " << blocks << " blocks: " << messages.joinIntoString ("\n");
        std::cout << "[ NOTE     ] round " << round << ": stopped after " << blocks * block / rate
                  << " s of playing: " << messages[0] << "\n";
        const bool heldUpByTheMachine
            = messages[0].contains ("was late 4 blocks in a row") || messages[0].contains ("did not return in time");
        if (! heldUpByTheMachine || round == 5)
        {
            EXPECT_TRUE (messages[0].contains ("was late in") && messages[0].contains ("blocks of a second"))
                << messages[0] << " (in each of " << round << " rounds)";
            break;
        }
    }
}

// Rendered offline, a program that sleeps in every block (a futex wait of 0.2 s with a timeout, which takes no
// processor time) is stopped once it has waited three seconds beyond its work, and the user is told; the render goes
// on without it (it would have taken 150 s for a second of audio).
TEST (hostileProgram, aProgramThatSleepsInEveryBlockIsStoppedOffline)
{
    temporaryFolder folder;
    const auto data = dataFolderFor (folder, program (pauseDeclarations (200) + "\nstatic int samples = 0;",
                                                      "if (samples++ % 64 == 0) pause();"));
    engineWorld world;
    useDataFolder (data);
    world.processor->setNonRealtime (true);
    ASSERT_NE (world.insert (hostileUuid, 0, 0), nullptr);
    ASSERT_NE (world.insert (gainUuid, 0, 0), nullptr);
    const auto from = std::chrono::steady_clock::now();
    std::vector<std::vector<float>> out;
    for (int i = 0; i < 48000 / 64; ++i)
        out = world.run (64, 0.4f, 0.4f);
    const double took = std::chrono::duration<double> (std::chrono::steady_clock::now() - from).count();
    const auto messages = programMessages (world, 3.0);
    ASSERT_EQ (messages.size(), 1) << messages.joinIntoString ("\n");
    EXPECT_TRUE (messages[0].contains ("without working")) << messages[0];
    std::cout << "[ NOTE     ] a second of audio rendered in " << took << " s: " << messages[0] << "\n";
    // The dry path (x 0.5), then the next module (x 0.5): the render plays on.
    EXPECT_NEAR (out[0].back(), 0.4f * 0.5f * 0.5f, 1e-6f);
}

// Rendered offline, an honest program that a busy machine keeps from a processor for seconds (its processor taken
// by another thread's work, the program at idle priority) is not stopped for waiting: it stood ready to run the whole
// time, and once the processor is free the render goes on with it.
TEST (hostileProgram, aProgramABusyMachineKeepsFromAProcessorIsNotStoppedOffline)
{
    temporaryFolder folder;
    // About 2 ms of work a block.
    const auto data = dataFolderFor (folder, program ("static int samples = 0; volatile long work;",
                                                      "if (samples++ % 64 == 0) for (long i = 0; i < 2000000; i++) work = i;"));
    engineWorld world (48000.0, 64);
    useDataFolder (data);
    world.processor->setNonRealtime (true);
    ASSERT_NE (world.insert (hostileUuid, 0, 0), nullptr);
    ASSERT_NE (world.insert (gainUuid, 0, 0), nullptr);
    auto out = world.run (64, 0.4f, 0.4f);
    const auto helpers = programProcesses();
    ASSERT_EQ (helpers.size(), 1u);
    // One processor this test may run on (not always the first of the machine's).
    cpu_set_t all;
    ASSERT_EQ (sched_getaffinity (0, sizeof all, &all), 0);
    int first = 0;
    while (first < CPU_SETSIZE && ! CPU_ISSET (first, &all))
        ++first;
    ASSERT_LT (first, CPU_SETSIZE);
    cpu_set_t one;
    CPU_ZERO (&one);
    CPU_SET (first, &one);
    std::vector<int> tasks;
    for (const auto& task : juce::RangedDirectoryIterator (juce::File ("/proc/" + juce::String (helpers[0]) + "/task"), false,
                                                          "*", juce::File::findDirectories))
        tasks.push_back (task.getFile().getFileName().getIntValue());
    // The program's threads at idle priority on that one processor, or back as they were.
    const auto place = [&] (bool starved) {
        sched_param none {};
        for (const int tid : tasks)
        {
            sched_setaffinity (tid, sizeof (cpu_set_t), starved ? &one : &all);
            sched_setscheduler (tid, starved ? SCHED_IDLE : SCHED_OTHER, &none);
        }
    };
    place (true);
    std::atomic<bool> busy { true };
    std::thread hog ([&] {
        pthread_setaffinity_np (pthread_self(), sizeof one, &one);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (4);
        while (std::chrono::steady_clock::now() < until)
        {
        }
        place (false);
        busy = false;
    });
    int blocks = 1;
    for (; busy || blocks < 200; ++blocks)
        out = world.run (64, 0.4f, 0.4f);
    hog.join();
    std::cout << "[ NOTE     ] " << blocks << " blocks rendered\n";
    EXPECT_TRUE (programMessages (world, 0.2).isEmpty()) << world.notifications.texts().joinIntoString ("\n");
    EXPECT_TRUE (isRunningProgram (world)) << "the program's process was stopped";
    // The program (x 1) beside the dry path (x 0.5), then the next module (x 0.5).
    EXPECT_NEAR (out[0].back(), 0.4f * 1.5f * 0.5f, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P (blocks, hangingProgram, ::testing::Values (64, 512),
                          [] (const auto& info) { return "block" + std::to_string (info.param); });

} // namespace
} // namespace tubeforge
