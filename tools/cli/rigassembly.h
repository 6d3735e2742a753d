#pragma once
// The rig of an offline run: named modules put into chain A of an engine and their settings applied, as
// `tubeforge-cli render` and the factory bank builder do it.

#include <juce_core/juce_core.h>

#include <iosfwd>

namespace tubeforge
{
class jcEngine;
}

namespace tubeforge::cli
{
// Inserts the modules (names or UUIDs of the catalogue) into chain A in order: pedals go on the board, rack units
// into the amp rack and effects into the effects rack, where the editor shows them; once a module went into a later
// rack the rest follow it there, so the order stays. Then applies the settings, "MODULE:PARAM=VALUE" each ("global"
// as MODULE for engine settings). Returns 0, or the exit code after telling err (prefixed with the command's name)
// why: 1 for a module that is missing or cannot be inserted, 2 for a malformed or refused setting.
int assembleRig (jcEngine& engine, const juce::StringArray& modules, const juce::StringArray& settings,
                 const juce::String& command, std::ostream& err);

// Sets the quality mode of rig modules as their menu does, "MODULE=MODE" each, MODE one of "never" (never resample),
// "upsample", "downsample" or "default". Returns 0, 1 for a module not in chain A, 2 for an unknown mode.
int applyQualityModes (jcEngine& engine, const juce::StringArray& qualities, const juce::String& command,
                       std::ostream& err);
} // namespace tubeforge::cli
