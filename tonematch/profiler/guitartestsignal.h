#pragma once
// The profiler's test signal: a guitar recorded without amplifier, "profiles/tmx2_templates/test.opus" in the data
// folder. When the player names the guitar that will feed the amplifier (a ".tmxprofile" of the input tone matching
// in "profiles/input_options"), the stock signal is filtered to that guitar's spectrum and cached beside it as
// "test.opus.<name>.wav" (96 kHz mono 24-bit).

#include <juce_core/juce_core.h>

namespace tubeforge::tonematch
{
// The rate of the rendered variant.
constexpr double guitarSignalRate = 96000.0;

juce::File stockTestSignal();
// The input profile of a guitar; File() for a name that is not a safe file name.
juce::File guitarProfileFile (const juce::String& name);

// The choice the profiler's parameters "bUsesGuitarProfile" and "cGuitarProfile" hold; test-signal lookup may clear
// it (a name that is empty, begins with "<" or names no profile any more).
struct guitarChoice
{
    bool usesProfile = false;
    juce::String name;
};

// The file to play: the stock signal, or the guitar's variant (rendered first when it is missing or forced; the path
// is returned even when the rendering failed, so that the caller's load reports it).
juce::File testSignalFile (guitarChoice& choice, bool forceRender);

// Filters testFile to the spectrum of profileFile and writes outputFile in one step.
juce::Result renderGuitarTestSignal (const juce::File& testFile, const juce::File& outputFile,
                                     const juce::File& profileFile);
} // namespace tubeforge::tonematch
