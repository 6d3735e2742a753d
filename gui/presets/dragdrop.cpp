/*
 * Provides the single drag state that its callers share, and the painting common to the rows: the
 * strip gradient and the two-part first row.
 */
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
    // The cast cuts off the fraction: 51, 34 and 17 become 26, 17 and 8.
    const auto f = [] (juce::uint8 v) { return (juce::uint8) (int) (v / 1.9f); };
    return juce::Colour (f (c.getRed()), f (c.getGreen()), f (c.getBlue()), c.getAlpha());
}

void fillRowGradient (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour c)
{
    const auto inner = juce::Rectangle<int> (bounds.getX() + 1, bounds.getY() + 1, juce::jmax (0, bounds.getWidth() - 2),
                                             juce::jmax (0, bounds.getHeight() - 2));
    // The gradient runs from x 0 to 400 whatever the bounds are; in a wider row the darkened
    // colour simply continues.
    g.setGradientFill (juce::ColourGradient (c, 0.0f, 0.0f, darkenedRowColour (c), 400.0f, 0.0f, false));
    g.fillRect (inner);
}

void paintRowHalves (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour fill, juce::Colour text,
                     const juce::String& left, const juce::String& right, bool hoverLeft, bool hoverRight)
{
    const int w = bounds.getWidth(), half = w / 2;
    // For a width of 301, half is 150 and the parts cover columns 0 to 150 and 150 to 300.
    const juce::Rectangle<int> halves[2] = { { bounds.getX(), bounds.getY(), w - half, bounds.getHeight() },
                                             { bounds.getX() + half, bounds.getY(), juce::jmax (0, w - half),
                                               bounds.getHeight() } };
    g.setFont (15.0f);
    for (int i = 0; i < 2; ++i)
    {
        g.setColour (fill);
        g.fillRect (halves[i].reduced (1));
        g.setColour (text);
        g.drawText (i == 0 ? left : right, halves[i], juce::Justification::centred, true);
        if (i == 0 ? hoverLeft : hoverRight)
        {
            g.setColour (juce::Colours::white);
            g.drawRect (halves[i], 1);
        }
    }
}
} // namespace tubeforge
