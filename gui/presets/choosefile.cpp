/*
 * Turns a file choice into one final path and hands it to a callback. chooseFile gets the file
 * from the chooser or the test replacement and passes it to finish, which lets finalChosenPath
 * judge it and, when saving, askToReplace guard an existing file. A cancel or a refusal ends the
 * chain without calling back. The test replacement and the open chooser are function-local
 * statics, shared by all calls.
 */
#include "gui/presets/choosefile.h"

#include "platform/notifier.h"
#include "storage/safefiles.h"

#include <memory>

namespace tubeforge
{
namespace
{
fileChoiceForTesting& testing()
{
    static fileChoiceForTesting replacement;
    return replacement;
}

// The chooser must live until its callback has run; one at a time.
std::unique_ptr<juce::FileChooser>& openChooser()
{
    static std::unique_ptr<juce::FileChooser> chooser;
    return chooser;
}

void askToReplace (const juce::String& path, fileChoiceCallback done)
{
    const juce::File file (path);
    // With nothing to replace the callback runs at once; otherwise it waits for the answer, and
    // Cancel drops it.
    if (! file.exists())
    {
        done (path);
        return;
    }
    jNotifier::get().ask ("The file \"" + file.getFileName() + "\" already exists. Do you want to replace it?",
                          jNotifier::programTitle, { "Replace", "Cancel" }, [path, done] (int answer) {
                              if (answer == 0)
                                  done (path);
                          });
}

void finish (const juce::File& chosen, const juce::String& extension, bool save, fileChoiceCallback done)
{
    juce::String problem;
    const auto path = finalChosenPath (chosen, extension, save, problem);
    // A cancelled choice has neither path nor problem and ends silently; a missing file in open
    // mode has a problem, so the user is told before the return.
    if (problem.isNotEmpty())
        jNotifier::showAlert (problem, jNotifier::programTitle);
    if (path.isEmpty())
        return;
    if (save)
        askToReplace (path, done);
    else
        done (path);
}
} // namespace

juce::String finalChosenPath (const juce::File& chosen, const juce::String& extension, bool save, juce::String& problem)
{
    problem.clear();
    auto path = chosen == juce::File() ? juce::String() : chosen.getFullPathName();
    if (path.isEmpty() || chosen.isDirectory())
        return {};
    if (save)
    {
        // With ".tbf4bank.sa", "Blues" becomes "Blues.tbf4bank.sa", while "Blues.TBF4BANK.SA" is
        // kept as it is.
        if (! path.endsWithIgnoreCase (extension))
            path += extension;
        // The extended name is a new one and can be that of a folder although the chosen name was
        // not.
        if (juce::File (path).isDirectory())
            return {};
        return path;
    }
    if (! chosen.existsAsFile())
    {
        problem = "There was no file selected, or the item selected was not a file.";
        return {};
    }
    return path;
}

void chooseFile (const juce::String& title, const juce::String& extension, bool save, const juce::File& given,
                 fileChoiceCallback done)
{
    // Without a place of its own the chooser starts in the user's documents folder (or home), never in whatever
    // folder the program was started from.
    auto initial = given;
    if (initial == juce::File())
    {
        initial = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
        if (! initial.isDirectory())
            initial = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    }
    if (testing().choose)
    {
        // The replacement answers directly, so finish runs before chooseFile returns.
        finish (testing().choose (title, save, initial), extension, save, std::move (done));
        return;
    }
    // The chooser's own overwrite warning would judge the name as typed; the final name is checked in finish().
    const int flags = save ? (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles)
                           : (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles);
    openChooser() = std::make_unique<juce::FileChooser> (title, initial, "*" + extension);
    openChooser()->launchAsync (flags, [extension, save, done] (const juce::FileChooser& chooser) {
        const auto chosen = chooser.getResult();
        // The running lambda belongs to the chooser, so destroying it here would free the captures
        // that finish still needs; the reset waits for a later message.
        juce::MessageManager::callAsync ([] { openChooser().reset(); });
        finish (chosen, extension, save, done);
    });
}

void chooseFileToSave (const juce::String& title, const juce::String& extension, const juce::File& initial,
                       fileChoiceCallback done)
{
    chooseFile (title, extension, true, initial, std::move (done));
}

void chooseFileToOpen (const juce::String& title, const juce::String& extension, const juce::File& initial,
                       fileChoiceCallback done)
{
    chooseFile (title, extension, false, initial, std::move (done));
}

juce::File exportProposal (const juce::String& name, const juce::String& extension)
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    auto fileName = name + extension;
    // Slashes become underscores first because createLegalFileName would drop them: a refused
    // "Rock/Blues" turns into "Rock_Blues", not "RockBlues".
    if (checkPathId (fileName).failed())
        fileName = juce::File::createLegalFileName (name.replaceCharacters ("/\\", "__")) + extension;
    return documents.getChildFile (fileName);
}

void setFileChoiceForTesting (fileChoiceForTesting replacement)
{
    testing() = std::move (replacement);
}

void clearFileChoiceForTesting()
{
    // With an empty function in place, chooseFile shows the real chooser again.
    testing() = {};
}
} // namespace tubeforge
