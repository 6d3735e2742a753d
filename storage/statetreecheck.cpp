#include "storage/statetreecheck.h"

namespace tubeforge
{
namespace
{
// The var markers of JUCE's binary format (juce_Variant.cpp).
enum : juce::uint8
{
    markerInt = 1,
    markerBoolTrue = 2,
    markerBoolFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6,
    markerArray = 7,
    markerBinary = 8
};

// Well-formed UTF-8 in its shortest form, without surrogates and below U+110000. JUCE re-encodes anything else
// differently (an overlong form even makes its writer drop a text's terminator).
bool isStrictUtf8 (const juce::uint8* text, size_t length)
{
    size_t i = 0;
    while (i < length)
    {
        const auto lead = text[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        int extra = 0;
        juce::uint32 c = 0, lowest = 0;
        if ((lead & 0xe0) == 0xc0)
            extra = 1, c = lead & 0x1fu, lowest = 0x80;
        else if ((lead & 0xf0) == 0xe0)
            extra = 2, c = lead & 0x0fu, lowest = 0x800;
        else if ((lead & 0xf8) == 0xf0)
            extra = 3, c = lead & 0x07u, lowest = 0x10000;
        else
            return false;
        if (i + (size_t) extra >= length)
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            const auto next = text[i + (size_t) k];
            if ((next & 0xc0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3fu);
        }
        if (c < lowest || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
            return false;
        i += (size_t) extra + 1;
    }
    return true;
}

class treeScanner
{
public:
    treeScanner (const void* d, size_t n) : data (static_cast<const juce::uint8*> (d)), size (n) {}

    bool tree (int depth)
    {
        if (depth > maxStoredTreeDepth)
            return false;
        size_t typeLength = 0;
        if (! string (typeLength) || typeLength == 0)
            return false;

        int numProperties = 0;
        if (! compressedInt (numProperties) || numProperties < 0 || (size_t) numProperties > remaining()
            || numProperties > maxStoredTreeProperties || ! counted (numProperties))
            return false;
        for (int i = 0; i < numProperties; ++i)
        {
            size_t nameLength = 0;
            if (! string (nameLength) || nameLength == 0 || ! value (depth + 1))
                return false;
        }

        int numChildren = 0;
        if (! compressedInt (numChildren) || numChildren < 0 || (size_t) numChildren > remaining()
            || numChildren > maxStoredTreeChildren || ! counted (numChildren))
            return false;
        for (int i = 0; i < numChildren; ++i)
            if (! tree (depth + 1))
                return false;
        return true;
    }

private:
    size_t remaining() const { return size - pos; }

    // Every property and child counts toward one bound for the whole tree.
    bool counted (int n)
    {
        elements += n;
        return elements <= maxStoredTreeElements;
    }
    juce::int64 elements = 0;

    bool skip (size_t n)
    {
        if (n > remaining())
            return false;
        pos += n;
        return true;
    }

    // A zero-terminated text (a type or a property name); the terminator must lie inside the data and the text must
    // be valid UTF-8. JUCE turns invalid UTF-8 into other (or no) characters, and a name that comes out empty makes
    // its reader skip the value's bytes no more, so the rest of the data would be read out of step.
    bool string (size_t& length)
    {
        const auto start = pos;
        while (pos < size)
            if (data[pos++] == 0)
            {
                length = pos - start - 1;
                return isStrictUtf8 (data + start, length);
            }
        return false;
    }

    bool compressedInt (int& out)
    {
        if (remaining() < 1)
            return false;
        const auto sizeByte = data[pos++];
        if (sizeByte == 0)
        {
            out = 0;
            return true;
        }
        const int numBytes = sizeByte & 0x7f;
        if (numBytes > 4 || (size_t) numBytes > remaining())
            return false;
        juce::uint32 v = 0;
        for (int i = 0; i < numBytes; ++i)
            v |= (juce::uint32) data[pos++] << (8 * i);
        if (v > (juce::uint32) std::numeric_limits<int>::max())
            return false;
        out = (sizeByte & 0x80) != 0 ? -(int) v : (int) v;
        return true;
    }

    bool value (int depth)
    {
        if (depth > maxStoredTreeDepth)
            return false;
        int numBytes = 0;
        if (! compressedInt (numBytes) || numBytes < 0)
            return false;
        if (numBytes == 0)
            return true;
        if ((size_t) numBytes > remaining())
            return false;
        const auto marker = data[pos++];
        switch (marker)
        {
            case markerInt: return skip (4);
            case markerInt64: return skip (8);
            case markerDouble: return skip (8);
            case markerBoolTrue:
            case markerBoolFalse: return true;
            case markerArray:
            {
                int count = 0;
                if (! compressedInt (count) || count < 0 || (size_t) count > remaining())
                    return false;
                for (int i = 0; i < count; ++i)
                    if (! value (depth + 1))
                        return false;
                return true;
            }
            case markerString:
            case markerBinary:
            default: return skip ((size_t) numBytes - 1);
        }
    }

    const juce::uint8* data;
    size_t size;
    size_t pos = 0;
};
} // namespace

bool isWellFormedValueTreeData (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return false;
    return treeScanner (data, size).tree (0);
}

juce::ValueTree readCheckedValueTree (const void* data, size_t size)
{
    if (! isWellFormedValueTreeData (data, size))
        return {};
    return juce::ValueTree::readFromData (data, size);
}
} // namespace tubeforge
