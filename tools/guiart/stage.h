#pragma once
// The surfaces the editor lays the module panels on: the amp rack's back ("amp_back.png" with its shadow strip and
// highlight), the effects rack's back and rails ("rack_back.png", "rack_left_rail.png", "rack_right_rail.png" with
// their shadows and highlights), and the pedal board on its floor ("floor_760x630.jpg", the board's tiles, ends and
// shadows, the light that follows the view, the caution chock and the maker's plate).

#include "tools/guiart/artfiles.h"

namespace tubeforge::guiart
{
void writeStage (artFolder& out);
} // namespace tubeforge::guiart
