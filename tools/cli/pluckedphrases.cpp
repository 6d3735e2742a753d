// Plucked strings: a delay line as long as one period, fed with a burst of filtered noise (the pick) and averaged
// sample by sample (the string's losses, stronger for a palm-muted string); a pickup's low-pass and a small DC block
// follow.

#include "tools/cli/pluckedphrases.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace tubeforge::cli
{
double fretHz (int string, int fret)
{
    static const int openMidi[6] = { 40, 45, 50, 55, 59, 64 };
    return 440.0 * std::pow (2.0, (openMidi[std::clamp (string, 0, 5)] + fret - 69) / 12.0);
}

namespace
{
void addString (std::vector<double>& out, double hz, size_t start, size_t length, double velocity, bool muted,
                double rate, std::mt19937& random)
{
    const int period = std::max (2, (int) std::lround (rate / hz));
    std::vector<double> line ((size_t) period);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    // A harder pick is brighter: less smoothing of the burst.
    const double smoothing = 0.75 - 0.5 * velocity;
    double previous = 0.0;
    for (auto& v : line)
    {
        previous = smoothing * previous + (1.0 - smoothing) * noise (random);
        v = previous * velocity;
    }
    const double loss = muted ? 0.93 : 0.996;
    const size_t ring = muted ? std::min (length, (size_t) (0.12 * rate)) : length;
    const size_t fade = (size_t) (0.03 * rate);
    size_t position = 0;
    for (size_t i = 0; i < ring + fade && start + i < out.size(); ++i)
    {
        const size_t next = (position + 1) % (size_t) period;
        const double y = line[position];
        line[position] = loss * 0.5 * (line[position] + line[next]);
        position = next;
        const double gain = i < ring ? 1.0 : 1.0 - (double) (i - ring) / (double) fade;
        out[start + i] += y * gain;
    }
}
} // namespace

std::vector<float> renderPhrase (const std::vector<pluckedNote>& notes, double totalSeconds, double rate,
                                 unsigned seed, float peak)
{
    std::vector<double> x ((size_t) (totalSeconds * rate), 0.0);
    std::mt19937 random (seed);
    for (const auto& note : notes)
    {
        const auto length = (size_t) (note.lengthSeconds * rate);
        for (size_t k = 0; k < note.frequencies.size(); ++k)
        {
            const auto start = (size_t) ((note.startSeconds + 0.012 * (double) k) * rate);
            addString (x, note.frequencies[k], start, length, note.velocity, note.palmMuted, rate, random);
        }
    }
    // The pickup: a resonant low-pass near 4 kHz (two one-pole stages), then a DC block.
    double a = 0.0, b = 0.0, dcIn = 0.0, dcOut = 0.0;
    const double c = 1.0 - std::exp (-2.0 * 3.14159265358979 * 4000.0 / rate);
    double largest = 0.0;
    for (auto& v : x)
    {
        a += c * (v - a);
        b += c * (a - b);
        dcOut = b - dcIn + 0.995 * dcOut;
        dcIn = b;
        v = dcOut;
        largest = std::max (largest, std::abs (v));
    }
    std::vector<float> result (x.size());
    const double scale = largest > 0.0 ? peak / largest : 0.0;
    for (size_t i = 0; i < x.size(); ++i)
        result[i] = (float) (x[i] * scale);
    return result;
}
} // namespace tubeforge::cli
