#pragma once
// Pictures made for tests: a real PNG that is small on disk and large once decoded, as a hostile module's panel
// picture would be.

#include <juce_core/juce_core.h>

#include <string>
#include <zlib.h>

namespace tubeforge::test
{
namespace pictures
{
inline void putBigEndian (std::string& out, juce::uint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += (char) ((value >> shift) & 0xff);
}

inline void pngChunk (std::string& out, const char* type, const std::string& data)
{
    putBigEndian (out, (juce::uint32) data.size());
    const std::string typed = std::string (type, 4) + data;
    out += typed;
    putBigEndian (out, (juce::uint32) crc32 (0, reinterpret_cast<const Bytef*> (typed.data()), (uInt) typed.size()));
}
} // namespace pictures

// A real PNG picture (one bit a pixel, all black) of that size: a few kilobytes that decode to width x height pixels.
inline std::string blackPngBytes (int width, int height)
{
    using namespace pictures;
    const size_t row = 1 + (size_t) (width + 7) / 8;
    std::string raw (row * (size_t) height, '\0');
    uLongf packedSize = compressBound ((uLong) raw.size());
    std::string packed (packedSize, '\0');
    compress2 (reinterpret_cast<Bytef*> (packed.data()), &packedSize, reinterpret_cast<const Bytef*> (raw.data()),
               (uLong) raw.size(), 9);
    packed.resize (packedSize);
    std::string png ("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    putBigEndian (header, (juce::uint32) width);
    putBigEndian (header, (juce::uint32) height);
    header += std::string ("\x01\x00\x00\x00\x00", 5); // 1 bit, grey, deflate, no filter, not interlaced
    pngChunk (png, "IHDR", header);
    pngChunk (png, "IDAT", packed);
    pngChunk (png, "IEND", {});
    return png;
}
} // namespace tubeforge::test
