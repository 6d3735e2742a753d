// bench/preset-difference's measure of two renders of one preset: the energy of their difference against the second
// file's (dB, over every channel, a mono file standing for both channels of a stereo one), as they are and after the
// delay of the first that lines them up best (whole and fractional samples, a windowed-sinc interpolation, searched
// within 16 samples either way): a change that only makes a rig a fraction of a sample later moves the first figure,
// not the second. Then how much louder the first plays (integrated loudness, LU).
//   wavdifference AFTER.wav BEFORE.wav     prints "DB_AS_THEY_ARE DB_AFTER_THE_BEST_DELAY DELAY_SAMPLES LU"
#include "tests/engine/loudness.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
struct wav
{
    int channels = 0;
    std::vector<std::vector<double>> samples;  // per channel
};

bool fail (const std::string& message)
{
    std::fprintf (stderr, "wavdifference: %s\n", message.c_str());
    return false;
}

uint32_t u32 (const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t) p[3] << 24); }
uint16_t u16 (const unsigned char* p) { return (uint16_t) (p[0] | (p[1] << 8)); }

// A 32-bit float WAV file, as the command-line renderer writes them.
bool read (const char* path, wav& w)
{
    std::ifstream in (path, std::ios::binary);
    const std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
        return fail (std::string (path) + " is no WAV file");
    int bits = 0;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const uint32_t size = u32 (bytes.data() + at + 4);
        const unsigned char* body = bytes.data() + at + 8;
        if (at + 8 + size > bytes.size())
            return fail (std::string (path) + ": a chunk runs past the end of the file");
        if (std::memcmp (bytes.data() + at, "fmt ", 4) == 0 && size >= 16)
        {
            w.channels = u16 (body + 2);
            bits = u16 (body + 14);
        }
        else if (std::memcmp (bytes.data() + at, "data", 4) == 0)
        {
            if (w.channels <= 0 || bits != 32)
                return fail (std::string (path) + " holds no 32-bit float samples");
            const size_t frames = size / (4u * (size_t) w.channels);
            w.samples.assign ((size_t) w.channels, std::vector<double> (frames));
            for (size_t i = 0; i < frames; ++i)
                for (int c = 0; c < w.channels; ++c)
                {
                    float v;
                    std::memcpy (&v, body + 4 * (i * (size_t) w.channels + (size_t) c), 4);
                    w.samples[(size_t) c][i] = v;
                }
            return true;
        }
        at += 8 + size + (size & 1u);
    }
    return fail (std::string (path) + " has no data chunk");
}

constexpr int halfTaps = 32;
constexpr double pi = 3.14159265358979323846;

// Error against signal energy (dB) of `after` taken `delay` samples later than `before`: after[i + delay] against
// before[i], over the frames both hold with the interpolation's reach to spare.
double differenceDb (const wav& after, const wav& before, double delay)
{
    const int whole = (int) std::floor (delay);
    const double f = delay - whole;
    double taps[2 * halfTaps + 1];
    for (int m = -halfTaps; m <= halfTaps; ++m)
    {
        const double t = m - f;
        const double sinc = std::abs (t) < 1e-12 ? 1.0 : std::sin (pi * t) / (pi * t);
        taps[m + halfTaps] = f == 0.0 ? (m == 0 ? 1.0 : 0.0) : sinc * (0.5 + 0.5 * std::cos (pi * t / (halfTaps + 1)));
    }
    const int channels = std::max (after.channels, before.channels);
    const long frames = (long) std::min (after.samples[0].size(), before.samples[0].size());
    const long margin = halfTaps + 17;
    double e = 0.0, s = 0.0;
    for (int c = 0; c < channels; ++c)
    {
        const auto& a = after.samples[(size_t) std::min (c, after.channels - 1)];
        const auto& b = before.samples[(size_t) std::min (c, before.channels - 1)];
        for (long i = margin; i < frames - margin; ++i)
        {
            double v = 0.0;
            for (int m = -halfTaps; m <= halfTaps; ++m)
                v += taps[m + halfTaps] * a[(size_t) (i + whole + m)];
            e += (v - b[(size_t) i]) * (v - b[(size_t) i]);
            s += b[(size_t) i] * b[(size_t) i];
        }
    }
    return e == 0.0 ? -400.0 : s == 0.0 ? 400.0 : 10.0 * std::log10 (e / s);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: wavdifference AFTER.wav BEFORE.wav\n");
        return 2;
    }
    wav after, before;
    if (! read (argv[1], after) || ! read (argv[2], before))
        return 1;
    if (after.samples[0].size() < 200 || before.samples[0].size() < 200)
    {
        fail ("the renders are too short to line up");
        return 1;
    }
    const double plain = differenceDb (after, before, 0.0);
    double best = plain, bestDelay = 0.0;
    for (int d = -16; d <= 16; ++d)
        if (const double db = differenceDb (after, before, d); db < best)
            best = db, bestDelay = d;
    // The fraction: tenths around the best whole delay, then hundredths around the best tenth.
    for (double step : { 0.1, 0.01 })
    {
        const double centre = bestDelay;
        for (int k = -9; k <= 9; ++k)
            if (const double db = differenceDb (after, before, centre + k * step); db < best)
                best = db, bestDelay = centre + k * step;
    }
    const auto loudness = [] (const wav& w) {
        std::vector<std::vector<float>> channels;
        for (const auto& c : w.samples)
            channels.emplace_back (c.begin(), c.end());
        if (channels.size() == 1)
            channels.push_back (channels[0]);
        return tubeforge::test::integratedLoudness (channels);
    };
    std::printf ("%.1f %.1f %.2f %.3f\n", plain, best, bestDelay, loudness (after) - loudness (before));
    return 0;
}
