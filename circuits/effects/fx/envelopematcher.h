#pragma once
// "envelopematcher" and "envelopematcher_stereo": the envelope of a side chain applied to the audio, and the
// frame both share.

#include "circuits/effects/fx/fxcircuit.h"

#include <array>

namespace tubeforge::fx
{
// The largest gain an envelope matcher applies (+24 dB).
constexpr double maxMatcherGain = 16.0;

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
    using fxCircuit<T>::fxCircuit;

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
    pinNames pins { *this, { "In", "InSideChain" }, { "Out" } };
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
} // namespace tubeforge::fx
