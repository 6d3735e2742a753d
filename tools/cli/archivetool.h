#pragma once
// Whole-archive operations for tools and the build: pack a folder, list, unpack safely, verify.

#include "storage/archive.h"

#include <juce_core/juce_core.h>

namespace tubeforge
{
// A name as a listing shows it: control characters (C0, DEL, C1) become escapes ("\n", "\t", "\r", "\x1b",
// "\u009b"), so that a name can't move the cursor, clear the terminal or fake further lines.
juce::String printableEntryName (const juce::String& name);

// Packs every file below folder (hidden ones included, links not followed) into a packed archive whose directory
// lists the relative paths in sorted order. The archive itself is left out when it lies inside the folder. Fails,
// writing nothing, when a relative path is not a safe entry name or too long for the format.
juce::Result packFolder (const juce::File& folder, const juce::File& archiveFile);

// The entries of a packed archive in directory order; fails with the archive's own error when it is not readable.
// An entry's enciphered flag is reported as the reader applies it (never for versions 1 and 2).
juce::Result listArchive (const juce::File& archiveFile, int& version, std::vector<archiveentry>& entries);

// Unpacks a packed archive into folder (see jSimpleArchive::extractAll: nothing changes unless everything works).
juce::Result unpackArchive (const juce::File& archiveFile, const juce::File& folder);

// Checks a packed archive: header, directory, the stored digest (versions 3 and 4), that every entry can be read,
// has a safe name and that no name repeats another (ignoring case). report receives one line per finding.
juce::Result verifyArchive (const juce::File& archiveFile, juce::StringArray& report);
} // namespace tubeforge
