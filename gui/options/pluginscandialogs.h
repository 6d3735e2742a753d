#pragma once
// The dialogs of a plug-in scan over the editor. pluginScanFolders ("Select folders to scan..."): the folders of the
// last scan (or the formats' default places) to edit, and "Rescan all..." (asks whether the blacklist goes too),
// "Scan new..." (only files not yet on the list) or "Cancel". pluginScanProgress ("Scanning for plugins..."): the
// file being tested and "Cancel"; it owns the running scan and closes when it ends. Afterwards the shared plug-in
// list is reloaded, and files that looked like plug-ins but did not load are named in a message box.

#include "gui/dialogs/pseudomodaldialog.h"
#include "gui/options/pluginscan.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tubeforge
{
class pluginScanFolders : public jpseudomodaldialog
{
public:
    pluginScanFolders (juce::Component* parent, const pluginScanFiles& files);

    juce::FileSearchPathListComponent& getFolderList() { return folderList; }
    void resized() override;
    void beforeSend (const juce::String& name, juce::var value1, juce::var value2, juce::var value3) override;

private:
    juce::Component* parent;
    pluginScanFiles files;
    juce::FileSearchPathListComponent folderList;
};

class pluginScanProgress : public jpseudomodaldialog, private juce::Timer
{
public:
    pluginScanProgress (juce::Component* parent, std::unique_ptr<pluginScan> scan);
    ~pluginScanProgress() override;

    pluginScan& getScan() { return *scan; }
    void paint (juce::Graphics& g) override;
    void beforeSend (const juce::String& name, juce::var value1, juce::var value2, juce::var value3) override;

private:
    void timerCallback() override;

    std::unique_ptr<pluginScan> scan;
};

// Reloads the shared list and names the files that failed to load (the end of every scan the editor starts).
void pluginScanFinished (const juce::StringArray& failedFiles);
} // namespace tubeforge
