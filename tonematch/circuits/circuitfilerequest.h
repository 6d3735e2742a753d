#pragma once
// The file choices of the tone-matching circuits: a request for the open editor's chooser, starting in the folder
// kept in a setting, answered to the circuit as parameterChanged (answer name, the chosen path; empty when
// cancelled).

#include "framework/realtimeitems.h"

namespace tubeforge
{
class II_module;
}

namespace tubeforge::tonematch
{
// The request: its title, patterns ("*.wav;*.ogg"), save or open (an open one plays the selection on request), and
// the folder of the setting folderSetting (the user's documents folder when the setting holds no absolute path).
realtimeItemHost::fileRequest circuitFileRequest (const char* answer, const char* title, const char* folderSetting,
                                                  const char* patterns, bool save);

// Hands the request to the open editor of the module's engine; false when no editor is open.
bool askEditorForFile (II_module* module, II_circuit* owner, const realtimeItemHost::fileRequest& request);
} // namespace tubeforge::tonematch
