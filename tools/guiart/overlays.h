#pragma once
// The editor's overlay pictures: the insertion glows the module drop overlay adds over the editor where a module
// would go ("insertpedal_glow.png", a vertical glow between pedals; "insertrack_glow.png", a horizontal one between
// rack units) and the plate shown over a chain whose modules are all switched off ("all_modules_disabled.png").
#include "tools/guiart/artfiles.h"

namespace tubeforge::guiart
{
void writeOverlays (artFolder& out);
} // namespace tubeforge::guiart
