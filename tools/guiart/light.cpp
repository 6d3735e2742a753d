#include "tools/guiart/light.h"

#include <cmath>

namespace tubeforge::guiart
{
lightDirection lightFor (char letter)
{
    // The letter's place across the panel as a fraction of its width ("_A": 0.95, "_J": 0.05); the lamp hangs over
    // the middle, one panel width above it.
    const int index = juce::jlimit (0, 9, letter - 'A');
    const float place = (9.5f - (float) index) / 10.0f;
    juce::Point<float> towards (0.5f - place, -0.9f);
    const float length = std::hypot (towards.x, towards.y);
    return { letter, towards / length };
}
} // namespace tubeforge::guiart
