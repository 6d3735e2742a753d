// libFuzzer target for the module-network loader: the input is a module's circuitnetwork.xml. The module is loaded
// from a scratch folder outside any engine, its network is ordered and connected by one processed block, and every
// parameter transformation it declares is evaluated. Nothing may crash, recurse without bound, hang or leak.
// scripts/fuzz runs it, seeded from fuzz/module_network-seeds.

#include "engine/buffers.h"
#include "engine/module.h"
#include "framework/registry.h"
#include "platform/notifier.h"
#include "storage/archive.h"

#include <cstddef>
#include <cstdint>
#include <unistd.h>

namespace
{
class silentNotifier : public tubeforge::jNotifier
{
public:
    void alert (const juce::String&, const juce::String&) override {}
    void message (const juce::String&) override {}
    void ask (const juce::String&, const juce::String&, const juce::StringArray&, std::function<void (int)> answered) override
    {
        if (answered)
            answered (-1);
    }
};

juce::File scratchFolder()
{
    juce::File shm ("/dev/shm");
    auto base = shm.isDirectory() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
    auto folder = base.getChildFile ("tubeforge-network-fuzz-" + juce::String ((int) getpid()));
    folder.createDirectory();
    return folder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace tubeforge;
    static silentNotifier silent;
    static scopedNotifier scope (silent);
    static const juce::File folder = [] {
        registerAllCircuits();
        return scratchFolder();
    }();

    folder.getChildFile ("circuitnetwork.xml").replaceWithData (data, size);
    auto* archive = new jSimpleArchiveDirectory();
    archive->open (folder.getFullPathName());
    jcModule module (nullptr, archive, juce::ValueTree ("module"), juce::MemoryBlock(),
                     "00000000000000000000000000000000", 0, 0, false);
    stereobuffer block;
    block.grow (16);
    module.reset();
    module.process (&block, nullptr, nullptr, nullptr, nullptr, 16, 1, true);
    // Every mapped parameter is set once, which runs its transformation.
    for (auto* circuit : module.getCircuits())
    {
        parameterTextList aliases;
        circuit->getAliases (aliases);
        for (auto& pair : aliases)
            module.paramToCoreInternal (pair.second, 0.5, false);
    }
    return 0;
}
