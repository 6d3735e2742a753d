#pragma once
// The low-pass gate shared by "noisegate_lp" and "noisegate_nine": a table of first-order low-passes the envelope
// picks from, its settings and its parameter defaults.

#include "circuits/effects/dynamics/gatecircuit.h"

namespace tubeforge::dynamics
{
// The step table and audio memory of the low-pass gates: "iSteps" first-order low-passes from the lower to (just
// below) the upper frequency on a logarithmic scale; the envelope picks one per sample.
template <typename T>
class lowPassGate
{
public:
    static constexpr int maxSteps = 1024;

    struct entry
    {
        T pole, gain, zero;
    };

    // Reads "iSteps", "fFreqHigh", "fFreqLow", "bLink", builds the table and reads the threshold.
    template <typename Reader>
    void readSettings (Reader&& read, double sampleRate)
    {
        steps = clampValue (read.integer ("iSteps"), 2, maxSteps);
        const double high = cutoffBelowNyquist (clampValue (read.number ("fFreqHigh"), 1.0, 20000.0), sampleRate);
        const double low = cutoffBelowNyquist (clampValue (read.number ("fFreqLow"), 1.0, 20000.0), sampleRate);
        link = read.integer ("bLink") == 1;
        const double fmin = std::min (low, high), fmax = std::max (low, high);
        const double ratio = std::pow (fmax / fmin, 1.0 / steps);
        if (sampleRate > 0.0)
        {
            genfilter<T> designer;
            double f = fmin;
            for (int i = 0; i < steps; ++i)
            {
                designer.setup (sampleRate, "lp", f, 0.0, 0.7, 0.0);
                table[i] = { designer.coefficients[0], designer.coefficients[1], designer.coefficients[2] };
                f *= ratio;
            }
        }
        inverseThreshold = (T) (1.0 / gateThreshold (read.number ("fThresoldDB")));
    }

    void clearMemory() noexcept
    {
        for (auto& m : memory)
            m[0] = m[1] = T (0);
    }

    T ratio (float envelope) const noexcept { return gateRatio (envelope, inverseThreshold); }

    // The entry for r: floor(steps r), limited to the table.
    int entryFor (T r) const noexcept
    {
        const int k = (int) std::floor ((T) steps * r);
        return k < 0 ? 0 : (k >= steps ? steps - 1 : k);
    }

    T filter (float input, int k, int ch) noexcept
    {
        const auto& e = table[k];
        const T x = (T) input;
        const T y = flushResult (T (e.gain * x + e.zero * memory[ch][0] + e.pole * memory[ch][1]));
        memory[ch][0] = x;
        memory[ch][1] = y;
        return y;
    }

    // The stereo step shared by both gates; returns the gate amount.
    T stereo (const pinValue& audio, const pinValue& envelope, pinValue& output) noexcept
    {
        T rl = ratio (envelope.left), rr = ratio (envelope.right);
        if (link)
            rl = rr = (rl + rr) * T (0.5);
        output.left = (float) filter (audio.left, entryFor (rl), 0);
        output.right = (float) filter (audio.right, entryFor (rr), 1);
        return (T) (1.0 - ((double) rl + (double) rr) * 0.5);
    }

    int getSteps() const noexcept { return steps; }
    const entry& getEntry (int i) const noexcept { return table[i]; }

private:
    T inverseThreshold = T (1);
    bool link = false;
    int steps = 2;
    entry table[maxSteps] {};
    T memory[2][2] {}; // per channel: previous input, previous output
};

// Reads parameters of a circuit for lowPassGate::readSettings.
template <typename C>
struct parameterReader
{
    C& circuit;
    double number (const char* name) { return circuit.getParameterValue (name).operator double(); }
    int integer (const char* name) { return circuit.getParameterValue (name).operator int(); }
};

inline void declareLowPassGate (II_circuit& c)
{
    c.storeParameter ("fThresoldDB", -71.0, false);
    c.storeParameter ("bLink", 0, false);
    c.storeParameter ("iSteps", 512, false);
    c.storeParameter ("fFreqHigh", 15000.0, false);
    c.storeParameter ("fFreqLow", 1000.0, false);
}
} // namespace tubeforge::dynamics
