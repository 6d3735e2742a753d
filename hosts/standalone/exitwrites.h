#pragma once
// What the stand-alone program writes when it ends: the live preset and the device set-up. Every write is checked.
// One that fails (a full or read-only disk) is kept aside, under the same file name, in a folder of its own below
// "$XDG_STATE_HOME/tubeforge4/kept" (~/.local/state when XDG_STATE_HOME is unset), and the user is told what was not
// saved, why, and where it was kept: at once, and at the next start as long as a kept folder was not told.

#include <juce_core/juce_core.h>

#include <vector>

namespace tubeforge
{
struct exitWrite
{
    juce::File target;
    juce::MemoryBlock bytes;
};

// "$XDG_STATE_HOME/tubeforge4/kept".
juce::File keptAsideFolder();

// Writes each file; what fails is kept aside. Gives what to tell the user, empty when every write was done.
juce::String writeAtExit (const std::vector<exitWrite>& writes);

// What earlier exits kept aside and that has not been told yet, for the user (empty when nothing); each kept folder
// told is marked so, and is not told again.
juce::String keptAtAnEarlierExit();
} // namespace tubeforge
