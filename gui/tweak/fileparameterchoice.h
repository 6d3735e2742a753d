#pragma once
// The choice of a file for a circuit's file-name parameter (a text parameter whose name ends in "FileName", such as
// a convolution's "cFileName"), opened by a press on the parameter in a schematic: the data folder's file tree
// (fileselectordialog.h) on the top folder of the present file ("/impulses" for "/impulses/room/a.wav"; the whole
// data folder when the value names none). The file chosen is written into the live circuit in the data-folder form
// ("/impulses/room/a.wav"), the panel hears "tweak_exposed_value" with the parameter's name and its alias (and
// re-prepares the module) and the tree closes. A file that is gone by then is refused with a message below the tree
// and changes nothing; a present file that is missing is told when the tree opens. The choice deletes itself with
// the tree, however that closes. Message thread only.

#include "framework/circuit.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tubeforge
{
class jcontrolfileselector_expanded;

class fileParameterChoice : public genericlistener, private juce::ComponentListener
{
public:
    // Whether a parameter of that name and value is chosen as a file.
    static bool isFileParameter (const juce::String& name, const juce::var& value);
    // The folder the tree opens on for a stored value ("" for the whole data folder).
    static juce::String folderFor (const juce::String& storedValue);

    // Opens the tree over parent; the panel (a genericlistener component, watched) hears the result. Returns the
    // tree.
    static jcontrolfileselector_expanded* open (II_circuit* circuit, const juce::String& parameter,
                                                juce::Component* parent, juce::Component* panel);

    void say (const juce::String& key, const juce::var& value1, const juce::var& value2,
              const juce::var& value3) override;

private:
    fileParameterChoice (II_circuit* circuit, const juce::String& parameter, juce::Component* panel);
    void componentBeingDeleted (juce::Component& component) override;

    II_circuit* circuit;
    juce::String parameter;
    juce::Component::SafePointer<juce::Component> panel;
    juce::Component::SafePointer<jcontrolfileselector_expanded> dialog;
};
} // namespace tubeforge
