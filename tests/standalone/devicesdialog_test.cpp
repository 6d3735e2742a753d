// The "Audio & MIDI devices" dialog on a device manager that plays on a JACK server with the dummy back-end (started
// here and stopped by its process id): the JACK device is listed and chosen, its channels show as stereo pairs,
// ticking a pair applies it to the manager, and the dialog fits around its content.

#include "gui/dialogs/audiodevicesdialog.h"
#include "tests/gui/guitestsupport.h"
#include "tests/support/childprocess.h"
#include "tests/support/dummyjack.h"
#include "tests/support/jackplayrecord.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

namespace tubeforge
{
namespace
{
TEST (audioDevicesDialog, listsTheDummyJackServersDeviceAndItsChannelPairs)
{
    const std::string server = "tubeforge_devices_" + std::to_string (getpid());
    test::process jackd (test::dummyJackServer (server, 256, 4));
    ASSERT_TRUE (jackd.started()) << "jackd could not be started";
    setenv ("JACK_DEFAULT_SERVER", server.c_str(), 1);
    // A busy machine starts the server slowly: the devices are looked for once it runs.
    auto* probe = test::openWhenTheServerRuns ("tubeforge_devices_probe", server);
    ASSERT_NE (probe, nullptr) << "no JACK server " << server;
    jack_client_close (probe);

    juce::AudioDeviceManager manager;
    juce::String error;
    for (int attempt = 0; attempt < 30; ++attempt)
    {
        auto setup = std::make_unique<juce::XmlElement> ("DEVICESETUP");
        setup->setAttribute ("deviceType", "JACK");
        setup->setAttribute ("audioOutputDeviceName", "system");
        setup->setAttribute ("audioInputDeviceName", "system");
        error = manager.initialise (2, 2, setup.get(), false);
        if (error.isEmpty() && manager.getCurrentAudioDevice() != nullptr)
            break;
        manager.closeAudioDevice();
        juce::Thread::sleep (200);
    }
    ASSERT_EQ (manager.getCurrentAudioDeviceType(), "JACK") << error;
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr) << error;

    test::testWindow window (900, 700);
    auto* dialog = new jAudioDevices (&window.content(), manager);
    test::pumpMessages (300);
    juce::Component::SafePointer<jAudioDevices> alive (dialog);
    EXPECT_EQ (dialog->getTitleBar()->getTitle(), "Audio & MIDI devices");
    auto& selector = dialog->getSelector();
    ASSERT_NE (selector.getDeviceTypeBox(), nullptr) << "ALSA and JACK: a type combo box";
    EXPECT_EQ (selector.getDeviceTypeBox()->getText(), "JACK");
    auto* panel = selector.getSettingsPanel();
    ASSERT_NE (panel, nullptr);
    ASSERT_NE (panel->getOutputDeviceBox(), nullptr);
    EXPECT_EQ (panel->getOutputDeviceBox()->getText(), "system") << "the JACK server's device is the one chosen";
    EXPECT_EQ (panel->getOutputDeviceLabel()->getText(), "Output:");
    ASSERT_NE (panel->getSampleRateBox(), nullptr);
    EXPECT_EQ (panel->getSampleRateBox()->getText(), "48000 Hz");
    ASSERT_NE (panel->getBufferSizeBox(), nullptr);
    EXPECT_EQ (panel->getBufferSizeBox()->getText(), "256 samples (5.3 ms)");

    // Four output channels: two pairs, the first one on.
    auto* outputs = panel->getOutputChannelList();
    ASSERT_NE (outputs, nullptr);
    ASSERT_EQ (outputs->getNumRows(), 2) << outputs->getItems().joinIntoString ("|");
    EXPECT_TRUE (outputs->isRowEnabled (0));
    EXPECT_FALSE (outputs->isRowEnabled (1));
    // Ticking the second pair moves the tick there: one stereo pair at most.
    outputs->flipEnablement (1);
    test::pumpMessages (300);
    ASSERT_TRUE (alive != nullptr);
    outputs = selector.getSettingsPanel()->getOutputChannelList();
    ASSERT_NE (outputs, nullptr);
    EXPECT_FALSE (outputs->isRowEnabled (0));
    EXPECT_TRUE (outputs->isRowEnabled (1));
    juce::AudioDeviceManager::AudioDeviceSetup now;
    manager.getAudioDeviceSetup (now);
    EXPECT_EQ (now.outputChannels.getBitRangeAsInt (0, 8), 0b1100);

    // The panel is exactly as high as its lowest child; the selector and the dialog fit around it.
    int bottom = 0;
    for (auto* child : selector.getSettingsPanel()->getChildren())
        bottom = juce::jmax (bottom, child->getBottom());
    EXPECT_EQ (selector.getSettingsPanel()->getHeight(), bottom);
    EXPECT_GE (dialog->getHeight(), selector.getHeight());
    test::snapshot (window.content(), "audiodevices");

    dialog->sayAndClose ("Done");
    test::pumpMessages (100);
    EXPECT_TRUE (alive == nullptr) << "the dialog deletes itself when it closes";
    manager.closeAudioDevice();
    jackd.stop();
    unsetenv ("JACK_DEFAULT_SERVER");
}
} // namespace
} // namespace tubeforge
