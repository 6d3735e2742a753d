#pragma once
// The large pictures of the GUI folder: the generic background texture ("generic_background.jpg"), the module
// faceplates ("faceplate_<name>.jpg"), the title bar, the mixer and about panels, the generic speaker cone the
// cabinet picker draws recording positions on, the microphone shown for microphones without a picture of their own
// and the folder launcher's icon.

#include "tools/guiart/artfiles.h"

#include <vector>

namespace tubeforge::guiart
{
// One module faceplate: a tolex frame round a metal plate with the maker's nameplate at its left end.
struct faceplate
{
    const char* file;    // entry name without extension
    const char* maker;   // printed large on the nameplate
    const char* model;   // printed under it
    int width;
    int height;
    juce::uint32 plate;  // plate colour (ARGB)
    juce::uint32 trim;   // pinstripe and nameplate print (ARGB)
};

const std::vector<faceplate>& faceplates();

void writePanels (artFolder& out);
// The about panel's picture, written into the about folder beside its panel file.
void writeAboutPanel (artFolder& out);
} // namespace tubeforge::guiart
