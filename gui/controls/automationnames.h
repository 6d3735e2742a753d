#pragma once
// The host-automation names a control's mapping menu offers. The program that hosts the editor installs its list
// (the plug-in's automation parameters); until one is installed there are none, and the menu offers none.

#include <juce_core/juce_core.h>

#include <functional>

namespace tubeforge
{
struct automationNameSource
{
    std::function<int()> count;
    std::function<juce::String (int)> name;
};

// Installs the source (an empty one removes it). Message thread.
void installAutomationNames (automationNameSource source);

int automationTypeCount();
// "Un-named automation type" when the index is out of range.
juce::String automationTypeName (int index);
} // namespace tubeforge
