// "envelope_follower2": a peak-reset envelope follower; its output is a control level in the linear scale of the
// audio.

#include "circuits/effects/dynamics/dynamicscircuit.h"

#include <cmath>

namespace tubeforge::dynamics
{
namespace
{
// 1 Hz high-pass, rectifier, second-order low-pass whose memory is reset to the rectified value whenever that rises
// above the low-pass output: instant attack, release along the low-pass's step response.
template <typename T>
class envelope_follower2 : public dynamicsCircuit<T>
{
public:
    // The texts of "envelope_follower".
    static constexpr const char* keywords = "simplified envelope follower";
    static constexpr const char* description = "An envelope follower.";
    static constexpr const char* version = "140618";

    using dynamicsCircuit<T>::dynamicsCircuit;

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
    pinNames pins { *this, { "In" }, { "Out" } };
};
} // namespace

circuitRegistryEntry envelopeFollower2Entry() { return makeEntry<envelope_follower2> ("envelope_follower2"); }
} // namespace tubeforge::dynamics
