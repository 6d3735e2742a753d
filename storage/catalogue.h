#pragma once
// The module catalogue: every packed module archive below "<data folder>/modules" with what its "meta.xml" says.
// Filled once per process, sorted by path so that the order does not depend on the file system, then only read.

#include "storage/archive.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace tubeforge
{
struct moduleentry
{
    juce::String uuid;        // "meta.xml" attribute "UUID"
    juce::String path;        // full path of the archive file
    juce::String name;        // "name"
    juce::String description; // "description"
    juce::StringArray categories; // "categories", split at "|" (not inside double quotes)
    bool hasGuiPedal = false;     // the archive holds "gui_pedal.xml"
    bool hasGuiRack = false;      // the archive holds "gui_rack.xml"
    juce::int32 resamplePreference = 0; // "resample_preference"
    bool disableWhenOutputTmx = false;  // "bDisableWhenOutputTMX"
};

// Scans "<data folder>/modules" and its sub-folders for "*.sa" once per process; later calls do nothing.
// Archives without a readable "meta.xml" are left out.
void scanModuleCatalogue();

// A new archive on the first module with this uuid (ignoring case), with the GUI archive as parent; null when the
// uuid is not listed. Not checked for validity. Belongs to the caller.
std::unique_ptr<jSimpleArchive> openModuleArchive (const juce::String& uuid);

// Copies of the LAST entry whose name / uuid matches (ignoring case); an empty entry when none does.
moduleentry findModuleByName (const juce::String& name);
moduleentry findModuleByUuid (const juce::String& uuid);

// The entry at index, or null outside 0 .. count - 1.
const moduleentry* getModuleAt (int index);
int getModuleCount();

// The uuid / name of the FIRST matching entry; "" when none matches.
juce::String getModuleUuidByName (const juce::String& name);
juce::String getModuleNameByUuid (const juce::String& uuid);

// The first entry with this uuid lists the category (ignoring case); false when no entry has the uuid.
bool moduleHasCategory (const juce::String& uuid, const juce::String& category);

// Test support: empties the catalogue so that the next scan runs again.
void resetModuleCatalogueForTesting();

// The module archives of the last scan whose enciphered "meta.xml" did not decipher (a wrong archive key); the scan
// tells the user once.
juce::StringArray undecipherableModuleArchives();
} // namespace tubeforge
