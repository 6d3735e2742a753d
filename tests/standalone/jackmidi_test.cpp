// MIDI on JACK: clients of the test send program changes into the MIDI input port of the stand-alone's JACK audio
// client and record what it plays, on a JACK server with the dummy back-end started here (a name of its own, stopped
// by its process id). The live-mode processor switches to that gig slot in the block that carries the message; and
// the program itself, run on such a server, opens the port beside its audio ports.

#include "hosts/standalone/gigprocessor.h"
#include "hosts/standalone/jackdevice.h"
#include "hosts/standalone/jackmidiinput.h"
#include "gui/dialogs/audiodeviceselector.h"
#include "gui/dialogs/extramidiinputs.h"
#include "platform/datafolder.h"
#include "tests/support/childprocess.h"
#include "tests/support/dummyjack.h"
#include "tests/standalone/gigtestbank.h"

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <atomic>
#include <string>

namespace tubeforge
{
namespace
{
// A JACK server of the test's own, the environment pointing at it while it lives.
struct dummyJack
{
    dummyJack()
        : name ("tubeforge_midi_" + std::to_string (getpid())),
          jackd (test::dummyJackServer (name, 256))
    {
        setenv ("JACK_DEFAULT_SERVER", name.c_str(), 1);
    }
    ~dummyJack()
    {
        jackd.stop();
        unsetenv ("JACK_DEFAULT_SERVER");
    }
    std::string name;
    test::process jackd;
};

// The test's client: one MIDI output that sends the program changes it is given.
struct midiSender
{
    jack_client_t* client = nullptr;
    jack_port_t* out = nullptr;
    std::atomic<int> pending { -1 };

    static int callback (jack_nframes_t n, void* self)
    {
        auto& me = *static_cast<midiSender*> (self);
        void* buffer = jack_port_get_buffer (me.out, n);
        jack_midi_clear_buffer (buffer);
        const int program = me.pending.exchange (-1);
        if (program >= 0)
        {
            const jack_midi_data_t message[2] { 0xC0, (jack_midi_data_t) program };
            jack_midi_event_write (buffer, 0, message, 2);
        }
        return 0;
    }

    bool open (const std::string& server)
    {
        // Up to 90 s: a busy machine starts the server slowly.
        for (int attempt = 0; attempt < 900 && client == nullptr; ++attempt)
        {
            juce::Thread::sleep (100);
            jack_status_t status {};
            client = jack_client_open ("tubeforge_midi_probe", (jack_options_t) (JackNoStartServer | JackServerName),
                                       &status, server.c_str());
        }
        if (client == nullptr)
            return false;
        out = jack_port_register (client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback (client, &callback, this);
        return out != nullptr && jack_activate (client) == 0;
    }

    // The MIDI inputs whose names start with the prefix.
    std::vector<std::string> midiInputs (const std::string& prefix)
    {
        std::vector<std::string> names;
        if (const char** ports = jack_get_ports (client, (prefix + ".*").c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput))
        {
            for (int k = 0; ports[k] != nullptr; ++k)
                names.emplace_back (ports[k]);
            jack_free (ports);
        }
        return names;
    }

    ~midiSender()
    {
        if (client != nullptr)
        {
            jack_deactivate (client);
            jack_client_close (client);
        }
    }
};

// The test's source: a MIDI output that sends program changes 0 and 1 in turn, every fifth cycle at a frame of its
// own, noting where each went; and two audio outputs of a constant 0.4.
struct programSource
{
    static constexpr int maxSent = 64;
    jack_client_t* client = nullptr;
    jack_port_t* midi = nullptr;
    jack_port_t* audio[2] {};
    std::atomic<bool> armed { false };
    std::atomic<int> sent { 0 };
    int wanted = 0, cycle = 0;
    struct note
    {
        jack_nframes_t cycleStart = 0;
        int frame = 0, program = 0;
    };
    std::array<note, maxSent> notes {};

