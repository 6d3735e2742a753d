#pragma once
// Writing the generated pictures into the GUI folder: PNG and JPEG images and filmstrip files (three header bytes
// with frame width, frame height and frame count, then a PNG of the frames stacked from top to bottom).

#include <juce_graphics/juce_graphics.h>

namespace tubeforge::guiart
{
class artFolder
{
public:
    explicit artFolder (juce::File folder);

    void writePng (const juce::String& name, const juce::Image& image);
    void writeJpeg (const juce::String& name, const juce::Image& image);
    // frames: one image per frame, all of the same size (at most 255 x 255, at most 255 frames). With reflection maps
    // (one per frame, same size) the strip is two-part: the maps follow the frames, and their red channel says how
    // much of the panel's colour each pixel reflects.
    void writeFilmstrip (const juce::String& name, const juce::Array<juce::Image>& frames,
                         const juce::Array<juce::Image>& reflectionMaps = {});
    void writeText (const juce::String& name, const juce::String& text);

    const juce::File& getFolder() const { return folder; }
    // Everything written so far, one name a line; a failed write throws.
    const juce::StringArray& getWritten() const { return written; }

private:
    void writeBlock (const juce::String& name, const juce::MemoryBlock& data);

    juce::File folder;
    juce::StringArray written;
};

// A fresh transparent ARGB image in software memory.
juce::Image newImage (int width, int height);
} // namespace tubeforge::guiart
