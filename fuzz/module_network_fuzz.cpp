// libFuzzer target for the module-network loader: the input is a module's circuitnetwork.xml. The module is loaded
// from a scratch folder outside any engine, its network is ordered and connected by one processed block, and every
// parameter transformation it declares is evaluated. Nothing may crash, recurse without bound, hang or leak.
// scripts/fuzz runs it, seeded from fuzz/module_network-seeds.

#include "circuits/registry/registerall.h"
#include "engine/buffers.h"
#include "engine/module.h"
#include "framework/registry.h"
#include "fuzz/fuzzsupport.h"
#include "storage/archive.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace tubeforge;
    static fuzz::silentNotifier silent;
    static scopedNotifier scope (silent);
    static const juce::File folder = [] {
        registerAllCircuits();
        return fuzz::scratchFolder ("tubeforge-network-fuzz-");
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
