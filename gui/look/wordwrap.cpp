#include "gui/look/wordwrap.h"

namespace tubeforge
{
namespace
{
// The longest start of word that fits the width (at least one character).
int fittingPrefix (const juce::String& word, const juce::Font& font, float width)
{
    int n = 1;
    while (n < word.length() && font.getStringWidthFloat (word.substring (0, n + 1)) <= width)
        ++n;
    return n;
}
} // namespace

juce::StringArray wordWrappedLines (const juce::String& text, const juce::Font& font, float width, int maxLines)
{
    juce::StringArray words;
    words.addTokens (text.replaceCharacters ("\r\n\t", "   "), " ", {});
    words.removeEmptyStrings();
    juce::StringArray lines;
    juce::String line;
    bool cut = false;
    for (int i = 0; i < words.size() && ! cut; ++i)
    {
        auto word = words[i];
        while (word.isNotEmpty())
        {
            const auto candidate = line.isEmpty() ? word : line + " " + word;
            if (font.getStringWidthFloat (candidate) <= width)
            {
                line = candidate;
                word = {};
                continue;
            }
            if (line.isNotEmpty())
            {
                if (lines.size() + 1 >= maxLines)
                {
                    cut = true;
                    break;
                }
                lines.add (line);
                line = {};
                continue;
            }
            // One word wider than a line: it is split where it must be.
            const int n = fittingPrefix (word, font, width);
            if (lines.size() + 1 >= maxLines)
            {
                line = word.substring (0, n);
                cut = true;
                break;
            }
            lines.add (word.substring (0, n));
            word = word.substring (n);
        }
    }
    if (cut)
    {
        // The last line ends in "..." after as many of its words as leave room for it.
        while (line.isNotEmpty() && font.getStringWidthFloat (line + "...") > width)
        {
            const int space = line.lastIndexOfChar (' ');
            line = space > 0 ? line.substring (0, space) : line.dropLastCharacters (1);
        }
        line += "...";
    }
    if (line.isNotEmpty())
        lines.add (line);
    return lines;
}
} // namespace tubeforge
