#pragma once
// The materials panels are made of, drawn into images: tolex, brushed and anodised metal, and the small hardware on
// them (screws, grooves, engraved and silk-screened text).

#include <juce_graphics/juce_graphics.h>

namespace tubeforge::guiart
{
// Fills the area with a leather-grain vinyl in the base colour (deterministic noise from the seed).
void paintTolex (juce::Image& image, juce::Rectangle<int> area, juce::Colour base, int seed);
// Fills the area with horizontally brushed metal in the base colour.
void paintBrushedMetal (juce::Image& image, juce::Rectangle<int> area, juce::Colour base, int seed);
// A soft vertical sheen over the area: lighter at the top, darker at the bottom, as under a lamp above the panel.
void paintSheen (juce::Graphics& g, juce::Rectangle<float> area, float strength);
// A slotted rack screw of the given radius centred at the point, lit from above.
void paintScrew (juce::Graphics& g, juce::Point<float> centre, float radius, float slotAngle);
// A bevelled edge around the area: a light line on the top and left, a dark one on the bottom and right.
void paintBevel (juce::Graphics& g, juce::Rectangle<float> area, float width, float strength);
// The tolex border round faceplates and dialog plates, in pixels.
constexpr int tolexBorder = 9;
// Four slotted screws near the corners of a plate.
void paintCornerScrews (juce::Graphics& g, juce::Rectangle<float> plate);
// Text with a thin dark drop shadow below it, so light print stays legible on textured metal.
void paintPrintedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Font font,
                       juce::Colour colour, juce::Justification justification);
} // namespace tubeforge::guiart
