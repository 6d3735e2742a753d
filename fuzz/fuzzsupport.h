#pragma once
// Shared by the fuzz targets: a notifier that shows nothing, and a scratch folder of the process (in /dev/shm when
// there is one, so files written per input cost no disk).

#include "platform/notifier.h"

#include <juce_core/juce_core.h>

#include <unistd.h>

namespace tubeforge::fuzz
{
class silentNotifier : public jNotifier
{
public:
    void alert (const juce::String&, const juce::String&) override {}
    void message (const juce::String&) override {}
    void ask (const juce::String&, const juce::String&, const juce::StringArray&, std::function<void (int)> answered) override
    {
        if (answered)
            answered (-1);
    }
};

inline juce::File scratchFolder (const juce::String& prefix)
{
    juce::File shm ("/dev/shm");
    auto base = shm.isDirectory() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
    auto folder = base.getChildFile (prefix + juce::String ((int) getpid()));
    folder.createDirectory();
    return folder;
}
} // namespace tubeforge::fuzz
