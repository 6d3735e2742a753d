#pragma once
// The pitch shifter (a phase vocoder run at a reduced rate), the envelope matchers and the switchable elliptic
// anti-aliasing low-pass.

#include "circuits/digital/fft.h"
#include "circuits/effects/fx/fxcircuit.h"

#include <memory>
#include <vector>

namespace tubeforge
{
void registerPitchShifterCircuits (circuitRegistry& registry);

namespace fx
{
// The largest gain an envelope matcher applies (+24 dB) and the pitch shifter's matcher raises by (+12 dB).
constexpr double maxMatcherGain = 16.0;
constexpr double maxPitchMatchGain = 4.0;

// A number from a parameter value of any numeric kind (int, int64, double, bool or numeric text); false otherwise
// or when the number is not finite.
bool numericValue (const juce::var& value, double& result);

//======================================================================================================================
// The phase-vocoder core: one sample in, one sample out, a frame every `hop` samples. Unity gain at factor 1.
template <typename T>
class stft_pitchshift_engine
{
public:
    virtual ~stft_pitchshift_engine() = default;

    virtual void setup (int fftLength, double sampleRate, double pitchFactor, double oversampling, int envelopeMatching,
                        double attackMs, double releaseMs);

    T processSample (T x) noexcept
    {
        if (! std::isfinite (x))
            x = T (0);
        inputFifo[(size_t) rover] = x;
        T y = outputFifo[(size_t) (rover - latency)];
        if (envelopeMatching == 1)
            y = matchEnvelope (x, y);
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
    std::vector<T> window;

private:
    T matchEnvelope (T x, T y) noexcept;
    void runFrame() noexcept;

    std::unique_ptr<realFft<T>> fft;
    std::vector<T> lastPhase, sumPhase, outputAccumulator, analysisFrequency, analysisMagnitude, synthesisFrequency,
        synthesisMagnitude, frameBuffer, spectrumBuffer, inputFifo, outputFifo, envelopeDelay;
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

    // One resampler per reduction factor K = 2..6: the K-sample averaging, the ramp back to the full rate and
    // an 8th-order Chebyshev low-pass at 0.5 / K of the full rate, corrected to unity gain at DC.
    struct resampler
    {
        reducedRateQueue<T> queue;
        chebyshevLowPassFilter lowPass;
        double dcCorrection = 1.0;
    };

    stft_pitchshift_engine<T> engine;
    std::array<resampler, 5> resamplers;
    int rateFactor = 1;

private:
    template <int K>
    static void stepFactor (void* object) noexcept;
};

//======================================================================================================================
// The follower pair of an envelope matcher.
template <typename T>
struct followerPair
{
    T sideChainEnvelope = T (0);
    T inputEnvelope = T (0);
    T attackCoefficient = T (0);
    T releaseCoefficient = T (0);

    void setTimes (double fs, double attackMs, double releaseMs) noexcept;
    T match (T x, T s) noexcept;
};

// What both envelope matchers share: pins, parameters, follower pairs (one per channel they serve) and their set-up.
template <typename T, int Pairs>
class envelopeMatcherBase : public fxCircuit<T>
{
public:
    envelopeMatcherBase (const juce::String& typeName, int suid, juce::ValueTree parameters, jSimpleArchive* archive,
                         II_module* module);

    void declareParameters() override;
    // New coefficients, envelopes back to 0.
    void prepare() override;
    // A new attack or release time applies at once; the envelopes run on.
    int parameterChanged (const juce::String& name, const juce::var& value) override;
    // Mono: the left values with the first pair, to both outputs.
    void processMono() override;

    std::array<followerPair<T>, Pairs> pairs;

private:
    void setTimes();
};

// Mono, also in a stereo module.
template <typename T>
class envelopematcher : public envelopeMatcherBase<T, 1>
{
public:
    using envelopeMatcherBase<T, 1>::envelopeMatcherBase;
    processFunction getProcessFunction (bool mono) override;
};

// Left and right matched separately in stereo.
template <typename T>
class envelopematcher_stereo : public envelopeMatcherBase<T, 2>
{
public:
    using envelopeMatcherBase<T, 2>::envelopeMatcherBase;
    void processStereo() override;
};

//======================================================================================================================
template <typename T>
class anti_aliasing : public fxCircuit<T>
{
public:
    anti_aliasing (const juce::String& typeName, int suid, juce::ValueTree parameters, jSimpleArchive* archive,
                   II_module* module);

    void declareParameters() override;
    void prepare() override;
    int parameterChanged (const juce::String& name, const juce::var& value) override;
    processFunction getProcessFunction (bool mono) override;
    void processMono() override;
    void processStereo() override;

    bool engaged = false;
    ellipticLowPassFilter stereoFilter { 2 };
    ellipticLowPassFilter monoFilter { 1 };
};
} // namespace fx
} // namespace tubeforge
