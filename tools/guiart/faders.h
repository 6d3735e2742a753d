#pragma once
// Fader cap filmstrips: a ribbed cap whose frames are lit along the travel (the cap passes under the lamp), for
// horizontal (".h.filmstrip") and vertical (".v.filmstrip") faders at every position letter, and the default caps
// of the GUI folder ("horizdefaultfader_E.h.filmstrip", "vertdefaultfader_E.v.filmstrip").

#include "tools/guiart/artfiles.h"

namespace tubeforge::guiart
{
void writeFaders (artFolder& out);
} // namespace tubeforge::guiart
