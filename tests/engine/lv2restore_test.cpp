// The built LV2 in a small host of this test, through the plain LV2 C interface (no wrapper in between): a host
// that restores states from one thread while another runs the plug-in, as Ardour loads a preset from its window
// while its engine plays. The plug-in must survive any number of such loads (and its teardown right after one), and
// once a load has returned, the offline render that follows must play the loaded state as `tubeforge-cli render`
// does.
// Fails when the LV2 or the tool has not been built.

#include "tests/engine/builtplugin.h"
#include "tests/engine/clitool.h"
#include "tests/engine/enginefixture.h"
#include "tests/engine/hostsound.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tubeforge::test
{
namespace
{
using namespace hostsound;

const char* const lv2Uri = "https://korvane-electronics.com/plugins/tubeforge4";
constexpr int blockSize = 256;

// One instance of the built LV2, its ports connected to buffers of this host: stereo audio in and out, an empty
// event sequence in, room for the plug-in's events out, the free-wheeling and enabled switches.
class lv2Instance
{
public:
    explicit lv2Instance (juce::String& error)
    {
        const auto binary = builtLv2().getChildFile ("libtubeforge4.so");
        library = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
        {
            error = "cannot load " + binary.getFullPathName() + ": " + juce::String (dlerror());
            return;
        }
        auto entry = reinterpret_cast<LV2_Descriptor_Function> (dlsym (library, "lv2_descriptor"));
        for (uint32_t i = 0; entry != nullptr && (descriptor = entry (i)) != nullptr; ++i)
            if (juce::String (descriptor->URI) == lv2Uri)
                break;
        if (descriptor == nullptr)
        {
            error = "no plug-in " + juce::String (lv2Uri) + " in " + binary.getFullPathName();
            return;
        }
        mapFeatureData = { this, [] (LV2_URID_Map_Handle h, const char* uri) {
                              return static_cast<lv2Instance*> (h)->map (uri);
                          } };
        maxBlock = blockSize;
        options[0] = { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
                       map (LV2_ATOM__Int), &maxBlock };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
        features[0] = { LV2_URID__map, &mapFeatureData };
        features[1] = { LV2_OPTIONS__options, options };
        features[2] = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        features[3] = { LV2_BUF_SIZE__fixedBlockLength, nullptr };
        const LV2_Feature* list[] { &features[0], &features[1], &features[2], &features[3], nullptr };
        handle = descriptor->instantiate (descriptor, rate, builtLv2().getFullPathName().toRawUTF8(), list);
        if (handle == nullptr)
        {
            error = "the plug-in did not instantiate";
            return;
        }
        if (descriptor->extension_data != nullptr)
            stateInterface = static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));
        if (stateInterface == nullptr)
        {
            error = "the plug-in has no state interface";
            return;
        }
        for (auto& b : audio)
            b.assign ((size_t) blockSize, 0.0f);
        for (int p = 0; p < 4; ++p)
            descriptor->connect_port (handle, (uint32_t) p, audio[(size_t) p].data());
        eventsIn.resize (64);
        eventsOut.resize (16384);
        descriptor->connect_port (handle, 4, eventsIn.data());
        descriptor->connect_port (handle, 5, eventsOut.data());
        descriptor->connect_port (handle, 6, &latency);
        descriptor->connect_port (handle, 7, &freeWheeling);
        descriptor->connect_port (handle, 8, &enabled);
        descriptor->activate (handle);
    }

    ~lv2Instance()
    {
        if (handle != nullptr)
        {
            descriptor->deactivate (handle);
            descriptor->cleanup (handle);
        }
        // The library stays loaded: the plug-in's static objects may still be in use by threads it ended.
    }

    bool ready() const { return stateInterface != nullptr; }

    // One block of the input (the same on both channels) through the plug-in; the output's left channel in place.
    void run (const float* in, float* left, float* right, int n)
    {
        std::copy (in, in + n, audio[0].begin());
        std::copy (in, in + n, audio[1].begin());
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (eventsIn.data());
        sequence->atom.type = map (LV2_ATOM__Sequence);
        sequence->atom.size = sizeof (LV2_Atom_Sequence_Body);
        sequence->body = { 0, 0 };
        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (eventsOut.data());
        out->atom.type = map (LV2_ATOM__Chunk);
        out->atom.size = (uint32_t) (eventsOut.size() * sizeof (eventsOut[0]) - sizeof (LV2_Atom));
        descriptor->run (handle, (uint32_t) n);
        std::copy (audio[2].begin(), audio[2].begin() + n, left);
        std::copy (audio[3].begin(), audio[3].begin() + n, right);
    }

    void setFreeWheeling (bool on) { freeWheeling = on ? 1.0f : 0.0f; }

    // Restores a state as a host restores a preset: the plug-in's state string, the state's bytes in base64.
    bool restore (const juce::MemoryBlock& state)
    {
        restoring = state.toBase64Encoding();
        return stateInterface->restore (handle, &lv2Instance::retrieve, this, 0, nullptr) == LV2_STATE_SUCCESS;
    }

    // Saves the state as a host saves a user preset; the state's bytes (empty when the plug-in stored nothing).
    juce::MemoryBlock save()
    {
        saved = {};
        if (stateInterface->save (handle, &lv2Instance::store, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr)
            != LV2_STATE_SUCCESS)
            return {};
        juce::MemoryBlock state;
        state.fromBase64Encoding (saved);
        return state;
    }

private:
    LV2_URID map (const char* uri)
    {
        const std::lock_guard<std::mutex> lock (mapLock);
        const auto [it, added] = ids.emplace (uri, (LV2_URID) ids.size() + 1);
        return it->second;
    }

    static const void* retrieve (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        auto& self = *static_cast<lv2Instance*> (h);
        if (key != self.map ((juce::String (lv2Uri) + ":StateString").toRawUTF8()))
            return nullptr;
        *size = self.restoring.getNumBytesAsUTF8() + 1;
        *type = self.map (LV2_ATOM__String);
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return self.restoring.toRawUTF8();
    }

    static LV2_State_Status store (LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type,
                                   uint32_t)
    {
        auto& self = *static_cast<lv2Instance*> (h);
        if (key == self.map ((juce::String (lv2Uri) + ":StateString").toRawUTF8()) && type == self.map (LV2_ATOM__String)
            && size > 0)
            self.saved = juce::String::fromUTF8 (static_cast<const char*> (value), (int) size - 1);
        return LV2_STATE_SUCCESS;
    }

    void* library = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    const LV2_State_Interface* stateInterface = nullptr;
    std::mutex mapLock;
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map mapFeatureData {};
    int32_t maxBlock = blockSize;
    LV2_Options_Option options[2] {};
    LV2_Feature features[4] {};
    std::array<std::vector<float>, 4> audio;
    std::vector<LV2_Atom_Event> eventsIn, eventsOut;
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
    juce::String restoring, saved;
};

