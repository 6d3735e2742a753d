#pragma once
// Meter pictures: segment bar meters as a lit and a dark image ("meter_v_min.png" lit / "meter_v_max.png" dark
// upright, "meter_h_min.png" / "meter_h_max.png" lying), and a needle VU meter's five layers ("vu_0.png" dial,
// "vu_1.png" scale, "vu_2.png" needle shadow, "vu_3.png" glass, "vu_4.png" bezel).

#include "tools/guiart/artfiles.h"

namespace tubeforge::guiart
{
void writeMeters (artFolder& out);
} // namespace tubeforge::guiart
