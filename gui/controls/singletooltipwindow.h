#pragma once
// The program's one tooltip window: every tooltip of every editor in the process shows in it. It has no parent
// component, waits 250 ms before it shows a tip, and is deleted by the framework at shut-down, never by a processor
// or an editor.

#include <juce_gui_basics/juce_gui_basics.h>

namespace tubeforge
{
class singleTooltipWindow : public juce::DeletedAtShutdown, public juce::TooltipWindow
{
public:
    singleTooltipWindow();
    ~singleTooltipWindow() override;

    // Creates the window when the process has none (or its window is gone). Message thread only; elsewhere it does
    // nothing.
    static void ensure();

    // The current window, or null.
    static singleTooltipWindow* current();

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (singleTooltipWindow)
    JUCE_DECLARE_NON_COPYABLE (singleTooltipWindow)
};
} // namespace tubeforge
