#include "gui/presets/dragdrop.h"

namespace tubeforge
{
presetDragState& presetDrag()
{
    static presetDragState state;
    return state;
}

juce::Colour darkenedRowColour (juce::Colour c)
{
    const auto f = [] (juce::uint8 v) { return (juce::uint8) (int) (v / 1.9f); };
    return juce::Colour (f (c.getRed()), f (c.getGreen()), f (c.getBlue()), c.getAlpha());
}

void fillRowGradient (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour c)
{
    const auto inner = juce::Rectangle<int> (bounds.getX() + 1, bounds.getY() + 1, juce::jmax (0, bounds.getWidth() - 2),
                                             juce::jmax (0, bounds.getHeight() - 2));
    g.setGradientFill (juce::ColourGradient (c, 0.0f, 0.0f, darkenedRowColour (c), 400.0f, 0.0f, false));
    g.fillRect (inner);
}
} // namespace tubeforge
