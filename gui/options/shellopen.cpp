#include "gui/options/shellopen.h"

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
} // namespace tubeforge
