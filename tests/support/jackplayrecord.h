#pragma once
// Playing a signal through a program's JACK client and recording what comes back, sample for sample, on a JACK
// server in freewheel: the server runs each cycle when the last one is done instead of on a clock, so no cycle is
// ever late or dropped however busy the machine is, and the recording is the same on a quiet machine and a loaded
// one. Two clients of the test around the program's: one plays the input on both of the program's inputs from the
// cycle "go" is seen, the other records the program's first output from that same cycle on (JACK runs them in the
// order of their connections, so the recording has no lag of its own). Nothing in the process callbacks waits or
// allocates.

#include "tests/support/jackconnect.h"

#include <jack/jack.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <string>
#include <vector>

namespace tubeforge::test
{
// A client of a server that may still be starting (a loaded machine starts jackd slowly): tries for up to 90 s.
inline jack_client_t* openWhenTheServerRuns (const char* name, const std::string& server)
{
    for (int attempt = 0; attempt < 900; ++attempt)
    {
        jack_status_t status {};
        if (auto* client = jack_client_open (name, (jack_options_t) (JackNoStartServer | JackServerName), &status,
                                             server.c_str()))
            return client;
        juce::Thread::sleep (100);
    }
    return nullptr;
}

// The names of a client's audio ports of one direction ("^" + prefix), in JACK's order.
inline std::vector<std::string> portsOf (jack_client_t* client, const std::string& prefix, unsigned long flags)
{
    std::vector<std::string> names;
    if (const char** found = jack_get_ports (client, ("^" + prefix).c_str(), JACK_DEFAULT_AUDIO_TYPE, flags))
    {
        for (int k = 0; found[k] != nullptr; ++k)
            names.emplace_back (found[k]);
        jack_free (found);
    }
    return names;
}

class jackPlayRecord
{
public:
    jackPlayRecord (const std::string& server, const std::vector<float>& x) : input (x), output (x.size(), 0.0f)
    {
        player = openWhenTheServerRuns ("tfplay", server);
        recorder = player != nullptr ? openWhenTheServerRuns ("tfrecord", server) : nullptr;
        if (player == nullptr || recorder == nullptr)
            return;
        outs[0] = jack_port_register (player, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        outs[1] = jack_port_register (player, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        in = jack_port_register (recorder, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback (player, [] (jack_nframes_t n, void* self) { return ((jackPlayRecord*) self)->play (n); }, this);
        jack_set_process_callback (recorder, [] (jack_nframes_t n, void* self) { return ((jackPlayRecord*) self)->record (n); }, this);
        ready = jack_activate (player) == 0 && jack_activate (recorder) == 0;
    }
    ~jackPlayRecord()
    {
        if (player != nullptr && freewheeling)
            jack_set_freewheel (player, 0);
        for (auto* c : { player, recorder })
            if (c != nullptr)
                jack_client_close (c);
    }
    jackPlayRecord (const jackPlayRecord&) = delete;
    jackPlayRecord& operator= (const jackPlayRecord&) = delete;

    // False when the server could not be reached.
    bool connectedToTheServer() const { return ready; }

    // The program client's two inputs and two outputs, once they are there (up to 90 s: a loaded machine starts a
    // program slowly) and while `alive` says the program runs.
    template <typename Alive>
    bool waitForPorts (const std::string& client, Alive alive, std::vector<std::string>& inputs,
                       std::vector<std::string>& outputs)
    {
        for (int attempt = 0; ready && attempt < 900 && (inputs.size() < 2 || outputs.size() < 2) && alive(); ++attempt)
        {
            juce::Thread::sleep (100);
            inputs = portsOf (player, client + ":", JackPortIsInput);
            outputs = portsOf (player, client + ":", JackPortIsOutput);
        }
        return inputs.size() >= 2 && outputs.size() >= 2;
    }

    // Connects to the program client's ports (once the client is active), plays the input in freewheel and returns
    // what came back; empty when something failed, with the reason in `failure`. The wait for the recording is
    // bounded by a minute plus fifty times the input's duration (at 48 kHz): only a program that stopped playing
    // reaches it.
    template <typename Alive>
    std::vector<float> run (const std::string& client, Alive alive, juce::String& failure)
    {
        std::vector<std::string> inputs, outputs;
        if (! ready)
            return failure = "no JACK server", std::vector<float>();
        if (! waitForPorts (client, alive, inputs, outputs))
            return failure = "the client " + juce::String (client) + " did not show its ports", std::vector<float>();
        if (! connectWhenActive (player, jack_port_name (outs[0]), inputs[0].c_str())
            || ! connectWhenActive (player, jack_port_name (outs[1]), inputs[1].c_str())
            || ! connectWhenActive (player, outputs[0].c_str(), jack_port_name (in)))
            return failure = "the client's ports could not be connected", std::vector<float>();
        freewheeling = jack_set_freewheel (player, 1) == 0;
        if (! freewheeling)
            return failure = "the server did not go into freewheel", std::vector<float>();
        go = true;
        const double limitMs = 60000.0 + 50.0 * 1000.0 * (double) input.size() / 48000.0;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        while (! done && alive() && juce::Time::getMillisecondCounterHiRes() - start < limitMs)
            juce::Thread::sleep (10);
        jack_set_freewheel (player, 0);
        freewheeling = false;
        if (! done)
            return failure = juce::String (recorded.load()) + " of " + juce::String (output.size())
                             + " samples came back", std::vector<float>();
        return output;
    }

private:
    int play (jack_nframes_t n)
    {
        auto* a = (float*) jack_port_get_buffer (outs[0], n);
        auto* b = (float*) jack_port_get_buffer (outs[1], n);
        const bool playing = go;
        for (jack_nframes_t i = 0; i < n; ++i)
            a[i] = b[i] = playing && played < input.size() ? input[played++] : 0.0f;
        started = started || playing;
        return 0;
    }
    int record (jack_nframes_t n)
    {
        const auto* x = (const float*) jack_port_get_buffer (in, n);
        size_t r = recorded.load();
        for (jack_nframes_t i = 0; started && i < n && r < output.size(); ++i)
            output[r++] = x[i];
        recorded = r;
        done = r == output.size();
        return 0;
    }

    const std::vector<float>& input;
    std::vector<float> output;
    jack_client_t* player = nullptr;
    jack_client_t* recorder = nullptr;
    jack_port_t* outs[2] {};
    jack_port_t* in = nullptr;
    bool ready = false, freewheeling = false;
    std::atomic<bool> go { false }, started { false }, done { false };
    size_t played = 0;
    std::atomic<size_t> recorded { 0 };
};
} // namespace tubeforge::test
