#pragma once
// The main of the GUI benchmarks: JUCE's GUI initialised around Google Benchmark's runner (the default look and
// feel, fonts and images need it).

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace tubeforge::bench
{
inline int runGuiBenchmarks (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
} // namespace tubeforge::bench
