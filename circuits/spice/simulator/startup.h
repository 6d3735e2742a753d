#pragma once
// The simulator's start-up without anybody else's scripts.
//
// While ngSpice_Init runs, ngspice 39 reads and runs, as simulator commands (shell commands and code-model loading
// among them): "spinit" from the folder named by SPICE_SCRIPTS (else its installed one), then ".spiceinit" from the
// working directory or, only when there is none there, ".spiceinit" from the home folder of the user account (taken
// from the password database: HOME does not change it). Loading the library (dlopen) reads nothing.

#include <juce_core/juce_core.h>

#include <functional>

namespace tubeforge::spice_detail
{
// Runs `initialise`, the ngSpice_Init call of a freshly loaded library copy, so that the only start-up scripts the
// simulator finds are empty ones of our own: SPICE_SCRIPTS is set to "." once per process, and `initialise` runs on
// a thread of its own whose working directory, unshared from the process's, is a new private folder holding an empty
// "spinit" and an empty ".spiceinit" (so the home folder is never looked at). The folder is removed afterwards.
// Where the system refuses a thread its own working directory, the process's working directory is switched to the
// folder for the duration of the call and then restored. False with `error` set, without calling `initialise`, when
// the folder cannot be made or entered. Call it for every library copy, under the simulator lock.
bool runSimulatorStartUp (const std::function<void()>& initialise, juce::String& error);
} // namespace tubeforge::spice_detail
