#pragma once
// The module faceplates, drawn for the front panels of the module sources: every "gui_rack.xml" whose background is
// named "faceplate_<name>" gets a rack faceplate ("faceplate_<name>.jpg": a tolex frame round a brushed plate with
// the maker's nameplate at its left end) and every "gui_pedal.xml" whose background is named "pedal_<name>" a
// stomp-box enclosure ("pedal_<name>.png", transparent round its corners: a painted box with the name across its
// top), both of the size the panel file gives in "cx" and "cy" and printed with the module's name from its
// "meta.xml". A new module therefore only needs its panel file.

#include "tools/guiart/artfiles.h"

#include <vector>

namespace tubeforge::guiart
{
struct faceplate
{
    juce::String file;   // entry name without extension
    juce::String maker;  // printed large
    juce::String model;  // printed under it
    int width = 900;
    int height = 190;
    juce::Colour plate;  // plate or enclosure colour
    juce::Colour trim;   // pinstripe and print
    bool pedal = false;
    juce::String folder; // the module source folder's name
};

// The faceplates the panel files below the folder ask for (one per module folder and panel file).
std::vector<faceplate> faceplatesOf (const juce::File& moduleSources);

void writeFaceplates (artFolder& out, const std::vector<faceplate>& plates);

// The module's own thumbnails, drawn from its faceplates into thumbnails/<folder>/ (packed into the module with its
// source): "select_micro_thumb.png" (the module picker's tile, at most 120 x 50, from the rack faceplate when there
// is one), "rack_thumb.png" (a third of the rack faceplate) and "pedal_thumb.png" (the enclosure 120 pixels high),
// which the drop overlay carries under the pointer.
void writeThumbnails (const juce::File& thumbnails, const std::vector<faceplate>& plates);
} // namespace tubeforge::guiart
