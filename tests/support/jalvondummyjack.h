#pragma once
// jalv, an LV2 host of its own, playing a plug-in on a dummy JACK server of the test's between the test's player and
// recorder.

#include "tests/support/childprocess.h"
#include "tests/support/dummyjack.h"
#include "tests/support/jackplayrecord.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace tubeforge::test
{
// An LV2 plug-in in jalv (its console on, its input kept open) on a dummy JACK server of its own, with the test's
// player and recorder (jackPlayRecord) around it. jalv finds the plug-in on `lv2Path` and reads `dataFolder` as its
// data folder; with a log, jalv's console answers reach it line by line. `options` go to jalv before the plug-in's URI
// (say "-l" and a state folder to start from).
class jalvOnDummyJack
{
public:
    jalvOnDummyJack (const std::string& server, const std::string& client, const std::string& pluginUri,
                     const std::vector<float>& input, const juce::File& lv2Path, const juce::File& dataFolder,
                     const juce::File& log = {}, const std::vector<std::string>& options = {})
        : jackd (dummyJackServer (server, 256)),
          io (server, input),
          jalv (jalvCommand (server, client, pluginUri, lv2Path, dataFolder, log != juce::File(), options), log, true)
    {
        if (! jackd.started())
            problem = "jackd could not be started";
        else if (! io.connectedToTheServer())
            problem = "no JACK server " + server;
        else if (! jalv.started())
            problem = "jalv could not be started";
    }

    // Empty once the server runs, the test's clients are on it and jalv started; else what went wrong.
    juce::String problem;
    process jackd;
    jackPlayRecord io;
    process jalv;

private:
    static std::vector<std::string> jalvCommand (const std::string& server, const std::string& client,
                                                 const std::string& pluginUri, const juce::File& lv2Path,
                                                 const juce::File& dataFolder, bool lineBuffered,
                                                 const std::vector<std::string>& options)
    {
        std::vector<std::string> command { "env", "JACK_DEFAULT_SERVER=" + server,
                                           "LV2_PATH=" + lv2Path.getFullPathName().toStdString(),
                                           "TUBEFORGE_DATA_DIR=" + dataFolder.getFullPathName().toStdString() };
        if (lineBuffered)
            command.insert (command.end(), { "stdbuf", "-oL" });
        command.insert (command.end(), { "jalv", "-n", client, "-x" });
        command.insert (command.end(), options.begin(), options.end());
        command.push_back (pluginUri);
        return command;
    }
};
} // namespace tubeforge::test
