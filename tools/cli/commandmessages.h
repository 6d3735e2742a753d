#pragma once
// What the engine, its modules and circuits tell the user while a command runs. A command has no one to show it to,
// and a rig or circuit with something to say (a module or program missing, a module that does not load, a program
// that does not compile or stops, an analysis that failed, a stored value refused) does not play as stored: the
// command writes what was said and fails, as it does for a file it cannot read.

#include "platform/notifier.h"

#include <juce_core/juce_core.h>

#include <ostream>

namespace tubeforge::cli
{
class commandMessages
{
public:
    // Collects from now on, until destroyed; each entry is written to `err` as a line that starts with `prefix`
    // ("render: "). What is still unwritten when the command ends (on any path) is written then.
    commandMessages (std::ostream& err, const juce::String& linePrefix) : stream (err), prefix (linePrefix) {}
    ~commandMessages() { writeNew(); }

    // Writes what was said since the last call; true when there was anything.
    bool writeNew()
    {
        const auto texts = notes.texts();
        for (int i = written; i < texts.size(); ++i)
            stream << prefix << texts[i] << "\n";
        const bool any = texts.size() > written;
        written = texts.size();
        return any;
    }

    commandMessages (const commandMessages&) = delete;
    commandMessages& operator= (const commandMessages&) = delete;

private:
    std::ostream& stream;
    juce::String prefix;
    recordingNotifier notes;
    scopedNotifier installed { notes };
    int written = 0;
};
} // namespace tubeforge::cli
