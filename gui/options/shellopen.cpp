#include "gui/options/shellopen.h"

#include "platform/datafolder.h"

#include <memory>

namespace tubeforge
{
juce::StringArray shellOpenArguments (const juce::File& path)
{
    if (path == juce::File() || ! path.exists())
        return {};
    return juce::StringArray { "xdg-open", path.getFullPathName() };
}

bool openInShell (const juce::File& path)
{
    const auto arguments = shellOpenArguments (path);
    if (arguments.isEmpty())
        return false;
    // The process runs on its own; the object may go as soon as it started.
    auto process = std::make_unique<juce::ChildProcess>();
    return process->start (arguments, 0);
}

juce::File userGuideFile()
{
    const auto own = dataFolderLocation::get().getChildFile ("userguide.pdf");
    return own.existsAsFile() ? own : dataFolderLocation::factory().getChildFile ("userguide.pdf");
}

juce::String userGuideProblem (const juce::File& guide)
{
    if (! guide.existsAsFile())
        return "The user guide is missing: there is no " + guide.getFullPathName()
               + ". Installing the program again brings it back.";
    return "Could not open user guide. Please make sure you have a PDF viewer installed.";
}
} // namespace tubeforge
