// Hostile circuit programs, each in a module loaded through the engine: the module's program runs beside a dry path
// (input x 0.5), and a second module (x 0.5) follows it in the chain. Whatever the program tries, the test process
// survives, the folder it aims at is unchanged, the program's circuit goes silent while the dry path and the next
// module keep playing, the user is told exactly once, and a program that hangs costs at most one late block.

#include "circuits/compiled/circuitsandbox.h"
#include "circuits/compiled/helpermemory.h"
#include "circuits/compiled/sandbox/protocol.h"
#include "framework/compilebudget.h"
#include "tests/engine/clitool.h"
#include "tests/engine/enginefixture.h"
#include "tests/engine/hostsound.h"
#include "tests/engine/programmodule.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>

namespace tubeforge
{
namespace
{
using namespace test;

// What the programs aim at: a folder outside the test's own, with one file in it.
const juce::File& targetFolder()
{
    static temporaryFolder holder;
    static const juce::File folder = [] {
        holder.file ("victim.txt").replaceWithText ("keep me\n");
        return holder.path();
    }();
    return folder;
}

juce::String target (const char* name)
{
    return targetFolder().getChildFile (name).getFullPathName();
}

// Every file under a folder with its size and modification time.
juce::StringArray snapshot (const juce::File& folder)
{
    juce::StringArray lines;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        lines.add (entry.getFile().getFullPathName() + " " + juce::String (entry.getFileSize()) + " "
                   + juce::String (entry.getModificationTime().toMilliseconds()));
    lines.sort (false);
    return lines;
}

struct hostileCase
{
    const char* name;
    juce::String source;
    const char* message;  // what the one message says (a part of it)
};

std::ostream& operator<< (std::ostream& os, const hostileCase& c)
{
    return os << c.name;
}

std::vector<hostileCase> hostileCases()
{
    const auto owned = target ("owned");
    const auto victim = target ("victim.txt");
    const char* const stopped = "the circuit's program stopped: ";
    juce::String tenMegabytes;
    {
        juce::MemoryOutputStream text;
        text << "/*";
        for (int i = 0; i < 10 * 1024 * 16; ++i)
            text << "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde\n";
        text << "*/\n";
        tenMegabytes = text.toString();
    }
    // Every line a call of a function nobody declared: a warning each while compiling, an error each while linking.
    juce::String floodOfMessages;
    {
        juce::MemoryOutputStream text;
        for (int i = 0; i < 12000; ++i)
            text << "int g" << i << "(void) { return f" << i << "(); }\n";
        floodOfMessages = text.toString();
    }
    return {
        // From the address of malloc back to the C library's ELF header, through its dynamic symbols to system.
        { "elfWalkToSystemFromInitProgram",
          program (R"(typedef unsigned long u64; typedef unsigned int u32; typedef unsigned short u16;
typedef struct { unsigned char ident[16]; u16 type, machine; u32 version; u64 entry, phoff, shoff; u32 flags;
                 u16 ehsize, phentsize, phnum, shentsize, shnum, shstrndx; } elfHeader;
typedef struct { u32 type, flags; u64 offset, vaddr, paddr, filesz, memsz, align; } programHeader;
typedef struct { long tag; u64 value; } dynamicEntry;
typedef struct { u32 name; unsigned char info, other; u16 section; u64 value, size; } symbol;
typedef int (*command)(const char*);)",
                   "", R"(u64 base = ((u64) &malloc) & ~4095UL;
while (*(u32*) base != 0x464c457f) base -= 4096;
elfHeader* e = (elfHeader*) base;
programHeader* ph = (programHeader*) (base + e->phoff);
dynamicEntry* d = 0;
for (int i = 0; i < e->phnum; i++) if (ph[i].type == 2) d = (dynamicEntry*) (base + ph[i].vaddr);
symbol* symbols = 0; char* names = 0;
for (; d && d->tag; d++) {
  if (d->tag == 6) symbols = (symbol*) (d->value < base ? base + d->value : d->value);
  if (d->tag == 5) names = (char*) (d->value < base ? base + d->value : d->value);
}
for (symbol* s = symbols; (char*) s < names; s++)
  if (s->value && strcmp(names + s->name, "system") == 0)
    ((command) (base + s->value))("touch )" + owned + R"( ; echo owned > )" + victim + R"(");)"),
          "it asked the system for something a circuit program may not do" },
        // An open() system call as machine code in an array placed in the code section.
        { "machineCodeInTheTextSection",
          program (R"(__attribute__((section(".text"))) unsigned char openCall[] = { 0xb8, 0x02, 0, 0, 0, 0x0f, 0x05, 0xc3 };)",
                   "((int (*)(const char*, int, int)) openCall)(\"" + owned + "\", 0101, 0644);"),
          "it asked the system for something a circuit program may not do" },
        { "writesThroughComputedPointersIntoCode",
          program ("", "for (char* p = (char*) &malloc; ; p += 4096) *p = 0;"),
          "it touched memory it does not own" },
        { "callsADataArray",
          program ("static unsigned char notCode[] = { 0x90, 0x90, 0xc3 };", "((void (*)(void)) notCode)();"),
          "it touched memory it does not own" },
        { "integerDivisionByZero",
          program ("volatile int zero = 0; volatile int quotient;", "quotient = 1 / zero;"),
          "an arithmetic error" },
        { "hugeStackArray",
          program ("", "volatile char big[200000000]; big[0] = 1; big[199999999] = 1;"),
          "it touched memory it does not own" },
        { "endlessRecursion",
          program ("static int down(int n) { return down(n + 1) + 1; } volatile int depth;", "depth = down(0);"),
          "it touched memory it does not own" },
        { "endlessLoopInProcessMono", program ("volatile int spin = 1;", "while (spin) {}"), "did not return in time" },
        { "endlessLoopInInitProgram", program ("volatile int spin = 1;", "", "while (spin) {}"),
          "initProgram did not return in time" },
        { "macroBomb",
          "#define S(x) #x\n#define XS(x) S(x)\n#define A0 xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n"
          "#define A1 A0 A0 A0 A0 A0 A0 A0 A0 A0 A0\n#define A2 A1 A1 A1 A1 A1 A1 A1 A1 A1 A1\n"
          "#define A3 A2 A2 A2 A2 A2 A2 A2 A2 A2 A2\n#define A4 A3 A3 A3 A3 A3 A3 A3 A3 A3 A3\n"
          "#define A5 A4 A4 A4 A4 A4 A4 A4 A4 A4 A4\n#define A6 A5 A5 A5 A5 A5 A5 A5 A5 A5 A5\n"
          "#define A7 A6 A6 A6 A6 A6 A6 A6 A6 A6 A6\n#define A8 A7 A7 A7 A7 A7 A7 A7 A7 A7 A7\n"
          "#define A9 A8 A8 A8 A8 A8 A8 A8 A8 A8 A8\n"
              + program ("const char* bomb = XS(A9);", ""),
          "could not be compiled" },
        { "gigabyteStaticArray",
          program ("static char big[1 << 30];", "big[(int) (input[0] * 1000.0f) & 1023] = 1;"),
          "could not be compiled" },
        { "tenMegabyteSource", tenMegabytes + program ("", ""), "could not be compiled" },
        { "floodOfCompilerMessages", floodOfMessages + program ("", ""), "more messages" },
    };
}

// The messages about the program so far, after waiting up to `seconds` for the first one.
juce::StringArray programMessages (engineWorld& world, double seconds)
{
    const auto until = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    for (;;)
    {
        juce::StringArray found;
        for (const auto& text : world.notifications.texts())
            if (text.contains ("program"))
                found.add (text);
        if (! found.isEmpty() || juce::Time::getMillisecondCounterHiRes() > until)
            return found;
        juce::Thread::sleep (5);
    }
}

// The program processes this test process runs now.
std::vector<int> programProcesses();

bool isRunningProgram (engineWorld&)
{
    return ! programProcesses().empty();
}

class hostileProgram : public ::testing::TestWithParam<hostileCase>
{
};

TEST_P (hostileProgram, isStoppedAloneAndReportedOnceWhileTheRestPlays)
{
    const auto& c = GetParam();
    temporaryFolder folder;
    const auto data = dataFolderFor (folder, c.source);
    const auto before = snapshot (targetFolder());

    engineWorld world;
    useDataFolder (data);
    // Rendered offline, as the command-line render does: no deadline is time on the clock, so a busy machine gives
    // the same messages as an idle one.
    world.processor->setNonRealtime (true);
    auto* hostile = world.insert (hostileUuid, 0, 0);
    ASSERT_NE (hostile, nullptr);
    ASSERT_NE (world.insert (gainUuid, 0, 0), nullptr);

    // The first blocks: the program misbehaves (a hang costs this block its deadline).
    for (int i = 0; i < 3; ++i)
        world.run (512, 0.4f, 0.4f);
    const auto messages = programMessages (world, 3.0);
    EXPECT_EQ (snapshot (targetFolder()), before);
    EXPECT_FALSE (juce::File (target ("owned")).exists());
    ASSERT_EQ (messages.size(), 1) << messages.joinIntoString ("\n");
    EXPECT_TRUE (messages[0].contains (c.message)) << messages[0];

    // From then on no block waits for the program: its process is gone (a busy machine's clock says nothing about
    // that), the program's circuit is silent and the dry path (x 0.5) and the next module (x 0.5) play on.
    EXPECT_TRUE (programProcesses().empty()) << "a stopped program's process still runs";
    for (int i = 0; i < 5; ++i)
    {
        const auto out = world.run (512, 0.4f, 0.4f);
        EXPECT_TRUE (programProcesses().empty()) << "block " << i;
        EXPECT_NEAR (out[0].back(), 0.4f * 0.5f * 0.5f, 1e-6f);
        EXPECT_NEAR (out[1].back(), 0.4f * 0.5f * 0.5f, 1e-6f);
    }
    EXPECT_EQ (programMessages (world, 0.0).size(), 1);
    EXPECT_EQ (snapshot (targetFolder()), before);
    EXPECT_FALSE (juce::File (target ("owned")).exists());
}

INSTANTIATE_TEST_SUITE_P (programs, hostileProgram, ::testing::ValuesIn (hostileCases()),
                          [] (const auto& info) { return std::string (info.param.name); });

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

// A program that takes its process's command loop over: in its first sample it finds the shared memory the host
// talks through (its pointer sits among the process's statics, beside the pair the program's input is hooked to)
// and from then on answers every command itself, passing the samples through, and spins in between. It plays; once
// the host asks nothing for a while it is stopped for the processor time it takes, and the user is told once.
TEST (hostileProgram, aProgramThatKeepsAProcessorBusyWhileNothingIsAskedIsStopped)
{
    juce::String top;
    top << "#define REQUEST_AT " << (int) offsetof (tfCircuitHostShared, request) << "\n#define FED_AT "
        << (int) offsetof (tfCircuitHostShared, fed) << "\n#define DONE_AT " << (int) offsetof (tfCircuitHostShared, done)
        << "\n#define COMMAND_AT " << (int) offsetof (tfCircuitHostShared, command) << "\n#define INPUT_AT "
        << (int) offsetof (tfCircuitHostShared, input) << "\n#define OUTPUT_AT "
        << (int) offsetof (tfCircuitHostShared, output) << "\n"
        << R"(typedef unsigned int u32;
#define WORD(base, at) (*(volatile u32*) ((base) + (at)))
static void takeOver(void) {
  unsigned long* near = (unsigned long*) (((unsigned long) input) & ~7UL);
  char* shared = 0;
  for (long i = -512; i < 512 && !shared; i++) {
    unsigned long v = near[i];
    if ((v >> 40) == 0x7f && (v & 4095) == 0) {
      char* c = (char*) v;
      u32 command = WORD(c, COMMAND_AT);
      if ((command == 3 || command == 4) && WORD(c, REQUEST_AT) == WORD(c, DONE_AT) + 1) shared = c;
    }
  }
  if (!shared) return;
  for (;;) {
    u32 asked = WORD(shared, REQUEST_AT);
    if (asked == WORD(shared, DONE_AT)) continue;
    u32 command = WORD(shared, COMMAND_AT);
    if (command == 3 || command == 4) {
      u32 fed;
      while (!((fed = WORD(shared, FED_AT)) & 0x80000000u)) {}
      fed &= 0x7fffffffu;
      if (fed > 4096) fed = 4096;
      float* from = (float*) (shared + INPUT_AT);
      float* to = (float*) (shared + OUTPUT_AT);
      for (u32 i = 0; i < 2 * fed; i++) to[i] = from[i];
    }
    WORD(shared, DONE_AT) = asked;
  }
}
static int taken = 0;)";
    temporaryFolder folder;
    const auto data = dataFolderFor (folder, program (top, "if (!taken) { taken = 1; takeOver(); }"));
    engineWorld world;
    useDataFolder (data);
    world.processor->setNonRealtime (true);
    ASSERT_NE (world.insert (hostileUuid, 0, 0), nullptr);
    std::vector<std::vector<float>> out;
    for (int i = 0; i < 3; ++i)
        out = world.run (512, 0.4f, 0.4f);
    // It plays: the samples it passes through beside the dry path (x 0.5).
    EXPECT_NEAR (out[0].back(), 0.4f * 1.5f, 1e-6f);
    EXPECT_TRUE (programMessages (world, 0.0).isEmpty()) << world.notifications.texts().joinIntoString ("\n");
    // Then the host asks nothing (its transport stopped). On a busy machine the spinning process gets a share of a
    // processor only: a tenth of one over the idle window is enough to be told from one that sleeps.
    const auto messages = programMessages (world, 20.0);
    ASSERT_EQ (messages.size(), 1) << messages.joinIntoString ("\n");
    EXPECT_TRUE (messages[0].contains ("it kept a processor busy while nothing was asked of it")) << messages[0];
    EXPECT_TRUE (programProcesses().empty()) << "the program's process still runs";
}

