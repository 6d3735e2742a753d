#pragma once
// The factory presets as a host's programs (the VST3's program list, the LV2's presets in the bundle): every preset
// of the factory folder's packed banks, banks in file-name order and each bank's presets in its own order. The list
// depends on the installation only, never on the user's data folder or order of banks, so the LV2 presets written
// into the bundle when it is built name the same presets wherever the bundle is installed.

#include <juce_core/juce_core.h>

#include <vector>

namespace tubeforge
{
struct factoryProgram
{
    juce::File bank;     // the packed bank (".sa") of the factory folder
    juce::String id;     // the preset's id in the bank
    juce::String name;   // the preset's name, as the preset manager shows it
};

// The factory programs of the factory folder; read once per process (an empty list when there is no factory folder).
const std::vector<factoryProgram>& factoryPrograms();

// The state stream of a program; false when it cannot be read.
bool readFactoryProgram (const factoryProgram& program, juce::MemoryBlock& state);
} // namespace tubeforge
