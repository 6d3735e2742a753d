#pragma once
// What a piece of work cost: the processor time it took (this process's threads and the child processes it waited
// for) and how far it raised the process's peak resident memory. Hostile inputs must be refused quickly and without
// a large allocation; a test runs the refusal through this and bounds both. Processor time, not wall time: on a
// machine busy with other work a refusal waits for a core, which costs it wall time but no processor time.

#include <juce_core/juce_core.h>

#include <sys/resource.h>

namespace tubeforge::test
{
struct cost
{
    double seconds = 0.0;
    long peakGrowthMegabytes = 0;

    // The time a refusal may take: a refusal itself takes milliseconds, and the bounds only catch work that goes
    // through what a hostile file claims (gigabytes, millions of entries, which take far longer), with room for a
    // machine busy with the whole test suite. A command started for the refusal also loads its data folder.
    static constexpr double quickSeconds = 5.0;
    static constexpr double quickCommandSeconds = 30.0;
};

inline long peakResidentKilobytes (int who = RUSAGE_SELF)
{
    rusage usage {};
    getrusage (who, &usage);
    return usage.ru_maxrss;
}

// Processor seconds (user and system) spent so far by this process and by its children that were waited for.
inline double processorSeconds()
{
    double total = 0.0;
    for (const int who : { RUSAGE_SELF, RUSAGE_CHILDREN })
    {
        rusage usage {};
        getrusage (who, &usage);
        total += (double) usage.ru_utime.tv_sec + (double) usage.ru_utime.tv_usec * 1e-6
                 + (double) usage.ru_stime.tv_sec + (double) usage.ru_stime.tv_usec * 1e-6;
    }
    return total;
}

template <typename Work>
cost measureCost (Work&& work)
{
    const long before = peakResidentKilobytes();
    const double start = processorSeconds();
    work();
    return { processorSeconds() - start, (peakResidentKilobytes() - before) / 1024 };
}
} // namespace tubeforge::test
