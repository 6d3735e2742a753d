/*
 * Lets the user pick a file for a circuit parameter and writes the pick back. open creates a
 * choice that serves as the tree's listener and also watches it as a component; the tree's "file"
 * message arrives in say, which checks the file, sets the parameter and tells the panel. The
 * tree's destruction frees the choice, so nothing else may own or delete it.
 */
#include "gui/tweak/fileparameterchoice.h"

#include "gui/tweak/fileselectordialog.h"
#include "platform/datafolder.h"

namespace tubeforge
{
bool fileParameterChoice::isFileParameter (const juce::String& name, const juce::var& value)
{
    return value.isString() && name.endsWithIgnoreCase ("FileName");
}

// "\impulses\room\a.wav" gives "/impulses"; a bare "a.wav" has no slash left and gives an empty
// text.
juce::String fileParameterChoice::folderFor (const juce::String& storedValue)
{
    auto path = storedValue.replaceCharacter ('\\', '/');
    while (path.startsWithChar ('/'))
        path = path.substring (1);
    const int slash = path.indexOfChar ('/');
    return slash > 0 ? "/" + path.substring (0, slash) : juce::String();
}

fileParameterChoice::fileParameterChoice (II_circuit* c, const juce::String& p, juce::Component* owner)
    : circuit (c), parameter (p), panel (owner)
{
}

jcontrolfileselector_expanded* fileParameterChoice::open (II_circuit* circuit, const juce::String& parameter,
                                                          juce::Component* parent, juce::Component* panel)
{
    auto* choice = new fileParameterChoice (circuit, parameter, panel);
    const auto stored = circuit->getParameter (parameter).toString();
    auto* tree = new jcontrolfileselector_expanded (folderFor (stored), "*", parent, choice);
    choice->dialog = tree;
    // Ties the choice's lifetime to the tree; without it the choice would never be deleted.
    tree->addComponentListener (choice);
    // JUCE's getChildFile takes a path with a leading slash as absolute on some platforms, which
    // would leave the data folder.
    auto relative = stored;
    while (relative.startsWithChar ('/') || relative.startsWithChar ('\\'))
        relative = relative.substring (1);
    if (relative.isNotEmpty() && ! dataFolderLocation::get().getChildFile (relative).existsAsFile())
        tree->setMessage ("The present file " + stored + " is missing.");
    return tree;
}

void fileParameterChoice::say (const juce::String& key, const juce::var& value1, const juce::var& value2,
                               const juce::var& value3)
{
    if (key == "file")
    {
        const juce::File chosen (value2.toString());
        if (! chosen.existsAsFile())
        {
            if (dialog != nullptr)
                dialog->setMessage ("The file " + value1.toString() + " is gone; nothing was changed.");
            return;
        }
        const auto stored = value3.toString();
        circuit->setParameter (parameter, stored, false);
        // If the panel has been deleted meanwhile, the pointer is null and the cast gives null:
        // the parameter is still written, but nobody is told.
        if (auto* listener = dynamic_cast<genericlistener*> (panel.getComponent()))
            listener->say ("tweak_exposed_value", parameter, circuit->getAlias (parameter), {});
        // The tree's selectionChanged is still on the call stack here, so the tree must not be
        // destroyed directly.
        if (dialog != nullptr)
            dialog->closeAsync ({});
    }
}

void fileParameterChoice::componentBeingDeleted (juce::Component&)
{
    // Called from the Component base destructor, when the tree's own members are already gone: use
    // nothing of the tree here, and nothing of this object after the delete.
    delete this;
}
} // namespace tubeforge
