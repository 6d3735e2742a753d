// What circuit programs may take from the machine, each in a module loaded through the engine: their memory, the
// processor time of their compiles (bounded per module and per preset), and their processes, which die with their
// host.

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

// The process a program runs in dies with its host. The host here is the command-line render, killed outright
// (SIGKILL: it cleans nothing up) while the program spins in its first block, waited on by nobody from then on
// (offline the render would stop it after a quarter of a second of its processor time).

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
