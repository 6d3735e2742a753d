#pragma once
// The live-mode tests' bank in the engine tests' data folder.

#include "storage/bankstore.h"
#include "tests/engine/enginefixture.h"

namespace tubeforge::test
{
// A bank "gigtest" with presets "one", "two" and "three": one, two and three gain stages of x0.5 in a row.
inline juce::String makeTestBank()
{
    static const juce::String bank = [] {
        testDataFolder();
        const auto id = createBank ("gigtest");
        const char* names[] = { "one", "two", "three" };
        for (int stages = 1; stages <= 3; ++stages)
        {
            engineWorld world;
            for (int i = 0; i < stages; ++i)
                world.insert (gainUuid);
            juce::MemoryBlock state;
            world.engine->getPresetFromEngine (state, stateSave::hostChunk);
            savePresetFolder (id, names[stages - 1], names[stages - 1], state, {});
        }
        return id;
    }();
    return bank;
}
} // namespace tubeforge::test
