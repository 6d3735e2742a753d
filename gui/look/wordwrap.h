#pragma once
// Text broken into lines between words, as a reader expects: a word moves to the next line whole; only a word wider
// than a whole line is split. Past the last allowed line the text ends in "..." after the last word that fits.

#include <juce_graphics/juce_graphics.h>

namespace tubeforge
{
juce::StringArray wordWrappedLines (const juce::String& text, const juce::Font& font, float width, int maxLines);
} // namespace tubeforge
