#include "framework/guitardi.h"

#include <algorithm>
#include <iterator>
#include <random>

namespace tubeforge
{
std::vector<float> syntheticGuitarDi (double rate, int length)
{
    std::vector<float> audio ((size_t) std::max (0, length), 0.0f);
    constexpr int noteCount = (int) std::size (guitarDiNotes);
    const int noteLength = std::max (1, (int) (rate * guitarDiNoteSeconds));
    std::mt19937 random (4);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (int start = 0, k = 0; start < length; start += noteLength, ++k)
    {
        // The string: one period of delay, excited with noise at the pluck.
        const int period = std::max (2, (int) (rate / guitarDiNotes[k % noteCount]));
        std::vector<float> line ((size_t) period);
        for (auto& v : line)
            v = noise (random) * 0.4f;
        // Each pass averages a sample with the next one (a low-pass at half the rate) and loses a little (0.996),
        // so the note decays, brightest first, over the two note lengths it sounds.
        for (int i = 0; i < noteLength * 2 && start + i < length; ++i)
        {
            const size_t p = (size_t) (i % period);
            const float next = line[(p + 1) % (size_t) period];
            const float v = line[p];
            line[p] = 0.996f * 0.5f * (v + next);
            audio[(size_t) (start + i)] += v;
        }
    }
    return audio;
}
} // namespace tubeforge
