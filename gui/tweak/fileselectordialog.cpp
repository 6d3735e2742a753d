/*
 * Shows a folder of the data folder as a tree and reports the file selected in it. The constructor
 * builds a filter, a running scan thread, a directory list and the tree, each needed by a later
 * one, and the destructor takes them down in reverse. selectionChanged hands the listener three
 * forms of the path and does not close the dialog.
 */
#include "gui/tweak/fileselectordialog.h"

#include "platform/datafolder.h"

namespace tubeforge
{
jcontrolfileselector_expanded::jcontrolfileselector_expanded (const juce::String& folder, const juce::String& wildcards,
                                                              juce::Component* parent, genericlistener* listener)
    : jpseudomodaldialog (parent, listener, "Please select a file")
{
    // The second pattern applies to folders, so subfolders stay visible whatever the file
    // wildcards are.
    fileFilter = std::make_unique<juce::WildcardFileFilter> (wildcards.isEmpty() ? "*" : wildcards, "*", "Files");
    scanThread = std::make_unique<juce::TimeSliceThread> ("Chop");
    scanThread->startThread();
    directoryList = std::make_unique<juce::DirectoryContentsList> (fileFilter.get(), *scanThread);
    // Trailing separators go so that selectionChanged joins with a single slash: "/impulses/" and
    // "room/a.wav" give "/impulses/room/a.wav".
    folderText = folder;
    while (folderText.endsWithChar ('/') || folderText.endsWithChar ('\\'))
        folderText = folderText.dropLastCharacters (1);
    auto relative = folder;
    while (relative.startsWithChar ('/') || relative.startsWithChar ('\\'))
        relative = relative.substring (1);
    rootFolder = dataFolderLocation::get().getChildFile (relative);
    directoryList->setDirectory (rootFolder, true, true);
    fileTree = std::make_unique<juce::FileTreeComponent> (*directoryList);
    fileTree->setBounds (0, 0, 600, 300);
    fileTree->addListener (this);
    addAndMakeVisible (*fileTree);
    fitToChildren (true);
}

jcontrolfileselector_expanded::~jcontrolfileselector_expanded()
{
    // The tree refers to the list, and the list to the thread and the filter, so each user goes
    // before what it uses.
    fileTree->removeListener (this);
    fileTree.reset();
    directoryList.reset();
    scanThread.reset();
    fileFilter.reset();
}

void jcontrolfileselector_expanded::setMessage (const juce::String& text)
{
    // The label joins the dialog with its first message, hidden until setVisible below. Its top of
    // 304 leaves a gap of 4 under the 300 high tree.
    if (message.getParentComponent() == nullptr)
    {
        message.setColour (juce::Label::textColourId, juce::Colour (0xffffc040));
        message.setJustificationType (juce::Justification::centredLeft);
        message.setBounds (0, 304, 600, 24);
        addChildComponent (message);
    }
    message.setText (text, juce::dontSendNotification);
    message.setVisible (text.isNotEmpty());
    fitToChildren (false);
}

void jcontrolfileselector_expanded::selectionChanged()
{
    const auto file = fileTree->getSelectedFile (0);
    // Drops folders as well as an empty selection, for which the tree returns an empty File.
    if (! file.existsAsFile())
        return;
    const auto relative = file.getRelativePathFrom (rootFolder).replaceCharacter ('\\', '/');
    const auto full = file.getFullPathName();
    if (full.isNotEmpty())
        sayToListener ("file", relative, full, folderText + "/" + relative);
}
} // namespace tubeforge
