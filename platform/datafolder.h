#pragma once
// Where the data folder is.
//
// The factory data folder (modules, GUI, impulses, the default preset) is what an installation ships; it may be
// read-only and nothing is ever written into it. It is found, in this order: TUBEFORGE_FACTORY_DATA_DIR; next to the
// running binary, the program's or the plug-in's ("share/tubeforge4" in the installation prefix, found by walking up
// from the binary's real folder, so P/bin, P/lib/lv2/tubeforge4.lv2 and P/lib/vst3/tubeforge4.vst3/Contents/x86_64-linux
// all find P/share/tubeforge4); else, for a binary of a build tree (a folder above it holds the build tree's marker
// file), the build tree's "data". No path is compiled in: an installed binary finds its installation only.
//
// The data folder in effect, which the program reads and writes: TUBEFORGE_DATA_DIR, else the one-line file
// $XDG_CONFIG_HOME/tubeforge4/datafolder (~/.config when XDG_CONFIG_HOME is unset), else the user's data folder
// $XDG_DATA_HOME/tubeforge4 (~/.local/share when XDG_DATA_HOME is unset). Whichever it is, the data folder holds
// what the user makes (presets, banks, settings, the live preset and devices, plug-in lists) and mirrors the factory
// folder: each factory folder is a folder there and each factory file a symbolic link to the factory's file, kept in
// step once per process, so everything reads as if from one folder while every write lands in the user's folder
// (files are replaced through temporary files, which replaces a link rather than writing through it).

#include <juce_core/juce_core.h>

namespace tubeforge
{
struct dataFolderLocation
{
    // The data folder in effect (no trailing separator). Never empty.
    static juce::File get();

    // The factory data folder (see above).
    static juce::File factory();

    // The factory data folder of an installation prefix that holds the binary, or File() when the binary does not
    // lie in one. Searches the binary's folder (its real place, links resolved) and up to six folders above it for
    // "share/tubeforge4" holding "gui".
    static juce::File factoryBeside (const juce::File& binary);

    // The file a build tree holds at its top (the build writes it), by which its own binaries find its data folder
    // and helper programs.
    static constexpr const char* buildTreeMarker = "tubeforge4-build-tree";

    // The build tree the binary lies in (the folder above it holding the marker, links resolved), or File().
    static juce::File buildTreeOf (const juce::File& binary);
    // The build tree of the running binary (the program, or the plug-in's library inside a host), or File().
    static juce::File buildTree();

    // The folders the factory data folder was looked for in, in order (for a message that says where).
    static juce::StringArray factorySearched();

    // The user's data folder: $XDG_DATA_HOME/tubeforge4 (not created here).
    static juce::File user();

    // Brings the user's data folder in step with the factory folder: creates its folders and links the factory's
    // files that it lacks (or that link elsewhere), and removes links whose target has gone. Files of the user's own
    // are never touched. False when the folder could not be made.
    static bool mirrorFactory (const juce::File& userFolder, const juce::File& factoryFolder);

    // The default preset (the state stream "default_preset.dat") of the data folder in effect, else the factory
    // data folder's; a file that does not exist when neither has one. `tubeforge-cli render` renders through it
    // when no state is named, and a fresh plug-in instance starts with it.
    static juce::File defaultPreset();

    // The file that names the data folder: $XDG_CONFIG_HOME/tubeforge4/datafolder.
    static juce::File settingFile();

    // mirrorFactory once per process for each pair of folders; true when the folder is there and mirrored.
    static bool mirroredOnce (const juce::File& folder, const juce::File& factoryFolder);

    // Test double: while set, get() answers this folder whatever the environment says. An empty File clears it.
    static void setOverride (const juce::File& folder);
};
} // namespace tubeforge
