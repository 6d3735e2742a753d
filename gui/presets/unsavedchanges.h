#pragma once
// Loading a preset over a rig with unsaved changes (turned controls, a learnt profile, modules added or taken away)
// asks first: "Load" loads the other preset and the changes are lost, anything else keeps the rig as it plays. A rig
// without changes loads at once. The answer touches the engine only while the component that asked is still there
// (an editor's components go before its engine).

#include "engine/engine.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tubeforge
{
// The question's text, naming the preset that plays and the one asked for.
juce::String unsavedChangesQuestion (const juce::String& playing, const juce::String& wanted);

// Loads the preset (bank and preset ids) into the engine, asking first when the rig has unsaved changes.
void loadPresetAskingFirst (juce::Component& asker, jcEngine& engine, const juce::String& bankId,
                            const juce::String& presetId);

// Steps to the preset that far from the current one in its bank, asking first as a load does. A step past either
// end of the bank does nothing.
void stepPresetAskingFirst (juce::Component& asker, jcEngine& engine, int step);
} // namespace tubeforge
