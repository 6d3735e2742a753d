#pragma once
// The data folder, the GUI archive chosen in it, single-value settings files and the process-wide unique ids.

#include "storage/archive.h"

#include <juce_core/juce_core.h>

namespace tubeforge
{
// The data folder in effect (platform/datafolder.h), as a path without trailing separator. Every storage path
// starts here.
juce::String dataFolderPath();
juce::File dataFolder();

// Once per process (later calls return at once once a data folder was found): checks the data folder and chooses
// the GUI archive, the folder "gui/tubeforge 4" or else the packed archive "gui/tubeforge 4.sa". Failures are told
// to the user and do not stop the start-up. Returns true when the data folder exists and the GUI data is valid.
bool initDataFolder();

// The GUI archive chosen by initDataFolder, or null. Lives until the process ends; never owned by a caller.
jSimpleArchive* guiArchive();

// Single-value settings: the file <data folder>/<name>.txt holds the value as text (UTF-8, nothing else); flags
// are "true" and "false". A missing or empty file means "not set". Every operation holds one process-wide lock.
// A name that is not a safe path id (checkPathId) is never used as a file: loads give the default, saves fail.
// Saves replace the file through a temporary file; on failure the old value stays and the result says why.
juce::Result saveSettingText (const juce::String& name, const juce::String& text);
juce::Result saveSettingBool (const juce::String& name, bool value);
juce::String loadSettingText (const juce::String& name, const juce::String& defaultText);
double loadSettingDouble (const juce::String& name, double defaultValue); // 0 for text that is no number
bool loadSettingBool (const juce::String& name, bool defaultValue);       // true exactly for "true", any case

// 1, 2, 3, ... within this process; safe from any thread.
int nextUniqueId();

// Test support: forgets the data folder check and the GUI archive so that initDataFolder runs again.
void resetDataFolderForTesting();
} // namespace tubeforge
