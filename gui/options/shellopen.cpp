/*
 * Finds xdg-open on the PATH, starts it on one target and keeps each started process object until
 * the process has ended. openInShell lets only an existing path through and passes it on to
 * openWithDesktopProgram, which hands the running process to a single reaper object. The two user
 * guide functions stand apart: they pick the file to open and word the message for when that
 * fails.
 */
#include "gui/options/shellopen.h"

#include "platform/datafolder.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <unistd.h>

namespace tubeforge
{
juce::StringArray shellOpenArguments (const juce::File& path)
{
    // The result is either empty or exactly two elements, and openInShell relies on that when it
    // takes element 1.
    if (path == juce::File() || ! path.exists())
        return {};
    return juce::StringArray { "xdg-open", path.getFullPathName() };
}

namespace
{
// The openers started and not yet finished; a timer asks each whether it still runs, which collects a finished one.
class openerReaper : private juce::Timer, public juce::DeletedAtShutdown
{
public:
    ~openerReaper() override
    {
        stopTimer();
        // Resets the singleton pointer, so that runningOpenerCount gets null after shutdown and
        // not a deleted object.
        clearSingletonInstance();
    }

    void keep (std::unique_ptr<juce::ChildProcess> process)
    {
        running.push_back (std::move (process));
        // Starting a timer that already runs restarts its 200 ms wait.
        startTimer (200);
    }
    int count() const { return (int) running.size(); }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (openerReaper)

private:
    void timerCallback() override
    {
        running.erase (std::remove_if (running.begin(), running.end(), [] (auto& p) { return ! p->isRunning(); }),
                       running.end());
        // With nothing left to wait for the timer rests; the next keep starts it again.
        if (running.empty())
            stopTimer();
    }

    std::vector<std::unique_ptr<juce::ChildProcess>> running;
};

JUCE_IMPLEMENT_SINGLETON (openerReaper)
} // namespace

juce::File findDesktopOpener()
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    for (const auto& folder : juce::StringArray::fromTokens (path, ":", {}))
    {
        // POSIX takes an empty PATH entry as the current folder. Such entries and relative ones
        // are skipped, so the result does not depend on where the program was started.
        if (folder.isEmpty() || ! juce::File::isAbsolutePath (folder))
            continue;
        const auto candidate = juce::File (folder).getChildFile ("xdg-open");
        if (candidate.existsAsFile() && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
            return candidate;
    }
    return {};
}

bool openWithDesktopProgram (const juce::String& target)
{
    const auto opener = findDesktopOpener();
    if (opener == juce::File() || target.isEmpty())
        return false;
    auto process = std::make_unique<juce::ChildProcess>();
    // Flags of 0 ask for neither output stream. The opener goes by its full path, so the file that
    // was checked is the one started. Success means that the process started, not that the target
    // was shown.
    if (! process->start (juce::StringArray { opener.getFullPathName(), target }, 0))
        return false;
    if (auto* reaper = openerReaper::getInstance())
        reaper->keep (std::move (process));
    return true;
}

int runningOpenerCount()
{
    auto* reaper = openerReaper::getInstanceWithoutCreating();
    return reaper != nullptr ? reaper->count() : 0;
}

bool openInShell (const juce::File& path)
{
    const auto arguments = shellOpenArguments (path);
    if (arguments.isEmpty())
        return false;
    return openWithDesktopProgram (arguments[1]);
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
    return "Could not open user guide. Please make sure you have a PDF viewer installed.\n\nThe user guide is "
           + guide.getFullPathName();
}
} // namespace tubeforge
