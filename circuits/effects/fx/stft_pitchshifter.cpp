// "stft_pitchshifter": the pitch shifter and its phase-vocoder engine.

#include "circuits/effects/fx/stft_pitchshifter.h"

#include <algorithm>
#include <cmath>

namespace tubeforge::fx
{
namespace
{
constexpr double pi = 3.14159265358979323846;
// The shifted voice's band (as a fraction of the reduced rate) and the pass-band ripple (dB) of the low-pass that keeps
// its images out: its stop band starts at 0.5015 of the reduced rate, 70 to 76 dB down for K = 2..6.
constexpr double voicePassBand = 0.4985;
constexpr double voiceRippleDb = 0.2;
// The delay, in reduced-rate samples, of the low-pass the envelope matcher's input takes at a reduced rate.
constexpr int envelopeInputDelay = 12;
// How many times more often the short frames of a high rate start than the nominal overlap says.
constexpr int shortFrameOverlap = 2;

constexpr describeTexts pitchTexts { "pitch shift stft whammy", "Pitch", "Old style FFT pitch shifter", "140618" };

int nextPowerOfTwo (int value)
{
    if (value < 1)
        return value;
    int p = 1;
    while (p < value && p < (1 << 30))
        p <<= 1;
    return p;
}
} // namespace

bool numericValue (const juce::var& value, double& result)
{
    double v;
    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        v = static_cast<double> (value);
    else if (value.isString())
    {
        const auto text = value.toString().trim();
        if (text.isEmpty() || ! text.containsOnly ("0123456789.-+eE"))
            return false;
        v = text.getDoubleValue();
    }
    else
        return false;
    if (! std::isfinite (v))
        return false;
    result = v;
    return true;
}

//======================================================================================================================
template <typename T>
void stft_pitchshift_engine<T>::setup (int length, double sampleRate, double factor, double oversampling,
                                       int matching, double attackMs, double releaseMs, int overlapMultiple)
{
    // A power of two from 4 to 65536 (other lengths are rounded up).
    const int N = nextPowerOfTwo (std::clamp (length, 4, 65536));
    fftLength = N;
    pitchFactor = static_cast<T> (factor);
    envelopeMatching = std::clamp (matching, 0, 1);
    fft = std::make_unique<realFft<T>> (N);

    const double o = ! (oversampling >= 1.0) ? 1.0 : std::min (10.0, oversampling);
    // At least one sample per hop, so that small lengths with a large overlap stay inside the buffers.
    hop = std::max (1, static_cast<int> (N / o) / std::clamp (overlapMultiple, 1, 8));
    const T m = static_cast<T> (N) / static_cast<T> (hop);

    binWidthHz = static_cast<T> (sampleRate / N);
    expectedPhaseStep = static_cast<T> (2.0 * pi * hop / N);
    phasePerHz = static_cast<T> ((N / sampleRate) * 2.0 * pi / static_cast<double> (m));
    oversamplingOverTwoPi = static_cast<T> (static_cast<double> (m) / (2.0 * pi));
    latency = N - hop;
    rover = latency;

    const auto fresh = [] (std::vector<T>& v, int n) { std::vector<T> (std::max (1, n), T (0)).swap (v); };
    fresh (window, N);
    fresh (lastPhase, N / 2);
    fresh (sumPhase, N / 2);
    fresh (outputAccumulator, 2 * N);
    fresh (analysisFrequency, N / 2);
    fresh (analysisMagnitude, N / 2);
    fresh (synthesisFrequency, N / 2);
    fresh (synthesisMagnitude, N / 2);
    fresh (frameBuffer, N);
    fresh (spectrumBuffer, N + 8);
    fresh (inputFifo, N);
    fresh (outputFifo, N);
    fresh (plainAccumulator, 2 * N);
    fresh (plainFifo, N);
    fresh (plainSpectrum, N + 8);
    fresh (envelopeDelay, std::max (1, N - hop));
    std::vector<std::complex<T>> ((size_t) (N / 2 * voiceGainSteps + 2), std::complex<T> (1)).swap (voiceGain);

    shapeFrames (frameWindow::hann);

    delayPosition = 0;
    envelopeBlockLength = 1;
    inputMagnitude.reset();
    outputMagnitude.reset();
    inputEnvelope = T (0);
    outputEnvelope = T (0);
    const auto fs = static_cast<double> (static_cast<float> (sampleRate));
    const double a = std::clamp (static_cast<double> (static_cast<float> (attackMs)), 0.001, 1000.0);
    const double r = std::clamp (static_cast<double> (static_cast<float> (releaseMs)), 0.1, 10000.0);
    attackCoefficient = static_cast<T> (fs > 0.0 ? std::pow (0.5, 1.0 / (a * fs / 1000.0)) : 0.0);
    releaseCoefficient = static_cast<T> (fs > 0.0 ? std::pow (0.5, 1.0 / (r * fs / 1000.0)) : 0.0);
}

template <typename T>
void stft_pitchshift_engine<T>::shapeFrames (frameWindow kind) noexcept
{
    // Periodic windows for analysis and synthesis, scaled so that the overlap-added resynthesis of an unchanged
    // spectrum (magnitudes doubled, half the bins, unscaled inverse) returns the input at unity gain (the square of
    // either window overlap-adds to a constant at a hop of an eighth of the length or less).
    const int N = fftLength;
    const auto shape = [kind, N] (int n) {
        const double t = 2.0 * pi * n / N;
        return kind == frameWindow::blackman ? 0.42 - 0.5 * std::cos (t) + 0.08 * std::cos (2.0 * t) : 0.5 - 0.5 * std::cos (t);
    };
    double sumSquares = 0.0;
    for (int n = 0; n < N; ++n)
        sumSquares += shape (n) * shape (n);
    const double scale = std::sqrt (static_cast<double> (hop) / (2.0 * N * sumSquares));
    for (int n = 0; n < N; ++n)
        window[(size_t) n] = static_cast<T> (shape (n) * scale);
}

template <typename T>
void stft_pitchshift_engine<T>::takeEnvelopeFromBlocksOf (int K)
{
    envelopeBlockLength = std::max (1, K);
    const int aligned = std::max (1, fftLength - hop);
    // The low-pass's delay comes off the delay that lines the input up with the voice.
    envelopeInput.design (envelopeBlockLength, envelopeBlockLength > 1 ? std::min (envelopeInputDelay, aligned - 1) : 0);
    std::vector<T> ((size_t) (aligned - envelopeInput.delay), T (0)).swap (envelopeDelay);
    delayPosition = 0;
}

template <typename T>
T stft_pitchshift_engine<T>::matchEnvelope (T x, T plain, T y) noexcept
{
    const T d = envelopeDelay[(size_t) delayPosition];
    // At a reduced rate the input's tones above half that rate fold into the plain mean (an 11.99 kHz note to 4.01
    // kHz at 16 kHz), whose octave lies above the band: the matcher would raise the quiet voice by its whole range.
    envelopeDelay[(size_t) delayPosition] = envelopeBlockLength > 1 ? envelopeInput.value() : x;
    if (++delayPosition >= static_cast<int> (envelopeDelay.size()))
        delayPosition = 0;
    // The followers take the magnitudes of the analytic signals: a tone's rectified samples beat with the
    // reduced rate (a 1345 Hz tone's twelfth harmonic folds to 140 Hz) and the gain would carry the beat.
    inputEnvelope = follow (inputEnvelope, inputMagnitude.magnitude (d), attackCoefficient, releaseCoefficient);
    outputEnvelope = follow (outputEnvelope, outputMagnitude.magnitude (plain), attackCoefficient, releaseCoefficient);
    if (outputEnvelope == T (0))
        return T (0);
    if (inputEnvelope > outputEnvelope)
        return y * static_cast<T> (std::min (static_cast<double> (inputEnvelope / outputEnvelope), maxPitchMatchGain));
    return y;
}

template <typename T>
std::complex<T> stft_pitchshift_engine<T>::voiceGainAt (T hz) const noexcept
{
    const T last = static_cast<T> (voiceGain.size() - 2);
    T at = hz / binWidthHz * static_cast<T> (voiceGainSteps);
    at = at >= T (0) ? std::min (at, last) : T (0);  // NaN too
    const auto i = static_cast<size_t> (at);
    const T f = at - static_cast<T> (i);
    return voiceGain[i] + (voiceGain[i + 1] - voiceGain[i]) * f;
}

template <typename T>
void stft_pitchshift_engine<T>::runFrame() noexcept
{
    const int N = fftLength;
    const int half = N / 2;
    T* S = spectrumBuffer.data();
    for (int n = 0; n < N; ++n)
        frameBuffer[(size_t) n] = inputFifo[(size_t) n] * window[(size_t) n];
    fft->forwardPacked (frameBuffer.data(), S);

    for (int k = 0; k < half; ++k)
    {
        const T re = S[k];
        const T im = k == 0 ? T (0) : S[half + k];
        const T magnitude = T (2) * std::sqrt (re * re + im * im);
        const T phase = std::atan2 (im, re);
        T delta = phase - lastPhase[(size_t) k];
        lastPhase[(size_t) k] = phase;
        delta -= static_cast<T> (k) * expectedPhaseStep;
        if (! std::isfinite (delta))
            delta = T (0);  // a non-finite input sample must not stick in the phases
        long long q = static_cast<long long> (delta / static_cast<T> (pi));
        if ((q & 1) != 0)
            q += q > 0 ? 1 : -1;
        delta -= static_cast<T> (q) * static_cast<T> (pi);
        analysisFrequency[(size_t) k] = (static_cast<T> (k) + delta * oversamplingOverTwoPi) * binWidthHz;
        analysisMagnitude[(size_t) k] = magnitude;
    }

    std::fill (synthesisMagnitude.begin(), synthesisMagnitude.end(), T (0));
    std::fill (synthesisFrequency.begin(), synthesisFrequency.end(), T (0));
    for (int i = 0; i < half; ++i)
    {
        const T target = static_cast<T> (i) * pitchFactor;
        if (! (target > T (-1)) || ! (target < static_cast<T> (half)))
            continue;
        const int j = static_cast<int> (target);
        if (j >= 0 && j < half)
        {
            // Bins that land on one target add by power, so that merging them keeps the level.
            synthesisMagnitude[(size_t) j] += analysisMagnitude[(size_t) i] * analysisMagnitude[(size_t) i];
            synthesisFrequency[(size_t) j] = analysisFrequency[(size_t) i] * pitchFactor;
        }
    }

    for (int k = 0; k < half; ++k)
    {
        const T kk = static_cast<T> (k);
        const T delta = (synthesisFrequency[(size_t) k] - kk * binWidthHz) * phasePerHz + kk * expectedPhaseStep;
        // Kept within one turn so the phase does not lose precision as it accumulates.
        sumPhase[(size_t) k] = std::remainder (sumPhase[(size_t) k] + delta, static_cast<T> (2.0 * pi));
        if (! std::isfinite (sumPhase[(size_t) k]))
            sumPhase[(size_t) k] = T (0);
        const std::complex<T> plain = std::sqrt (synthesisMagnitude[(size_t) k])
                                      * std::complex<T> (std::cos (sumPhase[(size_t) k]), std::sin (sumPhase[(size_t) k]));
        const std::complex<T> value = plain * voiceGainAt (synthesisFrequency[(size_t) k]);
        S[k] = value.real();
        plainSpectrum[(size_t) k] = plain.real();
        if (k >= 1)
        {
            S[half + k] = value.imag();
            plainSpectrum[(size_t) (half + k)] = plain.imag();
        }
    }
    S[half] = T (0);
    plainSpectrum[(size_t) half] = T (0);

    fft->inversePacked (plainSpectrum.data(), frameBuffer.data());
    for (int n = 0; n < N; ++n)
        plainAccumulator[(size_t) n] += frameBuffer[(size_t) n] * window[(size_t) n];
    std::copy (plainAccumulator.begin(), plainAccumulator.begin() + hop, plainFifo.begin());
    std::move (plainAccumulator.begin() + hop, plainAccumulator.begin() + hop + N, plainAccumulator.begin());
    fft->inversePacked (S, frameBuffer.data());
    for (int n = 0; n < N; ++n)
        outputAccumulator[(size_t) n] += frameBuffer[(size_t) n] * window[(size_t) n];
    std::copy (outputAccumulator.begin(), outputAccumulator.begin() + hop, outputFifo.begin());
    std::move (outputAccumulator.begin() + hop, outputAccumulator.begin() + hop + N, outputAccumulator.begin());
    std::move (inputFifo.begin() + hop, inputFifo.end(), inputFifo.begin());
}

//======================================================================================================================
template <typename T>
stft_pitchshifter<T>::stft_pitchshifter (const juce::String& typeName, int suid, juce::ValueTree parameters,
                                         jSimpleArchive* archive, II_module* module)
    : fxCircuit<T> (typeName, suid, std::move (parameters), archive, module)
{
    for (int K = 2; K <= 6; ++K)
    {
        auto& r = resamplers[(size_t) K - 2];
        // The stop band starts where the image of the pass band's edge lies, 1 / K less that edge.
        r.passBandEdge = voicePassBand / K;
        const double stopBandEdge = (1.0 - voicePassBand) / K;
        const double selectivity = std::tan (pi * stopBandEdge) / std::tan (pi * r.passBandEdge);
        designEllipticLowPass (r.lowPass, 16, 1.0, r.passBandEdge, voiceRippleDb, 1.0 + std::log ((selectivity - 1.0) / 5.0));
        const double dc = std::abs (r.lowPass.cascade.response (0.0));
        r.dcCorrection = dc > 0.0 ? 1.0 / dc : 1.0;
        designChebyshevLowPass (r.voiceResponse, 8, 1.0, 0.5 / K, 1.0);
        const double voiceDc = std::abs (r.voiceResponse.cascade.response (0.0));
        r.voiceDcCorrection = voiceDc > 0.0 ? 1.0 / voiceDc : 1.0;
        r.queue.reset (K);
    }
    this->nameInput (0, "In");
    this->nameOutput (0, "Out");
}

template <typename T>
void stft_pitchshifter<T>::declareParameters()
{
    this->declare ("fPitchFactor", 1.0);
    this->declare ("iNominalFFTlength", 1024);
    this->declare ("fNominalOversampling", 8.0);
    this->declare ("iEnvelopeMatching", 1);
    this->declare ("fEnvelopeMatchingAttackMs", 1.0);
    this->declare ("fEnvelopeMatchingReleaseMs", 10.0);
    this->declare ("iTargetMaxSampleRate", 14700);
}

template <typename T>
void stft_pitchshifter<T>::prepare()
{
    const int target = this->readInt ("iTargetMaxSampleRate");
    const int L = nextPowerOfTwo (this->readInt ("iNominalFFTlength"));
    const double fs = this->sampleRate;
    int K = 1;
    if (target > 0 && fs > 0.0)
    {
        const double k = std::is_same_v<T, float> ? std::floor (static_cast<float> (fs) / static_cast<float> (target))
                                                  : std::floor (fs / target);
        K = static_cast<int> (std::clamp (k, 1.0, 6.0));
    }
    rateFactor = K;
    const int N = K == 1 ? L : (K <= 3 ? L / 2 : L / 4);

    double factor = 1.0;
    numericValue (this->getParameterValue ("fPitchFactor"), factor);
    // At a reduced rate K of 4 to 6 (at 96 kHz, or at the module's highest quality, which runs it at twice the rate)
    // the frames are a quarter of the nominal length (16 ms at the reduced rate) and start twice as often as the
    // nominal overlap says (a hop of a sixteenth of a frame, 1 ms). Each bin's voice is synthesised at the bin's
    // centre within a frame while its phase steps from frame to frame at the voice's own frequency, so the overlap-add
    // carries lines a hop's rate either side of the shifted voice, as strong as the window's spectrum a hop's rate (in
    // bins) less the bin's offset from the voice (up to twice its distance from the tone in an octave). At the
    // nominal hop (an eighth, 500 Hz) through a Hann window a 1.15 kHz note left -42.6 dBc (the matcher's raise of the
    // voice in it), at its highest quality through Blackman's lower side lobes -55.7 dBc (1210 Hz, 500 Hz below its
    // octave); at a sixteenth, the lines 1 kHz apart and 16 bins out, -62.2 dBc at 96 kHz (1588 Hz) and at its highest
    // quality -70.4 (1274 Hz, 1 kHz off; -79.3 at a thirty-second), for twice the frames' cost. "Octave Lead" at
    // 96 kHz plays -44.4 dB of its level apart from the nominal hop (0.000 LU). Only the highest quality takes the
    // Blackman window: at 96 kHz as it loads it smeared the voice of "Octave Lead" differently (-27.5 dB).
    const bool shortFrames = K > 3;
    engine.setup (N, fs, factor, this->readDouble ("fNominalOversampling"), this->readInt ("iEnvelopeMatching"),
                  this->readDouble ("fEnvelopeMatchingAttackMs"), this->readDouble ("fEnvelopeMatchingReleaseMs"),
                  shortFrames ? shortFrameOverlap : 1);
    if (shortFrames && this->bModuleUpsampled)
        engine.shapeFrames (frameWindow::blackman);
    engine.takeEnvelopeFromBlocksOf (K);
    for (int k = 2; k <= 6; ++k)
    {
        auto& r = resamplers[(size_t) k - 2];
        r.queue.reset (k);
        r.lowPass.reset();
    }
    if (K > 1)
    {
        // Step b of the engine's gain table lies at b / (N K steps) of the full rate.
        const auto& r = resamplers[(size_t) K - 2];
        for (int b = 0; b < (int) engine.voiceGain.size(); ++b)
        {
            const double f = b / (static_cast<double> (engine.fftLength) * K * engine.voiceGainSteps);
            const double w = 2.0 * pi * f;
            const auto wanted = r.voiceResponse.cascade.response (w) * r.voiceDcCorrection;
            const auto given = r.lowPass.cascade.response (w) * r.dcCorrection;
            const auto gain = f < r.passBandEdge && std::abs (given) > 0.5 ? wanted / given : std::complex<double> (0.0);
            engine.voiceGain[(size_t) b] = std::complex<T> (static_cast<T> (gain.real()), static_cast<T> (gain.imag()));
        }
    }
    optionalScopedLock l (this->lock());
    this->refreshSteps();
}

template <typename T>
int stft_pitchshifter<T>::parameterChanged (const juce::String& name, const juce::var&)
{
    optionalScopedLock l (this->lock());
    if (name == "fPitchFactor")
    {
        double factor;
        if (numericValue (this->getParameterValue ("fPitchFactor"), factor))
            engine.pitchFactor = static_cast<T> (factor);
    }
    else if (name == "iNominalRadix")
    {
        prepare();
        optionalScopedLock again (this->lock());
        this->refreshSteps();
    }
    return 0;
}

template <typename T>
processFunction stft_pitchshifter<T>::getProcessFunction (bool)
{
    switch (rateFactor)
    {
        case 2: return this->step (&stepFactor<2>);
        case 3: return this->step (&stepFactor<3>);
        case 4: return this->step (&stepFactor<4>);
        case 5: return this->step (&stepFactor<5>);
        case 6: return this->step (&stepFactor<6>);
        default: return this->step (&stepFactor<1>);
    }
}

template <typename T>
template <int K>
void stft_pitchshifter<T>::stepFactor (void* object) noexcept
{
    auto& c = *static_cast<stft_pitchshifter*> (object);
    const T x = static_cast<T> (c.in (0).left);
    if constexpr (K == 1)
        c.writeBoth (static_cast<float> (c.engine.processSample (x)));
    else
    {
        auto& r = c.resamplers[(size_t) K - 2];
        c.engine.envelopeInput.push (x);
        const double y = r.queue.stepMono (r.lowPass, x, [&c] (T mean) { return c.engine.processSample (mean); });
        c.writeBoth (static_cast<float> (y * r.dcCorrection));
    }
}

template class stft_pitchshift_engine<float>;
template class stft_pitchshift_engine<double>;
template class stft_pitchshifter<float>;
template class stft_pitchshifter<double>;

circuitRegistryEntry pitchShifterEntry() { return fxEntry<stft_pitchshifter, pitchTexts> ("stft_pitchshifter"); }
} // namespace tubeforge::fx
