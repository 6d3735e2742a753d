#pragma once
// What the module control tests measure of a render, as a player hears it: harmonic distortion, a band against the
// others, brightness and spread, the level, an echo's time and repeats, a tail's length and level, a modulation's
// rate and depth, a gate's cut, and the stereo measures. Each measure renders the module with the settings it is
// given and answers one figure (dB, ms, Hz, s or cents).

#include "tests/engine/moduleplay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numeric>
#include <vector>

namespace tubeforge::test::play
{
inline std::vector<float> tones (const std::vector<double>& hz, double amplitude, double seconds)
{
    std::vector<float> x ((size_t) (seconds * rate), 0.0f);
    for (const double f : hz)
        for (size_t i = 0; i < x.size(); ++i)
            x[i] += (float) (amplitude * std::sin (2.0 * pi * f * (double) i / rate));
    return x;
}

// The settings of one render: the control at its position and the row's other settings ("PARAM=VALUE;...").
using settingsList = juce::StringArray;

// A measure renders the module with the settings and gives one figure (dB, ms, Hz, s or cents).
using measure = std::function<double (const char* module, const settingsList& settings)>;

// The level below which a harmonic is no distortion anyone hears: -120 dBFS. With full scale played at a deafening
// 120 dB SPL it lies at the threshold of hearing, and it is below the noise of any converter. A module turned down
// to silence (an amplifier whose gain pot grounds its grid, -118 dBFS out) has no distortion; what its arithmetic's
// rounding leaves at the harmonics' frequencies is not one.
constexpr double inaudibleHarmonic = 1.0e-6;

// Harmonic distortion (harmonics 2 to 9 against the fundamental) of a 196 Hz note, in dB; harmonics below the
// inaudible level count as none (-240 dB when all are).
inline measure distortion (double amplitude = 0.05)
{
    return [=] (const char* module, const settingsList& settings) {
        const double hz = 196.0;
        const auto y = render (module, sine (hz, amplitude, 1.0), settings);
        const size_t from = (size_t) (0.5 * rate), to = y.size();
        double harmonics = 0.0;
        for (int k = 2; k <= 9; ++k)
            if (const double h = toneLevel (y, from, to, hz * k); h >= inaudibleHarmonic)
                harmonics += h * h;
        return dB (std::sqrt (harmonics) / std::max (toneLevel (y, from, to, hz), 1e-12));
    };
}

// One band of quiet tones played together (100 Hz, 600 Hz, 3 kHz, and the band and its references where they are
// others) against the mean of the reference bands, in dB; with no reference bands, the band's own level.
inline measure band (double hz, std::vector<double> against = {}, double amplitude = 0.001)
{
    return [=] (const char* module, const settingsList& settings) {
        std::vector<double> played { 100.0, 600.0, 3000.0 };
        if (std::find (played.begin(), played.end(), hz) == played.end())
            played.push_back (hz);
        for (const double f : against)
            if (std::find (played.begin(), played.end(), f) == played.end())
                played.push_back (f);
        const auto y = render (module, tones (played, amplitude, 0.8), settings);
        const auto at = [&] (double f) { return dB (toneLevel (y, (size_t) (0.4 * rate), (size_t) (0.8 * rate), f)); };
        double reference = 0.0;
        for (const double f : against)
            reference += at (f) / (double) against.size();
        return at (hz) - reference;
    };
}

// Brightness on a broad signal: forty quiet tones spaced evenly in pitch from 50 Hz to 8 kHz, in random phases (a
// steady pink-like spectrum): the mean power of those above 2 kHz against those below 400 Hz, in dB.
inline measure brightness()
{
    return [] (const char* module, const settingsList& settings) {
        std::vector<double> hz;
        for (int k = 0; k < 40; ++k)
            hz.push_back (std::round (50.0 * std::pow (160.0, k / 39.0)));
        std::vector<float> x ((size_t) (1.5 * rate), 0.0f);
        juce::Random random (51);
        for (const double f : hz)
        {
            const double phase = 2.0 * pi * random.nextDouble();
            for (size_t i = 0; i < x.size(); ++i)
                x[i] += (float) (0.004 * std::sin (2.0 * pi * f * (double) i / rate + phase));
        }
        const auto y = render (module, x, settings);
        double low = 0.0, high = 0.0;
        int lows = 0, highs = 0;
        for (const double f : hz)
        {
            const double p = std::pow (toneLevel (y, (size_t) (0.5 * rate), (size_t) (1.5 * rate), f), 2.0);
            if (f < 400.0)
                low += p, ++lows;
            else if (f > 2000.0)
                high += p, ++highs;
        }
        return 10.0 * std::log10 ((high / highs) / (low / lows));
    };
}

// How far a module spreads a low thump (one cycle of 80 Hz) in time: the ms from its start until 90 % of the energy
// of the next 300 ms has come out.
inline measure spread()
{
    return [] (const char* module, const settingsList& settings) {
        std::vector<float> click ((size_t) (1.5 * rate), 0.0f);
        const size_t at = (size_t) (1.0 * rate);
        for (size_t i = 0; i < (size_t) (rate / 80.0); ++i)
            click[at + i] = (float) (0.3 * std::sin (2.0 * pi * 80.0 * (double) i / rate));
        const auto y = render (module, click, settings);
        const size_t end = std::min (y.size(), at + (size_t) (0.3 * rate));
        double total = 0.0, sum = 0.0;
        for (size_t i = at; i < end; ++i)
            total += (double) y[i] * y[i];
        for (size_t i = at; i < end; ++i)
            if ((sum += (double) y[i] * y[i]) >= 0.9 * total)
                return (double) (i - at) * 1000.0 / rate;
        return 0.0;
    };
}

// How much the module changes the example DI: the difference from the module switched off against the DI, in dB.
inline measure change()
{
    return [] (const char* module, const settingsList& settings) {
        const auto& di = exampleDi();
        auto off = settings;
        off.add ("MODULE_ENABLE=0");
        const auto y = render (module, di, settings), dry = render (module, di, off);
        std::vector<float> difference (std::min (y.size(), dry.size()));
        for (size_t i = 0; i < difference.size(); ++i)
            difference[i] = y[i] - dry[i];
        return dB (rms (difference)) - dB (rms (dry));
    };
}

// The example DI's level against the module switched off, in dB.
inline measure diAgainstBypass()
{
    return [] (const char* module, const settingsList& settings) {
        const auto& di = exampleDi();
        auto off = settings;
        off.add ("MODULE_ENABLE=0");
        return dB (rms (render (module, di, settings))) - dB (rms (render (module, di, off)));
    };
}

// The output level of a steady 330 Hz sine, in dBFS (rms).
inline measure level (double amplitude = 0.05)
{
    return [=] (const char* module, const settingsList& settings) {
        const auto y = render (module, sine (330.0, amplitude, 1.5), settings);
        return dB (rms (y, (size_t) (1.0 * rate)));
    };
}

// A click after the delay line has settled, with a faint hum throughout (the line glides only while it plays).
struct echo
{
    double ms = 0.0;      // the loudest echo after the click
    double level = 0.0;   // its level against the click, dB
    double repeat = 0.0;  // the next repeat against it, dB
};

inline echo echoOf (const char* module, const settingsList& settings)
{
    auto click = sine (20.0, 1e-3, 8.5);
    const size_t at = (size_t) (3.5 * rate);
    click[at] += 0.5f;
    const auto y = render (module, click, settings);
    size_t first = at + 48;
    for (size_t i = at + 48; i < std::min (y.size(), at + (size_t) (2.2 * rate)); ++i)
        if (std::abs (y[i]) > std::abs (y[first]))
            first = i;
    echo e;
    e.ms = (double) (first - at) * 1000.0 / rate;
    e.level = dB (std::abs (y[first]) / std::abs (y[at]));
    const size_t second = first + (first - at);
    double next = 0.0;
    for (size_t i = second - 3; i <= second + 3 && i < y.size(); ++i)
        next = std::max (next, (double) std::abs (y[i]));
    e.repeat = dB (next / std::abs (y[first]));
    return e;
}

inline measure echoTime() { return [] (const char* m, const settingsList& s) { return echoOf (m, s).ms; }; }
inline measure echoLevel() { return [] (const char* m, const settingsList& s) { return echoOf (m, s).level; }; }
inline measure echoRepeat() { return [] (const char* m, const settingsList& s) { return echoOf (m, s).repeat; }; }

// A 200 ms burst of 440 Hz: the seconds from its end until the output stays 40 dB below the burst, or the tail's
// level 50 to 250 ms after the burst against the burst, in dB.
inline const std::vector<float>& burst()
{
    static const auto x = sine (440.0, 0.3, 0.2, 3.8);
    return x;
}

inline measure tailLength()
{
    return [] (const char* module, const settingsList& settings) {
        const auto y = render (module, burst(), settings);
        const size_t end = (size_t) (0.2 * rate), window = (size_t) (0.01 * rate);
        const double reference = rms (y, end / 4, end);
        size_t last = end;
        for (size_t i = end; i + window <= y.size(); i += window)
            if (rms (y, i, i + window) > reference * 0.01)
                last = i + window;
        return (double) (last - end) / rate;
    };
}

// The reverb's loudest 20 ms after the burst against the burst, in dB (wherever the room's first reflections land).
inline measure tailPeak()
{
    return [] (const char* module, const settingsList& settings) {
        const auto y = render (module, burst(), settings);
        const size_t end = (size_t) (0.2 * rate), window = (size_t) (0.02 * rate);
        double loudest = 0.0;
        for (size_t i = end + window / 2; i + window <= y.size(); i += window / 2)
            loudest = std::max (loudest, rms (y, i, i + window));
        return dB (loudest / rms (burst(), end / 4, end));
    };
}

inline measure tailLevel()
{
    return [] (const char* module, const settingsList& settings) {
        const auto y = render (module, burst(), settings);
        const size_t end = (size_t) (0.2 * rate);
        return dB (rms (y, end + (size_t) (0.05 * rate), end + (size_t) (0.25 * rate)) / rms (burst(), end / 4, end));
    };
}

// When the reverb comes in: the ms from the burst's start until the reverb alone (the module against itself switched
// off, which passes the dry signal) first reaches 40 dB below the burst in a 1 ms window.
inline measure firstArrival()
{
    return [] (const char* module, const settingsList& settings) {
        auto off = settings;
        off.add ("MODULE_ENABLE=0");
        const auto y = render (module, burst(), settings), dry = render (module, burst(), off);
        const size_t end = (size_t) (0.2 * rate), window = (size_t) (0.001 * rate);
        const double threshold = 0.01 * rms (burst(), end / 4, end);
        std::vector<float> reverb (std::min (y.size(), dry.size()));
        for (size_t i = 0; i < reverb.size(); ++i)
            reverb[i] = y[i] - dry[i];
        for (size_t i = 0; i + window <= reverb.size(); i += window)
            if (rms (reverb, i, i + window) > threshold)
                return (double) i * 1000.0 / rate;
        return (double) reverb.size() * 1000.0 / rate;
    };
}

// A 1 kHz sine's swing over time: its level in 2 ms windows, or its frequency per period (a delay's sweep).
inline std::vector<double> levelTrack (const std::vector<float>& y, double start)
{
    std::vector<double> track;
    const size_t window = (size_t) (0.002 * rate);
    for (size_t i = (size_t) (start * rate); i + window <= y.size(); i += window)
        track.push_back (dB (rms (y, i, i + window)));
    return track;
}

inline std::vector<double> pitchTrack (const std::vector<float>& y, double start)
{
    std::vector<double> f;
    double previous = -1.0;
    for (size_t i = (size_t) (start * rate) + 1; i < y.size(); ++i)
        if (y[i - 1] < 0.0f && y[i] >= 0.0f)
        {
            const double t = (double) (i - 1) + (double) -y[i - 1] / ((double) y[i] - y[i - 1]);
            if (previous >= 0.0)
                f.push_back (1200.0 * std::log2 (rate / (t - previous) / 1000.0));
            previous = t;
        }
    return f;
}

// The swing of a track: its 2nd to 98th percentile.
inline double swingOf (std::vector<double> track)
{
    if (track.size() < 10)
        return 0.0;
    std::sort (track.begin(), track.end());
    return track[track.size() * 98 / 100] - track[track.size() * 2 / 100];
}

// Cycles per second of a track sampled every `step` seconds: crossings of its middle with a hysteresis of a quarter
// of its swing, two to a cycle (a track that does not swing by `least` has no rate).
inline double rateOf (const std::vector<double>& track, double step, double least)
{
    const double swing = swingOf (track);
    if (swing < least)
        return 0.0;
    auto sorted = track;
    std::sort (sorted.begin(), sorted.end());
    const double middle = 0.5 * (sorted[sorted.size() * 98 / 100] + sorted[sorted.size() * 2 / 100]);
    int state = 0, crossings = 0;
    for (const double v : track)
    {
        const int now = v > middle + swing / 4 ? 1 : v < middle - swing / 4 ? -1 : 0;
        if (now != 0 && state != 0 && now != state)
            ++crossings;
        if (now != 0)
            state = now;
    }
    return (double) crossings / 2.0 / ((double) track.size() * step);
}

enum class sweep
{
    level,  // the modulation swings the level (a tremolo, or a phaser's or chorus's mix with the dry)
    pitch,  // it swings the pitch (a delay's sweep)
};

// How far the modulation swings a 1 kHz sine: dB of level or cents of pitch.
inline measure modulationDepth (sweep kind, double seconds = 4.0)
{
    return [=] (const char* module, const settingsList& settings) {
        const auto y = render (module, sine (1000.0, 0.1, seconds), settings);
        return swingOf (kind == sweep::level ? levelTrack (y, 0.5) : pitchTrack (y, 0.5));
    };
}

// How many times a second it swings (a slow rate needs the longer render).
inline measure modulationRate (sweep kind, double seconds = 12.0)
{
    return [=] (const char* module, const settingsList& settings) {
        const auto y = render (module, sine (1000.0, 0.1, seconds), settings);
        return kind == sweep::level ? rateOf (levelTrack (y, 0.5), 0.002, 0.5) : rateOf (pitchTrack (y, 0.5), 0.001, 2.0);
    };
}

// The level a steady sine (330 Hz, or in the hiss's band) of the amplitude comes out at against the module switched
// off, in dB.
inline measure againstBypass (double amplitude, double hz = 330.0)
{
    return [=] (const char* module, const settingsList& settings) {
        const auto tone = sine (hz, amplitude, 1.5);
        auto off = settings;
        off.add ("MODULE_ENABLE=0");
        const auto y = render (module, tone, settings), dry = render (module, tone, off);
        const size_t from = (size_t) (1.0 * rate);
        return dB (rms (y, from) / rms (dry, from));
    };
}

// A limiter's recovery: a loud 330 Hz burst, then a quiet sine; the quiet sine's level 50 to 150 ms after the burst
// against the quiet sine played alone, in dB.
inline measure recovery()
{
    return [] (const char* module, const settingsList& settings) {
        const auto quiet = sine (330.0, 0.02, 1.0);
        auto x = quiet;
        for (size_t i = 0; i < (size_t) (0.5 * rate); ++i)
            x[i] *= 45.0f;
        const auto y = render (module, x, settings), alone = render (module, quiet, settings);
        const size_t from = (size_t) (0.55 * rate), to = (size_t) (0.65 * rate);
        return dB (rms (y, from, to) / rms (alone, from, to));
    };
}

// The dominant frequency of a shifted 220 Hz sine, as an interval from it in semitones.
inline measure interval()
{
    return [] (const char* module, const settingsList& settings) {
        const auto y = render (module, sine (220.0, 0.3, 2.0), settings);
        auto f = pitchTrack (std::vector<float> (y.begin() + (long) (0.5 * rate), y.begin() + (long) (1.8 * rate)), 0.0);
        if (f.empty())
            return 0.0;
        std::nth_element (f.begin(), f.begin() + (long) f.size() / 2, f.end());
        // pitchTrack gives cents against 1 kHz.
        return (f[f.size() / 2] - 1200.0 * std::log2 (220.0 / 1000.0)) / 100.0;
    };
}

// The shifted tone (an octave up) against the dry one, in dB.
inline measure shiftedAgainstDry()
{
    return [] (const char* module, const settingsList& settings) {
        const auto y = render (module, sine (220.0, 0.3, 2.0), settings);
        const size_t from = (size_t) (1.0 * rate), to = (size_t) (1.8 * rate);
        return dB (toneLevel (y, from, to, 440.0)) - dB (toneLevel (y, from, to, 220.0));
    };
}

// Stereo: a mono 330 Hz sine (for the level and the lead) or three tones (for the shade) on both channels.
inline std::array<std::vector<float>, 2> renderStereo (const char* module, const std::vector<float>& x, const settingsList& settings)
{
    test::temporaryFolder tmp;
    return readStereo (renderThrough (tmp, module, x, settings, 2));
}

// The right channel against the left, in dB.
inline measure rightAgainstLeft()
{
    return [] (const char* module, const settingsList& settings) {
        const auto y = renderStereo (module, sine (330.0, 0.2, 1.0), settings);
        return dB (rms (y[1], (size_t) (0.5 * rate))) - dB (rms (y[0], (size_t) (0.5 * rate)));
    };
}

// How many ms the right channel leads the left on a click (the lag of the peak of their cross-correlation).
inline measure rightLeads()
{
    return [] (const char* module, const settingsList& settings) {
        auto x = sine (20.0, 1e-3, 2.0);
        const size_t at = (size_t) (1.0 * rate);
        x[at] += 0.5f;
        const auto y = renderStereo (module, x, settings);
        const auto loudest = [&] (const std::vector<float>& c) {
            size_t best = at;
            for (size_t i = at; i < std::min (c.size(), at + (size_t) (0.1 * rate)); ++i)
                if (std::abs (c[i]) > std::abs (c[best]))
                    best = i;
            return (double) best;
        };
        return (loudest (y[0]) - loudest (y[1])) * 1000.0 / rate;
    };
}

// The left channel's treble (5 kHz) against the right's, in dB.
inline measure leftTrebleAgainstRight()
{
    return [] (const char* module, const settingsList& settings) {
        const auto y = renderStereo (module, tones ({ 5000.0 }, 0.05, 1.0), settings);
        const size_t from = (size_t) (0.5 * rate), to = y[0].size();
        return dB (toneLevel (y[0], from, to, 5000.0)) - dB (toneLevel (y[1], from, to, 5000.0));
    };
}
} // namespace tubeforge::test::play
