#pragma once
// The font of a control's text: a panel's custom typeface, or the default sans-serif one, at a height, with a
// horizontal scale and optionally bold.

#include <juce_graphics/juce_graphics.h>

namespace tubeforge
{
inline juce::Font controlFont (juce::Typeface::Ptr typeface, float height, float horizontalScale = 1.0f,
                               bool bold = false)
{
    auto font = (typeface != nullptr ? juce::Font (typeface) : juce::Font()).withHeight (height)
                    .withHorizontalScale (horizontalScale);
    font.setBold (bold);
    return font;
}
} // namespace tubeforge
