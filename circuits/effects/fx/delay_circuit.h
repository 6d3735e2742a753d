#pragma once
// "delay_circuit": a delay line with a gliding delay time.

#include "circuits/effects/fx/alignedring.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tubeforge::fx
{
// A delay line with a gliding delay time (at most 0.15 samples per sample) and optional phase inversion.
template <typename T>
class delay_circuit : public fxCircuit<T>
{
public:
    using fxCircuit<T>::fxCircuit;

    void declareParameters() override
    {
        this->declare ("fDelayLineAllocateMS", 100.0);
        this->declare ("fDelayLineCurrentMS", 0.0);
        this->declare ("iPhaseInvert", 0);
    }

    void prepare() override
    {
        len = ringLength();
        growRing (rings[0], len);
        growRing (rings[1], len);
        channels = {};
        readTarget();
        // A prepared line starts at its set delay; only later changes of the time glide.
        for (auto& c : channels)
            c.delay = static_cast<T> (target);
        phase = this->readInt ("iPhaseInvert") != 0 ? T (-1) : T (1);
        step = static_cast<T> (0.15);
        held = 0;
    }

    bool holdsSound() override { return held > 0; }
    // What enters the line leaves it once, after the set delay.
    double ringSeconds (double) override
    {
        const double ms = std::clamp (this->readDouble ("fDelayLineCurrentMS"), 0.0,
                                      std::clamp (this->readDouble ("fDelayLineAllocateMS"), 1.0, 5000.0));
        return std::isfinite (ms) ? ms * 0.001 : 0.0;
    }

    int parameterChanged (const juce::String& name, const juce::var&) override
    {
        if (name == "fDelayLineAllocateMS")
        {
            // The larger rings are allocated here, outside the chain lock, and only swapped in under it.
            const int newLength = ringLength();
            std::array<alignedRing<T>, 2> grown;
            for (size_t c = 0; c < 2; ++c)
                if (rings[c].length() < newLength)
                    grown[c].allocate (newLength);
            {
                optionalScopedLock l (this->lock());
                for (size_t c = 0; c < 2; ++c)
                {
                    if (grown[c].length() >= newLength)
                        rings[c].swap (grown[c]);
                    growRing (rings[c], newLength);
                }
                len = newLength;
                channels = {};
                target = std::clamp (target, std::min (1, len - 1), std::max (0, len - 1));
            }
        }
        else if (name == "fDelayLineCurrentMS")
        {
            optionalScopedLock l (this->lock());
            readTarget();
        }
        else if (name == "iPhaseInvert")
        {
            optionalScopedLock l (this->lock());
            phase = this->readInt ("iPhaseInvert") != 0 ? T (-1) : T (1);
        }
        return 0;
    }

    void processMono() override
    {
        const float x = this->in (0).left;
        const float y = read (0, x);
        track (std::abs (x));
        this->writeBoth (static_cast<float> (static_cast<T> (y) * phase));
    }

    void processStereo() override
    {
        const auto x = this->in (0);
        const float l = read (0, x.left);
        const float r = read (1, x.right);
        track (std::max (std::abs (x.left), std::abs (x.right)));
        this->out() = { static_cast<float> (static_cast<T> (l) * phase), static_cast<float> (static_cast<T> (r) * phase) };
    }

    int len = 1;
    int target = 0;
    T step = static_cast<T> (0.15);
    T phase = T (1);
    std::array<alignedRing<T>, 2> rings;
    std::array<ringChannel<T>, 2> channels {};
    // Samples until the last sound written into the line has been read out (0: the line holds only silence).
    int held = 0;

private:
    void track (float magnitude) noexcept
    {
        if (magnitude > II_circuit::silenceLevel)
            held = std::max (target, static_cast<int> (channels[0].delay)) + 2;
        else if (held > 0)
            --held;
    }

    int ringLength()
    {
        const double ms = std::clamp (this->readDouble ("fDelayLineAllocateMS"), 1.0, 5000.0);
        const double samples = ms * this->sampleRate * 0.001;
        return samples >= 1.0 ? static_cast<int> (std::min (samples, 1.0e9)) : 1;
    }

    void readTarget()
    {
        const double t = std::trunc (this->readDouble ("fDelayLineCurrentMS") * this->sampleRate * 0.001);
        int v = 1;
        if (t > 1.0)
            v = t >= static_cast<double> (len - 1) ? len - 1 : static_cast<int> (t);
        target = std::clamp (v, 0, std::max (0, len - 1));
    }

    float read (int c, float x) noexcept
    {
        return slewedRingRead (rings[(size_t) c].data(), len, channels[(size_t) c], static_cast<T> (target), step,
                               static_cast<T> (x));
    }
    pinNames pins { *this, { "In" }, { "Out" } };
};
} // namespace tubeforge::fx
