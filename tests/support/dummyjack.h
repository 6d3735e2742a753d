#pragma once
// A JACK server of a test's own on the dummy back-end (no sound card), under a name of the test's, so it never meets
// a user's server or another test's.

#include <string>
#include <vector>

namespace tubeforge::test
{
// The command line of a dummy JACK server named `name`, at 48 kHz in periods of `periodFrames`; with `channels`, that
// many capture and playback ports (else the back-end's default). Its clients get 20 s to answer before it drops one:
// the default, half a second, drops a client on a loaded machine.
inline std::vector<std::string> dummyJackServer (const std::string& name, int periodFrames, int channels = 0)
{
    std::vector<std::string> command { "jackd", "-n",    name,    "-t",
                                       "20000", "-d",    "dummy", "-r",
                                       "48000", "-p",    std::to_string (periodFrames) };
    if (channels > 0)
        for (const char* ports : { "-C", "-P" })
        {
            command.push_back (ports);
            command.push_back (std::to_string (channels));
        }
    return command;
}
} // namespace tubeforge::test
