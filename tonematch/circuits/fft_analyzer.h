#pragma once
// "fft_analyzer": shows the spectrum of the signal passing through it. In mono it collects the left input in frames
// of N samples, windows each full frame (Hann), transforms it and smooths the bins' levels (the system's decibels)
// over time; a panel fetches the levels through the read-only parameter "FETCH_FFT". The left input passes on.

#include "circuits/digital/fft.h"
#include "circuits/effects/fx/fxcircuit.h"

#include <memory>
#include <vector>

namespace tubeforge::tonematch
{
template <typename T>
class fft_analyzer : public fx::fxCircuit<T>
{
public:
    using fx::fxCircuit<T>::fxCircuit;

    // The largest analysis: larger requests are held to it (a frame of 64 Ki samples is over a second at 48 kHz).
    static constexpr int maxFftSize = 65536;
    // The level of a bin of zero magnitude.
    static constexpr double silentLevel = -192.0;

    // Always written: an analyser starts with a frame of 4096 and the first display mode.
    void declareParameters() override
    {
        this->storeParameter ("iFFTSIZE", 4096, true);
        this->storeParameter ("iDisplayMode", 0, true);
    }

    int parameterChanged (const juce::String& name, const juce::var&) override
    {
        if (name.equalsIgnoreCase ("iFFTSIZE") || name.equalsIgnoreCase ("iDisplayMode"))
            prepare();
        return 0;
    }

    void prepare() override;

    // "FETCH_FFT": the levels of bins 0 .. N/2 - 1 as 32-bit floats (a binary value).
    juce::var getParameter (const juce::String& path) override;

    void processMono() override;

    // The stereo path passes input 0 on and analyses nothing.
    void processStereo() override { this->out() = this->in (0); }

    int fftSize = 4096;
    int count = 0;
    float smoothing = 0.0f;
    int displayMode = 0;
    std::unique_ptr<realFft<T>> fft;
    std::vector<T> frame, window, re, im, levels;

private:
    void analyseFrame() noexcept;
    pinNames pins { *this, { "In" }, { "Out" } };
};

extern template class fft_analyzer<float>;
extern template class fft_analyzer<double>;
} // namespace tubeforge::tonematch
