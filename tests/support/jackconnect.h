#pragma once
// Connecting a test's JACK ports to a program's: a client registers its ports before it is active, and JACK connects
// the ports of active clients only, so a connection made as soon as the ports appear can fail, and what the test then
// plays never reaches the program.

#include <jack/jack.h>

#include <juce_core/juce_core.h>

#include <cerrno>

namespace tubeforge::test
{
// Connects `from` to `to`, trying again until both clients are active (up to 90 s: a loaded machine prepares a
// program slowly, and a client turns active only once it is prepared); true once they are connected.
inline bool connectWhenActive (jack_client_t* client, const char* from, const char* to)
{
    for (int attempt = 0; attempt < 900; ++attempt)
    {
        const int result = jack_connect (client, from, to);
        if (result == 0 || result == EEXIST)
            return true;
        juce::Thread::sleep (100);
    }
    return false;
}
} // namespace tubeforge::test
