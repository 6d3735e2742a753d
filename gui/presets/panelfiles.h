#pragma once
// The panel files of the preset manager. Each row, strip and the dialog's panel reads its file from the GUI archive;
// a GUI archive without the file gets the built-in layout of the same name (a plain text row with text buttons), so
// the manager works on a data folder whose GUI content does not carry the preset manager's panels yet. The map names
// the code relies on are the same in both.

#include <juce_gui_basics/juce_gui_basics.h>

namespace tubeforge
{
class jControlPanel;

// The built-in text of a panel file ("" for a name that has none).
juce::String builtinPresetPanelText (const juce::String& fileName);

// Loads the panel from the GUI archive's file, else from the built-in text. True when the panel got a size.
bool loadPresetPanel (jControlPanel& panel, const juce::String& fileName);

// Registers `listener` as mouse listener of every child of `parent`, nested children included.
void listenToAllChildren (juce::Component& parent, juce::MouseListener& listener);
} // namespace tubeforge
