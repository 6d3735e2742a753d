#pragma once
// Where the data folder is. The program reads it from the environment variable TUBEFORGE_DATA_DIR, else from the
// one-line file $XDG_CONFIG_HOME/tubeforge4/datafolder (~/.config when XDG_CONFIG_HOME is unset), else it uses the
// factory data folder that the build produced.

#include <juce_core/juce_core.h>

namespace tubeforge
{
struct dataFolderLocation
{
    // The data folder in effect (no trailing separator). Never empty: the factory folder is the last resort.
    static juce::File get();

    // The factory data folder packed by the build (build/data).
    static juce::File factory();

    // The default preset (the state stream "default_preset.dat") of the data folder in effect, else the factory
    // data folder's; a file that does not exist when neither has one. `tubeforge-cli render` renders through it
    // when no state is named, and a fresh plug-in instance starts with it.
    static juce::File defaultPreset();

    // The file that names the data folder: $XDG_CONFIG_HOME/tubeforge4/datafolder.
    static juce::File settingFile();

    // Test double: while set, get() answers this folder whatever the environment says. An empty File clears it.
    static void setOverride (const juce::File& folder);
};
} // namespace tubeforge