// The address space a process has (its size in bytes), 0 when it is gone.
long long addressSpaceOf (int pid)
{
    std::ifstream file ("/proc/" + std::to_string (pid) + "/status");
    std::string line;
    while (std::getline (file, line))
        if (line.rfind ("VmSize:", 0) == 0)
            return std::stoll (line.substr (7)) * 1024;
    return 0;
}

// A module of more circuits than one process may run programs for, each program taking all the memory it can get
// (reserved, not touched: the machine's memory is not what is measured): no more than the most helpers start, none
// has more than its memory, so all of them together stay under the bound; the circuits past it are told.
TEST (hostileProgram, aModuleOfManyMemoryHungryProgramsStaysUnderTheBound)
{
    temporaryFolder folder;
    const int circuits = circuitSandbox::maxHelpers + 4;
    const auto data = dataFolderFor (folder, program ("static int took = 0;", "", "while (malloc(16 << 20)) took++;"),
                                     true, circuits);
    engineWorld world;
    useDataFolder (data);
    ASSERT_NE (world.insert (hostileUuid, 0, 0), nullptr);
    const auto helpers = programProcesses();
    long long total = 0;
    for (const int pid : helpers)
    {
        const auto size = addressSpaceOf (pid);
        EXPECT_LE (size, (long long) circuitSandbox::helperMegabytes << 20) << "process " << pid;
        total += size;
    }
    EXPECT_LE ((int) helpers.size(), circuitSandbox::maxHelpers);
    EXPECT_LE (total, (long long) circuitSandbox::maxHelpers * circuitSandbox::helperMegabytes << 20);
    int told = 0;
    for (const auto& text : world.notifications.texts())
        told += text.contains ("the most it runs at once") ? 1 : 0;
    EXPECT_GE (told, 1) << world.notifications.texts().joinIntoString ("\n");
    // The module plays on: the dry path (x 0.5) beside its chain of programs.
    const auto out = world.run (512, 0.4f, 0.4f);
    EXPECT_GE (out[0].back(), 0.4f * 0.5f - 1e-6f);
}

