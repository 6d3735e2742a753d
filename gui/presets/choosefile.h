#pragma once
// Choosing a file to import or export: an asynchronous file chooser with an extension filter. In save mode the
// extension is appended to a chosen name that lacks it, and the overwrite question is asked for that final name
// (the name the file will really get), not for the name as typed. In open mode only an existing file is accepted.
// The answer arrives on the message thread; a cancelled or refused choice gives no answer at all.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tubeforge
{
using fileChoiceCallback = std::function<void (const juce::String& path)>;

// The final path of a confirmed choice, or "" when it is not acceptable (empty, a folder, in open mode a file
// that does not exist; `problem` then says what the user is told, empty when nothing is told).
juce::String finalChosenPath (const juce::File& chosen, const juce::String& extension, bool save, juce::String& problem);

// Shows the chooser (title, extension such as ".tbf4preset.sa", save or open, initial file or folder: without one,
// the user's documents folder, or home when there is none) and calls done with the final path once the user confirmed it (and, in save mode, agreed to replace an existing file).
void chooseFile (const juce::String& title, const juce::String& extension, bool save, const juce::File& initial,
                 fileChoiceCallback done);

// The two fixed-mode copies the bank strips and preset rows use.
void chooseFileToSave (const juce::String& title, const juce::String& extension, const juce::File& initial,
                       fileChoiceCallback done);
void chooseFileToOpen (const juce::String& title, const juce::String& extension, const juce::File& initial,
                       fileChoiceCallback done);

// The initial file of an export: the user's documents folder, named by the name and the extension (a name that
// cannot be a file name is made legal first).
juce::File exportProposal (const juce::String& name, const juce::String& extension);

// Tests replace the dialog: while set, chooseFile asks this function instead of showing a chooser (an empty File
// stands for a cancelled chooser). The overwrite question goes through the notifier ("Replace" is answer 0).
struct fileChoiceForTesting
{
    std::function<juce::File (const juce::String& title, bool save, const juce::File& initial)> choose;
};
void setFileChoiceForTesting (fileChoiceForTesting replacement);
void clearFileChoiceForTesting();
} // namespace tubeforge
