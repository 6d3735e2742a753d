// Checked readers for the two structured forms that archive entries hold: JUCE's binary value trees and XML.

#include "storage/archive.h"

#include <limits>
#include <string>

namespace tubeforge
{
namespace
{
constexpr int deepestNesting = 256;

// Walks the bytes exactly as juce::ValueTree::readFromStream and juce::var::readFromStream read them, refusing
// anything that would make them allocate more than the bytes can hold or recurse without bound.
class treeChecker
{
public:
    treeChecker (const juce::uint8* d, size_t n) : data (d), size (n) {}

    bool tree (int depth)
    {
        if (depth > deepestNesting)
            return false;
        size_t typeLength = 0;
        if (! string (typeLength) || typeLength == 0)
            return false;
        int properties = 0;
        if (! compressedInt (properties) || properties < 0 || (size_t) properties > remaining())
            return false;
        for (int i = 0; i < properties; ++i)
        {
            size_t nameLength = 0;
            if (! string (nameLength) || nameLength == 0 || ! value (depth + 1))
                return false;
        }
        int children = 0;
        if (! compressedInt (children) || children < 0 || (size_t) children > remaining())
            return false;
        for (int i = 0; i < children; ++i)
            if (! tree (depth + 1))
                return false;
        return true;
    }

private:
    size_t remaining() const { return size - position; }

    bool skip (size_t n)
    {
        if (n > remaining())
            return false;
        position += n;
        return true;
    }

    // A zero-terminated string; the terminator must be there.
    bool string (size_t& length)
    {
        for (size_t i = position; i < size; ++i)
            if (data[i] == 0)
            {
                length = i - position;
                position = i + 1;
                return true;
            }
        return false;
    }

    bool compressedInt (int& value)
    {
        if (remaining() < 1)
            return false;
        const auto sizeByte = data[position++];
        value = 0;
        if (sizeByte == 0)
            return true;
        const int n = sizeByte & 0x7f;
        if (n > 4 || (size_t) n > remaining())
            return false;
        juce::uint8 bytes[4] = {};
        memcpy (bytes, data + position, (size_t) n);
        position += (size_t) n;
        value = (int) juce::ByteOrder::littleEndianInt (bytes);
        if (sizeByte & 0x80)
            value = -value;
        return true;
    }

    bool value (int depth)
    {
        if (depth > deepestNesting)
            return false;
        int numBytes = 0;
        if (! compressedInt (numBytes))
            return false;
        if (numBytes <= 0)
            return true;
        if (remaining() < 1)
            return false;
        const auto marker = data[position++];
        switch (marker)
        {
            case 1: return skip (4);          // int
            case 6: return skip (8);          // int64
            case 2: case 3: return true;      // booleans
            case 4: return skip (8);          // double
            case 5: case 8:                   // string, binary
                return skip ((size_t) numBytes - 1);
            case 7:                           // array
            {
                int items = 0;
                if (! compressedInt (items) || items < 0 || (size_t) items > remaining())
                    return false;
                for (int i = 0; i < items; ++i)
                    if (! value (depth + 1))
                        return false;
                return true;
            }
            default: return skip ((size_t) numBytes - 1);
        }
    }

    const juce::uint8* data;
    size_t size;
    size_t position = 0;
};

// The deepest element nesting of an XML text, from a scan of its tags that skips quoted attribute values,
// comments, CDATA sections, processing instructions and declarations.
int xmlNesting (const juce::String& text)
{
    const std::string s (text.toRawUTF8());
    auto skipPast = [&s] (size_t from, const char* end)
    {
        auto found = s.find (end, from);
        return found == std::string::npos ? s.size() : found + strlen (end);
    };
    int depth = 0, deepest = 0;
    size_t i = 0;
    while ((i = s.find ('<', i)) != std::string::npos)
    {
        if (s.compare (i, 4, "<!--") == 0)
            i = skipPast (i + 4, "-->");
        else if (s.compare (i, 9, "<![CDATA[") == 0)
            i = skipPast (i + 9, "]]>");
        else if (s.compare (i, 2, "<?") == 0)
            i = skipPast (i + 2, "?>");
        else if (s.compare (i, 2, "<!") == 0 || s.compare (i, 2, "</") == 0)
        {
            if (s[i + 1] == '/')
                --depth;
            i = skipPast (i + 2, ">");
        }
        else
        {
            // An element's start tag: find its end outside quotes.
            char quote = 0;
            size_t j = i + 1;
            for (; j < s.size(); ++j)
            {
                if (quote != 0)
                    quote = s[j] == quote ? 0 : quote;
                else if (s[j] == '"' || s[j] == '\'')
                    quote = s[j];
                else if (s[j] == '>')
                    break;
            }
            const bool empty = j < s.size() && s[j - 1] == '/';
            deepest = juce::jmax (deepest, ++depth);
            if (empty)
                --depth;
            i = j;
        }
    }
    return deepest;
}
} // namespace

juce::String textFromBytes (const void* data, size_t size)
{
    auto* bytes = static_cast<const char*> (data);
    if (bytes == nullptr || size == 0)
        return {};
    const auto* u = reinterpret_cast<const juce::uint8*> (bytes);
    const bool utf16 = size >= 2 && ((u[0] == 0xff && u[1] == 0xfe) || (u[0] == 0xfe && u[1] == 0xff));
    if (utf16)
        return juce::String::createStringFromData (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));
    if (size >= 3 && u[0] == 0xef && u[1] == 0xbb && u[2] == 0xbf)
    {
        bytes += 3;
        size -= 3;
    }
    // Rebuild the text sequence by sequence, keeping what is valid.
    std::string clean;
    clean.reserve (size);
    size_t i = 0;
    while (i < size)
    {
        const auto b = (juce::uint8) bytes[i];
        if (b == 0)
            break; // text ends at a zero byte, as JUCE's strings do
        const size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xe ? 3 : (b >> 3) == 0x1e ? 4 : 0;
        const bool valid = length > 0 && i + length <= size
                           && juce::CharPointer_UTF8::isValidString (bytes + i, (int) length);
        if (valid)
            clean.append (bytes + i, length);
        else
            clean.append ("\xef\xbf\xbd"); // U+FFFD
        i += valid ? length : 1;
    }
    return juce::String::fromUTF8 (clean.data(), (int) clean.size());
}

juce::ValueTree parseValueTree (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};
    treeChecker checker (static_cast<const juce::uint8*> (data), size);
    if (! checker.tree (0))
        return {};
    juce::MemoryInputStream in (data, size, false);
    return juce::ValueTree::readFromStream (in);
}

std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text)
{
    if (text.isEmpty())
        return nullptr;
    // A string built from unchecked bytes elsewhere is cleaned before the parser walks it.
    const char* raw = text.toRawUTF8();
    const auto rawLength = strlen (raw);
    const auto clean = juce::CharPointer_UTF8::isValidString (raw, (int) rawLength) ? text : textFromBytes (raw, rawLength);
    if (xmlNesting (clean) > deepestNesting)
        return nullptr;
    juce::XmlDocument document (clean);
    auto element = document.getDocumentElement();
    return document.getLastParseError().isEmpty() ? std::move (element) : nullptr;
}
} // namespace tubeforge
