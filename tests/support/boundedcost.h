#pragma once
// What a piece of work cost: its wall time and how far it raised the process's peak resident memory. Hostile inputs
// must be refused quickly and without a large allocation; a test runs the refusal through this and bounds both.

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

template <typename Work>
cost measureCost (Work&& work)
{
    const long before = peakResidentKilobytes();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    work();
    return { (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0, (peakResidentKilobytes() - before) / 1024 };
}
} // namespace tubeforge::test
