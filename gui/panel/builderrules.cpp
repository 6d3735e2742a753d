/*
 * Turns the attribute text, picture entries and filmstrip bytes of a panel into the typed values
 * that control builders use. The attribute readers fall back only when an attribute is absent; one
 * that is present is converted whatever it holds. Pictures and filmstrips are both read from an
 * archive stream and decoded by sharedPicture, a filmstrip after its three leading bytes are taken
 * off.
 */
#include "gui/panel/builderrules.h"

#include "gui/look/picturegate.h"
#include "gui/look/picturestore.h"
#include "storage/archive.h"

namespace tubeforge::panelxml
{
int readInt (const juce::XmlElement& e, const juce::String& name, int fallback)
{
    // Presence decides, not content: cx="" gives 0 and not the fallback.
    if (! e.hasAttribute (name))
        return fallback;
    // Conversion stops at the first character that is not part of the number, so "12px" gives 12.
    return e.getStringAttribute (name).trimStart().getIntValue();
}

double readDouble (const juce::XmlElement& e, const juce::String& name, double fallback)
{
    if (! e.hasAttribute (name))
        return fallback;
    return e.getStringAttribute (name).trimStart().getDoubleValue();
}

bool parseBool (const juce::String& text)
{
    const auto t = text.trimStart();
    if (t.isEmpty())
        return false;
    // Only the first character counts: "true" and "Yes" are true, "on" and "01" are false.
    const auto c = t[0];
    return c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y';
}

bool readBool (const juce::XmlElement& e, const juce::String& name, bool fallback)
{
    if (! e.hasAttribute (name))
        return fallback;
    return parseBool (e.getStringAttribute (name));
}

juce::String readString (const juce::XmlElement& e, const juce::String& name, const juce::String& fallback)
{
    if (! e.hasAttribute (name))
        return fallback;
    return e.getStringAttribute (name);
}

juce::Colour parseColour (const juce::String& text)
{
    auto t = text.trim();
    if (t.startsWithIgnoreCase ("0x"))
        t = t.substring (2);
    juce::uint32 argb = 0;
    for (auto c : t)
    {
        // Characters that are not hexadecimal digits are skipped, so "#80ff0000" works too. Six
        // digits leave the alpha at 0: "ff0000" becomes 0x00ff0000, which is fully transparent. Of
        // more than eight digits the last eight remain, as the earlier ones are shifted out.
        const int digit = juce::CharacterFunctions::getHexDigitValue (c);
        if (digit >= 0)
            argb = (argb << 4) | (juce::uint32) digit;
    }
    return juce::Colour (argb);
}

juce::Colour readColour (const juce::XmlElement& e, const juce::String& name, const juce::String& fallback)
{
    return parseColour (e.hasAttribute (name) ? e.getStringAttribute (name) : fallback);
}

juce::String resolveImageName (const jSimpleArchive* archive, const juce::String& name)
{
    if (name.endsWithIgnoreCase (".png") || name.endsWithIgnoreCase (".jpg") || archive == nullptr)
        return name;
    // The ".jpg" entry wins when both exist.
    if (archive->contains (name + ".jpg"))
        return name + ".jpg";
    if (archive->contains (name + ".png"))
        return name + ".png";
    return name;
}

juce::Image readImage (const jSimpleArchive* archive, const juce::String& name, juce::String* problem)
{
    // Cleared before any return, so an empty text with an invalid image means a missing entry and
    // not a refused picture. The panel's loader words its message by this difference.
    if (problem != nullptr)
        problem->clear();
    if (archive == nullptr || name.isEmpty())
        return {};
    auto stream = archive->createInputStream (resolveImageName (archive, name));
    if (stream == nullptr)
        return {};
    // Read whole (one byte past the largest file the gate takes, so that it can refuse a longer one), then decoded
    // once however many controls name it.
    juce::MemoryBlock bytes;
    stream->readIntoMemoryBlock (bytes, (ssize_t) maxPictureBytes + 1);
    return sharedPicture (bytes.getData(), bytes.getSize(), problem);
}

placement readPlacement (const juce::XmlElement& e)
{
    return { readInt (e, "x", 0), readInt (e, "y", 0), readInt (e, "cx", 0), readInt (e, "cy", 0) };
}

juce::String positionLetter (int panelWidth, int x, int cx, int threshold)
{
    if (panelWidth < threshold)
        return "_E";
    // The centre of the control is placed in tenths of the panel width. With a width of 600, x 500
    // and cx 60, c is 530 and k is 60: 530 is below 540 but not below 480, which gives "_B". The
    // tests run from right to left, so the first that holds decides.
    const int c = x + cx / 2;
    const int k = panelWidth / 10;
    if (c >= 9 * k) return "_A";
    if (c >= 8 * k) return "_B";
    if (c >= 7 * k) return "_C";
    if (c >= 6 * k) return "_D";
    if (c >= 5 * k) return "_E";
    if (c >= 4 * k) return "_F";
    if (c >= 3 * k) return "_G";
    if (c >= 2 * k) return "_H";
    // What remains for "_I" is the second tenth, from k up to 2 * k.
    if (c < k) return "_J";
    return "_I";
}

filmstrip decodeFilmstrip (const juce::MemoryBlock& bytes)
{
    filmstrip strip;
    if (bytes.getSize() <= 3)
        return strip;
    const auto* b = static_cast<const juce::uint8*> (bytes.getData());
    // These are filled in even when no picture is accepted below, so callers need isValid() and
    // not just a frame count.
    strip.frameWidth = b[0];
    strip.frameHeight = b[1];
    strip.frameCount = b[2];
    // Only a PNG picture follows the three bytes.
    strip.image = bytes.getSize() >= 11 && b[3] == 0x89 ? sharedPicture (b + 3, bytes.getSize() - 3) : juce::Image();
    return strip;
}

filmstrip loadFilmstrip (const jSimpleArchive* archive, const juce::String& name)
{
    if (archive == nullptr)
        return {};
    auto stream = archive->createInputStream (name);
    if (stream == nullptr)
        return {};
    juce::MemoryBlock bytes;
    stream->readIntoMemoryBlock (bytes);
    return decodeFilmstrip (bytes);
}

juce::MemoryBlock encodeFilmstrip (const juce::Image& frames, int frameWidth, int frameHeight, int frameCount)
{
    juce::MemoryOutputStream out;
    // Width, height and count must each fit in 0 to 255, as only the low eight bits are written:
    // 300 would be stored as 44.
    out.writeByte ((char) (juce::uint8) frameWidth);
    out.writeByte ((char) (juce::uint8) frameHeight);
    out.writeByte ((char) (juce::uint8) frameCount);
    juce::PNGImageFormat format;
    // The PNG follows directly, at offset 3, where decodeFilmstrip looks for it.
    format.writeImageToStream (frames, out);
    return out.getMemoryBlock();
}
} // namespace tubeforge::panelxml
