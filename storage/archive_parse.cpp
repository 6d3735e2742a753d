// Checked readers for what archive entries hold: text, JUCE's binary value trees (through the stored-tree check
// shared with the state stream) and XML.

#include "storage/archive.h"
#include "storage/filegate.h"
#include "storage/statetreecheck.h"

#include <limits>
#include <string>

namespace tubeforge
{
namespace
{
constexpr int deepestNesting = 256;

// What makes an XML text unfit for JUCE's parser ("" when nothing does): elements nested more than deepestNesting
// (its recursion follows the nesting), a document type or entity declaration (its entities expand recursively,
// without bound), or a processing instruction other than the opening declaration (one followed by text makes it
// loop forever). The scan reads tags as that parser does, and where the two could disagree it counts a level more,
// never less: a quote opens a value only after "=", comments inside a tag are skipped, and a start tag cut short by
// another "<" still counts as open.
juce::String xmlProblem (const juce::String& text)
{
    const std::string s (text.toRawUTF8());
    const auto firstNonSpace = s.find_first_not_of (" \t\r\n");
    for (size_t at = s.find ("<?"); at != std::string::npos; at = s.find ("<?", at + 2))
        if (at != firstNonSpace)
            return "it holds a processing instruction after its start";
    for (size_t at = s.find ("<!"); at != std::string::npos; at = s.find ("<!", at + 2))
        if (s.compare (at, 4, "<!--") != 0 && s.compare (at, 9, "<![CDATA[") != 0)
            return "it declares a document type or entities";

    auto skipPast = [&s] (size_t from, const char* end)
    {
        auto found = s.find (end, from);
        return found == std::string::npos ? s.size() : found + strlen (end);
    };
    int depth = 0;
    size_t i = 0;
    while ((i = s.find ('<', i)) != std::string::npos)
    {
        if (s.compare (i, 4, "<!--") == 0)
            i = skipPast (i + 4, "-->");
        else if (s.compare (i, 9, "<![CDATA[") == 0)
            i = skipPast (i + 9, "]]>");
        else if (s.compare (i, 2, "<?") == 0)
            i = skipPast (i + 2, "?>");
        else if (s.compare (i, 2, "</") == 0)
        {
            depth = juce::jmax (0, depth - 1);
            i = skipPast (i + 2, ">");
        }
        else
        {
            // A start tag: up to its ">" outside quoted values, or up to the next "<" that is no comment.
            bool empty = false;
            size_t j = i + 1;
            while (j < s.size())
            {
                const char c = s[j];
                if (c == '>')
                {
                    empty = s[j - 1] == '/';
                    ++j;
                    break;
                }
                if (c == '<')
                {
                    if (s.compare (j, 4, "<!--") == 0)
                    {
                        j = skipPast (j + 4, "-->");
                        continue;
                    }
                    break;
                }
                if (c == '=')
                {
                    auto q = s.find_first_not_of (" \t\r\n", j + 1);
                    if (q != std::string::npos && (s[q] == '"' || s[q] == '\''))
                    {
                        auto close = s.find (s[q], q + 1);
                        j = close == std::string::npos ? s.size() : close + 1;
                        continue;
                    }
                }
                ++j;
            }
            if (++depth > deepestNesting)
                return "its elements are nested more than " + juce::String (deepestNesting) + " deep";
            if (empty)
                --depth;
            i = j;
        }
    }
    return {};
}
// The length of the well-formed UTF-8 sequence at `u` (at most `left` bytes), or 0 when there is none. JUCE's own
// check lets overlong forms through: one that decodes to zero (C0 80) makes JUCE size a string by its characters and
// copy it by its bytes, writing past the end. No overlong form, no surrogate, nothing above U+10FFFF, no zero.
size_t strictSequenceLength (const juce::uint8* u, size_t left)
{
    const auto b = u[0];
    if (b < 0x80)
        return b != 0 ? 1 : 0;
    const size_t length = b >= 0xc2 && b <= 0xdf ? 2 : b >= 0xe0 && b <= 0xef ? 3 : b >= 0xf0 && b <= 0xf4 ? 4 : 0;
    if (length == 0 || length > left)
        return 0;
    // The second byte's range depends on the first (that is what rules out overlong forms, surrogates and values
    // beyond U+10FFFF); every later byte is a plain continuation.
    const juce::uint8 low = b == 0xe0 ? 0xa0 : b == 0xf0 ? 0x90 : 0x80;
    const juce::uint8 high = b == 0xed ? 0x9f : b == 0xf4 ? 0x8f : 0xbf;
    if (u[1] < low || u[1] > high)
        return 0;
    for (size_t k = 2; k < length; ++k)
        if ((u[k] & 0xc0) != 0x80)
            return 0;
    return length;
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
        const size_t length = strictSequenceLength (reinterpret_cast<const juce::uint8*> (bytes + i), size - i);
        const bool valid = length > 0;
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
    return readCheckedValueTree (data, size);
}

std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text, juce::String* error)
{
    auto refuse = [error] (const juce::String& why) -> std::unique_ptr<juce::XmlElement>
    {
        if (error != nullptr)
            *error = why;
        return nullptr;
    };
    if (text.isEmpty())
        return refuse ("there is no text");
    // A string built from unchecked bytes elsewhere is cleaned before the parser walks it.
    const char* raw = text.toRawUTF8();
    const auto rawLength = strlen (raw);
    if (rawLength > maxXmlBytes)
        return refuse ("it is longer than " + juce::String ((int) (maxXmlBytes >> 20)) + " MB");
    const auto clean = juce::CharPointer_UTF8::isValidString (raw, (int) rawLength) ? text : textFromBytes (raw, rawLength);
    if (auto problem = xmlProblem (clean); problem.isNotEmpty())
        return refuse (problem);
    juce::XmlDocument document (clean);
    auto element = document.getDocumentElement();
    if (document.getLastParseError().isNotEmpty() || element == nullptr)
        return refuse (document.getLastParseError().isNotEmpty() ? document.getLastParseError()
                                                                 : juce::String ("it holds no element"));
    if (error != nullptr)
        *error = {};
    return element;
}

std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file, juce::String* error)
{
    juce::MemoryBlock bytes;
    if (auto read = readRegularFile (file, (juce::int64) maxXmlBytes, bytes); read.failed())
    {
        if (error != nullptr)
            *error = read.getErrorMessage();
        return nullptr;
    }
    return parseXml (textFromBytes (bytes.getData(), bytes.getSize()), error);
}
} // namespace tubeforge
