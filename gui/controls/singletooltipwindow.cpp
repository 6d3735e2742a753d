/*
 * Holds the tooltip window through a static weak reference, which reads as null once the window is
 * deleted, so ensure() can then create a new one.
 */
#include "gui/controls/singletooltipwindow.h"

namespace tubeforge
{
namespace
{
juce::WeakReference<singleTooltipWindow>& currentWindow()
{
    static juce::WeakReference<singleTooltipWindow> window;
    return window;
}
} // namespace

singleTooltipWindow::singleTooltipWindow() : juce::TooltipWindow (nullptr, 250)
{
}

singleTooltipWindow::~singleTooltipWindow() = default;

void singleTooltipWindow::ensure()
{
    // Only looks the message manager up, so that calling this too early does not create one.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || ! mm->isThisTheMessageThread())
        return;
    if (currentWindow().get() == nullptr)
        currentWindow() = new singleTooltipWindow();
}

singleTooltipWindow* singleTooltipWindow::current()
{
    return currentWindow().get();
}
} // namespace tubeforge
