// The main of every test program: GoogleTest with a JUCE message manager on the main thread, so code that posts
// to the message thread can be tested (pump it with juce::MessageManager::getInstance()->runDispatchLoopUntil).
// The user's folders of every test lie in the build tree, however the program is started (by CTest or by hand): no
// test reads or writes the real home's data or settings. A test that wants folders of its own sets them itself, and
// the programs it starts inherit them.
// A test program that dies on a signal (a crash seen only on a busy machine, say) writes the dying thread's
// backtrace to standard error first, so that CTest's output says where.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <string>
#include <unistd.h>

namespace
{
// Nothing here allocates (the heap may be what is broken): the frames go straight to the file. The handler was
// installed with SA_RESETHAND and SA_NODEFER, so raising the signal again ends the program as it would have ended.
void writeBacktraceAndDie (int signalNumber)
{
    static const char heading[] = "\n--- backtrace of the fatal signal ---\n";
    [[maybe_unused]] const auto written = write (2, heading, sizeof heading - 1);
    void* frames[128];
    backtrace_symbols_fd (frames, backtrace (frames, 128), 2);
    raise (signalNumber);
}

void writeBacktraceOnFatalSignals()
{
    void* warmUp[4];
    backtrace (warmUp, 4);  // its first use loads the unwinder, which allocates
    struct sigaction action;
    std::memset (&action, 0, sizeof action);
    action.sa_handler = writeBacktraceAndDie;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset (&action.sa_mask);
    for (const int fatal : { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT })
        sigaction (fatal, &action, nullptr);
}
} // namespace

int main (int argc, char** argv)
{
    if (std::getenv ("TUBEFORGE_TEST_HOME") == nullptr)
    {
        const std::string home = TUBEFORGE_TEST_HOME_DIR;
        setenv ("TUBEFORGE_TEST_HOME", home.c_str(), 1);
        setenv ("XDG_DATA_HOME", (home + "/share").c_str(), 1);
        setenv ("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        setenv ("XDG_STATE_HOME", (home + "/state").c_str(), 1);
    }
    writeBacktraceOnFatalSignals();
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
