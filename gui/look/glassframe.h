#pragma once
// The glass bevel drawn over buttons, combo boxes, curve plots and control faces: a soft gradient in the lower
// half, a curved highlight band across the top (placed from the component's place in its parent, so a row of
// buttons reads as lit from one side), thin rim lines and a double dark outline.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tubeforge
{
// Paints the frame over (x, 0, w, h) of g. component (may be null) only places the automatic highlight and the rim
// light. flat: no band and no rim (a pressed button); light: the lighter gradient and a stronger band (hover).
// highlightPos: the band's low point as a fraction of the width, or -50 and below for the automatic place.
// opacity scales the rim and the outlines. Nothing is drawn when w or h is 0.
void drawGlassFrame (juce::Graphics& g, const juce::Component* component, int x, int w, int h, bool flat, bool light,
                     float intensity, float highlightPos, float opacity);

// The band's low point for the automatic place: between 0.275 (component centred on its parent's left edge) and
// 0.725 (right edge); 0.275 without a component.
float automaticHighlightPosition (const juce::Component* component);

// Makes sure cache holds a w x h frame (not flat, not light, automatic highlight); kept while the size stays.
// Size 0 leaves the cache empty.
void updateGlassImage (const juce::Component* component, std::unique_ptr<juce::Image>& cache, int w, int h,
                       float intensity, float opacity);

// As updateGlassImage, then composites the cached frame over dst at (x, y). x or y below 0 count as 0; w or h below
// 0 stand for dst's width or height.
void drawGlassFrameInto (juce::Image* dst, const juce::Component* component, std::unique_ptr<juce::Image>& cache,
                         int x, int y, int w, int h, float intensity, float opacity);
} // namespace tubeforge
