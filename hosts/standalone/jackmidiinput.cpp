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
    close();
}

bool jackMidiInput::open (const juce::String& clientName)
{
    close();
    jack_status_t status {};
    client = jack_client_open (clientName.toRawUTF8(), JackNoStartServer, &status);
    if (client == nullptr)
        return false;
    port = jack_port_register (client, portName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (port == nullptr || jack_set_process_callback (client, &processCallback, this) != 0 || jack_activate (client) != 0)
    {
        close();
        return false;
    }
    return true;
}

void jackMidiInput::close()
{
    if (client == nullptr)
        return;
    jack_deactivate (client);
    jack_client_close (client);
    client = nullptr;
    port = nullptr;
}

juce::String jackMidiInput::getPortName() const
{
    return port != nullptr ? juce::String (jack_port_name (port)) : juce::String();
}

int jackMidiInput::processCallback (unsigned int frames, void* self)
{
    auto& me = *static_cast<jackMidiInput*> (self);
    void* buffer = jack_port_get_buffer (me.port, frames);
    const auto count = jack_midi_get_event_count (buffer);
    for (jack_nframes_t i = 0; i < count; ++i)
    {
        jack_midi_event_t event {};
        if (jack_midi_event_get (&event, buffer, i) != 0 || ! me.enabled.load (std::memory_order_relaxed))
            continue;
        if (me.processor.pushExternalMidi (event.buffer, (int) event.size))
            me.messages.fetch_add (1, std::memory_order_relaxed);
    }
    return 0;
}
} // namespace tubeforge
