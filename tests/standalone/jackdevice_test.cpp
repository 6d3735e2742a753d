// The stand-alone's JACK device on a dummy JACK server of the test's own, at 64 frames a cycle, with a rig that is
// now and then too slow for its cycle (as a rig is on a busy machine): JACK goes on without it, and what it hears
// from the device's outputs meanwhile is never the dry input. A client of the test plays a constant into the
// device's inputs and records everything its outputs give.

#include "hosts/standalone/jackdevice.h"
#include "tests/support/childprocess.h"
#include "tests/support/dummyjack.h"
#include "tests/support/jackplayrecord.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <string>
#include <vector>

namespace tubeforge
{
namespace
{
constexpr int period = 64;
constexpr float dryLevel = 0.4f, rigGain = 0.5f;

// A rig that halves its input in place, as the stand-alone's processor plays the player's buffer (which holds the
// input when the block starts); every `slowEvery`-th block it takes three cycles' time first.
class slowRig : public juce::AudioProcessor
{
public:
    slowRig() : juce::AudioProcessor (BusesProperties().withInput ("in", juce::AudioChannelSet::stereo())
                                                       .withOutput ("out", juce::AudioChannelSet::stereo()))
    {
    }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        if (++blocks % slowEvery == 0)
        {
            ++slowBlocks;
            juce::Thread::sleep (3 * 1000 * period / 48000 + 1);
        }
        buffer.applyGain (rigGain);
    }
    const juce::String getName() const override { return "slow rig"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    static constexpr int slowEvery = 40;
    std::atomic<int> blocks { 0 }, slowBlocks { 0 };
};

// The test's client, as a recording program is: it plays the constant on two outputs and records everything its two
// inputs give, in the same process callback. Fed back by the device, it is no longer ordered after the device: it
// reads what the device's outputs hold when its own turn comes, as a program that records while it plays does.
struct playAndRecord
{
    static constexpr size_t capacity = 48000 * 60;
    jack_client_t* client = nullptr;
    jack_port_t* out[2] {};
    jack_port_t* in[2] {};
    std::vector<float> samples = std::vector<float> (capacity, 0.0f);
    std::atomic<size_t> count { 0 };
    static int callback (jack_nframes_t n, void* self)
    {
        auto& me = *static_cast<playAndRecord*> (self);
        for (auto* port : me.out)
        {
            auto* x = static_cast<float*> (jack_port_get_buffer (port, n));
            for (jack_nframes_t i = 0; i < n; ++i)
                x[i] = dryLevel;
        }
        size_t c = me.count.load();
        for (auto* port : me.in)
        {
            const auto* x = static_cast<const float*> (jack_port_get_buffer (port, n));
            for (jack_nframes_t i = 0; i < n && c < capacity; ++i)
                me.samples[c++] = x[i];
        }
        me.count.store (c);
        return 0;
    }
    bool open (const std::string& server)
    {
        client = test::openWhenTheServerRuns ("tf_loop", server);
        if (client == nullptr)
            return false;
        for (int k = 0; k < 2; ++k)
        {
            out[k] = jack_port_register (client, k == 0 ? "out_left" : "out_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
            in[k] = jack_port_register (client, k == 0 ? "in_left" : "in_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        }
        jack_set_process_callback (client, &callback, this);
        return in[1] != nullptr && out[1] != nullptr && jack_activate (client) == 0;
    }
    ~playAndRecord()
    {
        if (client != nullptr)
            jack_client_close (client);
    }
};

TEST (jackDevice, aCycleTheRigMissesNeverPlaysTheDryInput)
{
    const std::string name = "tubeforge_xrun_" + std::to_string (getpid());
    test::process jackd (test::dummyJackServer (name, period));
    ASSERT_TRUE (jackd.started()) << "jackd could not be started";
    setenv ("JACK_DEFAULT_SERVER", name.c_str(), 1);
    playAndRecord recorder;
    ASSERT_TRUE (recorder.open (name)) << "no JACK server " << name;

    jackDeviceType type (nullptr, "tubeforge_xrun_test");
    type.scanForDevices();
    std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("tf_loop", "tf_loop"));
    ASSERT_NE (device, nullptr);
    ASSERT_EQ (device->open (3, 3, 48000.0, period), juce::String());
    slowRig rig;
    rig.setPlayConfigDetails (2, 2, 48000.0, period);
    juce::AudioProcessorPlayer player;
    player.setProcessor (&rig);
    device->start (&player);
    // Until the rig has been slow often enough (and JACK has gone on without it), at most a minute.
    for (int wait = 0; wait < 6000 && (rig.slowBlocks.load() < 40 || device->getXRunCount() < 10); ++wait)
        juce::Thread::sleep (10);
    device->stop();
    device->close();
    player.setProcessor (nullptr);
    const int xruns = device->getXRunCount();
    device.reset();
    jackd.stop();
    unsetenv ("JACK_DEFAULT_SERVER");

    EXPECT_GE (xruns, 10) << "JACK did not go on without the rig";
    const size_t recorded = recorder.count.load();
    ASSERT_GT (recorded, (size_t) 48000);
    size_t dry = 0, played = 0;
    for (size_t i = 0; i < recorded; ++i)
    {
        dry += recorder.samples[i] == dryLevel ? 1 : 0;
        played += std::abs (recorder.samples[i] - dryLevel * rigGain) < 1e-6f ? 1 : 0;
    }
    EXPECT_GT (played, recorded / 2) << "the rig was not heard";
    EXPECT_EQ (dry, 0u) << "of " << recorded << " samples, in " << xruns << " xruns";
}
} // namespace
} // namespace tubeforge