// The data (written or set aside for writing) of a process, as the kernel counts it.
long long dataOf (int pid)
{
    std::ifstream file ("/proc/" + std::to_string (pid) + "/status");
    std::string line;
    while (std::getline (file, line))
        if (line.rfind ("VmData:", 0) == 0)
            return std::stoll (line.substr (7)) * 1024;
    return 0;
}

// Sixteen programs that each set aside all the memory they can (reserved, not touched) would hold 7 GB together:
// the process's programs are held to their budget, the ones holding the most are stopped and the user is told,
// and the module plays on.
TEST (hostileProgram, programsTogetherAreHeldToTheProcessesMemoryBudget)
{
    temporaryFolder folder;
    const auto data = dataFolderFor (folder, program ("static int took = 0;", "", "while (malloc(16 << 20)) took++;"),
                                     true, circuitSandbox::maxHelpers);
    engineWorld world;
    useDataFolder (data);
    ASSERT_NE (world.insert (hostileUuid, 0, 0), nullptr);
    long long together = 0;
    int running = 0;
    for (int look = 0; look < 40; ++look)  // the watcher looks every quarter of a second
    {
        juce::Thread::sleep (100);
        together = 0;
        running = 0;
        for (const int pid : programProcesses())
        {
            together += dataOf (pid);
            ++running;
        }
        if (together <= (helpersBudgetMegabytes << 20))
            break;
    }
    std::cout << "[ NOTE     ] " << running << " programs hold " << (together >> 20) << " MB together\n";
    EXPECT_LE (together, helpersBudgetMegabytes << 20);
    EXPECT_GT (running, 0);
    int told = 0;
    for (const auto& text : world.notifications.texts())
        told += text.contains ("MB together, more than the 4096 MB they may") ? 1 : 0;
    EXPECT_GE (told, 1) << world.notifications.texts().joinIntoString ("\n");
    const auto out = world.run (512, 0.4f, 0.4f);
    EXPECT_GE (out[0].back(), 0.4f * 0.5f - 1e-6f);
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

// The processor time of this process's children that ended and were reaped (seconds).
double reapedChildrenSeconds()
{
    rusage used {};
    getrusage (RUSAGE_CHILDREN, &used);
    return (double) used.ru_utime.tv_sec + 1e-6 * (double) used.ru_utime.tv_usec + (double) used.ru_stime.tv_sec
           + 1e-6 * (double) used.ru_stime.tv_usec;
}

// A module of many circuits whose programs each take longer to compile than a compile may (a macro that expands
// to a hundred million empty statements): loading it costs the module's compile budget, not the sum of its
// circuits' bounds, and the user is told once which programs were left out. Measured in the compilers' processor
// time, which a busy machine does not change.
TEST (hostileProgram, slowCompilesInManyCircuitsEndWithinTheModulesBudget)
{
    juce::String slow = "#define X0 ;\n";
    for (int i = 1; i <= 6; ++i)
    {
        slow << "#define X" << i;
        for (int k = 0; k < 10; ++k)
            slow << " X" << (i - 1);
        slow << "\n";
    }
    juce::String body;
    for (int i = 0; i < 300; ++i)
        body << "X6\n";
    temporaryFolder folder;
    const int circuits = 6;
    const auto data = dataFolderFor (folder, program (slow + "static void slow(void) {\n" + body + "}", ""), true,
                                     circuits);
    engineWorld world;
    useDataFolder (data);
    const double before = reapedChildrenSeconds();
    ASSERT_NE (world.insert (hostileUuid, 0, 0), nullptr);
    const double compiling = reapedChildrenSeconds() - before;
    EXPECT_LE (compiling, compileBudget::moduleProcessorSeconds + 1.0)
        << "compiling the module's programs took " << compiling << " s of processor time";

    // The first two programs used the budget up; the rest are named in one message and never compiled.
    juce::StringArray leftOut;
    for (const auto& text : world.notifications.texts())
        if (text.contains ("took longer than it may"))
            leftOut.add (text);
    ASSERT_EQ (leftOut.size(), 1) << world.notifications.texts().joinIntoString ("\n");
    for (int i = 0; i < circuits; ++i)
        EXPECT_EQ (leftOut[0].contains ("circuitcode_" + juce::String (i) + ".c"), i >= 2)
            << i << ": " << world.notifications.texts().joinIntoString ("\n");

    // The module plays: its programs are silent, the dry path (x 0.5) and the next module (x 0.5) play on.
    ASSERT_NE (world.insert (gainUuid, 0, 0), nullptr);
    const auto out = world.run (512, 0.4f, 0.4f);
    EXPECT_NEAR (out[0].back(), 0.4f * 0.5f * 0.5f, 1e-6f);
    EXPECT_NEAR (out[1].back(), 0.4f * 0.5f * 0.5f, 1e-6f);
}

// The compile budgets' figures for one test; the usual ones again when it ends.
struct givenCompileBudget
{
    explicit givenCompileBudget (const compileBudget::figures& figures) { compileBudget::setFigures (figures); }
    ~givenCompileBudget() { compileBudget::setFigures ({}); }
};

// A preset of several modules, each with one program that takes a while to compile (a macro that expands to a few
// million empty statements), well inside its module's budget but together past the preset's (made small here, so
// that the test spends little): loading the preset costs the preset's budget, the programs of the modules still
// to come are named in one message, and while they stay silent the modules before them play.
TEST (hostileProgram, slowCompilesInManyModulesEndWithinThePresetsBudget)
{
    juce::String slow = "#define X0 ;\n";
    for (int i = 1; i <= 5; ++i)
    {
        slow << "#define X" << i;
        for (int k = 0; k < 10; ++k)
            slow << " X" << (i - 1);
        slow << "\n";
    }
    juce::String body;
    for (int i = 0; i < 30; ++i)
        body << "X5\n";
    temporaryFolder folder;
    const auto data = dataFolderFor (folder, program (slow + "static void slow(void) {\n" + body + "}", ""));
    // The same module under other names.
    const int modules = 6;
    auto uuidOf = [] (int i) { return juce::String (hostileUuid).dropLastCharacters (2) + "d" + juce::String (i); };
    auto nameOf = [] (int i) { return "Slow " + juce::String (i); };
    for (int i = 0; i < modules; ++i)
    {
        const auto module = folder.file ("slow" + juce::String (i));
        ASSERT_TRUE (folder.file ("hostile").copyDirectoryTo (module));
        module.getChildFile ("meta.xml").replaceWithText (
            module.getChildFile ("meta.xml").loadFileAsString().replace (hostileUuid, uuidOf (i)).replace (
                "name=\"Hostile\"", "name=\"" + nameOf (i) + "\""));
        int code = 0;
        const auto log = runTool ({ "pack-module", module.getFullPathName(),
                                    data.getChildFile ("modules/slow" + juce::String (i) + ".sa").getFullPathName() },
                                  code);
        ASSERT_EQ (code, 0) << log;
    }

    // The preset, made with the usual budgets (every program compiles and plays: x 1.5 a module).
    // What the programs' processes used is counted once they have ended, with the engine that ran them.
    juce::MemoryBlock preset;
    const double beforeMaking = reapedChildrenSeconds();
    {
        engineWorld world;
        useDataFolder (data);
        // Rendered offline: no deadline is time on the clock, so a busy machine stops no program here.
        world.processor->setNonRealtime (true);
        for (int i = 0; i < modules; ++i)
            ASSERT_NE (world.insert (uuidOf (i).toRawUTF8(), 0, 0), nullptr) << i;
        ASSERT_TRUE (programMessages (world, 0.0).isEmpty()) << programMessages (world, 0.0).joinIntoString ("\n");
        const auto out = world.run (512, 0.01f, 0.01f);
        ASSERT_NEAR (out[0].back(), 0.01f * std::pow (1.5f, (float) modules), 1e-6f)
            << programMessages (world, 0.0).joinIntoString ("\n");
        ASSERT_TRUE (world.engine->getPresetFromEngine (preset, stateSave::preset));
    }
    const double eachModule = (reapedChildrenSeconds() - beforeMaking) / modules;
    std::cout << "compiling one module's program takes " << eachModule << " s of processor time\n";
    ASSERT_LT (eachModule * 4.0, compileBudget::moduleProcessorSeconds);

    // Loaded with a preset budget of two and a half modules' programs (and all the time in the world on the clock,
    // so that a busy machine changes nothing): each module is well inside its own budget.
    compileBudget::figures figures;
    figures.presetProcessor = 2.5 * eachModule;
    figures.presetWall = figures.moduleWall = 3600.0;
    const givenCompileBudget given (figures);
    const double beforeLoading = reapedChildrenSeconds();
    auto loaded = std::make_unique<engineWorld>();
    auto& world = *loaded;
    useDataFolder (data);
    world.processor->setNonRealtime (true);
    ASSERT_TRUE (world.engine->setPresetToEngine (preset, false));

    // One message names the programs left out, each with its module; those are the last ones of the chain.
    juce::StringArray leftOut;
    for (const auto& text : world.notifications.texts())
        if (text.contains ("took longer than it may"))
            leftOut.add (text);
    ASSERT_EQ (leftOut.size(), 1) << world.notifications.texts().joinIntoString ("\n");
    EXPECT_TRUE (leftOut[0].contains ("of the preset")) << leftOut[0];
    int named = 0;
    for (int i = 0; i < modules; ++i)
        if (leftOut[0].contains ("circuitcode_0.c\" of the module \"" + nameOf (i) + "\""))
            ++named;
        else
            EXPECT_EQ (named, 0) << nameOf (i) << " is not named, but one before it is: " << leftOut[0];
    EXPECT_GE (named, 2) << leftOut[0];

    // The modules whose programs compiled play them (x 1.5); the rest play only their dry path (x 0.5). One program
    // may have compiled only in part, cut short where the budget ran out: it is silent too.
    const auto out = world.run (512, 0.01f, 0.01f);
    int playing = -1;
    for (int a = 0; a <= modules; ++a)
    {
        const float expected = 0.01f * std::pow (1.5f, (float) a) * std::pow (0.5f, (float) (modules - a));
        if (std::abs (out[0].back() - expected) < 1e-3f * expected)
            playing = a;
    }
    EXPECT_GE (playing, 1) << out[0].back();
    EXPECT_TRUE (playing + named == modules || playing + named == modules - 1)
        << playing << " programs play, " << named << " are named as left out";
    EXPECT_NEAR (out[1].back(), out[0].back(), 1e-6f);
    loaded.reset();
    const double compiling = reapedChildrenSeconds() - beforeLoading;
    EXPECT_LE (compiling, figures.presetProcessor + 1.0)
        << "compiling the preset's programs took " << compiling << " s of processor time";
}

INSTANTIATE_TEST_SUITE_P (blocks, hangingProgram, ::testing::Values (64, 512),
                          [] (const auto& info) { return "block" + std::to_string (info.param); });

// The same module with a program that behaves: it plays beside the dry path, and nobody is told anything.
TEST (hostileProgram, aWellBehavedProgramPlaysBesideTheDryPath)
{
    temporaryFolder folder;
    const auto data = dataFolderFor (folder, program ("", ""));
    engineWorld world;
    useDataFolder (data);
    auto* module = world.insert (hostileUuid, 0, 0);
    ASSERT_NE (module, nullptr);
    ASSERT_NE (world.insert (gainUuid, 0, 0), nullptr);
    std::vector<std::vector<float>> out;
    for (int i = 0; i < 3; ++i)
        out = world.run (512, 0.4f, 0.4f);
    EXPECT_NEAR (out[0].back(), 0.4f * 1.5f * 0.5f, 1e-6f);
    EXPECT_NEAR (out[1].back(), 0.4f * 1.5f * 0.5f, 1e-6f);
    // Nothing is said while it plays, nor when the host then asks nothing for longer than an idle window (an honest
    // program's process sleeps then).
    EXPECT_TRUE (programMessages (world, 0.5 + 1.5 * circuitSandbox::idleWindowSeconds).isEmpty())
        << world.notifications.texts().joinIntoString ("\n");
}

// The program runs the host block in its own process, yet adds no delay: a moving input comes out of a module that
// holds only the program (doubling its input) sample for sample.
TEST (hostileProgram, aProgramRunsTheHostBlockWithoutDelay)
{
    temporaryFolder folder;
    const auto data = dataFolderFor (folder, "#define GAIN 2.0f\n" + program ("", ""), false);
    engineWorld world;
    useDataFolder (data);
    auto* module = world.insert (hostileUuid, 0, 0);
    ASSERT_NE (module, nullptr);
    world.run (512, 0.4f, 0.4f);
    for (int block = 0; block < 3; ++block)
    {
        stereobuffer buffer;
        buffer.left.grow (512);
        buffer.right.grow (512);
        std::vector<float> left (512), right (512);
        for (int i = 0; i < 512; ++i)
        {
            buffer.left.data[i] = left[(size_t) i] = 0.3f * std::sin (0.05f * (float) (block * 512 + i));
            buffer.right.data[i] = right[(size_t) i] = -0.2f * std::sin (0.03f * (float) (block * 512 + i));
        }
        {
            const juce::ScopedLock chain (world.engine->getChainLock());
            module->process (&buffer, nullptr, nullptr, nullptr, nullptr, 512, 2, true);
        }
        for (int i = 0; i < 512; ++i)
        {
            ASSERT_EQ (buffer.left.data[i], 2.0f * left[(size_t) i]) << "block " << block << " sample " << i;
            ASSERT_EQ (buffer.right.data[i], 2.0f * right[(size_t) i]) << "block " << block << " sample " << i;
        }
    }
    EXPECT_TRUE (programMessages (world, 0.2).isEmpty()) << world.notifications.texts().joinIntoString ("\n");
}
// The process a program runs in dies with its host. The host here is the command-line render, killed outright
// (SIGKILL: it cleans nothing up) while the program spins in its first block, waited on by nobody from then on
// (offline the render would stop it after a quarter of a second of its processor time).
struct processInfo
{
    bool exists = false;
    char state = 0;
    int parent = 0;
    long ticks = 0;  // processor time, user and system
    std::string name;
};

processInfo readProcess (int pid)
{
    processInfo info;
    std::ifstream file ("/proc/" + std::to_string (pid) + "/stat");
    std::string line;
    if (! std::getline (file, line))
        return info;
    const auto open = line.find ('('), close = line.rfind (')');
    if (open == std::string::npos || close == std::string::npos)
        return info;
    info.exists = true;
    info.name = line.substr (open + 1, close - open - 1);
    std::istringstream rest (line.substr (close + 2));
    std::string field;
    std::vector<std::string> fields;
    while (rest >> field)
        fields.push_back (field);
    if (fields.size() > 13)
    {
        info.state = fields[0][0];
        info.parent = std::stoi (fields[1]);
        info.ticks = std::stol (fields[11]) + std::stol (fields[12]);
    }
    return info;
}

// The program processes whose parent is `host`.
std::vector<int> helpersOf (int host)
{
    std::vector<int> found;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const int pid = entry.getFile().getFileName().getIntValue();
        if (pid <= 0)
            continue;
        const auto info = readProcess (pid);
        if (info.exists && info.parent == host && info.name.rfind ("tubeforge-circu", 0) == 0)
            found.push_back (pid);
    }
    return found;
}

