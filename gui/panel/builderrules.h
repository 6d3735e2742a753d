#pragma once
// The rules every control builder shares: reading typed attributes of a panel file, images from the panel's
// archive chain, the position letter that picks a filmstrip variant, and loading a filmstrip file.

#include <juce_gui_basics/juce_gui_basics.h>

namespace tubeforge
{
class jSimpleArchive;

namespace panelxml
{
// Attribute readers: a missing attribute gives the default.
int readInt (const juce::XmlElement& e, const juce::String& name, int fallback);          // "12", " -3"; junk 0
double readDouble (const juce::XmlElement& e, const juce::String& name, double fallback); // junk 0
bool readBool (const juce::XmlElement& e, const juce::String& name, bool fallback);       // 1 t T y Y
juce::String readString (const juce::XmlElement& e, const juce::String& name, const juce::String& fallback = {});
juce::Colour readColour (const juce::XmlElement& e, const juce::String& name, const juce::String& fallback);
// The colour of a text: its hexadecimal digits as one 32-bit ARGB value ("0xff000000" and "ff000000" alike).
juce::Colour parseColour (const juce::String& text);
// The boolean of a text.
bool parseBool (const juce::String& text);

// The entry name an image name stands for: unchanged when it ends in ".png" or ".jpg", else with ".jpg" when
// that entry exists, else ".png" when that one does, else unchanged.
juce::String resolveImageName (const jSimpleArchive* archive, const juce::String& name);
// The decoded image of an entry (archive chain); a null image when missing or undecodable.
// Through the picture gate (gui/look/picturegate.h): a picture that is refused is an invalid image, with the reason in
// problem when it is given (empty when there is no such picture).
juce::Image readImage (const jSimpleArchive* archive, const juce::String& name, juce::String* problem = nullptr);

// A control's place from "x", "y", "cx" and "cy" (integers, default 0).
struct placement
{
    int x = 0, y = 0, cx = 0, cy = 0;
    // The bounds with a width and height of less than 1 replaced by the picture's.
    juce::Rectangle<int> boundsOr (int width, int height) const
    {
        return { x, y, cx >= 1 ? cx : width, cy >= 1 ? cy : height };
    }
};
placement readPlacement (const juce::XmlElement& e);

// Thresholds of the position letter.
constexpr int knobLetterThreshold = 285;
constexpr int buttonLetterThreshold = 385;
// "_A" (right end of the panel) .. "_J" (left end); "_E" on panels narrower than the threshold.
juce::String positionLetter (int panelWidth, int x, int cx, int threshold);

// A filmstrip file: three unsigned bytes (frame width, frame height, frame count), then a PNG of the frames
// stacked vertically.
struct filmstrip
{
    juce::Image image;
    int frameWidth = 0;
    int frameHeight = 0;
    int frameCount = 0;

    bool isValid() const { return image.isValid() && frameWidth > 0 && frameHeight > 0 && frameCount > 0; }
    // The image holds a reflection map below the frames.
    bool isTwoPart() const { return image.getHeight() == 2 * frameCount * frameHeight; }
};
filmstrip decodeFilmstrip (const juce::MemoryBlock& bytes);
filmstrip loadFilmstrip (const jSimpleArchive* archive, const juce::String& name);
// The bytes of a filmstrip file for the frames (tests and the content generator).
juce::MemoryBlock encodeFilmstrip (const juce::Image& frames, int frameWidth, int frameHeight, int frameCount);
} // namespace panelxml
} // namespace tubeforge
