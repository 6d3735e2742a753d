// The envelope-driven gates: a gain gate, a low-pass gate that closes by lowering a cut-off chosen from a table of
// first-order low-passes, and the low-pass gate with an envelope output derived from its control.

#include "circuits/effects/dynamics/dynamicscircuit.h"

#include <atomic>
#include <cfloat>
#include <cmath>

namespace tubeforge::dynamics
{
namespace
{
// The threshold of the gates: exp(dB / 8.656), 0 for the lowest float, limited to -120 .. +16 dB.
double gateThreshold (double db)
{
    const double linear = db == -(double) FLT_MAX ? 0.0 : std::exp (db / dbFactor);
    return clampValue (linear, 9.534143278047036e-7, 6.349835045558785);
}

// r = envelope / threshold, limited to 0..1 (a NaN envelope counts as 0).
template <typename T>
T gateRatio (float envelope, T inverseThreshold) noexcept
{
    const T r = (T) envelope * inverseThreshold;
    return ! (r > T (0)) ? T (0) : (r > T (1) ? T (1) : r);
}

// The read-only "fOutGateLin01" (1 - gate gain: 0 open, 1 closed), written by the audio thread and read by anybody.
template <typename T>
class gateAmountValue
{
public:
    void set (T v) noexcept { value.store (v, std::memory_order_relaxed); }
    T get() const noexcept { return value.load (std::memory_order_relaxed); }

private:
    std::atomic<T> value { T (0) };
};

// The frame of the three gates: pins "In", the envelope input and "Out", and the read-only gate amount.
template <typename T>
class gateCircuit : public dynamicsCircuit<T>
{
public:
    static constexpr const char* keywords = "simplified envelope follower noise gate";
    static constexpr const char* description = "Noise gate component that require an envelope follower to drive it.";
    static constexpr const char* version = "140618";

    gateCircuit (const juce::String& t, int s, juce::ValueTree p, jSimpleArchive* a, II_module* m,
                 const char* envelopeInput)
        : dynamicsCircuit<T> (t, s, std::move (p), a, m)
    {
        this->nameInput (0, "In");
        this->nameInput (1, envelopeInput);
        this->nameOutput (0, "Out");
    }

    juce::var getParameter (const juce::String& path) override
    {
        if (path.equalsIgnoreCase ("fOutGateLin01"))
            return (double) amount.get();
        return dynamicsCircuit<T>::getParameter (path);
    }

protected:
    gateAmountValue<T> amount;
};

//==============================================================================
// Multiplies the audio by a gate gain that follows an envelope input against a threshold.
template <typename T>
class noisegate_1 : public gateCircuit<T>
{
public:
    // The gain never releases slower than this half-time, so a gate also closes when the envelope stops dead.
    static constexpr double minimumReleaseSeconds = 0.1;

    noisegate_1 (const juce::String& t, int s, juce::ValueTree p, jSimpleArchive* a, II_module* m)
        : gateCircuit<T> (t, s, std::move (p), a, m, "InEnvelope")
    {
    }

    void declareParameters() override
    {
        this->declare ("fThresoldDB", -71.0);
        this->declare ("bLink", 0);
    }

    void prepare() override
    {
        readSettings();
        gain[0] = gain[1] = T (0);
        this->amount.set (T (0));
    }

    int parameterChanged (const juce::String&, const juce::var&) override
    {
        optionalScopedLock lock (this->circuitLock);
        readSettings();
        return 0;
    }

    void processMono() override
    {
        const T g = law (gain[0], gateRatio (this->in (1).left, inverseThreshold));
        this->amount.set (T (1) - g);
        this->writeBoth (0, (float) (this->in (0).left * g));
    }

    void processStereo() override
    {
        const auto envelope = this->in (1);
        T rl = gateRatio (envelope.left, inverseThreshold);
        T rr = gateRatio (envelope.right, inverseThreshold);
        if (link)
            rl = rr = (rl + rr) * T (0.5);
        const T gl = law (gain[0], rl);
        const T gr = law (gain[1], rr);
        this->amount.set (T (1) - (gl + gr) * T (0.5));
        const auto x = this->in (0);
        this->out (0) = { (float) (x.left * gl), (float) (x.right * gr) };
    }

private:
    void readSettings()
    {
        const double threshold = gateThreshold (this->readDouble ("fThresoldDB"));
        inverseThreshold = (T) (1.0 / threshold);
        link = this->readInt ("bLink") == 1;
        const double fs = this->sampleRate;
        releaseFloor = fs > 0.0 ? (T) std::pow (0.5, 1.0 / (minimumReleaseSeconds * fs)) : T (1);
    }

