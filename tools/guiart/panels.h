#pragma once
// The large pictures of the GUI folder: the generic background texture ("generic_background.jpg"), the title bar,
// the mixer and about panels, the stand-alone program's splash ("splash.jpg", the about nameplate), the generic speaker cone the
// cabinet picker draws recording positions on and the microphone shown for microphones without a picture of its
// own.

#include "tools/guiart/artfiles.h"


namespace tubeforge::guiart
{
void writePanels (artFolder& out);
// The about panel's picture, written into the about folder beside its panel file.
void writeAboutPanel (artFolder& out);
} // namespace tubeforge::guiart
