// The compiler interface: compiling, the report, message parsing, what a program may call, code memory, includes
// from the module's archive, and a missing compiler library.

#include "circuits/compiled/tcc_circuit.h"
#include "platform/datafolder.h"
#include "platform/notifier.h"
#include "storage/archive.h"
#include "tests/compiled/programs.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <csignal>
#include <pthread.h>
#include <sys/wait.h>
#include <sched.h>
#include <unistd.h>
#include <fstream>
#include <string>
#include <thread>

namespace tubeforge
{
namespace
{
// Declare it ahead of the programs under test: they are then destroyed first, and what they report
// while ending still reaches the recorder.
struct notifierScope
{
    // Stands before `previous`, because members are built in order and install is handed its
    // address.
    recordingNotifier notifier;
    jNotifier* previous = jNotifier::install (&notifier);
    ~notifierScope() { jNotifier::install (previous); }
};

// One program and what compiling it must give. A line of 0 is still checked: it is what a link
// error carries, having no place in the source.
struct programCase
{
    const char* name;
    juce::String source;
    bool compiles;
    const char* reportContains;  // "" for none
    int line;                    // the first message's line; -1 when not checked
};

// GoogleTest prints a failing parameter through this; without it the output would be the object's
// raw bytes.
std::ostream& operator<< (std::ostream& os, const programCase& c)
{
    return os << c.name;
}

// The file that the fopen and system cases would create if their code ever ran. It is a fixed
// path, so the test removes it before each case.
const juce::String marker = "/tmp/tubeforge-compiled-test-marker";

// A program whose every line is a call of a function nobody declared: a warning each, then a link error each.
juce::String floodOfMessages()
{
    // For i = 0 the line is "int g0(void) { return f0(); }". Each function and each callee has its
    // own name, so no line is a redefinition and each missing callee is a separate link error.
    juce::MemoryOutputStream text;
    for (int i = 0; i < 12000; ++i)
        text << "int g" << i << "(void) { return f" << i << "(); }\n";
    return text.toString();
}

std::vector<programCase> programCases()
{
    using test::circuitProgram;
    return {
        { "gain_program", circuitProgram(), true, "Compilation successful!", -1 },
        { "syntax_error", circuitProgram ("static int broken = ;"), false, "Error: Line 27:", 27 },
        { "calls_fopen", circuitProgram ("void* fopen(const char*, const char*);",
                                         "fopen(\"" + marker + "\", \"w\"); output[0] = input[0];"),
          false, "undefined symbol 'fopen'", 0 },
        { "calls_system", circuitProgram ("int system(const char*);",
                                          "system(\"touch " + marker + "\"); output[0] = input[0];"),
          false, "undefined symbol 'system'", 0 },
        { "calls_getpid", circuitProgram ("int getpid(void);", "output[0] = (float) getpid();"), false,
          "undefined symbol 'getpid'", 0 },
        { "writes_through_host_table", circuitProgram ("extern int environ[];", "environ[100000] = 1;"), false,
          "undefined symbol 'environ'", 0 },
        { "inline_assembly", circuitProgram ({}, "__asm__(\"syscall\");"), false,
          "inline assembly is not available", -1 },
        { "system_header", "#include <stdio.h>\n" + circuitProgram(), false, "'stdio.h' not found", 1 },
        { "include_from_archive", "#include \"gain.h\"\n" + circuitProgram ({}, "output[0] = input[0] * GAIN;"), true,
          "Compilation successful!", -1 },
        { "missing_include", "#include \"nowhere.h\"\n" + circuitProgram(), false, "'nowhere.h' not found", 1 },
        { "nested_include", "#include \"outer.h\"\n" + circuitProgram ({}, "output[0] = input[0] * GAIN;"), true,
          "Compilation successful!", -1 },
        { "header_including_itself", "#include \"loop.h\"\n" + circuitProgram(), false, "too deep", -1 },
        { "include_leaving_the_module", "#include \"../../../../etc/hostname\"\n" + circuitProgram(), false,
          "not found", 1 },
        { "flood_of_messages", floodOfMessages() + circuitProgram(), false, "more messages\n", -1 },
    };
}

// Only carries the parameter type. The plain TESTs that share its name form a suite of their own,
// because the instantiated one is called programs/compiledProgram.
class compiledProgram : public ::testing::TestWithParam<programCase>
{
};

TEST_P (compiledProgram, compilesOrIsRefusedWithItsMessage)
{
    const auto& c = GetParam();
    test::temporaryFolder folder;
    // All three headers are written for every case: outer.h reaches GAIN through a second include,
    // and loop.h never ends unless the compiler limits the depth.
    folder.file ("gain.h").replaceWithText ("#define GAIN 2.0f\n");
    folder.file ("outer.h").replaceWithText ("#include \"gain.h\"\n");
    folder.file ("loop.h").replaceWithText ("#include \"loop.h\"\n");
    jSimpleArchiveDirectory archive;
    archive.open (folder.path().getFullPathName());
    // A marker left by an earlier run would otherwise fail the check that nothing was created.
    juce::File (marker).deleteFile();
    notifierScope alerts;

    tcc_circuit<float> program;
    EXPECT_EQ (program.compile (c.source, &archive), c.compiles) << program.getCompileReport();
    EXPECT_TRUE (program.getCompileReport().contains (c.reportContains)) << program.getCompileReport();
    // Only the first message is examined, so each case with a line expects an error to arrive
    // before any warning.
    if (c.line >= 0)
    {
        ASSERT_FALSE (program.getMessages().empty());
        EXPECT_EQ (program.getMessages().front().line, c.line) << program.getCompileReport();
        EXPECT_TRUE (program.getMessages().front().isError);
    }
    // Nothing the refused programs asked for happened: no file, no process.
    EXPECT_FALSE (juce::File (marker).exists());
    if (! c.compiles)
    {
        EXPECT_FALSE (program.isEnabled());
        // Calling a refused program must be harmless, since a host may keep processing after a
        // failed compile.
        program.processMono();  // the empty function
    }
    // A source that does not compile is told through the report only; the user's notifier stays
    // silent.
    EXPECT_TRUE (alerts.notifier.texts().isEmpty()) << alerts.notifier.texts().joinIntoString ("|");
}

// The names become part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (programs, compiledProgram, ::testing::ValuesIn (programCases()),
                          [] (const auto& info) { return std::string (info.param.name); });

// Runs the same checks for either precision. The ports are float in both cases; T only changes the
// type the program calculates in. It has to return void, because ASSERT_TRUE leaves it with a
// plain return.
template <typename T>
void expectGainDoubles()
{
    tcc_circuit<T> program;
    ASSERT_TRUE (program.compile (test::circuitProgram(), nullptr)) << program.getCompileReport();
    // As offline: what the program computes is checked here, and a busy machine's clock stops nothing.
    program.holdToProcessorTime (true);
    // The two inputs differ in size and sign so that mono and stereo results can be told apart.
    float in[2] = { 0.25f, -0.5f }, out[2] = { 0.0f, 0.0f };
    program.hookUpInport (0, in);
    program.hookUpOutport (0, out);
    double gain = 2.0;
    program.setParameterDouble ("gain", &gain);
    // Mono reads the left input only: 0.25 * 2 = 0.5, written to both outputs.
    program.processMono();
    EXPECT_FLOAT_EQ (out[0], 0.5f);
    EXPECT_FLOAT_EQ (out[1], 0.5f);
    // Stereo takes each side by itself, so the right output moves from 0.5 to -0.5 * 2 = -1, which
    // shows that the other function ran.
    program.processStereo();
    EXPECT_FLOAT_EQ (out[0], 0.5f);
    EXPECT_FLOAT_EQ (out[1], -1.0f);
    // The program saw tFLOAT as the precision's word, and initProgram ran once.
    int sampleBytes = 0, initCount = 0;
    // sampleBytes is sizeof (sample) as the program saw it, so it must match sizeof (T) on the
    // host's side.
    ASSERT_TRUE (program.readProgramInt ("sampleBytes", sampleBytes));
    EXPECT_EQ (sampleBytes, (int) sizeof (T));
    ASSERT_TRUE (program.readProgramInt ("initCount", initCount));
    EXPECT_EQ (initCount, 1);
    // What the program publishes comes back from its process.
    double published = 0.0;
    // 0 means the program knows the name. The unknown name below must give something else, as the
    // program's own function returns 1 for it.
    EXPECT_EQ (program.getParameterDouble ("gain", &published), 0);
    EXPECT_EQ (published, 2.0);
    EXPECT_NE (program.getParameterDouble ("nothing", &published), 0);
    // Names of double parameters come first, then those of int parameters.
    EXPECT_EQ (program.getParameterNames(), juce::StringArray ({ "gain", "steps" }));
}

TEST (compiledProgram, gainProgramDoublesItsInputInFloat)
{
    expectGainDoubles<float>();
}

TEST (compiledProgram, gainProgramDoublesItsInputInDouble)
{
    expectGainDoubles<double>();
}

// The executable mappings of this process (start addresses), from /proc/self/maps.
std::vector<std::string> executableMappings()
{
    std::ifstream maps ("/proc/self/maps");
    std::vector<std::string> found;
    std::string line;
    while (std::getline (maps, line))
    {
        // A line begins with the address range and the permissions, such as "r-xp", whose third
        // character is the execute right. The widths 63 and 7 leave room for the terminating zero.
        // The whole range is kept, so a mapping that changed its size counts as a difference too.
        char range[64] = {}, perms[8] = {};
        if (std::sscanf (line.c_str(), "%63s %7s", range, perms) == 2 && perms[2] == 'x')
            found.push_back (range);
    }
    return found;
}

TEST (compiledProgram, programCodeNeverEntersTheHostsAddressSpace)
{
    {
        // Its scope closes before the mappings are first read, so anything loaded once for the
        // host is already in the list.
        tcc_circuit<float> warm;  // the helper's first start may load what the host uses for it
        ASSERT_TRUE (warm.compile (test::circuitProgram(), nullptr)) << warm.getCompileReport();
    }
    const auto before = executableMappings();
    tcc_circuit<float> program;
    ASSERT_TRUE (program.compile (test::circuitProgram(), nullptr)) << program.getCompileReport();
    EXPECT_TRUE (program.isRunning());
    // Compared while the program is still running; after its release a mapping could have gone
    // again unnoticed.
    EXPECT_EQ (executableMappings(), before);
}

// What the program's process holds: no file but its channel to the host, no way back to privileges, no core file,
// no file it could write, no new process.
TEST (compiledProgram, runsInALockedDownProcessWithNothingButItsChannel)
{
    tcc_circuit<float> program;
    ASSERT_TRUE (program.compile (test::circuitProgram(), nullptr)) << program.getCompileReport();
    // The checks below read /proc for this process, so the program has to stay alive until the end
    // of the test.
    const int pid = program.programProcess();
    ASSERT_GT (pid, 0);
    EXPECT_NE (pid, (int) getpid());
    const juce::File proc ("/proc/" + juce::String (pid));
    juce::StringArray descriptors;
    for (const auto& entry : juce::RangedDirectoryIterator (proc.getChildFile ("fd"), false, "*",
                                                            juce::File::findFilesAndDirectories))
        descriptors.add (entry.getFile().getFileName());
    // Exactly one descriptor, number 3: the standard input, output and error streams must be
    // closed as well.
    EXPECT_EQ (descriptors, juce::StringArray ("3"));
    const auto status = proc.getChildFile ("status").loadFileAsString();
    EXPECT_TRUE (status.contains ("NoNewPrivs:\t1")) << status;
    // Mode 2 is seccomp with a filter.
    EXPECT_TRUE (status.contains ("Seccomp:\t2")) << status;
    const auto limits = proc.getChildFile ("limits").loadFileAsString();
    for (const auto* line : { "Max core file size", "Max file size", "Max processes" })
    {
        // Cuts the row's heading and the rest of the text away, leaving the columns. The first
        // column is the soft limit, and that is the value compared with 0.
        const auto row = limits.fromFirstOccurrenceOf (line, false, false).upToFirstOccurrenceOf ("\n", false, false);
        EXPECT_EQ (row.trim().upToFirstOccurrenceOf (" ", false, false), "0") << line << ":" << row;
    }
}

TEST (compiledProgram, wrapupRunsWhenAnEnabledProgramIsReleased)
{
    // The program's wrapupProgram divides by zero: its process dies while wrapping up, which is reported.
    notifierScope alerts;
    {
        // The inner scope ends the program while `alerts` is still installed. `zero` is volatile
        // so the compiler cannot work out the division beforehand; it has to fail when
        // wrapupProgram runs.
        tcc_circuit<double> program;
        ASSERT_TRUE (program.compile (
            test::circuitProgram ("volatile int zero; int quotient; void wrapupProgram(void) { quotient = 1 / zero; }"),
            nullptr));
        // Compiling and starting report nothing, so the one text found later comes from the
        // release.
        EXPECT_TRUE (alerts.notifier.texts().isEmpty());
    }
    const auto texts = alerts.notifier.texts();
    ASSERT_EQ (texts.size(), 1) << texts.joinIntoString ("|");
    EXPECT_TRUE (texts[0].startsWith ("the circuit's program stopped: an arithmetic error")) << texts[0];
    // A program without wrapupProgram ends quietly.
    {
        tcc_circuit<double> program;
        ASSERT_TRUE (program.compile (test::circuitProgram(), nullptr));
    }
    // The count covers both programs: still 1 means the second one added nothing.
    EXPECT_EQ (alerts.notifier.texts().size(), 1);
}

// Unlike a syntax error, this source compiles and links. What is refused is a program without
// functions the host must call, and that is told to the user as well.
TEST (compiledProgram, missingRequiredSymbolsAlertOnceEachAndDisableTheProgram)
{
    notifierScope alerts;
    // Both replacements look for exact text from circuitProgram; if that text changes they match
    // nothing and the program is complete again. The renamed function is static, so processStereo
    // cannot be found under any name.
    auto source = test::circuitProgram ("void wrapupProgram(void) { output[0] = 7.0f; }")
                      .replace ("void stop(void) {}", "")
                      .replace ("void processStereo(void)", "static void notStereo(void)");
    tcc_circuit<float> program;
    EXPECT_FALSE (program.compile (source, nullptr));
    // compile returned false, yet the state is kept, which is what lets the parameter names be
    // read further down.
    EXPECT_TRUE (program.holdsState());
    const auto texts = alerts.notifier.texts();
    // One message per missing function, processStereo ahead of stop.
    ASSERT_EQ (texts.size(), 2) << texts.joinIntoString ("|");
    EXPECT_EQ (texts[0], "The required function: processStereo could not be found in the C-program and it will now "
                         "be disabled. Please add this function to your program.");
    EXPECT_TRUE (texts[1].contains ("stop"));
    // Neither process function runs the program; the name list still answers.
    EXPECT_FALSE (program.isRunning());
    // At gain 1 a running program would write 1 to the output, so a 5 that is still there shows
    // that nothing ran.
    float in[2] = { 1.0f, 1.0f }, out[2] = { 5.0f, 5.0f };
    program.hookUpInport (0, in);
    program.hookUpOutport (0, out);
    program.processMono();
    program.processStereo();
    EXPECT_EQ (out[0], 5.0f);
    EXPECT_EQ (program.getParameterNames().size(), 2);
}

// One process runs at most maxHelpers programs at once (so all of them together take at most maxHelpers times
// the memory one may use); a program past that is not started and says why, and a place that is given back is
// taken again.
TEST (compiledProgram, aProcessRunsABoundedNumberOfProgramsAndSaysSoPastIt)
{
    notifierScope alerts;
    // The count is shared by the whole process, so a program still held elsewhere would make the
    // loop below reach the limit early.
    ASSERT_EQ (circuitSandbox::helpersRunning(), 0);
    std::vector<std::unique_ptr<tcc_circuit<float>>> running;
    // Each program is kept in the vector, because destroying it would give its place back.
    for (int i = 0; i < circuitSandbox::maxHelpers; ++i)
    {
        running.push_back (std::make_unique<tcc_circuit<float>>());
        ASSERT_TRUE (running.back()->compile (test::circuitProgram(), nullptr)) << running.back()->getCompileReport();
    }
    tcc_circuit<float> oneTooMany;
    EXPECT_FALSE (oneTooMany.compile (test::circuitProgram(), nullptr));
    EXPECT_TRUE (oneTooMany.getCompileReport().contains (
        "the program was not started: this program already runs " + juce::String (circuitSandbox::maxHelpers)
        + " circuit programs, the most it runs at once (each may use 512 MB)"))
        << oneTooMany.getCompileReport();
    // -1 stands for no process.
    EXPECT_EQ (oneTooMany.programProcess(), -1);
    // Gives back one place; the object that was refused can then compile without being made anew.
    running.front()->releaseState();
    EXPECT_TRUE (oneTooMany.compile (test::circuitProgram(), nullptr)) << oneTooMany.getCompileReport();
    running.clear();
    // oneTooMany lives until the end of the test, so it must be released by hand before the count
    // can be 0.
    oneTooMany.releaseState();
    EXPECT_EQ (circuitSandbox::helpersRunning(), 0);
}

// What the helper's filters let through while it compiles (and, for the final cases, once the program runs): the
// compiler reads only what was opened before, maps nothing executable, limits only itself, and a program waits and
// wakes on futexes but does nothing else with them.
struct filterCase
{
    // Passed to the helper as the argument of --check-filter and also used, with changed dashes,
    // as the test's name.
    const char* what;
    // True when the call must end the helper by a signal, false when the helper must exit with 0.
    bool refused;
};

std::ostream& operator<< (std::ostream& os, const filterCase& c)
{
    return os << c.what;
}

class helperFilter : public ::testing::TestWithParam<filterCase>
{
};

// Each case runs in a helper started for it alone, because a refused call kills the process that
// makes it.
TEST_P (helperFilter, refusesWhatTheCompilerDoesNotNeed)
{
    const auto helper = circuitSandbox::helperProgram();
    ASSERT_NE (helper, juce::File());
    // Built before the fork, so that the child only has to call execl and _exit. Allocating there
    // could hang if another thread held the allocator's lock at the fork.
    const std::string path = helper.getFullPathName().toStdString();
    const pid_t pid = fork();
    ASSERT_GE (pid, 0);
    if (pid == 0)
    {
        execl (path.c_str(), path.c_str(), "--check-filter", GetParam().what, (char*) nullptr);
        // Reached only when execl fails. _exit keeps the child from running the test program's
        // exit handlers, and 127 fails both kinds of case: one wants a signal, the other 0.
        _exit (127);
    }
    int status = 0;
    ASSERT_EQ (waitpid (pid, &status, 0), pid);
    if (GetParam().refused)
    {
        ASSERT_TRUE (WIFSIGNALED (status)) << "exit code " << WEXITSTATUS (status);
        // SIGSYS is what a seccomp filter kills with, so a helper that crashes for some other
        // reason does not pass as a refusal.
        EXPECT_EQ (WTERMSIG (status), SIGSYS);
    }
    else
    {
        ASSERT_TRUE (WIFEXITED (status)) << "signal " << WTERMSIG (status);
        EXPECT_EQ (WEXITSTATUS (status), 0);
    }
}

// Most refused cases have a permitted neighbour, such as map beside map-executable, so a filter
// that refuses too much fails here just like one that lets too much through.
INSTANTIATE_TEST_SUITE_P (calls, helperFilter,
                          ::testing::Values (filterCase { "open", true }, filterCase { "map-executable", true },
                                             filterCase { "map", false }, filterCase { "limit-itself", false },
                                             filterCase { "limit-parent", true },
                                             filterCase { "final-futex-wake", false },
                                             filterCase { "final-futex-requeue", true },
                                             filterCase { "final-map-executable", true },
                                             filterCase { "protect-executable-in-area", false },
                                             filterCase { "protect-writable-executable-in-area", true },
                                             filterCase { "protect-executable-elsewhere", true },
                                             filterCase { "protect-executable-past-area", true }),
                          [] (const auto& info)
                          {
                              std::string name = info.param.what;
                              // Test names may not contain dashes: "map-executable" becomes
                              // "map_executable".
                              std::replace (name.begin(), name.end(), '-', '_');
                              return name;
                          });

// The failed compile first leaves messages behind; an empty source must then return false without
// clearing them or adding to them.
TEST (compiledProgram, emptySourceChangesNothing)
{
    tcc_circuit<float> program;
    EXPECT_FALSE (program.compile (test::circuitProgram ("static int broken = ;"), nullptr));
    const auto before = program.getMessages().size();
    EXPECT_FALSE (program.compile ({}, nullptr));
    EXPECT_EQ (program.getMessages().size(), before);
    // An object that has never compiled anything already gives the failure heading, with no
    // messages below it.
    EXPECT_EQ (tcc_if().getCompileReport(), "Compilation failed!");
}

TEST (compiledProgram, aRecompileReleasesTheEarlierProgram)
{
    tcc_circuit<float> program;
    ASSERT_TRUE (program.compile (test::circuitProgram(), nullptr));
    // The earlier program is gone even though the new source is refused, so there is no falling
    // back to it within this object.
    EXPECT_FALSE (program.compile (test::circuitProgram ("static int broken = ;"), nullptr));
    // Never the released program.
    EXPECT_FALSE (program.isRunning());
    // Differs from a program that lacks required functions, which keeps its state.
    EXPECT_FALSE (program.holdsState());
    ASSERT_TRUE (program.compile (test::circuitProgram(), nullptr));
    EXPECT_TRUE (program.isRunning());
}

// Two programs with one include each must raise the counter by at least 2, even though both read
// the same header. The counter belongs to the process, so only its growth since `before` can be
// checked.
TEST (compiledProgram, includeHandlesAreNeverReused)
{
    test::temporaryFolder folder;
    folder.file ("gain.h").replaceWithText ("#define GAIN 2.0f\n");
    jSimpleArchiveDirectory archive;
    archive.open (folder.path().getFullPathName());
    const int before = tccIncludeHandlesIssued();
    tcc_circuit<float> a, b;
    ASSERT_TRUE (a.compile ("#include \"gain.h\"\n" + test::circuitProgram(), &archive));
    ASSERT_TRUE (b.compile ("#include \"gain.h\"\n" + test::circuitProgram(), &archive));
    EXPECT_GE (tccIncludeHandlesIssued(), before + 2);
}

// The program's process follows the scheduling of the thread that runs its blocks: a real-time audio thread's
// program gets real-time scheduling one step below it (never above the thread that waits for it, never below the
// lowest real-time step); an ordinary thread's program stays ordinary. Where the system refuses the thread its
// real-time scheduling, the program must stay ordinary as well.
struct schedulingCase
{
    // expectedPriority counts only where the system grants the real-time request; otherwise 0 is
    // expected.
    const char* name;
    int policy, priority;
    int expectedPriority;
};

class programScheduling : public ::testing::TestWithParam<schedulingCase>
{
};

// The blocks are run on a thread made for the case, so the test runner's own scheduling is left
// alone.
TEST_P (programScheduling, followsTheThreadThatRunsItsBlocks)
{
    const auto& c = GetParam();
    tcc_circuit<float> program;
    ASSERT_TRUE (program.compile (test::circuitProgram(), nullptr)) << program.getCompileReport();
    float in[2] = { 0.25f, 0.25f }, out[2] = {};
    program.hookUpInport (0, in);
    program.hookUpOutport (0, out);
    // Written by the audio thread and read after join, which orders the two without a lock.
    bool granted = false;
    float block[64][2] = {}, result[64][2] = {};
    std::thread audio ([&] {
        const sched_param wanted { c.priority };
        // Often refused to ordinary users, so the result is remembered instead of asserted, and
        // the expectations below depend on it.
        granted = pthread_setschedparam (pthread_self(), c.policy, &wanted) == 0;
        // Has to be called on this thread after its scheduling is set, because the program takes
        // its scheduling from the thread that runs its block.
        program.processBlock (true, block, result, 64, 1.0);
    });
    audio.join();
    ASSERT_TRUE (program.isRunning());
    const int policy = sched_getscheduler (program.programProcess());
    sched_param priority {};
    ASSERT_EQ (sched_getparam (program.programProcess(), &priority), 0);
    const bool realtime = granted && c.policy != SCHED_OTHER;
    // The kernel may add the reset-on-fork flag to the policy it returns, so that bit is masked
    // out before comparing.
    EXPECT_EQ (policy & ~SCHED_RESET_ON_FORK, realtime ? c.policy : SCHED_OTHER);
    EXPECT_EQ (priority.sched_priority, realtime ? c.expectedPriority : 0);
}

// FIFO 20 gives 19, one step lower. Round robin 1 stays at 1, since 0 is no real-time priority.
INSTANTIATE_TEST_SUITE_P (threads, programScheduling,
                          ::testing::Values (schedulingCase { "fifo20", SCHED_FIFO, 20, 19 },
                                             schedulingCase { "roundRobin1", SCHED_RR, 1, 1 },
                                             schedulingCase { "ordinary", SCHED_OTHER, 0, 0 }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================================================
struct messageCase
{
    // A message as the compiler would send it, followed by the parts it must be split into.
    const char* name;
    const char* message;
    bool isError;
    int line;
    const char* text;
};

std::ostream& operator<< (std::ostream& os, const messageCase& c)
{
    return os << c.name;
}

class compilerMessage : public ::testing::TestWithParam<messageCase>
{
};

// Feeds one message straight into the object, so no compiler library is needed.
TEST_P (compilerMessage, isParsedIntoLineAndText)
{
    const auto& c = GetParam();
    tcc_if object;
    object.addMessage (c.message);
    ASSERT_EQ (object.getMessages().size(), 1u);
    const auto& m = object.getMessages().front();
    EXPECT_EQ (m.isError, c.isError);
    EXPECT_EQ (m.line, c.line);
    // Both sides are compared as decoded characters, so a replacement mark counts as one character
    // and not as three bytes.
    EXPECT_EQ (m.text, juce::String::fromUTF8 (c.text));
}

// The line is the number between the first two colons, 0 if there is none, and the text is all
// that follows the second colon, its leading blank included. With fewer than two colons the text
// is empty. Only a lower-case "error" makes an error, wherever it stands: "tcc: error: undefined
// symbol 'f'" is one, though its text no longer holds the word.
INSTANTIATE_TEST_SUITE_P (
    messages, compilerMessage,
    ::testing::ValuesIn (std::vector<messageCase> {
        { "error_with_line", "<string>:12: error: ';' expected", true, 12, " error: ';' expected" },
        { "warning_with_line", "prog.c:3: warning: implicit declaration", false, 3, " warning: implicit declaration" },
        { "no_colon", "something went wrong", false, 0, "" },
        { "one_colon", "file:42", false, 42, "" },
        { "error_after_second_colon", "a:5:b error: x", true, 5, "b error: x" },
        { "capital_error_is_not_an_error", "a:5: Error: x", false, 5, " Error: x" },
        { "blank_and_sign_before_number", "a: -7:x", false, -7, "x" },
        { "no_number", "tcc: error: undefined symbol 'f'", true, 0, " undefined symbol 'f'" },
        // The compiler quotes the program's bytes: a broken sequence is marked, never read past.
        { "broken_utf8_quoted", "a:2: error: '\xF0' unexpected", true, 2, " error: '\xEF\xBF\xBD' unexpected" },
        { "broken_utf8_at_the_end", "a:2: error: \xF0", true, 2, " error: \xEF\xBF\xBD" },
        { "overlong_zero", "a:2: error: \xC0\x80 x", true, 2, " error: \xEF\xBF\xBD\xEF\xBF\xBD x" },
    }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (compileReport, listsMessagesAfterOneBlankLineInArrivalOrder)
{
    tcc_if object;
    object.addMessage ("a:1: error: first");
    object.addMessage ("a:2: warning: second");
    // Two blanks follow each line number: one from the report and one that the message's text
    // kept.
    EXPECT_EQ (object.getCompileReport(),
               "Compilation failed!\n\nError: Line 1:  error: first\nWarning: Line 2:  warning: second\n");
}

// A flood of messages: the report keeps the first few hundred, each cut to a line of a few hundred characters, and
// counts the rest; the host's own word on the compile comes through even after the flood.
TEST (compileReport, keepsTheFirstMessagesAndCountsTheRest)
{
    tcc_if object;
    // Far longer than a reported message may be, so every kept line has to be cut.
    const std::string longText (100000, 'x');
    for (int i = 0; i < 50000; ++i)
        object.addMessage (("a:" + std::to_string (i + 1) + ": error: " + longText).c_str());
    // The second argument marks the message as the host's own, which lets it in although the limit
    // was reached long before.
    object.addMessage ("<program>:0: error: the compiler stopped: it ran out of time", true);
    const auto report = object.getCompileReport();
    juce::StringArray lines;
    lines.addLines (report);
    lines.removeEmptyStrings();
    // The heading, the kept messages, the host's message and the count of the rest. The blank line
    // after the heading was removed above, so lines[1] is the first message.
    ASSERT_EQ (lines.size(), 1 + tcc_if::maxReportedMessages + 1 + 1) << report.substring (0, 2000);
    EXPECT_EQ (lines[0], "Compilation failed!");
    EXPECT_TRUE (lines[1].startsWith ("Error: Line 1:  error: xxx")) << lines[1].substring (0, 100);
    for (int i = 1; i <= tcc_if::maxReportedMessages; ++i)
        EXPECT_LE (lines[i].length(), tcc_if::maxMessageCharacters + 40) << "line " << i;
    EXPECT_EQ (lines[tcc_if::maxReportedMessages + 1], "Error: Line 0:  error: the compiler stopped: it ran out of time");
    // The host's message is not among those left out, so the count is the 50000 of the loop less
    // the ones kept.
    EXPECT_EQ (lines[tcc_if::maxReportedMessages + 2],
               "... and " + juce::String (50000 - tcc_if::maxReportedMessages) + " more messages");
    EXPECT_EQ (object.getMessagesLeftOut(), 50000 - tcc_if::maxReportedMessages);
}

//==============================================================================================================
struct splitCase
{
    // A parameter list as a program gives it, and the names it must yield.
    const char* name;
    const char* text;
    juce::StringArray names;
};

std::ostream& operator<< (std::ostream& os, const splitCase& c)
{
    return os << c.name;
}

class parameterList : public ::testing::TestWithParam<splitCase>
{
};

// Each separator ends a name, so two in a row give an empty name between them and one at the end
// gives an empty last name. Nothing is dropped, except that an empty text gives no names at all.
TEST_P (parameterList, splitsAtEverySeparator)
{
    EXPECT_EQ (tcc_circuit<float>::splitParameterNames (GetParam().text), GetParam().names);
}

INSTANTIATE_TEST_SUITE_P (lists, parameterList,
                          ::testing::ValuesIn (std::vector<splitCase> {
                              { "empty", "", {} },
                              { "two_names", "a b", { "a", "b" } },
                              { "two_blanks", "a  b", { "a", "", "b" } },
                              { "trailing_new_line", "a b\n", { "a", "b", "" } },
                              { "tab_and_return", "a\tb\rc", { "a", "b", "c" } },
                          }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================================================
// Last: forgets the loaded library for the rest of the process until it restores it.
TEST (compilerLibrary, missingLibraryIsOneClearMessage)
{
    // An empty folder becomes both the data folder and the working directory, so that a library
    // lying in either is not found.
    test::temporaryFolder empty;
    dataFolderLocation::setOverride (empty.path());
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    empty.path().setAsCurrentWorkingDirectory();
    // Without this the library loaded by earlier tests would still be used and nothing would be
    // missing.
    tcc_if::resetLibraryForTesting();
    notifierScope alerts;
    {
        // Two programs fail, yet the user is told only once, as the check on the notifier below
        // shows.
        tcc_circuit<float> a, b;
        EXPECT_FALSE (a.compile (test::circuitProgram(), nullptr));
        EXPECT_FALSE (b.compile (test::circuitProgram(), nullptr));
        EXPECT_EQ (a.getCompileReport(), "Compilation failed!");
        EXPECT_TRUE (tcc_if::libraryMissing());
    }
    EXPECT_EQ (alerts.notifier.texts(),
               juce::StringArray ("Fatal error! Could not load 3rd party library TCC. File not found."));
    // The checks above are EXPECTs, which do not leave the test, so these steps run even after a
    // failure. The reset comes after the folders are restored, and the next compile looks for the
    // library again.
    cwd.setAsCurrentWorkingDirectory();
    dataFolderLocation::setOverride ({});
    tcc_if::resetLibraryForTesting();
    // Shows that compiling works again, so tests that run after this one are not affected.
    tcc_circuit<float> c;
    EXPECT_TRUE (c.compile (test::circuitProgram(), nullptr)) << c.getCompileReport();
}
} // namespace
} // namespace tubeforge
