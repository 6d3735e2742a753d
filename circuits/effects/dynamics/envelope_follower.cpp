// The envelope followers: a fourth-order Butterworth follower, a peak-reset follower, an attack/release follower
// with a high-pass, and a rectifier with one low-pass. Their outputs are control levels in the linear scale of the
// audio.

#include "circuits/effects/dynamics/butterworthlowpass.h"

#include "circuits/effects/dynamics/dynamicscircuit.h"

#include <cmath>
#include <limits>

namespace tubeforge
{
using namespace dynamics;

void butterworthPrototype::design (int n)
{
    constexpr double pi = 3.14159265358979323846;
    const complexd infinity (std::numeric_limits<double>::infinity(), 0.0);
    order = n;
    analog.clear();
    for (int i = 0; i < n / 2; ++i)
    {
        const double angle = pi / 2.0 + (2.0 * i + 1.0) * pi / (2.0 * n);
        analog.addConjugatePairs (complexd (std::cos (angle), std::sin (angle)), infinity);
    }
    if (n % 2 != 0)
        analog.addSingle (complexd (-1.0, 0.0), infinity);
    analog.normalFrequency = 0.0;
    analog.normalGain = 1.0;
}

butterworthLowPassFilter::butterworthLowPassFilter() noexcept
{
    cascade.attachStorage (maxOrder / 2, stageStorage);
    digital.attachStorage (maxOrder, digitalStorage);
}

void butterworthLowPassFilter::setup (int order, double sampleRate, double cutoffHz) noexcept
{
    if (! (sampleRate > 0.0))
        return;
    order = clampValue (order, 1, maxOrder);
    if (order != prototype.order)
        prototype.design (order);
    bilinearLowPass (cutoffBelowNyquist (cutoffHz, sampleRate) / sampleRate, digital, prototype.analog);
    cascade.setLayout (digital);
}

namespace dynamics
{
namespace
{
//==============================================================================
// Rectifier into a fourth-order Butterworth low-pass (unity at DC), in double in both precisions.
template <typename T>
class envelope_follower : public dynamicsCircuit<T>
{
public:
    static constexpr const char* keywords = "simplified envelope follower";
    static constexpr const char* description = "An envelope follower.";
    static constexpr const char* version = "140618";

    envelope_follower (const juce::String& t, int s, juce::ValueTree p, jSimpleArchive* a, II_module* m)
        : dynamicsCircuit<T> (t, s, std::move (p), a, m)
    {
        this->nameInput (0, "In");
        this->nameOutput (0, "Out");
    }

    void declareParameters() override { this->declare ("f4thOrderLowpassHz", 50.0); }

    void prepare() override { filter.setup (4, this->sampleRate, this->readDouble ("f4thOrderLowpassHz")); }

    int parameterChanged (const juce::String& name, const juce::var&) override
    {
        optionalScopedLock lock (this->circuitLock);
        if (nameMatches (name, "f4thOrderLowpassHz"))
            prepare();
        return 0;
    }

    processFunction getProcessFunction (bool) override { return this->monoOnlyProcessFunction(); }

    // A non-finite input counts as silence: the cascade has no flush that would clear it again.
    void processMono() override
    {
        const double x = std::abs ((double) this->in (0).left);
        this->writeBoth (0, (float) filter.process (x <= 1.0e30 ? x : 0.0));
    }

private:
    butterworthLowPassFilter filter;
};

//==============================================================================
// 1 Hz high-pass, rectifier, second-order low-pass whose memory is reset to the rectified value whenever that rises
// above the low-pass output: instant attack, release along the low-pass's step response.
template <typename T>
class envelope_follower2 : public dynamicsCircuit<T>
{
public:
    envelope_follower2 (const juce::String& t, int s, juce::ValueTree p, jSimpleArchive* a, II_module* m)
        : dynamicsCircuit<T> (t, s, std::move (p), a, m)
    {
        this->nameInput (0, "In");
        this->nameOutput (0, "Out");
    }

    void declareParameters() override { this->declare ("fLowpassHz", 50.0); }

    // Designs both filters; no history is cleared.
    void prepare() override
    {
        const double fs = this->sampleRate;
        lowPass.setup (fs, "lp", cutoffBelowNyquist (this->readDouble ("fLowpassHz"), fs), 0.0, 0.7, 0.0);
        highPass.setup (fs, "hp", 1.0, 0.0, 0.5, 0.0);
    }

    int parameterChanged (const juce::String& name, const juce::var&) override
    {
        optionalScopedLock lock (this->circuitLock);
        if (nameMatches (name, "fLowpassHz"))
            prepare();
        return 0;
    }

    processFunction getProcessFunction (bool) override { return this->monoOnlyProcessFunction(); }

    void processMono() override
    {
        const T h = firstOrderStep (highPass, (T) this->in (0).left, 0);
        const T r = std::abs (h);
        const T* c = lowPass.coefficients;
        auto& x = lowPass.inputHistory;
        auto& y = lowPass.outputHistory;
        const T lp = flushResult (T (c[3] * r + c[4] * x[1][0] + c[5] * x[0][0] - c[6] * y[1][0] - c[7] * y[0][0]));
        T result;
        if (r > lp)
        {
            for (int ch = 0; ch < 2; ++ch)
                x[0][ch] = x[1][ch] = y[0][ch] = y[1][ch] = r;
            result = r;
        }
        else
        {
            y[0][0] = y[1][0];
            y[1][0] = lp;
            x[0][0] = x[1][0];
            x[1][0] = r;
            result = lp;
        }
        this->writeBoth (0, (float) result);
    }

private:
    genfilter<T> lowPass;
    genfilter<T> highPass;
};

//==============================================================================
// Per channel: first-order high-pass, rectifier, one-pole follower with separate attack and release half-times.
template <typename T>
class envelope_follower_3 : public dynamicsCircuit<T>
{
public:
    static constexpr const char* keywords = "simplified envelope follower";
    static constexpr const char* description =
        "An envelope follower with separate attack and release time and highpass.";
    static constexpr const char* version = "140618";

