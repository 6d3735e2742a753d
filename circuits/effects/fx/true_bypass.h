#pragma once
// "true_bypass": a click-free switch between a dry and an effect input.

#include "circuits/effects/fx/alignedring.h"

#include <array>

namespace tubeforge::fx
{
// Its parameters' names, made once: a change a host automates reads them on the audio thread.
inline const juce::String trueBypassMode { "iMode" };
inline const juce::String trueBypassWetGain { "fWetGain" };

// A click-free switch between a dry and an effect input: every change of mode is a 50 ms linear crossfade.
template <typename T>
class true_bypass : public fxCircuit<T>
{
public:
    using fxCircuit<T>::fxCircuit;

    void declareParameters() override
    {
        this->declare ("iMode", 1);
        this->declare ("fWetGain", 1.0);
        // The module flips the switch by setting this parameter on the first circuit that has it.
        this->declare ("iTrueBypassToggle", 0);
    }

    void prepare() override
    {
        wetGain = static_cast<T> (this->readDouble ("fWetGain"));
        applyTarget();
        mixPosition = mixTarget;
        mixStep = 0.0f;
    }

    int parameterChanged (const juce::String& name, const juce::var&) override
    {
        if (name == "iTrueBypassToggle")
        {
            optionalScopedLock l (this->lock());
            const int m = std::clamp (this->readInt (trueBypassMode), 0, 1);
            this->storeParameter (trueBypassMode, 1 - m, true);
            applyTarget();
        }
        else if (name == "iMode")
        {
            optionalScopedLock l (this->lock());
            applyTarget();
        }
        else if (name == "fWetGain")
        {
            optionalScopedLock l (this->lock());
            wetGain = static_cast<T> (this->readDouble (trueBypassWetGain));
        }
        return 0;
    }

    void processMono() override
    {
        advance();
        this->writeBoth (mix (this->in (0).left, this->in (1).left));
    }

    // The stereo path crossfades exactly like the mono path, both channels at one position.
    void processStereo() override
    {
        advance();
        const auto& dry = this->in (0);
        const auto& effect = this->in (1);
        this->out() = { mix (dry.left, effect.left), mix (dry.right, effect.right) };
    }

    float mixPosition = 0.0f;
    float mixTarget = 0.0f;
    float mixStep = 0.0f;
    T wetGain = T (1);

private:
    void applyTarget()
    {
        mixTarget = static_cast<float> (std::clamp (this->readInt (trueBypassMode), 0, 1));
        const auto fs = static_cast<float> (this->sampleRate);
        if (! (fs > 0.0f))
        {
            mixPosition = mixTarget;
            mixStep = 0.0f;
            return;
        }
        mixStep = (mixTarget - mixPosition) / (0.05f * fs);
    }

    void advance() noexcept
    {
        if (mixStep == 0.0f)
            return;
        const float p = mixPosition + mixStep;
        if ((mixStep > 0.0f && p >= mixTarget) || (mixStep < 0.0f && p <= mixTarget))
        {
            mixPosition = mixTarget;
            mixStep = 0.0f;
        }
        else
            mixPosition = p;
    }

    float mix (float dry, float effect) const noexcept
    {
        const double d = static_cast<double> (dry) * (1.0 - static_cast<double> (mixPosition));
        const T e = wetGain * static_cast<T> (effect) * static_cast<T> (mixPosition);
        return static_cast<float> (d + static_cast<double> (e));
    }
    pinNames pins { *this, { "InDry", "InEffect" }, { "Out" } };
};
} // namespace tubeforge::fx
