/*
 * Passes the MIDI events of each JACK cycle to the processor through a port on a borrowed client.
 * attach and detach set the port and take reads it on JACK's thread; the atomic pointer links
 * them, null meaning that there is nothing to read.
 */
#include "hosts/standalone/jackmidiinput.h"

#include "hosts/standalone/gigprocessor.h"

#include <jack/jack.h>
#include <jack/midiport.h>

namespace tubeforge
{
jackMidiInput::jackMidiInput (jAudioProcessorGigEnabled& p) : processor (p)
{
}

jackMidiInput::~jackMidiInput()
{
    detach();
}

bool jackMidiInput::attach (jack_client_t* c)
{
    detach();
    if (c == nullptr)
        return false;
    auto* p = jack_port_register (c, portName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (p == nullptr)
        return false;
    client = c;
    messages.store (0);
    // Published last, so take sees the port only after the count is reset.
    port.store (p);
    return true;
}

void jackMidiInput::detach (jack_client_t* from)
{
    if (from != nullptr && from != client)
        return;
    // Emptied before the port is unregistered, so a take that begins afterwards returns at once.
    auto* p = port.exchange (nullptr);
    if (p != nullptr && client != nullptr)
        jack_port_unregister (client, p);
    client = nullptr;
}

juce::String jackMidiInput::getPortName() const
{
    auto* p = port.load();
    return p != nullptr ? juce::String (jack_port_name (p)) : juce::String();
}

void jackMidiInput::take (unsigned int frames) noexcept
{
    auto* p = port.load (std::memory_order_acquire);
    if (p == nullptr)
        return;
    void* buffer = jack_port_get_buffer (p, frames);
    if (buffer == nullptr)
        return;
    const auto count = jack_midi_get_event_count (buffer);
    for (jack_nframes_t i = 0; i < count; ++i)
    {
        jack_midi_event_t event {};
        if (jack_midi_event_get (&event, buffer, i) != 0 || ! enabled.load (std::memory_order_relaxed))
            continue;
        // The event's time is its frame within this cycle. Only messages the processor accepts are
        // counted.
        if (processor.pushExternalMidi (event.buffer, (int) event.size, (int) event.time))
            messages.fetch_add (1, std::memory_order_relaxed);
    }
}
} // namespace tubeforge
