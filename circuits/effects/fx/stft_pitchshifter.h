#pragma once
// "stft_pitchshifter": the pitch shifter, a phase vocoder run at a reduced rate.

#include "circuits/digital/fft.h"
#include "circuits/effects/fx/foldfreeblockmean.h"
#include "circuits/effects/fx/quadraturepair.h"
#include "circuits/effects/fx/reducedratequeue.h"

#include <complex>
#include <memory>
#include <vector>

namespace tubeforge::fx
{
// The largest gain the pitch shifter's envelope matcher raises by (+12 dB).
constexpr double maxPitchMatchGain = 4.0;

// A number from a parameter value of any numeric kind (int, int64, double, bool or numeric text); false otherwise
// or when the number is not finite.
bool numericValue (const juce::var& value, double& result);

// The window of the pitch shifter's frames.
enum class frameWindow
{
    hann,
    blackman
};

//======================================================================================================================
// The phase-vocoder core: one sample in, one sample out, a frame every `hop` samples. Unity gain at factor 1.
template <typename T>
class stft_pitchshift_engine
{
public:
    virtual ~stft_pitchshift_engine() = default;

    // A frame starts every fftLength / oversampling samples (oversampling up to 10), overlapMultiple (1 to 8) times
    // as often again.
    virtual void setup (int fftLength, double sampleRate, double pitchFactor, double oversampling, int envelopeMatching,
                        double attackMs, double releaseMs, int overlapMultiple = 1);
    // The frames' window (Hann after setup).
    void shapeFrames (frameWindow kind) noexcept;
    // The envelope matcher's input for an engine fed the means of blocks of K full-rate samples: those samples
    // pushed into envelopeInput (the mean through a low-pass at half the reduced rate), in place of the engine's
    // own input, behind a delay shortened by the low-pass's. 1 (the engine's own input) after setup.
    void takeEnvelopeFromBlocksOf (int K);

    T processSample (T x) noexcept
    {
        if (! std::isfinite (x))
            x = T (0);
        inputFifo[(size_t) rover] = x;
        T y = outputFifo[(size_t) (rover - latency)];
        if (envelopeMatching == 1)
            y = matchEnvelope (x, plainFifo[(size_t) (rover - latency)], y);
        if (rover + 1 < fftLength)
            ++rover;
        else
        {
            rover = latency;
            runFrame();
        }
        return y;
    }

    T pitchFactor = T (1);
    int fftLength = 0;
    int hop = 1;
    int latency = 0;
    int rover = 0;
    int envelopeMatching = 0;
    T attackCoefficient = T (0), releaseCoefficient = T (0);
    T inputEnvelope = T (0), outputEnvelope = T (0);
    int envelopeBlockLength = 1;
    foldFreeBlockMean<T> envelopeInput;
    std::vector<T> window;
    // The synthesis bins' complex gain over frequency, voiceGainSteps steps a bin up to half the length (1 after
    // setup): what the output filter that follows will not give a bin's frequency, put in before it; each bin
    // takes it at the frequency it synthesises.
    static constexpr int voiceGainSteps = 16;
    std::vector<std::complex<T>> voiceGain;

private:
    T matchEnvelope (T x, T plain, T y) noexcept;
    std::complex<T> voiceGainAt (T hz) const noexcept;
    void runFrame() noexcept;

    std::unique_ptr<realFft<T>> fft;
    std::vector<T> lastPhase, sumPhase, outputAccumulator, analysisFrequency, analysisMagnitude, synthesisFrequency,
        synthesisMagnitude, frameBuffer, spectrumBuffer, inputFifo, outputFifo, envelopeDelay;
    // The voice as the frames make it before the bins' gains, which the envelope matcher follows.
    std::vector<T> plainAccumulator, plainFifo, plainSpectrum;
    quadraturePair<T> inputMagnitude, outputMagnitude;
    int delayPosition = 0;
    T binWidthHz = T (0), expectedPhaseStep = T (0), phasePerHz = T (0), oversamplingOverTwoPi = T (0);
};

//======================================================================================================================
template <typename T>
class stft_pitchshifter : public fxCircuit<T>
{
public:
    stft_pitchshifter (const juce::String& typeName, int suid, juce::ValueTree parameters, jSimpleArchive* archive,
                       II_module* module);

    void declareParameters() override;
    void prepare() override;
    int parameterChanged (const juce::String& name, const juce::var& value) override;
    processFunction getProcessFunction (bool mono) override;

    // One resampler per reduction factor K = 2..6: the K-sample averaging, the ramp back to the full rate and a
    // 16th-order elliptic low-pass whose pass band ends at 0.4985 / K of the full rate and whose stop band starts
    // where that edge's image lies, corrected to unity gain at DC. The shifted voice keeps the response it had
    // through the 8th-order Chebyshev low-pass at 0.5 / K (the voice's bins are given that response over the
    // elliptic one's, and none above its pass band): its images above half the reduced rate go.
    struct resampler
    {
        reducedRateQueue<T> queue;
        ellipticLowPassFilter lowPass { 1 };
        chebyshevLowPassFilter voiceResponse;
        double dcCorrection = 1.0;
        double voiceDcCorrection = 1.0;
        double passBandEdge = 0.5;
    };

    stft_pitchshift_engine<T> engine;
    std::array<resampler, 5> resamplers;
    int rateFactor = 1;

private:
    template <int K>
    static void stepFactor (void* object) noexcept;
};
} // namespace tubeforge::fx
