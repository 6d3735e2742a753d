/*
 * Lets the user choose folders for a plug-in scan, shows the scan's progress and reports files
 * that failed. pluginScanFolders hands the choice to startScan when it closes, which opens
 * pluginScanProgress around a new scan. That dialog polls the scan with its own timer and closes
 * itself when the scan has ended; closing it earlier cancels the scan. Both endings reach
 * pluginScanFinished through the scan's callback.
 */
#include "gui/options/pluginscandialogs.h"

#include "gui/dialogs/messageboxes.h"
#include "gui/options/knownpluginlist.h"

namespace tubeforge
{
namespace
{
void startScan (juce::Component* parent, const pluginScanFiles& files, const juce::FileSearchPath& folders,
                bool rescanAll, bool clearBlacklist)
{
    // The dialog takes ownership of the scan, and no pointer to either is kept here.
    new pluginScanProgress (parent, std::make_unique<pluginScan> (files, folders, rescanAll, clearBlacklist,
                                                                  &pluginScanFinished));
}
} // namespace

void pluginScanFinished (const juce::StringArray& failed)
{
    // Done before the early return, so the shared list is reloaded even when no file failed.
    jKnownPluginList::createSingleton();
    if (failed.isEmpty())
        return;
    juce::StringArray names;
    for (const auto& f : failed)
        names.add (juce::File::createFileWithoutCheckingPath (f).getFileName());
    showMessageBox ("Note that the following files appeared to be plugin files, but failed to load correctly:\n\n"
                    + names.joinIntoString (", "));
}

//======================================================================================================================
pluginScanFolders::pluginScanFolders (juce::Component* p, const pluginScanFiles& f)
    : jpseudomodaldialog (p, nullptr, "Select folders to scan...", "Rescan all...", "rescan", "Scan new...", "scannew",
                          "Cancel", ""),
      parent (p), files (f)
{
    // The words "rescan" and "scannew" passed to the base class above are the values beforeSend
    // compares; Cancel carries an empty one.
    folderList.setPath (pluginScan::lastFolders (files));
    addAndMakeVisible (folderList);
    centreInParent (520, 320);
}

void pluginScanFolders::resized()
{
    jpseudomodaldialog::resized();
    folderList.setBounds (getLocalBounds().reduced (10));
}

void pluginScanFolders::beforeSend (const juce::String& name, juce::var value, juce::var, juce::var)
{
    // Closing under another name leaves the choice empty, and no scan starts.
    const auto choice = name == "jControl" ? value.toString() : juce::String();
    const auto folders = folderList.getPath();
    if (choice == "scannew")
        startScan (parent, files, folders, false, false);
    else if (choice == "rescan")
    {
        // The answer may come after this dialog has gone, so the callback captures copies of the
        // files and folders, not this, and checks that the parent still exists.
        juce::Component::SafePointer<juce::Component> target (parent);
        const auto f = files;
        showOkCancelBox ("Do you also wish to rescan previously failed and blacklisted plug-ins?", "Yes", "No",
                         [target, f, folders] (bool yes) {
                             // Both answers start the rescan; "Yes" also clears the blacklist.
                             if (target != nullptr)
                                 startScan (target.getComponent(), f, folders, true, yes);
                         });
    }
}

//======================================================================================================================
pluginScanProgress::pluginScanProgress (juce::Component* parent, std::unique_ptr<pluginScan> s)
    : jpseudomodaldialog (parent, nullptr, "Scanning for plugins...", "Cancel", "cancel"), scan (std::move (s))
{
    centreInParent (500, 120);
    startTimer (100);
    // The search for files runs inside this call; the testing begins later, from the scan's timer.
    scan->start();
}

pluginScanProgress::~pluginScanProgress()
{
    stopTimer();
}

void pluginScanProgress::paint (juce::Graphics& g)
{
    g.setColour (findColour (juce::Label::textColourId));
    g.setFont (14.0f);
    g.drawFittedText ("Searching for possible plugin files.\nFiles that crashes or hangs will be blacklisted.\n"
                      "Testing: " + scan->getFileBeingTested(),
                      getLocalBounds().reduced (12), juce::Justification::centredLeft, 4);
    // The bar has a margin of 12 on both sides: at width 500 and progress 0.25 it is 476 * 0.25 =
    // 119 pixels long.
    g.fillRect (12, getHeight() - 10, (int) ((float) (getWidth() - 24) * scan->getProgress()), 4);
}

void pluginScanProgress::beforeSend (const juce::String&, juce::var, juce::var, juce::var)
{
    // Has no effect when the scan has already ended, as it has when the timer closes the dialog.
    scan->cancel();
}

void pluginScanProgress::timerCallback()
{
    repaint();
    if (! scan->isRunning())
    {
        // Stopped first, so that closing is requested only once.
        stopTimer();
        closeAsync ("Done");
    }
}
} // namespace tubeforge
