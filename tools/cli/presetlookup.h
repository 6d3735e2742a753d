#pragma once
// The presets of the data folder by the names a user sees: "BANK/NAME", or NAME alone when only one bank has it.

#include <juce_core/juce_core.h>

#include <vector>

namespace tubeforge::cli
{
struct namedPreset
{
    juce::String bankId, presetId, bankName, presetName;
    bool isFactory = false;
};

// Every preset of every bank, in the order the preset manager shows them.
std::vector<namedPreset> listNamedPresets();

// The preset a name stands for (names compare ignoring case). False with the reason in `problem` when none or more
// than one preset has the name.
bool findNamedPreset (const juce::String& name, namedPreset& found, juce::String& problem);
} // namespace tubeforge::cli
