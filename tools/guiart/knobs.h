#pragma once
// Rotary knob filmstrips: black bakelite knobs with a knurled skirt, an aluminium cap and a cream pointer, one strip
// per position letter (lit from that place's direction), two-part so that the cap picks up the panel's colour, and
// the scale ring drawn under them.

#include "tools/guiart/artfiles.h"

#include <vector>

namespace tubeforge::guiart
{
struct knobStyle
{
    const char* name;   // base name of the strips ("knob" gives "knob_A.r.filmstrip" ...)
    int frameWidth;
    int frameHeight;
    float centreY;      // the knob's centre; horizontally it sits in the middle of the frame
    float skirtRadius;
    int frames;
};

// The knob styles the panels use: a large knob for the main controls and a small one for trims.
const std::vector<knobStyle>& knobStyles();

// Writes every knob strip (all styles, all position letters) and each style's scale ring ("knobscale.png" ...).
void writeKnobs (artFolder& out);
} // namespace tubeforge::guiart
