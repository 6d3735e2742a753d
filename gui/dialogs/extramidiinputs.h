#pragma once
// MIDI inputs that the audio devices dialog lists beside the system's (the stand-alone program's JACK MIDI port): the
// program installs them while they exist. Each has a name and its enablement, read and flipped through the program.
// Message thread only.

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace tubeforge
{
struct extraMidiInput
{
    juce::String name;
    std::function<bool()> isEnabled;
    std::function<void (bool)> setEnabled;
};

inline std::vector<extraMidiInput>& extraMidiInputs()
{
    static std::vector<extraMidiInput> inputs;
    return inputs;
}
} // namespace tubeforge