    // g moves towards r by the factor (1 - r) per sample: at the threshold the gate opens within one sample, below
    // it the gain settles at envelope / threshold. Closing is at least as fast as the minimum release.
    T law (T& g, T r) noexcept
    {
        const T previous = g;
        T next = (T) ((double) previous * (1.0 - (double) r) + (double) r * (double) r);
        if (previous > r)
            next = std::min (next, T (r + (previous - r) * releaseFloor));
        next = flushResult (next < T (0) ? T (0) : (next > T (1) ? T (1) : next));
        g = next;
        return next;
    }

    T inverseThreshold = T (1);
    T gain[2] {};
    bool link = false;
    T releaseFloor = T (1);
};

//==============================================================================
// The step table and audio memory of the low-pass gates: "iSteps" first-order low-passes from the lower to (just
// below) the upper frequency on a logarithmic scale; the envelope picks one per sample.
template <typename T>
class lowPassGate
{
public:
    static constexpr int maxSteps = 1024;

    struct entry
    {
        T pole, gain, zero;
    };

    // Reads "iSteps", "fFreqHigh", "fFreqLow", "bLink", builds the table and reads the threshold.
    template <typename Reader>
    void readSettings (Reader&& read, double sampleRate)
    {
        steps = clampValue (read.integer ("iSteps"), 2, maxSteps);
        const double high = cutoffBelowNyquist (clampValue (read.number ("fFreqHigh"), 1.0, 20000.0), sampleRate);
        const double low = cutoffBelowNyquist (clampValue (read.number ("fFreqLow"), 1.0, 20000.0), sampleRate);
        link = read.integer ("bLink") == 1;
        const double fmin = std::min (low, high), fmax = std::max (low, high);
        const double ratio = std::pow (fmax / fmin, 1.0 / steps);
        if (sampleRate > 0.0)
        {
            genfilter<T> designer;
            double f = fmin;
            for (int i = 0; i < steps; ++i)
            {
                designer.setup (sampleRate, "lp", f, 0.0, 0.7, 0.0);
                table[i] = { designer.coefficients[0], designer.coefficients[1], designer.coefficients[2] };
                f *= ratio;
            }
        }
        inverseThreshold = (T) (1.0 / gateThreshold (read.number ("fThresoldDB")));
    }

    void clearMemory() noexcept
    {
        for (auto& m : memory)
            m[0] = m[1] = T (0);
    }

    T ratio (float envelope) const noexcept { return gateRatio (envelope, inverseThreshold); }

    // The entry for r: floor(steps r), limited to the table.
    int entryFor (T r) const noexcept
    {
        const int k = (int) std::floor ((T) steps * r);
        return k < 0 ? 0 : (k >= steps ? steps - 1 : k);
    }

    T filter (float input, int k, int ch) noexcept
    {
        const auto& e = table[k];
        const T x = (T) input;
        const T y = flushResult (T (e.gain * x + e.zero * memory[ch][0] + e.pole * memory[ch][1]));
        memory[ch][0] = x;
        memory[ch][1] = y;
        return y;
    }

    // The stereo step shared by both gates; returns the gate amount.
    T stereo (const pinValue& audio, const pinValue& envelope, pinValue& output) noexcept
    {
        T rl = ratio (envelope.left), rr = ratio (envelope.right);
        if (link)
            rl = rr = (rl + rr) * T (0.5);
        output.left = (float) filter (audio.left, entryFor (rl), 0);
        output.right = (float) filter (audio.right, entryFor (rr), 1);
        return (T) (1.0 - ((double) rl + (double) rr) * 0.5);
    }

    int getSteps() const noexcept { return steps; }
    const entry& getEntry (int i) const noexcept { return table[i]; }

private:
    T inverseThreshold = T (1);
    bool link = false;
    int steps = 2;
    entry table[maxSteps] {};
    T memory[2][2] {}; // per channel: previous input, previous output
};

// Reads parameters of a circuit for lowPassGate::readSettings.
template <typename C>
struct parameterReader
{
    C& circuit;
    double number (const char* name) { return circuit.getParameterValue (name).operator double(); }
    int integer (const char* name) { return circuit.getParameterValue (name).operator int(); }
};

void declareLowPassGate (II_circuit& c)
{
    c.storeParameter ("fThresoldDB", -71.0, false);
    c.storeParameter ("bLink", 0, false);
    c.storeParameter ("iSteps", 512, false);
    c.storeParameter ("fFreqHigh", 15000.0, false);
    c.storeParameter ("fFreqLow", 1000.0, false);
}

//==============================================================================
// Gates by lowering the cut-off of a low-pass as the envelope falls.
template <typename T>
class noisegate_lp : public gateCircuit<T>
{
public:
    static constexpr const char* description =
        "Noise gate component that require an envelope follower to drive it. Uses a variable LP to for gating.";