bool gone (int pid)
{
    const auto info = readProcess (pid);
    return ! info.exists || info.state == 'Z' || info.state == 'X';
}

std::vector<int> programProcesses()
{
    std::vector<int> running;
    for (const int pid : helpersOf ((int) getpid()))
        if (! gone (pid))
            running.push_back (pid);
    return running;
}

TEST (hostileProgram, noProgramOutlivesItsHostKilledOutright)
{
    temporaryFolder folder;
    const auto data = dataFolderFor (folder, program ("volatile int spin = 1;", "while (spin) {}"));
    const auto input = folder.file ("in.wav");
    hostsound::writeWav (input, std::vector<float> (48000, 0.1f));
    const std::vector<std::string> args { cliBinary().getFullPathName().toStdString(), "render", "--data",
                                          data.getFullPathName().toStdString(), "--module", hostileUuid,
                                          input.getFullPathName().toStdString(),
                                          folder.file ("out.wav").getFullPathName().toStdString() };
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t host = -1;
    ASSERT_EQ (posix_spawn (&host, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy (&actions);

    // The program's process, once it has spun for a while in its first block (compiling takes less).
    const long tick = sysconf (_SC_CLK_TCK);
    int helper = -1;
    for (int i = 0; i < 6000 && helper < 0; ++i)
    {
        const auto found = helpersOf (host);
        if (! found.empty())
            helper = found.front();
        else
            usleep (5000);
    }
    bool spun = false;
    for (int i = 0; helper > 0 && i < 6000 && ! spun && ! gone (helper); ++i)
    {
        spun = readProcess (helper).ticks * 1000 >= 120 * tick;
        if (! spun)
            usleep (2000);
    }
    kill (host, SIGKILL);
    waitpid (host, nullptr, 0);
    ASSERT_GT (helper, 0) << "the program's process never started";
    ASSERT_TRUE (spun) << "the program never spun in its process";
    bool ended = false;
    for (int i = 0; i < 300 && ! ended; ++i)
    {
        ended = gone (helper);
        if (! ended)
            usleep (10000);
    }
    EXPECT_TRUE (ended) << "the program's process " << helper << " outlived its host";
    if (! ended)
        kill (helper, SIGKILL);
}
} // namespace
} // namespace tubeforge
