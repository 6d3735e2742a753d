/*
 * Splits raw UTF-8 bytes into lines and turns them into sections of fields or text, or into rows
 * of words. Both readers use the same line splitter, so their errors count skipped lines too. The
 * section opened last decides how the next line is read; text lines collect in a buffer that goes
 * into their section at the next header or at the end. Both readers stop at the first bad line and
 * leave the entries read before it in the output.
 */
#include "circuits/spice/simulator/sectionfile.h"

#include <charconv>
#include <cmath>
#include <string>

namespace tubeforge
{
juce::String section_file::errorAt (int line, const juce::String& message) const
{
    return path + ":" + juce::String (line) + ": " + message;
}

namespace
{
bool isBlank (juce::juce_wchar c)
{
    return c == ' ' || c == '\t';
}

juce::String trimBlanks (const juce::String& s)
{
    int start = 0, end = s.length();
    while (start < end && isBlank (s[start]))
        ++start;
    while (end > start && isBlank (s[end - 1]))
        --end;
    return s.substring (start, end);
}

// The lines of the file, without their line ends.
juce::StringArray fileLines (const char* data, std::size_t size)
{
    juce::StringArray lines;
    std::size_t start = 0;
    // Runs one past the data so that its end closes the last line as a line feed would; the size
    // test comes first, so that byte is never read.
    for (std::size_t i = 0; i <= size; ++i)
    {
        if (i < size && data[i] != '\n')
            continue;
        std::size_t end = i;
        if (end > start && data[end - 1] == '\r')
            --end;
        // Empty lines inside the data stay, since line numbers depend on them, but a final line
        // feed adds no further line.
        if (i < size || end > start)
            lines.add (juce::String::fromUTF8 (data + start, (int) (end - start)));
        start = i + 1;
    }
    return lines;
}

void finishText (file_section& section, juce::StringArray& body)
{
    // Lines of only spaces and tabs count as empty here; a body made up of them becomes an empty
    // text.
    while (! body.isEmpty() && trimBlanks (body[body.size() - 1]).isEmpty())
        body.remove (body.size() - 1);
    juce::String text;
    for (const auto& l : body)
        text << l << "\n";
    section.text = text;
    // All text sections share this buffer, so lines left in it would open the next section's text.
    body.clear();
}
} // namespace

bool readSectionFile (const juce::String& path, const char* data, std::size_t size,
                      const std::function<bool (const juce::String&)>& isTextSection, section_file& file,
                      juce::String& error)
{
    file = {};
    file.path = path;
    if (data == nullptr)
        size = 0;
    const auto lines = fileLines (data, size);
    juce::StringArray body;
    for (int i = 0; i < lines.size(); ++i)
    {
        const int number = i + 1;
        const auto& line = lines[i];
        // Tests the untrimmed line, so a "[" after a blank opens no section and can stand in a
        // text body.
        if (line.startsWithChar ('['))
        {
            if (! file.sections.empty() && file.sections.back().isText)
                finishText (file.sections.back(), body);
            const auto header = trimBlanks (line);
            if (! header.endsWithChar (']'))
            {
                error = file.errorAt (number, "a section header ends with \"]\"");
                return false;
            }
            auto words = splitWords (header.substring (1, header.length() - 1));
            if (words.isEmpty())
            {
                error = file.errorAt (number, "a section header names its type");
                return false;
            }
            file_section section;
            section.type = words[0];
            words.remove (0);
            section.arguments = words;
            section.line = number;
            section.isText = isTextSection (section.type);
            file.sections.push_back (section);
            continue;
        }
        // Comes before trimming and the comment test, so text keeps its indentation and its lines
        // beginning with "#".
        if (! file.sections.empty() && file.sections.back().isText)
        {
            body.add (line);
            continue;
        }
        const auto trimmed = trimBlanks (line);
        if (trimmed.isEmpty() || trimmed.startsWithChar ('#'))
            continue;
        if (file.sections.empty())
        {
            error = file.errorAt (number, "text before the first section header");
            return false;
        }
        const int equals = trimmed.indexOfChar ('=');
        // Refuses both a missing "=" (-1) and an empty key (0). The first "=" splits: "a = b=c"
        // gives key "a" and value "b=c".
        if (equals <= 0)
        {
            error = file.errorAt (number, "expected \"key = value\"");
            return false;
        }
        section_field field;
        field.key = trimBlanks (trimmed.substring (0, equals));
        field.value = trimBlanks (trimmed.substring (equals + 1));
        field.line = number;
        // The length test spares a lone quote, which both starts and ends the value. Quotes
        // further in stay as they are.
        if (field.value.length() >= 2 && field.value.startsWithChar ('"') && field.value.endsWithChar ('"'))
        {
            field.value = field.value.substring (1, field.value.length() - 1);
            field.quoted = true;
        }
        file.sections.back().fields.push_back (field);
    }
    if (! file.sections.empty() && file.sections.back().isText)
        finishText (file.sections.back(), body);
    return true;
}

juce::StringArray splitWords (const juce::String& text)
{
    juce::StringArray words;
    juce::String word;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (isBlank (c))
        {
            if (word.isNotEmpty())
                words.add (word);
            word.clear();
        }
        else
            word << juce::String::charToString (c);
    }
    if (word.isNotEmpty())
        words.add (word);
    return words;
}

bool readListFile (const juce::String& path, const char* data, std::size_t size, std::vector<list_row>& rows,
                   juce::String& error)
{
    rows.clear();
    section_file where;
    where.path = path;
    juce::StringArray firstWords;
    const auto lines = fileLines (data, data == nullptr ? 0 : size);
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto trimmed = trimBlanks (lines[i]);
        if (trimmed.isEmpty() || trimmed.startsWithChar ('#'))
            continue;
        list_row row { splitWords (trimmed), i + 1 };
        // The trimmed line is not empty, so a first word exists. Case counts: "a" and "A" may both
        // be listed.
        if (firstWords.contains (row.words[0]))
        {
            error = where.errorAt (row.line, "\"" + row.words[0] + "\" is listed twice");
            return false;
        }
        firstWords.add (row.words[0]);
        rows.push_back (row);
    }
    return true;
}

const embedded_file* findEmbeddedFile (const embedded_file_set& files, const juce::String& path)
{
    // Entries with a null path are passed over before the comparison; the first match wins.
    for (const auto& f : files)
        if (f.path != nullptr && path == f.path)
            return &f;
    return nullptr;
}

bool parseDataNumber (const juce::String& text, double& value)
{
    const std::string s = text.toStdString();
    if (s.empty())
        return false;
    const char* begin = s.data();
    const char* end = begin + s.size();
    if (*begin == '+')
        ++begin;
    double v = 0.0;
    const auto result = std::from_chars (begin, end, v, std::chars_format::general);
    // "1e999" sets ec, "1e6x" stops before the end, and "inf" parses but is not finite. A refused
    // text leaves the caller's value unchanged.
    if (result.ec != std::errc() || result.ptr != end || ! std::isfinite (v))
        return false;
    value = v;
    return true;
}
} // namespace tubeforge
