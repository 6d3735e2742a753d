#pragma once
// Module presets: one module's settings in a file of its own, "<data folder>/module presets/<module name>/<preset
// name>.t4module", holding exactly one record of the state record stream (the module's tree with
// "MODULE_FRIENDLY_NAME" and "ChannelsInUse", and the circuits' stored data). Saving and loading are the engine's
// `presetEngine::saveModulePreset` and `presetEngine::loadModulePreset`.

#include <juce_core/juce_core.h>

namespace tubeforge
{
constexpr const char* modulePresetExtension = ".t4module";

// "<data folder>/module presets/<module name>", or File() when the module name is not a safe path id.
juce::File modulePresetFolder (const juce::String& moduleName);

// The file of a module preset, or File() when either name is not a safe path id.
juce::File modulePresetFile (const juce::String& moduleName, const juce::String& presetName);
} // namespace tubeforge