// A state the tool saves for a factory preset (or the default preset, with `set` applied).
juce::MemoryBlock savedState (const temporaryFolder& folder, const juce::String& name, const juce::StringArray& how)
{
    const auto file = folder.file (name + ".dat");
    juce::StringArray args { "render", "--data", dataFolderLocation::factory().getFullPathName() };
    args.addArray (how);
    args.addArray ({ "--save-state", file.getFullPathName(), folder.file ("silence.wav").getFullPathName(),
                     folder.file ("unused.wav").getFullPathName() });
    int code = 0;
    const auto report = runTool (args, code);
    EXPECT_EQ (code, 0) << report;
    juce::MemoryBlock state;
    EXPECT_TRUE (file.loadFileAsData (state)) << report;
    return state;
}

// States restored from the host's window thread while its audio thread keeps running the plug-in on a note, one
// rig after another (a different amplifier and effects each time, so modules are made and deleted while blocks
// run), each load as soon as the last returned; after the last load the host renders offline and hears the last
// state as the tool renders it. Then the host loads once more and tears the instance down while it plays.
TEST (builtPluginInASmallHost, lv2SurvivesStatesRestoredWhileItRunsAndPlaysTheLastOne)
{
    ASSERT_TRUE (builtLv2().isDirectory()) << "the LV2 is not built at " << builtLv2().getFullPathName();
    ASSERT_TRUE (cliBinary().existsAsFile()) << "tubeforge-cli is not built at " << cliBinary().getFullPathName();
    const scopedEnvironment data ("TUBEFORGE_DATA_DIR", pluginDataFolder().getFullPathName());
    const temporaryFolder folder;
    writeWav (folder.file ("silence.wav"), std::vector<float> (4800, 0.0f));
    const juce::MemoryBlock states[] {
        savedState (folder, "echo", { "--preset", "Boosted Lead with Echo" }),
        savedState (folder, "default", {}),
        savedState (folder, "hotter", { "--set", "global:inputadjustdb=6" }),
    };
    for (const auto& s : states)
        ASSERT_GT (s.getSize(), 0u);
    const auto input = notesAfterSilence();
    const auto in = folder.file ("in.wav");
    writeWav (in, input);

    const int loads = 12;
    for (int round = 0; round < 2; ++round)
    {
        juce::String error;
        auto plugin = std::make_unique<lv2Instance> (error);
        ASSERT_TRUE (plugin->ready()) << error;
        std::atomic<bool> playing { true }, quiet { false };
        std::atomic<int> blocks { 0 };
        std::thread audio ([&] {
            std::vector<float> left (blockSize), right (blockSize), silence (blockSize, 0.0f);
            size_t at = 0;
            while (playing)
            {
                plugin->run (quiet ? silence.data() : input.data() + at, left.data(), right.data(), blockSize);
                at = (at + blockSize) % (input.size() - blockSize);
                ++blocks;
            }
        });
        const int last = round == 0 ? loads : 1;
        for (int load = 0; load < last; ++load)
        {
            // Each load meets the audio thread running: it waits for a few blocks since the last. Before the last
            // one the track falls silent, as a stopped transport plays silence before an export.
            quiet = round == 0 && load == last - 1;
            for (const int seen = blocks; blocks < seen + 4;)
                std::this_thread::yield();
            // As a user preset: the current state saved, then the next one loaded.
            EXPECT_GT (plugin->save().getSize(), 0u) << "save " << load;
            EXPECT_TRUE (plugin->restore (states[(size_t) load % std::size (states)])) << "load " << load;
        }
        if (round == 1)
        {
            // Torn down right after a load, while the audio thread still runs it (a host closing a session).
            playing = false;
            audio.join();
            plugin.reset();
            continue;
        }
        // The loaded rig plays silence for a while (a host's export starts when its user asks for it).
        for (const int seen = blocks; blocks < seen + 50;)
            std::this_thread::yield();
        playing = false;
        audio.join();

        // The host's export: the input from its start, offline, in blocks.
        const auto& lastState = states[(size_t) (last - 1) % std::size (states)];
        const auto stateFile = folder.file ("last.dat");
        ASSERT_TRUE (stateFile.replaceWithData (lastState.getData(), lastState.getSize()));
        const auto reference = renderWithTool (in, blockSize, stateFile.getFullPathName());
        ASSERT_EQ (reference.size(), input.size());
        plugin->setFreeWheeling (true);
        std::vector<float> left (input.size()), right (input.size());
        for (size_t at = 0; at + blockSize <= input.size(); at += blockSize)
            plugin->run (input.data() + at, left.data() + at, right.data() + at, blockSize);
        const size_t whole = input.size() / blockSize * blockSize;
        left.resize (whole);
        right.resize (whole);
        const std::vector<float> expected (reference.begin(), reference.begin() + (long) whole);
        EXPECT_LT (differenceDb (left, expected), -100.0) << "left";
        EXPECT_LT (differenceDb (right, expected), -100.0) << "right";
    }
}
} // namespace
} // namespace tubeforge::test
