/*
 * Runs the program's audio as a JACK client, with the other clients on the server offered as
 * devices. The device type finds their names through a short-lived client and builds a device for
 * a chosen pair. The device registers its ports once, in its constructor; open activates the
 * client and connects the ports, start hands over the callback, and close undoes these in reverse.
 * While the client is active JACK calls process for each cycle, which shares the callback pointer
 * with start under callbackLock.
 */
#include "hosts/standalone/jackdevice.h"

#include "hosts/standalone/jackmidiinput.h"

#include <jack/jack.h>

#include <algorithm>
#include <cstring>

namespace tubeforge
{
namespace
{
// The audio ports of every JACK client but ours, by client, for inputs or outputs.
juce::StringArray audioPortsOf (jack_client_t* client, const juce::String& owner, bool inputs)
{
    juce::StringArray names;
    if (client == nullptr)
        return names;
    // The result is a null-ended array that must go back through jack_free, or null when no port
    // matches. A client we record from is asked for its output ports and one we play to for its
    // input ports, so the flag is the opposite of our own port's direction.
    if (const char** ports = jack_get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE,
                                             inputs ? JackPortIsInput : JackPortIsOutput))
    {
        for (int k = 0; ports[k] != nullptr; ++k)
        {
            // A full port name is "client:port", so "system:capture_1" belongs to the owner
            // "system". An empty owner keeps every port, which is what the scan asks for.
            const auto name = juce::String::fromUTF8 (ports[k]);
            if (owner.isEmpty() || name.upToFirstOccurrenceOf (":", false, false) == owner)
                names.add (name);
        }
        jack_free (ports);
    }
    return names;
}

// The client lives as long as this object; open and close only activate and deactivate it, so the
// ports and the MIDI input stay registered when the device is reopened. If no client could be
// opened it stays null, and the getters then give empty lists or 0.
class jackDevice : public juce::AudioIODevice
{
public:
    jackDevice (const juce::String& clientName, const juce::String& in, const juce::String& out, jackMidiInput* m)
        : juce::AudioIODevice (out.isEmpty() ? in : out, "JACK"), inputName (in), outputName (out), midi (m)
    {
        jack_status_t status {};
        // JackNoStartServer makes this fail when no server runs, where JACK could otherwise launch
        // one.
        client = jack_client_open (clientName.toRawUTF8(), JackNoStartServer, &status);
        if (client == nullptr)
            return;
        // A port of ours for each port of the clients we play from and to.
        const auto sources = audioPortsOf (client, inputName, false);
        const auto targets = audioPortsOf (client, outputName, true);
        // The number of ports is settled here: a port that the other client adds later gets no
        // partner until a new device is made.
        for (int i = 0; i < sources.size(); ++i)
            inputPorts.add (jack_port_register (client, ("in_" + juce::String (i + 1)).toRawUTF8(),
                                                JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
        for (int i = 0; i < targets.size(); ++i)
            outputPorts.add (jack_port_register (client, ("out_" + juce::String (i + 1)).toRawUTF8(),
                                                 JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
        inChans.calloc ((size_t) inputPorts.size() + 2);
        outChans.calloc ((size_t) outputPorts.size() + 2);
        portOuts.calloc ((size_t) outputPorts.size() + 2);
        // Zeroed memory matters here: the first cycle fades from these values, so it starts in
        // silence.
        held.calloc ((size_t) outputPorts.size() + 2);
        // At least 8192 frames, so the server's buffer size can rise that far later without
        // process having to allocate.
        blockCapacity = std::max (8192, (int) jack_get_buffer_size (client));
        blocks.setSize (std::max (1, outputPorts.size()), blockCapacity);
        if (midi != nullptr)
            midi->attach (client);
    }

    ~jackDevice() override
    {
        close();
        if (client != nullptr)
        {
            // This comes after close has ended the process calls and while the client still
            // exists, because the port is unregistered through it. Passing the client leaves the
            // MIDI input alone if it has since moved to another device.
            if (midi != nullptr)
                midi->detach (client);
            jack_client_close (client);
        }
    }

    juce::StringArray getOutputChannelNames() override { return channelNames (outputName, true); }
    juce::StringArray getInputChannelNames() override { return channelNames (inputName, false); }
    juce::Array<double> getAvailableSampleRates() override
    {
        // The server sets the rate and the block size for all its clients, so each list has one
        // entry and open ignores the values it is asked for.
        juce::Array<double> rates;
        if (client != nullptr)
            rates.add ((double) jack_get_sample_rate (client));
        return rates;
    }
    juce::Array<int> getAvailableBufferSizes() override
    {
        juce::Array<int> sizes;
        if (client != nullptr)
            sizes.add ((int) jack_get_buffer_size (client));
        return sizes;
    }
    int getDefaultBufferSize() override { return getCurrentBufferSizeSamples(); }
    int getCurrentBufferSizeSamples() override { return client != nullptr ? (int) jack_get_buffer_size (client) : 0; }
    double getCurrentSampleRate() override { return client != nullptr ? (double) jack_get_sample_rate (client) : 0.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::String getLastError() override { return lastError; }
    bool isOpen() override { return deviceIsOpen.load(); }
    bool isPlaying() override { return callback != nullptr; }
    int getXRunCount() const noexcept override { return xruns.load (std::memory_order_relaxed); }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return latencyOf (outputPorts, JackPlaybackLatency); }
    int getInputLatencyInSamples() override { return latencyOf (inputPorts, JackCaptureLatency); }

    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double, int) override
    {
        if (client == nullptr)
            return lastError = "No JACK client running";
        // With the client deactivated, process is not running, so the channel masks below can be
        // rewritten without a lock.
        close();
        lastError.clear();
        xruns.store (0);
        activeInputs.clear();
        activeOutputs.clear();
        for (int i = 0; i < inputPorts.size(); ++i)
            if (inputs[i])
                activeInputs.setBit (i);
        for (int i = 0; i < outputPorts.size(); ++i)
            if (outputs[i])
                activeOutputs.setBit (i);
        // JACK takes these callbacks only while the client is inactive, so they must precede
        // jack_activate.
        jack_set_process_callback (client, &processCallback, this);
        jack_set_xrun_callback (client, &xrunCallback, this);
        jack_on_shutdown (client, &shutdownCallback, this);
        if (jack_activate (client) != 0)
            return lastError = "The JACK client could not be activated";
        deviceIsOpen = true;
        // Connections need an active client and are lost on deactivation, so they are made anew at
        // each open. Ports pair by index: in_1 with the first source, in_2 with the second. The
        // other client's ports are listed again, as their number may have changed since
        // construction.
        const auto sources = audioPortsOf (client, inputName, false);
        const auto targets = audioPortsOf (client, outputName, true);
        for (int i = 0; i < inputPorts.size() && i < sources.size(); ++i)
            if (activeInputs[i])
                jack_connect (client, sources[i].toRawUTF8(), jack_port_name (inputPorts[i]));
        for (int i = 0; i < outputPorts.size() && i < targets.size(); ++i)
            if (activeOutputs[i])
                jack_connect (client, jack_port_name (outputPorts[i]), targets[i].toRawUTF8());
        return {};
    }

    void close() override
    {
        // stop must come before the flag is cleared, since start does nothing on a closed device
        // and the callback would not be told that it has stopped. The exchange lets only one call
        // deactivate the client.
        stop();
        if (client != nullptr && deviceIsOpen.exchange (false))
            jack_deactivate (client);
        deviceIsOpen = false;
    }

    void start (juce::AudioIODeviceCallback* next) override
    {
        if (! deviceIsOpen.load() || next == callback)
            return;
        // The new callback prepares before process can see it, and outside the lock, so a slow
        // preparation does not hold up the audio thread.
        if (next != nullptr)
            next->audioDeviceAboutToStart (this);
        auto* old = callback;
        {
            // process holds this lock throughout a block, so once the swap is done the old
            // callback is in no block and can be told that it has stopped.
            const juce::ScopedLock sl (callbackLock);
            callback = next;
        }
        if (old != nullptr)
            old->audioDeviceStopped();
    }

    void stop() override { start (nullptr); }

    const juce::String inputName, outputName;

private:
    juce::StringArray channelNames (const juce::String& owner, bool ofOutputs) const
    {
        juce::StringArray names;
        for (const auto& p : audioPortsOf (client, owner, ofOutputs))
            names.add (p.fromFirstOccurrenceOf (":", false, false));
        return names;
    }

    int latencyOf (const juce::Array<jack_port_t*>& ports, jack_latency_callback_mode_t mode) const
    {
        // The largest figure over the ports is reported, so the slowest path counts.
        int latency = 0;
        for (auto* p : ports)
        {
            jack_latency_range_t range {};
            jack_port_get_latency_range (p, mode, &range);
            latency = std::max (latency, (int) range.max);
        }
        return latency;
    }

    void process (jack_nframes_t frames) noexcept
    {
        const int n = (int) frames;
        int ins = 0, outs = 0;
        // Active channels are packed together: with outputs 0 and 2 active, they become entries 0
        // and 1 of outChans, portOuts and held. Inputs are read straight from JACK's buffers,
        // which are fetched anew for each cycle.
        for (int i = 0; i < inputPorts.size(); ++i)
            if (activeInputs[i])
                if (auto* b = static_cast<float*> (jack_port_get_buffer (inputPorts.getUnchecked (i), frames)))
                    inChans[ins++] = b;
        for (int i = 0; i < outputPorts.size(); ++i)
            if (activeOutputs[i])
                if (auto* b = static_cast<float*> (jack_port_get_buffer (outputPorts.getUnchecked (i), frames)))
                {
                    portOuts[outs] = b;
                    outChans[outs] = blocks.getWritePointer (outs);
                    ++outs;
                }
        // Until this block's samples are in place the ports fade out from the last sample they played. A block that
        // ends too late for its cycle (the rig slow on a busy machine), and a client fed back from ours that reads
        // the ports before the block is done, hear that fade, never the input the block starts from: the processor
        // plays in buffers of the device's own, copied to the ports once the block is done.
        const float step = 1.0f / (0.003f * (float) std::max (1u, jack_get_sample_rate (client)));
        // The fade lasts 3 ms: at 48000 Hz that is 144 samples, so a held 0.5 gives about 0.4965
        // first and 0 from the 144th on. In a 64-frame block it only gets down to about 0.278; if
        // nothing plays, that becomes the held value and the next cycle fades on from there.
        for (int i = 0; i < outs; ++i)
            for (int k = 0; k < n; ++k)
                portOuts[i][k] = held[i] * std::max (0.0f, 1.0f - step * (float) (k + 1));
        // The cycle's MIDI goes first: the block below takes it.
        if (midi != nullptr)
            midi->take (frames);
        const juce::ScopedLock sl (callbackLock);
        if (callback == nullptr || ins + outs == 0 || n > blockCapacity)
        {
            // Nothing plays (or a block longer than the device's buffers, which the server never asks for): the
            // fade goes on to silence.
            for (int i = 0; i < outs && n > 0; ++i)
                held[i] = portOuts[i][n - 1];
            return;
        }
        callback->audioDeviceIOCallbackWithContext (const_cast<const float**> (inChans.getData()), ins,
                                                    outChans.getData(), outs, n, {});
        for (int i = 0; i < outs; ++i)
        {
            std::memcpy (portOuts[i], outChans[i], sizeof (float) * (size_t) n);
            // Kept for the next cycle, whose fade then starts where this block ended, without a
            // jump.
            held[i] = n > 0 ? outChans[i][n - 1] : held[i];
        }
    }

    static int processCallback (jack_nframes_t frames, void* self)
    {
        static_cast<jackDevice*> (self)->process (frames);
        return 0;
    }
    static int xrunCallback (void* self)
    {
        static_cast<jackDevice*> (self)->xruns.fetch_add (1, std::memory_order_relaxed);
        return 0;
    }
    static void shutdownCallback (void* self)
    {
        // The server went away: the client is gone with it.
        auto& me = *static_cast<jackDevice*> (self);
        // JACK may call this as if from a signal handler, so it does no more than store an atomic
        // flag.
        me.deviceIsOpen.store (false);
    }

    jackMidiInput* midi;
    jack_client_t* client = nullptr;
    juce::Array<jack_port_t*> inputPorts, outputPorts;
    juce::HeapBlock<float*> inChans, outChans, portOuts;
    // The processor's output buffers (a channel per output port) and the last sample each port played.
    juce::AudioBuffer<float> blocks;
    // Indexed by packed active channel, as portOuts is, not by port number.
    juce::HeapBlock<float> held;
    int blockCapacity = 0;
    juce::BigInteger activeInputs, activeOutputs;
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::CriticalSection callbackLock;
    juce::String lastError;
    std::atomic<bool> deviceIsOpen { false };
    std::atomic<int> xruns { 0 };
};
} // namespace

jackDeviceType::jackDeviceType (jackMidiInput* m, juce::String name)
    : juce::AudioIODeviceType ("JACK"), midi (m), clientName (std::move (name))
{
}

void jackDeviceType::scanForDevices()
{
    // Cleared first, so that both lists are empty when no server answers.
    inputNames.clear();
    outputNames.clear();
    jack_status_t status {};
    auto* probe = jack_client_open ("tubeforge_scan", (jack_options_t) (JackNoStartServer | JackUseExactName), &status);
    // The exact name fails if another client already has it; without that option the server may
    // alter the name to make it unique.
    if (probe == nullptr)
        probe = jack_client_open ("tubeforge_scan", JackNoStartServer, &status);
    if (probe == nullptr)
        return;
    const auto add = [this] (juce::StringArray& list, const juce::StringArray& ports) {
        for (const auto& p : ports)
        {
            const auto owner = p.upToFirstOccurrenceOf (":", false, false);
            // A client appears once for each of its ports, so "system:playback_1" and
            // "system:playback_2" add "system" once. The program's own client is left out.
            if (owner != clientName && ! list.contains (owner))
                list.add (owner);
        }
    };
    add (inputNames, audioPortsOf (probe, {}, false));
    add (outputNames, audioPortsOf (probe, {}, true));
    jack_client_close (probe);
}

juce::StringArray jackDeviceType::getDeviceNames (bool wantInputNames) const
{
    return wantInputNames ? inputNames : outputNames;
}

int jackDeviceType::getDefaultDeviceIndex (bool) const
{
    return 0;
}

int jackDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    // A device of another type gives -1, as does a name that the latest scan no longer found.
    if (auto* d = dynamic_cast<jackDevice*> (device))
        return asInput ? inputNames.indexOf (d->inputName) : outputNames.indexOf (d->outputName);
    return -1;
}

juce::AudioIODevice* jackDeviceType::createDevice (const juce::String& outputDeviceName,
                                                   const juce::String& inputDeviceName)
{
    // One known name is enough. The caller owns the device.
    if (inputNames.contains (inputDeviceName) || outputNames.contains (outputDeviceName))
        return new jackDevice (clientName, inputDeviceName, outputDeviceName, midi);
    return nullptr;
}

void jackDeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    juce::AudioDeviceManager::createAudioDeviceTypes (types);
    // The replacement takes the place of the removed type: from A, JACK, B the removal leaves at =
    // 1 and the new type goes between A and B. Without a JACK type in the list it goes at the end.
    // The array owns what it holds, so remove also deletes.
    int at = types.size();
    for (int i = types.size(); --i >= 0;)
        if (types[i]->getTypeName() == "JACK")
        {
            types.remove (i);
            at = i;
        }
    types.insert (at, new jackDeviceType (midiInput));
}
} // namespace tubeforge
