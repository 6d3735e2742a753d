#pragma once
// What the hostile-program tests look at: the messages about a program, and the program processes this test
// process runs.

#include "tests/engine/enginefixture.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tubeforge::test
{
// The messages about the program so far, after waiting up to `seconds` for the first one.
inline juce::StringArray programMessages (engineWorld& world, double seconds)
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

// A process as /proc tells it.
struct processInfo
{
    bool exists = false;
    char state = 0;
    int parent = 0;
    long ticks = 0;  // processor time, user and system
    std::string name;
};

inline processInfo readProcess (int pid)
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
inline std::vector<int> helpersOf (int host)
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

inline bool gone (int pid)
{
    const auto info = readProcess (pid);
    return ! info.exists || info.state == 'Z' || info.state == 'X';
}

inline std::vector<int> programProcesses()
{
    std::vector<int> running;
    for (const int pid : helpersOf ((int) getpid()))
        if (! gone (pid))
            running.push_back (pid);
    return running;
}

// Whether the program processes of this test process still run.
inline bool isRunningProgram (engineWorld&)
{
    return ! programProcesses().empty();
}
} // namespace tubeforge::test
