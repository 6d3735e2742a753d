#pragma once
// Opening the files that presets, states, modules and the data folder name. A name stored in a file is outside
// input: it must not lead out of its root folder, and what it names must be a regular file of a bounded size. A FIFO
// or a device is refused before it is opened (opening a FIFO for reading waits for a writer; /dev/zero never ends).

#include <juce_core/juce_core.h>

#include <memory>

namespace tubeforge
{
// The largest settings or options file read (a few kilobytes in practice).
constexpr juce::int64 maxSettingsFileBytes = 4 * 1024 * 1024;
// The largest state stream read from a file (a preset with every module and hosted plug-in state).
constexpr juce::int64 maxStateFileBytes = 256 * 1024 * 1024;

// Fails, naming the file and the reason, unless the file (after following links) is a regular file of at most
// maxBytes bytes. Nothing is opened.
juce::Result checkRegularFile (const juce::File& file, juce::int64 maxBytes);

// Opens a file checked as above. The descriptor is opened without blocking and checked again once open, so a file
// swapped for a FIFO after the check cannot hang the caller. Null, with the reason in result, on any failure.
std::unique_ptr<juce::InputStream> openRegularFile (const juce::File& file, juce::int64 maxBytes, juce::Result& result);

// Reads a whole checked file.
juce::Result readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& out);
juce::Result readRegularTextFile (const juce::File& file, juce::int64 maxBytes, juce::String& out);

// The file that a stored name (such as "cabs/8808 2x12 Combo") names below root. Leading separators are ignored
// (stored names are relative to root even when written "/cabs/..."), "\" counts as "/". Refused: "." and ".."
// components, control characters, and a name that leaves root through a symbolic link that exists on the way.
juce::Result resolveStoredName (const juce::File& root, const juce::String& name, juce::File& result);

// A stored name for a message: control characters replaced, at most 200 characters.
juce::String printableName (const juce::String& name);
} // namespace tubeforge
