#pragma once
// The typefaces the generator prints with: the DejaVu families of Debian's font packages, read from the system font
// folder (no font is shipped with the program).

#include <juce_graphics/juce_graphics.h>

namespace tubeforge::guiart
{
enum class face
{
    sans,
    sansBold,
    condensedBold,
    serifBold
};

// The typeface; a missing font file throws, naming the file.
juce::Font fontOf (face which, float height);
} // namespace tubeforge::guiart
