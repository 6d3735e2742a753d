#pragma once
// The file choice of a panel's file selector control: a tree of a folder of the data folder (subfolders and the files
// that match the control's wildcards, read on a background thread). Each selection of an existing file says
// ("file", path relative to the folder, full path, folder path + "/" + relative path) to the listener and leaves the
// dialog open; "DONE" says "Done". A folder missing under the data folder gives an empty tree. Whoever opened it may
// show a message below the tree (setMessage). Message thread only.

#include "framework/genericlistener.h"
#include "gui/dialogs/pseudomodaldialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tubeforge
{
class jcontrolfileselector_expanded : public jpseudomodaldialog, private juce::FileBrowserListener
{
public:
    jcontrolfileselector_expanded (const juce::String& folder, const juce::String& wildcards, juce::Component* parent,
                                   genericlistener* listener);
    ~jcontrolfileselector_expanded() override;

    juce::FileTreeComponent& getFileTree() { return *fileTree; }
    const juce::File& getRootFolder() const { return rootFolder; }
    // Shows the text below the tree (an empty text hides it again).
    void setMessage (const juce::String& text);
    juce::String getMessage() const { return message.isVisible() ? message.getText() : juce::String(); }

    void selectionChanged() override;

private:
    void fileClicked (const juce::File&, const juce::MouseEvent&) override {}
    void fileDoubleClicked (const juce::File&) override {}
    void browserRootChanged (const juce::File&) override {}

    // Declared in the order they are built; destroyed in reverse (the tree before its list, the list before the
    // thread and the filter it uses).
    std::unique_ptr<juce::WildcardFileFilter> fileFilter;
    std::unique_ptr<juce::TimeSliceThread> scanThread;
    std::unique_ptr<juce::DirectoryContentsList> directoryList;
    std::unique_ptr<juce::FileTreeComponent> fileTree;
    juce::File rootFolder;
    juce::String folderText;
    juce::Label message;
};
} // namespace tubeforge
