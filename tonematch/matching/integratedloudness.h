#pragma once
// Integrated loudness as a loudness meter reads it (ITU-R BS.1770, one channel):
// K-weighted (the head's high shelf, then the 38 Hz high-pass, designed for the clip's rate), mean squares over
// 400 ms blocks every 100 ms, the blocks below -70 LUFS and then those 10 LU below the mean of the rest left out.

#include <vector>

namespace tubeforge::tonematch
{
// What a clip too short for one block, or gated away whole, reads.
constexpr double silentLoudness = -200.0;

// The integrated loudness of a mono clip at rate, in LUFS.
double integratedLoudness (const std::vector<float>& samples, double rate);
} // namespace tubeforge::tonematch
