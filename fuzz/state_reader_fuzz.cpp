// libFuzzer target for the state record stream reader: the checked parse of a whole stream, the single-record read
// of module preset files, and applying accepted streams to a small engine. Nothing may crash, read out of bounds,
// hang or allocate without bound. scripts/fuzz runs it, seeded from fuzz/state_reader-seeds.

#include "platform/datafolder.h"
#include "storage/staterecord.h"
#include "storage/statetreecheck.h"
#include "tests/storage/state_fakeengine.h"

#include <cstddef>
#include <cstdio>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace tubeforge;
    static const bool once = []
    {
        // Preset names are looked up in an empty data folder of its own.
        auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tubeforge-fuzz-data");
        folder.createDirectory();
        dataFolderLocation::setOverride (folder);
        return true;
    }();
    (void) once;

    isWellFormedValueTreeData (data, size);

    parsedStateRecord single;
    readSingleStateRecord (data, size, single);

    const auto parsed = parseStateStream (data, size);
    if (parsed.ok() && ! parsed.records.empty())
    {
        test::fakeEngine engine;
        engine.editor = false;
        engine.setParsedPresetToEngine (parsed, true);
        juce::MemoryBlock written;
        engine.getPresetFromEngine (written, stateSave::hostChunk);
        const auto again = parseStateStream (written.getData(), written.getSize());
        if (! again.ok())
        {
            // Whatever was accepted must be written back readable.
            fprintf (stderr, "written stream refused: %s\n", again.detail.toRawUTF8());
            __builtin_trap();
        }
    }
    return 0;
}
