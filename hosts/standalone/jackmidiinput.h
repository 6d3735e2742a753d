#pragma once
// The stand-alone program's MIDI input on JACK: one MIDI input port ("midi_in") of the program's JACK audio client
// (jackdevice.h), so that JACK runs whatever feeds it before the audio of the same cycle. The client's process
// callback hands the cycle's messages of up to three bytes, each with its frame, to the live-mode processor just
// before the cycle's audio block: a program change switches the gig slot in the block that carries it, a controller
// reaches the MIDI maps at its frame. Nothing waits or allocates on JACK's thread. The devices dialog lists it with
// the other inputs; while it is disabled its messages are dropped.

#include <juce_core/juce_core.h>

#include <atomic>

struct _jack_client;
struct _jack_port;

namespace tubeforge
{
class jAudioProcessorGigEnabled;

class jackMidiInput
{
public:
    explicit jackMidiInput (jAudioProcessorGigEnabled& processor);
    ~jackMidiInput();

    // Registers the port on a JACK client (the program's audio client, before it is activated); false when it
    // cannot. Attaching again first detaches.
    bool attach (_jack_client* client);
    // Unregisters the port (the client's own thread no longer calls take); with a client given, only when the port
    // is that client's.
    void detach (_jack_client* from = nullptr);
    bool isOpen() const { return port.load() != nullptr; }
    // The port's full name ("client:midi_in"), empty while detached.
    juce::String getPortName() const;

    // From the client's process callback, before the cycle's audio: every message of the cycle, at its frame.
    void take (unsigned int frames) noexcept;

    void setEnabled (bool on) { enabled.store (on); }
    bool isEnabled() const { return enabled.load(); }
    // Messages handed over since the port was registered (for tests and the dialog).
    int getMessageCount() const { return messages.load(); }

    static constexpr const char* portName = "midi_in";

private:
    jAudioProcessorGigEnabled& processor;
    _jack_client* client = nullptr;
    std::atomic<_jack_port*> port { nullptr };
    std::atomic<bool> enabled { true };
    std::atomic<int> messages { 0 };
};
} // namespace tubeforge
