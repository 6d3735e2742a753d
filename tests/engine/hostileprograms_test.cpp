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
#include "tests/engine/hostileprogramfixture.h"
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

} // namespace
} // namespace tubeforge
