#pragma once
// A child process of a test (a virtual X server, a JACK server, the program), started from an argument vector with
// its output discarded, and stopped by its process id.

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
// there; with keepInputOpen its standard input is a pipe that stays open while it runs (jalv ends at the end of its
// input).
class process
{
public:
    explicit process (const std::vector<std::string>& args, const juce::File& log = {}, bool keepInputOpen = false)
    {
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back (const_cast<char*> (a.c_str()));
        argv.push_back (nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        int fds[2] { -1, -1 };
        if (keepInputOpen && pipe (fds) == 0)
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
        if (fds[0] >= 0)
            close (fds[0]);
        input = fds[1];
    }
    ~process()
    {
        stop();
        if (input >= 0)
            close (input);
    }
    bool started() const { return pid > 0; }
    bool running()
    {
        if (pid <= 0)
            return false;
        int status = 0;
        return waitpid (pid, &status, WNOHANG) == 0;
    }
    void stop()
    {
        if (pid <= 0)
            return;
        kill (pid, SIGTERM);
        for (int i = 0; i < 50; ++i)
        {
            int status = 0;
            if (waitpid (pid, &status, WNOHANG) != 0)
            {
                pid = -1;
                return;
            }
            juce::Thread::sleep (100);
        }
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
        pid = -1;
    }

private:
    pid_t pid = -1;
    int input = -1;
};

} // namespace tubeforge::test
