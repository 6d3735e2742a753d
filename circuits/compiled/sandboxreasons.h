#pragma once
// How messages name a circuit program's command, and why its process ended.

#include <juce_core/juce_core.h>

namespace tubeforge
{
// The program's function a command runs ("processMono"), or "the program".
const char* sandboxCommandName (int command);

// Why a child ended, from its wait status ("it used too much processor time").
juce::String sandboxEndReason (int status);
} // namespace tubeforge
