#pragma once
// The plug-ins of other makers that a hosted module may load: the entries that the plug-in scan wrote into the data
// folder's list files ("VST_plugins_64bit.xml", "AU_plugins_64bit.xml"), minus every file on the do-not-use list
// ("ignore_plugins_64bit.xml"). A state only names a plug-in; it is loaded only when it is one of these, so a
// preset can never make the program load a binary of its own choosing.

#include <juce_audio_processors/juce_audio_processors.h>

namespace tubeforge
{
struct hostedPluginList
{
    juce::Array<juce::PluginDescription> types;
    juce::StringArray ignoredFiles;

    // Adds the "PLUGIN" entries of a list file's text (root "KNOWNPLUGINS"); false when the text is no such list.
    bool addKnownPlugins (const juce::String& xmlText);
    // Adds the files of a do-not-use file's text (root "IGNOREPLUGINS", "PLUGIN" elements with "file").
    bool addIgnoredFiles (const juce::String& xmlText);

    // The list files of a data folder. Files that are missing, too large, not regular or damaged count as empty.
    static hostedPluginList read (const juce::File& dataFolder);
    // A list file of the data folder ("VST_plugins_", "AU_plugins_" or "ignore_plugins_") for this build's width.
    static juce::File listFile (const juce::File& dataFolder, const juce::String& prefix);

    // The entry a stored identifier names: JUCE's identifier string of a listed entry, or the file of a listed
    // entry. Null, with a message naming the identifier, when the plug-in is not listed or is on the do-not-use list.
    const juce::PluginDescription* find (const juce::String& identifier, juce::String& message) const;
};
} // namespace tubeforge
