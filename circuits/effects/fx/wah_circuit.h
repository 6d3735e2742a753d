#pragma once
// "wah_circuit": the wah pedal.

#include "circuits/effects/fx/alignedring.h"

#include <array>

namespace tubeforge::fx
{
// The wah pedal: four filter stages following one tapered pedal position, each change installed as a 25 ms glide.
template <typename T>
class wah_circuit : public fxCircuit<T>
{
public:
    using fxCircuit<T>::fxCircuit;

    void declareParameters() override
    {
        this->declare ("iToeOnOff", 1);
        this->declare ("POT_POSITION", 0.0);
        this->declare ("POT_CURVE", 0.5);
    }

    void prepare() override
    {
        for (auto& s : stages)
            s.reset();
        lastPosition = this->readDouble ("POT_POSITION");
        updateFilters (true);
        armed = lastPosition < 0.95;
    }

    int parameterChanged (const juce::String& name, const juce::var&) override
    {
        if (name == "POT_POSITION" || name == "POT_CURVE")
        {
            optionalScopedLock l (this->lock());
            updateFilters (false);
        }
        return 0;
    }

    void processMono() override
    {
        const T y = run (static_cast<T> (this->in (0).left), 0);
        advanceGlides();
        this->writeBoth (static_cast<float> (y));
    }

    // Both channels run with the same coefficients; the glides advance once per frame.
    void processStereo() override
    {
        const auto x = this->in (0);
        const T l = run (static_cast<T> (x.left), 0);
        const T r = run (static_cast<T> (x.right), 1);
        advanceGlides();
        this->out() = { static_cast<float> (l), static_cast<float> (r) };
    }

    // The S-shaped taper of the pedal position (0..1), safe for every curve value.
    static double taper (double w, double s)
    {
        if (! std::isfinite (w))
            return 0.0;
        const double k = 10.0 * s + 0.1;
        double v;
        if (! std::isfinite (k) || std::abs (k) < 1.0e-6)
            v = w;  // the curve's limit as k goes to 0 is the straight line
        else
            v = 0.5 + std::atan (2.0 * k * (w - 0.5)) / (2.0 * std::atan (k));
        return std::clamp (v, 0.0, 1.0);
    }

    struct stageSetting
    {
        double frequency, gain, quality, outputGain;
    };
    // The four stage settings for a tapered position.
    static std::array<stageSetting, 4> settingsFor (double v);

    std::array<genfilter<T>, 4> stages;
    double lastPosition = 0.0;
    bool armed = false;

private:
    void updateFilters (bool immediate);

    T run (T x, int ch) noexcept
    {
        x = firstOrder (stages[0], x, ch);
        x = biquad (stages[1], x, ch);
        x = firstOrder (stages[2], x, ch);
        return firstOrder (stages[3], x, ch);
    }

    // The running coefficients of a stage are its glide coefficients; its design targets are `coefficients`.
    static T firstOrder (genfilter<T>& f, T x, int ch) noexcept
    {
        const T* c = f.glideCoefficients;
        using G = genfilter<T>;
        const T y = flushResult (static_cast<T> (c[G::cGain] * x + c[G::cZero] * f.inputHistory[1][ch]
                                                 + c[G::cPole] * f.outputHistory[1][ch]));
        f.inputHistory[1][ch] = x;
        f.outputHistory[1][ch] = y;
        return y;
    }

    static T biquad (genfilter<T>& f, T x, int ch) noexcept
    {
        const T* c = f.glideCoefficients;
        using G = genfilter<T>;
        const T y = flushResult (static_cast<T> (c[G::cB0] * x + c[G::cB1] * f.inputHistory[1][ch]
                                                 + c[G::cB2] * f.inputHistory[0][ch] - c[G::cA1] * f.outputHistory[1][ch]
                                                 - c[G::cA2] * f.outputHistory[0][ch]));
        f.inputHistory[0][ch] = f.inputHistory[1][ch];
        f.inputHistory[1][ch] = x;
        f.outputHistory[0][ch] = f.outputHistory[1][ch];
        f.outputHistory[1][ch] = y;
        return y;
    }

    // One glide step per frame; the last step lands exactly on the target coefficients.
    void advanceGlides() noexcept
    {
        for (auto& f : stages)
        {
            if (f.glideStepsLeft <= 0)
                continue;
            if (--f.glideStepsLeft == 0)
                std::copy (f.coefficients, f.coefficients + 8, f.glideCoefficients);
            else
                for (int i = 0; i < 8; ++i)
                    f.glideCoefficients[i] += f.glideIncrements[i];
        }
    }
    pinNames pins { *this, { "In" }, { "Out" } };
};
} // namespace tubeforge::fx
