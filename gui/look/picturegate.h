#pragma once
// The one door for pictures read from a module, the GUI folder, a bundle or the data folder. A picture file says its
// size in its header; the decoder allocates what it says before it reads a pixel, so a small file can claim
// gigabytes. The header is read here first and a picture larger than the bounds below is refused undecoded, as is a
// JPEG picture of more scans than maxPictureScans.
// PNG, JPEG and GIF are understood (the formats JUCE decodes); anything else is refused. PNG and JPEG pictures are
// decoded here with the system libraries, so that a broken file ends in an invalid image, not a crash.

#include <juce_graphics/juce_graphics.h>

namespace tubeforge
{
// The longest side of a picture (a filmstrip stacks its frames along one side).
constexpr int maxPictureSide = 65536;
// The most pixels of a picture: 64 MB once decoded.
constexpr juce::int64 maxPicturePixels = (juce::int64) 16 << 20;
// The longest picture file.
constexpr size_t maxPictureBytes = (size_t) 64 << 20;
// The most scans of a JPEG picture: a progressive picture is decoded again, whole, in each of its scans (a few
// dozen at most in any real one; a 433 KB file of 10,000 took 23 s).
constexpr int maxPictureScans = 100;

// The width and height a PNG, JPEG or GIF header states; false when the bytes are none of these or the header is cut
// short or broken.
bool pictureHeaderSize (const void* data, size_t size, int& width, int& height);

// Decodes the picture after its header passed the bounds; an invalid image otherwise, with the reason in problem.
juce::Image decodePicture (const void* data, size_t size, juce::String* problem = nullptr);
inline juce::Image decodePicture (const juce::MemoryBlock& bytes, juce::String* problem = nullptr)
{
    return decodePicture (bytes.getData(), bytes.getSize(), problem);
}
// From a stream: at most maxPictureBytes are read.
juce::Image decodePicture (juce::InputStream& stream, juce::String* problem = nullptr);
} // namespace tubeforge