    noisegate_lp (const juce::String& t, int s, juce::ValueTree p, jSimpleArchive* a, II_module* m)
        : gateCircuit<T> (t, s, std::move (p), a, m, "InEnvelope")
    {
    }

    void declareParameters() override { declareLowPassGate (*this); }

    void prepare() override
    {
        gate.readSettings (parameterReader<noisegate_lp> { *this }, this->sampleRate);
        this->amount.set (T (0));
        gate.clearMemory();
    }

    int parameterChanged (const juce::String&, const juce::var&) override
    {
        optionalScopedLock lock (this->circuitLock);
        gate.readSettings (parameterReader<noisegate_lp> { *this }, this->sampleRate);
        return 0;
    }

    void processMono() override
    {
        const T r = gate.ratio (this->in (1).left);
        const T y = gate.filter (this->in (0).left, gate.entryFor (r), 0);
        this->amount.set (T (1) - r);
        this->writeBoth (0, (float) y);
    }

    void processStereo() override { this->amount.set (gate.stereo (this->in (0), this->in (1), this->out (0))); }

    const lowPassGate<T>& getGate() const noexcept { return gate; }

private:
    lowPassGate<T> gate;
};

//==============================================================================
// The low-pass gate driven by a control, with "OutEnvelope": the length of (low-passed control, weighted rate of
// change of the low-passed control per second).
template <typename T>
class noisegate_nine : public gateCircuit<T>
{
public:
    static constexpr const char* version = "141114";

    noisegate_nine (const juce::String& t, int s, juce::ValueTree p, jSimpleArchive* a, II_module* m)
        : gateCircuit<T> (t, s, std::move (p), a, m, "InControl")
    {
        this->nameOutput (1, "OutEnvelope");
    }

    void declareParameters() override
    {
        declareLowPassGate (*this);
        this->declare ("fDiffComponent", 1.0);
    }

    void prepare() override
    {
        readSettings();
        this->amount.set (T (0));
        previousControl = T (0);
        gate.clearMemory();
        controlLowPass.setup (this->sampleRate, "lp", 100.0, 0.0, 0.7, 0.0);
        controlLowPass.reset();
    }

    int parameterChanged (const juce::String&, const juce::var&) override
    {
        optionalScopedLock lock (this->circuitLock);
        readSettings();
        return 0;
    }

    void processMono() override
    {
        const float u = this->in (1).left;
        const T w = biquadStep (controlLowPass, (T) u, 0);
        const T d = (w - previousControl) * derivativeWeight;
        previousControl = w;
        this->writeBoth (1, (float) std::sqrt (w * w + d * d));

        const T r = gate.ratio (u);
        const T y = gate.filter (this->in (0).left, gate.entryFor (r), 0);
        this->amount.set (T (1) - r);
        this->writeBoth (0, (float) y);
    }

    // No envelope in stereo: "OutEnvelope" keeps its last value.
    void processStereo() override { this->amount.set (gate.stereo (this->in (0), this->in (1), this->out (0))); }

private:
    void readSettings()
    {
        derivativeWeight = (T) (this->sampleRate * this->readDouble ("fDiffComponent"));
        gate.readSettings (parameterReader<noisegate_nine> { *this }, this->sampleRate);
    }

    lowPassGate<T> gate;
    genfilter<T> controlLowPass;
    T previousControl = T (0);
    T derivativeWeight = T (0);
};

} // namespace

circuitRegistryEntry noiseGateEntry() { return makeEntry<noisegate_1> ("noisegate_1"); }
circuitRegistryEntry noiseGateLowPassEntry() { return makeEntry<noisegate_lp> ("noisegate_lp"); }
circuitRegistryEntry noiseGateNineEntry() { return makeEntry<noisegate_nine> ("noisegate_nine"); }
} // namespace tubeforge::dynamics
