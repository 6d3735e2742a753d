// libFuzzer target for the packed archive reader: the input is written to a file and opened as an archive; every
// entry is read through each read helper, and the archive is unpacked into a scratch folder. The same bytes are
// also given to the checked value-tree and XML parsers.

#include "fuzz/fuzzsupport.h"
#include "storage/archive.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static tubeforge::fuzz::silentNotifier silent;
    static tubeforge::scopedNotifier scope (silent);
    static const juce::File folder = tubeforge::fuzz::scratchFolder ("tubeforge-archive-fuzz-");

    const auto file = folder.getChildFile ("input.sa");
    file.replaceWithData (data, size);

    tubeforge::jSimpleArchive archive;
    archive.open (file.getFullPathName());
    juce::StringArray names;
    archive.findEntries ("*", names);
    const int count = (int) archive.getEntries().size();
    for (int i = 0; i < count && i < 64; ++i)
    {
        juce::MemoryBlock bytes;
        archive.readEntry (i, bytes);
        const auto& name = archive.getEntries()[(size_t) i].name;
        archive.readText (name);
        archive.readValueTree (name);
        archive.readXml (name);
        archive.readLines (name);
    }
    if (count > 0 && count <= 16 && size < 65536)
    {
        const auto out = folder.getChildFile ("out");
        archive.extractAll (out.getFullPathName());
        // Nothing may land beside the target: only the input and the target itself are in the scratch folder.
        for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            if (f != file && f != out)
                __builtin_trap();
        out.deleteRecursively();
    }

    tubeforge::parseValueTree (data, size);
    tubeforge::parseXml (tubeforge::textFromBytes (data, size));
    return 0;
}
