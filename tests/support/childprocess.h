#pragma once
// Child processes of a test (a virtual X server, a JACK server, the program, jalv), started from an argument vector
// with the test's environment and stopped by their process id. Their output goes to a log file the test can print
// when something fails, or is discarded.

#include <juce_core/juce_core.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tubeforge::test
{
// A process started from an argument vector and stopped by its id. With a log file its standard output and error go
// there; with keepInputOpen its standard input is a pipe that stays open until it is stopped (jalv ends at the end of
// its input).
class process
{
public:
    explicit process (const std::vector<std::string>& args, const juce::File& log = {}, bool keepInputOpen = false)
        : logFile (log)
    {
        int fds[2] { -1, -1 };
        if (keepInputOpen && pipe (fds) != 0)
            return;
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back (const_cast<char*> (a.c_str()));
        argv.push_back (nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        if (keepInputOpen)
        {
            posix_spawn_file_actions_adddup2 (&actions, fds[0], 0);
            posix_spawn_file_actions_addclose (&actions, fds[1]);
        }
        const auto path = log == juce::File() ? std::string ("/dev/null") : log.getFullPathName().toStdString();
        posix_spawn_file_actions_addopen (&actions, 1, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        if (posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
        if (keepInputOpen)
        {
            close (fds[0]);
            input = fds[1];
        }
    }
    ~process() { stop(); }
    process (const process&) = delete;
    process& operator= (const process&) = delete;

    bool started() const { return pid > 0 || status != -1; }
    pid_t id() const { return pid; }
    bool running()
    {
        if (pid <= 0)
            return false;
        if (waitpid (pid, &status, WNOHANG) == 0)
            return true;
        pid = -1;
        return false;
    }

    // SIGTERM, then SIGKILL after `graceSeconds`; the wait status.
    int stop (int graceSeconds = 10)
    {
        if (input >= 0)
            close (input), input = -1;
        if (pid <= 0)
            return status;
        kill (pid, SIGTERM);
        for (int i = 0; i < 10 * graceSeconds; ++i)
        {
            if (waitpid (pid, &status, WNOHANG) != 0)
            {
                pid = -1;
                return status;
            }
            juce::Thread::sleep (100);
        }
        kill (pid, SIGKILL);
        waitpid (pid, &status, 0);
        pid = -1;
        return status;
    }

    // Writes text to its standard input (started with keepInputOpen); false when it could not be written whole.
    bool send (const juce::String& text)
    {
        const auto bytes = text.toStdString();
        return input >= 0 && ::write (input, bytes.data(), bytes.size()) == (ssize_t) bytes.size();
    }

    // What it has written so far, and whether it still runs (for a failing assertion's message).
    juce::String report()
    {
        const bool alive = running();
        juce::String text = alive ? "(still running)\n" : "(ended, wait status " + juce::String (status) + ")\n";
        if (logFile != juce::File())
            text << logFile.loadFileAsString().getLastCharacters (6000);
        return text;
    }

private:
    juce::File logFile;
    pid_t pid = -1;
    int input = -1;
    int status = -1;
};

// A virtual X server (Xvfb) on a display number of its own: the numbers from 500 + the process id modulo 300 upward,
// above the ones the GUI tests' own servers take (100 to 489, tests/support/virtualdisplay.sh). It counts as
// ready once its socket exists; a number another server took meanwhile makes it try the next.
class virtualDisplay
{
public:
    // screen: the size and depth of its one screen, as Xvfb takes it ("1920x1080x24").
    explicit virtualDisplay (const juce::File& log = {}, const std::string& screen = "1600x1200x24")
    {
        int number = 500 + (int) (getpid() % 300);
        for (int tries = 0; tries < 20 && server == nullptr; ++tries, ++number)
        {
            while (juce::File ("/tmp/.X" + juce::String (number) + "-lock").exists())
                ++number;
            auto candidate = std::make_unique<process> (
                std::vector<std::string> { "Xvfb", ":" + std::to_string (number), "-screen", "0", screen,
                                           "-nolisten", "tcp" },
                log);
            const juce::File socket ("/tmp/.X11-unix/X" + juce::String (number));
            // Up to 30 s: a loaded machine starts it slowly.
            for (int wait = 0; wait < 300 && candidate->running() && ! socket.exists(); ++wait)
                juce::Thread::sleep (100);
            if (candidate->running() && socket.exists())
            {
                server = std::move (candidate);
                name = ":" + std::to_string (number);
            }
        }
    }

    bool ready() const { return server != nullptr; }
    // ":N", for DISPLAY.
    std::string name;

private:
    std::unique_ptr<process> server;
};

} // namespace tubeforge::test
