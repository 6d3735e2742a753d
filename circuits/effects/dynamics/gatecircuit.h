#pragma once
// The frame of the envelope-driven gates: the threshold and ratio of the gate law, the read-only gate amount and
// the circuit frame with pins "In", the envelope input and "Out".

#include "circuits/effects/dynamics/dynamicscircuit.h"

#include <atomic>
#include <cfloat>
#include <cmath>

namespace tubeforge::dynamics
{
// The threshold of the gates: exp(dB / 8.656), 0 for the lowest float, limited to -120 .. +16 dB.
inline double gateThreshold (double db)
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
} // namespace tubeforge::dynamics
