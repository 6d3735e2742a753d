#pragma once
// "super_pan": stereo panning by level, Haas delay and a darkening low-pass.

#include "circuits/effects/fx/alignedring.h"

#include <array>

namespace tubeforge::fx
{
// Stereo panning by level, Haas delay (up to 30 ms) and a darkening low-pass on one channel.
template <typename T>
class super_pan : public fxCircuit<T>
{
public:
    using fxCircuit<T>::fxCircuit;

    void declareParameters() override
    {
        this->declare ("fPanVolume", 0.0);
        this->declare ("fPanHaas", 0.0);
        this->declare ("fPanFilter", 0.0);
        this->declare ("iPhaseInvert", 0);
        // "iUnityCentre" (not declared; a module's state sets it) 1: the balance keeps the centre at full level and
        // fades only the far channel ((1 - p) and (1 + p), at most 1); absent or 0: each channel at half level in the
        // centre ((1 - p)/2, (1 + p)/2).
    }

    void prepare() override
    {
        const double samples = this->sampleRate * 0.1;
        len = samples >= 1.0 ? static_cast<int> (samples) : 1;
        channels = {};
        growRing (lines[0], len);
        growRing (lines[1], len);
        for (auto& f : filters)
        {
            f.gainDb = 0.0;
            f.frequencyHz = cutoff (20000.0);
            f.q = 0.5;
            f.outputGainDb = 0.0;
            f.type = "lp";
            f.sampleRate = this->sampleRate;
            f.update();
        }
        step = static_cast<T> (0.015);
        applyHaas();
        // A prepared panner starts at its set delay (a rig loads at its image); only later changes glide, which
        // would detune the delayed side while they move.
        for (size_t c = 0; c < 2; ++c)
            channels[c].delay = static_cast<T> (targets[c]);
        applyVolume();
        applyFilter();
        applyPhase();
    }

    int parameterChanged (const juce::String& name, const juce::var&) override
    {
        if (name == "fPanVolume" || name == "fPanHaas" || name == "fPanFilter" || name == "iPhaseInvert"
            || name == "iUnityCentre")
        {
            optionalScopedLock l (this->lock());
            if (name == "fPanVolume" || name == "iUnityCentre")
                applyVolume();
            else if (name == "fPanHaas")
            {
                applyHaas();
                step = static_cast<T> (0.015);
            }
            else if (name == "fPanFilter")
                applyFilter();
            else
                applyPhase();
        }
        return 0;
    }

    void processMono() override { this->writeBoth (this->in (0).left); }

    void processStereo() override
    {
        const auto x = this->in (0);
        const T l = channel (0, x.left);
        const T r = channel (1, x.right);
        this->out() = { static_cast<float> (l), static_cast<float> (r) };
    }

    // The low-pass cut-off, kept below half the sample rate so the design stays a low-pass at every rate.
    double cutoff (double hz) const
    {
        const double fs = this->sampleRate;
        return fs > 0.0 ? std::min (hz, 0.49 * fs) : hz;
    }

    std::array<alignedRing<T>, 2> lines;
    std::array<ringChannel<T>, 2> channels {};
    std::array<int, 2> targets {};
    std::array<genfilter<T>, 2> filters;
    int len = 1;
    T step = static_cast<T> (0.015);
    T phase = T (1);

private:
    static double pan (double v) { return std::isfinite (v) ? std::clamp (v, -1.0, 1.0) : 0.0; }

    T channel (int c, float x) noexcept
    {
        const auto i = (size_t) c;
        const float y = slewedRingRead (lines[i].data(), len, channels[i], static_cast<T> (targets[i]), step,
                                        static_cast<T> (x));
        return filters[i].processBiquad (static_cast<T> (y), 0) * phase;
    }

    void applyVolume()
    {
        const double m = 0.5 + 0.5 * pan (this->readDouble ("fPanVolume"));
        const double scale = this->readInt ("iUnityCentre") != 0 ? 2.0 : 1.0;
        setOutputGain (filters[0], gainToDecibels (std::min (1.0, scale * std::abs (1.0 - m))));
        setOutputGain (filters[1], gainToDecibels (std::min (1.0, scale * std::abs (m))));
    }

    static void setOutputGain (genfilter<T>& f, double dB)
    {
        if (dB != f.outputGainDb)
        {
            f.outputGainDb = dB;
            f.update();
        }
    }

    void applyHaas()
    {
        const double h = pan (this->readDouble ("fPanHaas"));
        const double w = 30.0 * std::abs (h) * std::abs (h) * std::abs (h);
        const int n = std::clamp (static_cast<int> (0.001 * w * this->sampleRate), 0, std::max (0, len - 1));
        targets = h > 0.0 ? std::array<int, 2> { n, 0 } : std::array<int, 2> { 0, n };
    }

    void applyFilter()
    {
        const double u = pan (this->readDouble ("fPanFilter"));
        const double fc = 20000.0 - 19500.0 * std::sqrt (std::sqrt (std::abs (u)));
        setFrequency (filters[0], cutoff (u > 0.0 ? fc : 20000.0));
        setFrequency (filters[1], cutoff (u > 0.0 ? 20000.0 : fc));
    }

    static void setFrequency (genfilter<T>& f, double hz)
    {
        if (hz != f.frequencyHz)
        {
            f.frequencyHz = hz;
            f.update();
        }
    }

    void applyPhase() { phase = this->readInt ("iPhaseInvert") != 0 ? T (-1) : T (1); }
    pinNames pins { *this, { "In" }, { "Out" } };
};
} // namespace tubeforge::fx
