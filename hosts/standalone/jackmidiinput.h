#pragma once
// The stand-alone program's MIDI input on JACK: a JACK client of its own with one MIDI input port ("midi_in"), open
// while the program plays through JACK (the ALSA inputs serve otherwise). Its process callback hands every message of
// up to three bytes to the live-mode processor's lock-free queue (program changes switch gig slots, controllers reach
// the MIDI maps), so nothing waits or allocates on JACK's thread. The devices dialog lists it with the other inputs;
// while it is disabled its messages are dropped.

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

    // Opens the client (named clientName, on the server the environment names) and its port; false when no JACK
    // server runs. Opening again first closes.
    bool open (const juce::String& clientName);
    void close();
    bool isOpen() const { return client != nullptr; }
    // The port's full name ("client:midi_in"), empty while closed.
    juce::String getPortName() const;

    void setEnabled (bool on) { enabled.store (on); }
    bool isEnabled() const { return enabled.load(); }
    // Messages handed over since the client opened (for tests and the dialog).
    int getMessageCount() const { return messages.load(); }

    static constexpr const char* portName = "midi_in";

private:
    static int processCallback (unsigned int frames, void* self);

    jAudioProcessorGigEnabled& processor;
    _jack_client* client = nullptr;
    _jack_port* port = nullptr;
    std::atomic<bool> enabled { true };
    std::atomic<int> messages { 0 };
};
} // namespace tubeforge
