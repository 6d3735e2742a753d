// "fft_analyzer": the spectrum analyser and its registry entry.

#include "tonematch/circuits/fft_analyzer.h"

#include "tonematch/circuits/tmxcircuits.h"

#include <cmath>
#include <cstring>

namespace tubeforge::tonematch
{
// Sizes all buffers for the requested frame and restarts the collection. It holds the circuit's
// lock because it replaces the vectors that getParameter copies.
template <typename T>
void fft_analyzer<T>::prepare()
{
    optionalScopedLock l (this->lock());
    const int requested = this->readInt ("iFFTSIZE");
    // The size is the next power of two, within maxFftSize: 3000 gives 4096, 100000 gives 65536,
    // and 0 or a negative request gives 1.
    int n = 1;
    while (n < requested && n < maxFftSize)
        n *= 2;
    fftSize = n;
    // A frame of one sample has no spectrum: the circuit then only passes its input on.
    if (n >= 2)
    {
        if (fft == nullptr)
            fft = std::make_unique<realFft<T>>();
        fft->setup (n);
    }
    else
        fft.reset();
    window.assign ((size_t) n, T (0));
    // The divisor is n, not n - 1, so the window starts at 0, peaks at 1 for i = n / 2 and does
    // not quite return to 0.
    for (int i = 0; i < n; ++i)
        window[(size_t) i] = static_cast<T> (0.5f - 0.5f * std::cos (static_cast<float> (i) * 6.283185f / static_cast<float> (n)));
    frame.assign ((size_t) n + 8, T (0));
    re.assign ((size_t) n / 2 + 1, T (0));
    im.assign ((size_t) n / 2 + 1, T (0));
    levels.assign ((size_t) n / 2, T (0));
    count = 0;
    const double fs = this->sampleRate;
    // The share of the old level kept per frame is chosen so that a tenth remains after one second
    // at any frame size: 4096 samples at 48 kHz keep about 0.82.
    smoothing = fs > 0.0 ? static_cast<float> (std::pow (0.1, n / fs)) : 0.0f;
    displayMode = this->readInt ("iDisplayMode");
}

template <typename T>
juce::var fft_analyzer<T>::getParameter (const juce::String& path)
{
    if (! path.equalsIgnoreCase ("FETCH_FFT"))
        return fx::fxCircuit<T>::getParameter (path);
    // The copy takes the circuit's lock: a preparation may replace the levels meanwhile.
    optionalScopedLock l (this->lock());
    // T may be double while the panel expects 32-bit floats, so the levels are converted one by
    // one.
    juce::MemoryBlock block (levels.size() * sizeof (float));
    auto* out = static_cast<float*> (block.getData());
    for (size_t i = 0; i < levels.size(); ++i)
        out[i] = static_cast<float> (levels[i]);
    return block;
}

template <typename T>
void fft_analyzer<T>::processMono()
{
    const float x = this->in (0).left;
    if (fft != nullptr && count < fftSize)
    {
        frame[(size_t) count] = static_cast<T> (x);
        if (++count == fftSize)
        {
            // Frames do not overlap, and the call that brings the last sample does the whole
            // transform.
            analyseFrame();
            count = 0;
        }
    }
    this->out() = { x, 0.0f };
}

template <typename T>
void fft_analyzer<T>::analyseFrame() noexcept
{
    const int n = fftSize;
    for (int i = 0; i < n; ++i)
        frame[(size_t) i] *= window[(size_t) i];
    fft->forward (frame.data(), re.data(), im.data());
    const T keep = static_cast<T> (smoothing), take = static_cast<T> (1.0f - smoothing);
    const double binHz = this->sampleRate / n;
    for (int i = 0; i < n / 2; ++i)
    {
        // The DC bin of a real signal has no imaginary part, so im[0] is left out.
        const T imag = i == 0 ? T (0) : im[(size_t) i];
        T m = std::sqrt (re[(size_t) i] * re[(size_t) i] + imag * imag);
        // Display mode 1 tilts the curve in proportion to frequency: 2 kHz is unchanged, 4 kHz
        // doubles and bin 0 becomes zero, hence silentLevel.
        if (displayMode == 1)
            m = static_cast<T> (m * i * (binHz / 2000.0));
        const T level = m == T (0) ? static_cast<T> (silentLevel)
                        : m < T (0) ? std::numeric_limits<T>::lowest()
                                    : static_cast<T> (8.656 * std::log (static_cast<double> (m)));
        levels[(size_t) i] = levels[(size_t) i] * keep + level * take;
    }
}

template class fft_analyzer<float>;
template class fft_analyzer<double>;

namespace
{
constexpr fx::describeTexts analyzerTexts { "fft analyzer", "Misc", "fft analyzer.", "150402" };
} // namespace

circuitRegistryEntry fftAnalyzerEntry() { return fx::fxEntry<fft_analyzer, analyzerTexts> ("fft_analyzer"); }
} // namespace tubeforge::tonematch
