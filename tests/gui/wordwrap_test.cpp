// Descriptions broken into lines between words.
#include "gui/look/wordwrap.h"

#include <gtest/gtest.h>

namespace tubeforge::test
{
namespace
{
struct wrapCase
{
    // Becomes the suffix of the test's name, so it must be unique among the cases and hold no
    // spaces or punctuation.
    const char* name;
    const char* text;
    // Counted in characters, so the expected breaks don't depend on the pixel width of the font
    // found.
    float widthInCharacters; // of a monospaced font
    int maxLines;
    std::vector<const char*> lines;
};

class wordWrap : public ::testing::TestWithParam<wrapCase>
{
};

TEST_P (wordWrap, breaksBetweenWordsAndShortensTheLastLine)
{
    const juce::Font font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain);
    const float character = font.getStringWidthFloat ("m");
    // The half pixel keeps rounding from rejecting a line that fills the width exactly, such as
    // "Supero" at 6 characters, yet is too little to let in a seventh.
    const auto lines = wordWrappedLines (GetParam().text, font, GetParam().widthInCharacters * character + 0.5f,
                                         GetParam().maxLines);
    juce::StringArray expected;
    for (const auto* l : GetParam().lines)
        expected.add (l);
    EXPECT_EQ (lines.joinIntoString ("|"), expected.joinIntoString ("|"));
}

// At 12 characters "A tremolo with" needs 14, so "with" moves down; with only two lines allowed,
// the second gives up "oscillator" and ends as "with an...", 10 characters with its dots.
INSTANTIATE_TEST_SUITE_P (
    cases, wordWrap,
    ::testing::Values (
        wrapCase { "fitsOnOneLine", "A tremolo", 20, 3, { "A tremolo" } },
        wrapCase { "wordsMoveWhole", "A tremolo with an oscillator of its own", 12, 4,
                   { "A tremolo", "with an", "oscillator", "of its own" } },
        wrapCase { "tooLongEndsInDotsAfterAWord", "A tremolo with an oscillator of its own", 12, 2,
                   { "A tremolo", "with an..." } },
        wrapCase { "aWordWiderThanALineIsSplit", "Superoscillator", 6, 3, { "Supero", "scilla", "tor" } },
        wrapCase { "spacesAndNewlinesFold", "  two\nwords  ", 20, 3, { "two words" } },
        wrapCase { "emptyGivesNoLines", "", 20, 3, {} }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace tubeforge::test
