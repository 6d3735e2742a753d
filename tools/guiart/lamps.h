#pragma once
// LED and pilot-lamp pictures: each colour as a lit jewel ("led_red.png") and the same jewel unlit
// ("ledbg_red.png"), the pair a lamp control reads; and the dot that marks a chosen microphone position
// ("selected_dot.png").

#include "tools/guiart/artfiles.h"

namespace tubeforge::guiart
{
void writeLamps (artFolder& out);
} // namespace tubeforge::guiart
