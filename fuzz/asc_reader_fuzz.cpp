// libFuzzer target for the ".asc" schematic reader: the input is a schematic file's bytes, read into parts and laid
// out. Nothing may crash or take time beyond linear in the input; accepted drawings keep the part limit.

#include "fuzz/fuzzsupport.h"
#include "gui/tweak/schematicpart.h"
#include "storage/archive.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace tubeforge;
    auto read = readSchematic (textFromBytes (data, size));
    if (read.parts.size() > (size_t) maxSchematicParts)
        __builtin_trap();
    if (read.error.isEmpty())
        layoutSchematic (read.parts, [] (const schematicpart& p) {
            return p.kind == partKind::wire ? juce::Rectangle<float>() : juce::Rectangle<float> (0, 0, 16, 16);
        });
    return 0;
}
