#pragma once
// Button filmstrips of three frames (off, off under the mouse, on) for every position letter: a chrome bat toggle
// switch, a rubber push button with a lamp, and a stomp footswitch.

#include "tools/guiart/artfiles.h"

namespace tubeforge::guiart
{
// Writes "toggle_X.b.filmstrip", "push_X.b.filmstrip", "stomp_X.b.filmstrip" and the title bar's captioned keys
// ("title_stomps_X.b.filmstrip", "title_prev_X.b.filmstrip" ...) for X in "A" to "J".
void writeSwitches (artFolder& out);
} // namespace tubeforge::guiart