    envelope_follower_3 (const juce::String& t, int s, juce::ValueTree p, jSimpleArchive* a, II_module* m)
        : dynamicsCircuit<T> (t, s, std::move (p), a, m)
    {
        this->nameInput (0, "In");
        this->nameOutput (0, "Out");
    }

    void declareParameters() override
    {
        this->declare ("fAttackMs", 5.0);
        this->declare ("fReleaseMs", 100.0);
        this->declare ("fHighpassHz", 1.0);
        this->declare ("fSpeedCoeff", 1.0);
    }

    void prepare() override
    {
        computeCoefficients();
        highPass.reset();
        envelope[0] = envelope[1] = T (0);
    }

    // Every name recomputes the coefficients; the envelopes run on.
    int parameterChanged (const juce::String&, const juce::var&) override
    {
        optionalScopedLock lock (this->circuitLock);
        computeCoefficients();
        return 0;
    }

    void processMono() override { this->writeBoth (0, (float) step (this->in (0).left, 0)); }

    void processStereo() override
    {
        const auto x = this->in (0);
        const T l = step (x.left, 0);
        const T r = step (x.right, 1);
        this->out (0) = { (float) l, (float) r };
    }

private:
    void computeCoefficients()
    {
        const double speed = clampValue (this->readDouble ("fSpeedCoeff"), 0.01, 100.0);
        const double fs = this->sampleRate;
        const double hz = clampValue (this->readDouble ("fHighpassHz"), 1.0, 10000.0);
        highPass.setup (fs, "hp", cutoffBelowNyquist (hz, fs), 0.0, 0.5, 0.0);
        const double attackMs = clampValue (this->readDouble ("fAttackMs") * speed, 0.001, 1000.0);
        const double releaseMs = clampValue (this->readDouble ("fReleaseMs") * speed, 0.1, 10000.0);
        attack = (T) std::pow (0.5, 1.0 / (attackMs * 0.001 * fs));
        release = (T) std::pow (0.5, 1.0 / (0.001 * releaseMs * fs));
    }

    T step (float input, int ch) noexcept
    {
        const T r = std::abs (firstOrderStep (highPass, (T) input, ch));
        T& env = envelope[ch];
        const T k = r > env ? attack : release;
        // The release decays towards silence; tiny values are flushed so silence costs no more than signal.
        env = flushResult (T (env * k + r * (T (1) - k)));
        return env;
    }

    genfilter<T> highPass;
    T envelope[2] {};
    T attack = T (0);
    T release = T (0);
};

//==============================================================================
// Rectifier into one second-order low-pass (q 0.5, unity at DC).
template <typename T>
class envelope_follower4 : public dynamicsCircuit<T>
{
public:
    static constexpr const char* keywords = "simplified envelope follower";
    static constexpr const char* description = "A simple rectifier with lpf envelope follower.";
    static constexpr const char* version = "141218";

    envelope_follower4 (const juce::String& t, int s, juce::ValueTree p, jSimpleArchive* a, II_module* m)
        : dynamicsCircuit<T> (t, s, std::move (p), a, m)
    {
        this->nameInput (0, "In");
        this->nameOutput (0, "Out");
    }

    void declareParameters() override { this->declare ("fLowpassHz", 33.0); }

    // Designs the low-pass and starts the envelope from 0.
    void prepare() override
    {
        design();
        lowPass.reset();
    }

    // A cut-off change redesigns and keeps the running envelope.
    int parameterChanged (const juce::String& name, const juce::var&) override
    {
        optionalScopedLock lock (this->circuitLock);
        if (nameMatches (name, "fLowpassHz"))
            design();
        return 0;
    }

    processFunction getProcessFunction (bool) override { return this->monoOnlyProcessFunction(); }

    void processMono() override
    {
        this->writeBoth (0, (float) biquadStep (lowPass, std::abs ((T) this->in (0).left), 0));
    }

private:
    void design()
    {
        const double fs = this->sampleRate;
        lowPass.setup (fs, "lp", cutoffBelowNyquist (this->readDouble ("fLowpassHz"), fs), 0.0, 0.5, 0.0);
    }

    genfilter<T> lowPass;
};

} // namespace

circuitRegistryEntry envelopeFollowerEntry() { return makeEntry<envelope_follower> ("envelope_follower"); }
// The peak-reset follower carries the texts of the first follower.
circuitRegistryEntry envelopeFollower2Entry()
{
    return makeEntry<envelope_follower2> ("envelope_follower2", &describeCircuit<envelope_follower<float>>);
}
circuitRegistryEntry envelopeFollower3Entry() { return makeEntry<envelope_follower_3> ("envelope_follower_3"); }
circuitRegistryEntry envelopeFollower4Entry() { return makeEntry<envelope_follower4> ("envelope_follower4"); }
} // namespace dynamics
} // namespace tubeforge
