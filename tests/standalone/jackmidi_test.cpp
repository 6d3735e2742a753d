// MIDI on JACK: a JACK client of the test sends a program change into the stand-alone's JACK MIDI input port, on a
// JACK server with the dummy back-end started here (a name of its own, stopped by its process id). The live-mode
// processor switches to that gig slot in the next block; and the program itself, run on such a server, opens the port.

#include "hosts/standalone/gigprocessor.h"
#include "hosts/standalone/jackmidiinput.h"
#include "gui/dialogs/audiodeviceselector.h"
#include "gui/dialogs/extramidiinputs.h"
#include "platform/datafolder.h"
#include "tests/standalone/childprocess.h"
#include "tests/standalone/gigtestbank.h"

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>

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
          jackd ({ "jackd", "-n", name, "-d", "dummy", "-r", "48000", "-p", "256" })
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

TEST (jackMidi, aProgramChangeOnThePortSwitchesTheGigSlot)
{
    dummyJack jack;
    ASSERT_TRUE (jack.jackd.started()) << "jackd could not be started";
    midiSender sender;
    ASSERT_TRUE (sender.open (jack.name)) << "no JACK server " << jack.name;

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

    jackMidiInput input (processor);
    ASSERT_TRUE (input.open ("tubeforge_midi_test"));
    EXPECT_EQ (input.getPortName(), juce::String ("tubeforge_midi_test:") + jackMidiInput::portName);
    ASSERT_EQ (jack_connect (sender.client, jack_port_name (sender.out), input.getPortName().toRawUTF8()), 0);

    const auto play = [&processor] {
        juce::AudioBuffer<float> buffer (2, 256);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.4f, 256);
        juce::MidiBuffer none;
        processor.processBlock (buffer, none);
        return buffer.getSample (0, 255);
    };
    const float main = play();
    EXPECT_EQ (processor.getActiveSlot(), jAudioProcessorGigEnabled::mainSlot);

    for (int program : { 1, 0 })
    {
        const int before = input.getMessageCount();
        sender.pending = program;
        for (int attempt = 0; attempt < 2000 && input.getMessageCount() == before; ++attempt)
            juce::Thread::sleep (5);
        ASSERT_GT (input.getMessageCount(), before) << "the program change did not arrive";
        // It comes with the next block, which plays the slot (after the switch's few milliseconds of crossfade).
        const float out = play();
        EXPECT_EQ (processor.getActiveSlot(), program);
        EXPECT_NEAR (out, main * (program == 1 ? 0.125f : 0.5f), 1e-3f) << "program " << program;
    }

    // Disabled (in the devices dialog), the port's messages are dropped.
    input.setEnabled (false);
    const int before = input.getMessageCount();
    sender.pending = 1;
    juce::Thread::sleep (100);
    play();
    EXPECT_EQ (input.getMessageCount(), before);
    EXPECT_EQ (processor.getActiveSlot(), 0);
    input.close();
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
        ports = sender.midiInputs ("Tubeforge MIDI:");
    }
    ASSERT_EQ (ports.size(), 1u) << "the program did not open its JACK MIDI input: " << program.report();
    EXPECT_EQ (ports[0], std::string ("Tubeforge MIDI:") + jackMidiInput::portName);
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
