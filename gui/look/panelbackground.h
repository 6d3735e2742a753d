#pragma once
// The shaded surfaces behind control panels and dialogs, made from one base colour: a radial glow from above, a
// light-to-dark overlay, optional scan lines and an outline. Rendered into a caller-owned cache, redrawn only when
// the requested size changes (a caller that wants other colours empties the cache first).

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace tubeforge
{
// depth: the height over which the shading develops (0 or below: the height). linesAlpha: the strength of the scan
// lines every third row (0.01 or below: no lines and no outline). strength scales the glow and the overlay.
void renderPanelBackground (std::unique_ptr<juce::Image>& cache, juce::Colour base, int w, int h, int depth,
                            float linesAlpha, float strength);

// The same without the light-to-dark overlay; the outline takes the glass tint instead of black.
void renderDialogBackground (std::unique_ptr<juce::Image>& cache, juce::Colour base, int w, int h, int depth,
                             float linesAlpha, float strength);
} // namespace tubeforge
