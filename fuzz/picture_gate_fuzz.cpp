// libFuzzer target for the gate every picture of a module, the GUI folder or a bundle passes: the input is the
// picture file. The gate reads the header's size and decodes only what is within its bounds; a picture it lets
// through is never larger than those bounds, and its size is what the header said. scripts/fuzz runs it, seeded
// from fuzz/picture_gate-seeds (small PNG, JPEG and GIF files).

#include "fuzz/fuzzsupport.h"
#include "gui/look/picturegate.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    int width = 0, height = 0;
    const bool known = tubeforge::pictureHeaderSize (data, size, width, height);
    juce::String problem;
    const auto image = tubeforge::decodePicture (data, size, &problem);
    if (image.isValid())
    {
        if (! known || image.getWidth() != width || image.getHeight() != height)
            __builtin_trap();
        if (width > tubeforge::maxPictureSide || height > tubeforge::maxPictureSide
            || (juce::int64) width * height > tubeforge::maxPicturePixels)
            __builtin_trap();
    }
    else if (problem.isEmpty())
        __builtin_trap();
    return 0;
}