    static int callback (jack_nframes_t n, void* self)
    {
        auto& me = *static_cast<programSource*> (self);
        for (auto* port : me.audio)
        {
            auto* out = static_cast<float*> (jack_port_get_buffer (port, n));
            for (jack_nframes_t i = 0; i < n; ++i)
                out[i] = 0.4f;
        }
        void* buffer = jack_port_get_buffer (me.midi, n);
        jack_midi_clear_buffer (buffer);
        if (! me.armed.load())
            return 0;
        const int k = me.cycle++;
        const int done = me.sent.load();
        if (k >= 8 && k % 5 == 3 && done < me.wanted)
        {
            const int frame = (k * 53) % (int) n;
            const int program = done % 2 == 0 ? 1 : 0;
            const jack_midi_data_t message[2] { (jack_midi_data_t) (0xC0 | (k % 16)), (jack_midi_data_t) program };
            if (jack_midi_event_write (buffer, (jack_nframes_t) frame, message, 2) == 0)
            {
                me.notes[(size_t) done] = { jack_last_frame_time (me.client), frame, program };
                me.sent.store (done + 1);
            }
        }
        return 0;
    }

    bool open (const std::string& server)
    {
        client = openClient ("tf_source", server);
        if (client == nullptr)
            return false;
        midi = jack_port_register (client, "midi", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        audio[0] = jack_port_register (client, "left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        audio[1] = jack_port_register (client, "right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback (client, &callback, this);
        return midi != nullptr && audio[1] != nullptr && jack_activate (client) == 0;
    }

    static jack_client_t* openClient (const char* name, const std::string& server)
    {
        for (int attempt = 0; attempt < 50; ++attempt)
        {
            jack_status_t status {};
            if (auto* c = jack_client_open (name, (jack_options_t) (JackNoStartServer | JackServerName), &status,
                                            server.c_str()))
                return c;
            juce::Thread::sleep (100);
        }
        return nullptr;
    }

    ~programSource()
    {
        if (client != nullptr)
        {
            jack_deactivate (client);
            jack_client_close (client);
        }
    }
};

// The test's recorder: two audio inputs; for every cycle its start frame and the left input's last sample.
struct blockRecorder
{
    static constexpr int maxCycles = 8192;
    jack_client_t* client = nullptr;
    jack_port_t* in[2] {};
    std::atomic<int> count { 0 };
    struct block
    {
        jack_nframes_t start = 0;
        float last = 0.0f;
    };
    std::array<block, maxCycles> blocks {};

    static int callback (jack_nframes_t n, void* self)
    {
        auto& me = *static_cast<blockRecorder*> (self);
        const auto* samples = static_cast<const float*> (jack_port_get_buffer (me.in[0], n));
        const int c = me.count.load();
        if (c < maxCycles)
        {
            me.blocks[(size_t) c] = { jack_last_frame_time (me.client), samples[n - 1] };
            me.count.store (c + 1);
        }
        return 0;
    }

    bool open (const std::string& server)
    {
        client = programSource::openClient ("tf_recorder", server);
        if (client == nullptr)
            return false;
        in[0] = jack_port_register (client, "left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        in[1] = jack_port_register (client, "right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback (client, &callback, this);
        return in[1] != nullptr && jack_activate (client) == 0;
    }

    const block* at (jack_nframes_t start) const
    {
        for (int i = 0; i < count.load(); ++i)
            if (blocks[(size_t) i].start == start)
                return &blocks[(size_t) i];
        return nullptr;
    }

    ~blockRecorder()
    {
        if (client != nullptr)
        {
            jack_deactivate (client);
            jack_client_close (client);
        }
    }
};

// The program's JACK device with the live-mode processor on a dummy server, run freewheeling (every client finishes
// every cycle, however busy the machine): every program change on the MIDI port switches the gig slot in the very
// block that carries it, whichever frame it comes at, and the block before still plays the slot before.
TEST (jackMidi, aProgramChangeSwitchesTheGigSlotInTheBlockThatCarriesIt)
{
    dummyJack jack;
    ASSERT_TRUE (jack.jackd.started()) << "jackd could not be started";
    programSource source;
    ASSERT_TRUE (source.open (jack.name)) << "no JACK server " << jack.name;
    blockRecorder recorder;
    ASSERT_TRUE (recorder.open (jack.name));

    recordingNotifier notifications;
    scopedNotifier installed { notifications };
    const auto bank = test::makeTestBank();
    jAudioProcessorGigEnabled processor;
    processor.prepareToPlay (48000.0, 256);
    ASSERT_TRUE (processor.loadSlot (0, bank, "one"));
    ASSERT_TRUE (processor.loadSlot (1, bank, "three"));
    processor.getEngine()->paramToCore ("pickup_rms", 0.707, true, true);
    for (int i = 0; i < 2; ++i)
        processor.getSlotEngine (i)->paramToCore ("pickup_rms", 0.707, true, true);
    // Every engine has taken what it was handed before the first block: on a busy machine the parameter thread may
    // not have come round yet, and a block of an engine still taking its values is not the slot's level.
    processor.getEngine()->getParamThread().drainQueue();
    for (int i = 0; i < 2; ++i)
        processor.getSlotEngine (i)->getParamThread().drainQueue();

    jackMidiInput input (processor);
    jackDeviceType type (&input, "tubeforge_jack_test");
    type.scanForDevices();
    ASSERT_TRUE (type.getDeviceNames (true).contains ("tf_source"));
    ASSERT_TRUE (type.getDeviceNames (false).contains ("tf_recorder"));
    std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("tf_recorder", "tf_source"));
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (input.getPortName(), juce::String ("tubeforge_jack_test:") + jackMidiInput::portName);
    EXPECT_EQ (device->getInputChannelNames(), juce::StringArray ({ "left", "right" }));
    ASSERT_EQ (device->open (3, 3, 48000.0, 256), juce::String());
    juce::AudioProcessorPlayer player;
    player.setProcessor (&processor);
    device->start (&player);
    ASSERT_EQ (jack_connect (source.client, jack_port_name (source.midi), input.getPortName().toRawUTF8()), 0);

    source.wanted = 40;
    ASSERT_EQ (jack_set_freewheel (source.client, 1), 0);
    source.armed = true;
    for (int wait = 0; wait < 6000 && source.sent.load() < source.wanted; ++wait)
        juce::Thread::sleep (5);
    const int settled = recorder.count.load();
    for (int wait = 0; wait < 2000 && recorder.count.load() < settled + 8; ++wait)
        juce::Thread::sleep (5);
    jack_set_freewheel (source.client, 0);
    device->stop();
    device->close();
    player.setProcessor (nullptr);

    ASSERT_EQ (source.sent.load(), source.wanted) << "the source did not send its program changes";
    EXPECT_EQ (input.getMessageCount(), source.wanted);
    // The main engine played before the first program change; a gig slot's stages halve that once or three times.
    const auto* first = recorder.at (source.notes[0].cycleStart - 256);
    ASSERT_NE (first, nullptr);
    const float main = first->last;
    ASSERT_GT (std::abs (main), 0.01f);
    int late = 0;
    for (int i = 0; i < source.wanted; ++i)
    {
        const auto& note = source.notes[(size_t) i];
        const float level = main * (note.program == 1 ? 0.125f : 0.5f);
        const float before = i == 0 ? main : main * (note.program == 1 ? 0.5f : 0.125f);
        const auto* carrying = recorder.at (note.cycleStart);
        const auto* previous = recorder.at (note.cycleStart - 256);
        ASSERT_NE (carrying, nullptr);
        ASSERT_NE (previous, nullptr);
        EXPECT_NEAR (previous->last, before, 1e-3f) << "the block before program change " << i;
        if (std::abs (carrying->last - level) > 1e-3f)
            ++late;
        EXPECT_NEAR (carrying->last, level, 1e-3f)
            << "program change " << i << " to " << note.program << " at frame " << note.frame;
    }
    EXPECT_EQ (late, 0) << "of " << source.wanted << " program changes";
}

// The program on a JACK server opens its MIDI input port beside its audio ports and takes program changes on it.
TEST (jackMidi, theProgramOnJackOpensItsMidiInputPort)
{
    ASSERT_TRUE (test::standaloneBinary().existsAsFile()) << test::standaloneBinary().getFullPathName();
    test::temporaryFolder logs;
    test::virtualDisplay xvfb (logs.file ("xvfb.log"));
    ASSERT_TRUE (xvfb.ready()) << "Xvfb could not be started: " << logs.file ("xvfb.log").loadFileAsString();
    dummyJack jack;
    ASSERT_TRUE (jack.jackd.started()) << "jackd could not be started";
    midiSender sender;
    ASSERT_TRUE (sender.open (jack.name)) << "no JACK server " << jack.name;

    test::temporaryFolder data;
    dataFolderLocation::factory().copyDirectoryTo (data.path());
    data.file ("livedevices.xml")
        .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DEVICESETUP deviceType=\"JACK\" "
                          "audioOutputDeviceName=\"system\" audioInputDeviceName=\"system\" audioDeviceRate=\"48000\" "
                          "audioDeviceBufferSize=\"256\"/>\n");
    setenv ("DISPLAY", xvfb.name.c_str(), 1);
    setenv ("TUBEFORGE_DATA_DIR", data.path().getFullPathName().toRawUTF8(), 1);
    test::process program ({ test::standaloneBinary().getFullPathName().toStdString() }, logs.file ("program.log"));
    ASSERT_TRUE (program.started());
    // Up to 90 s, as the program's start takes long under a full parallel test run.
    std::vector<std::string> ports;
    for (int attempt = 0; attempt < 900 && ports.empty() && program.running(); ++attempt)
    {
        juce::Thread::sleep (100);
        ports = sender.midiInputs ("tubeforge4:");
    }
    ASSERT_EQ (ports.size(), 1u) << "the program did not open its JACK MIDI input: " << program.report();
    EXPECT_EQ (ports[0], std::string ("tubeforge4:") + jackMidiInput::portName);
    EXPECT_EQ (jack_connect (sender.client, jack_port_name (sender.out), ports[0].c_str()), 0);
    sender.pending = 3;
    juce::Thread::sleep (300);
    EXPECT_TRUE (program.running()) << "the program ended on a program change: " << program.report();
    program.stop();
    unsetenv ("TUBEFORGE_DATA_DIR");
}

// The devices dialog lists the program's own inputs after the system's, and its tick turns them on and off.
TEST (jackMidi, theDevicesDialogListsThePortAndItsTickFlipsIt)
{
    juce::ScopedJuceInitialiser_GUI gui;
    bool on = true;
    extraMidiInputs().push_back ({ "JACK MIDI (tubeforge:midi_in)", [&on] { return on; }, [&on] (bool v) { on = v; } });
    juce::AudioDeviceManager manager;
    {
        jAudioDeviceSelectorComponent selector (manager);
        auto& list = selector.getMidiInputList();
        const auto& items = list.getItems();
        ASSERT_GE (items.size(), 1);
        const int row = items.size() - 1;
        EXPECT_EQ (items[row], "JACK MIDI (tubeforge:midi_in)");
        EXPECT_TRUE (list.isRowEnabled (row));
        list.flipEnablement (row);
        EXPECT_FALSE (on);
        EXPECT_FALSE (list.isRowEnabled (row));
    }
    extraMidiInputs().clear();
}
} // namespace
} // namespace tubeforge
