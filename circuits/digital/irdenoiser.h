#pragma once
// ir_denoiser<T>: removes a low-level noise floor from a mono signal by spectral subtraction. Every block of N
// samples ("iFFTchunk") designs a minimum-phase FIR filter from the thresholded magnitude spectrum of the
// Hann-windowed block; the signal runs through a direct convolution crossfaded from the previous block's filter.
// The stereo kernel passes the signal through unchanged.

#include "circuits/digital/digitalcommon.h"
#include "circuits/digital/fft.h"
#include "framework/pinnames.h"

#include <memory>
#include <vector>

namespace tubeforge
{
template <typename T>
class ir_denoiser : public standard_digital<T>
{
public:
    using standard_digital<T>::standard_digital;
    ~ir_denoiser() override;

    int parameterChanged (const juce::String& name, const juce::var& value) override;
    void prepare() override;
    void declareParameters() override;
    void processMono() override;
    void processStereo() override { copyInputToOutput (*this); }

    static void getCircuitInfo (juce::String& keywords, juce::String& categories, juce::String& description,
                                juce::String& version);

    // The block length used for a stored "iFFTchunk": the nearest power of two from 16 to 16384.
    static int blockLengthFor (int requested);

    // Every array of one block length, and the transform.
    struct buffers
    {
        explicit buffers (int n);
        int n;
        std::vector<T> window, block, windowed, spectrum, magnitude, excess, gain, logSpectrum, designed, cepstrum,
            previousKernel, currentKernel, history;
        realFft<T> fft;
        void clear();
    };

    std::unique_ptr<buffers> state;  // null until the first set-up
    T scale = 1;
    int blockPosition = 0, historyPosition = 0;
    T crossfade = 1, crossfadeStep = 0;
    T threshold = 0, limit = 0;
    bool recover = true, realTime = true;

private:
    void setUp();
    void analyseBlock() noexcept;
    pinNames pins { *this, { "In" }, { "Out" } };
};

extern template class ir_denoiser<float>;
extern template class ir_denoiser<double>;
} // namespace tubeforge
