// "envelopematcher": the mono envelope matcher, and the frame both matchers share.

#include "circuits/effects/fx/envelopematcher.h"

#include <algorithm>
#include <cmath>

namespace tubeforge::fx
{
namespace
{
// Scales the audio by the ratio of two followed envelopes, side chain over input, so that the
// output takes on the side chain's loudness contour. prepare() turns the sample rate and both
// times into coefficients; processMono() then runs one match() per sample, with pin 0 as audio and
// pin 1 as side chain. The envelopes carry over between samples, and a parameter change replaces
// only the coefficients, under the lock.
constexpr describeTexts matcherTexts { "envelope matcher sidechain", "Misc",
                                       "Applies the envelope of a side chain, to the audio stream", "140618" };
} // namespace

template <typename T>
void followerPair<T>::setTimes (double fs, double attackMs, double releaseMs) noexcept
{
    const double a = std::clamp (static_cast<double> (static_cast<float> (attackMs)), 0.001, 1000.0);
    const double r = std::clamp (static_cast<double> (static_cast<float> (releaseMs)), 0.1, 10000.0);
    const auto rate = static_cast<double> (static_cast<float> (fs));
    // The coefficient halves the remaining distance once per time set: 1 ms at 48000 Hz is 48
    // samples, giving 0.5^(1/48), about 0.9857. A rate of 0 gives 0, and the envelope then jumps
    // straight to the input's magnitude.
    attackCoefficient = static_cast<T> (rate > 0.0 ? std::pow (0.5, 1.0 / (a * 0.001 * rate)) : 0.0);
    releaseCoefficient = static_cast<T> (rate > 0.0 ? std::pow (0.5, 1.0 / (rate * (r * 0.001))) : 0.0);
}

template <typename T>
T followerPair<T>::match (T x, T s) noexcept
{
    sideChainEnvelope = follow (sideChainEnvelope, s, attackCoefficient, releaseCoefficient);
    inputEnvelope = follow (inputEnvelope, x, attackCoefficient, releaseCoefficient);
    // A zero envelope would make the ratio below infinite or NaN, so silence comes out instead.
    if (inputEnvelope == T (0))
        return T (0);
    const T ratio = sideChainEnvelope / inputEnvelope;
    // The cap matters when the input fades before the side chain: envelopes of 0.5 over 0.01 ask
    // for a gain of 50 and get 16.
    return x * std::min (ratio, static_cast<T> (maxMatcherGain));
}

template <typename T, int Pairs>
void envelopeMatcherBase<T, Pairs>::declareParameters()
{
    this->declare ("fEnvelopeMatchingAttackMs", 1.0);
    this->declare ("fEnvelopeMatchingReleaseMs", 10.0);
}

template <typename T, int Pairs>
void envelopeMatcherBase<T, Pairs>::setTimes()
{
    const double a = this->readDouble ("fEnvelopeMatchingAttackMs");
    const double r = this->readDouble ("fEnvelopeMatchingReleaseMs");
    for (auto& p : pairs)
        p.setTimes (this->sampleRate, a, r);
}

template <typename T, int Pairs>
void envelopeMatcherBase<T, Pairs>::prepare()
{
    setTimes();
    for (auto& p : pairs)
        p.sideChainEnvelope = p.inputEnvelope = T (0);
}

template <typename T, int Pairs>
int envelopeMatcherBase<T, Pairs>::parameterChanged (const juce::String& name, const juce::var&)
{
    optionalScopedLock l (this->lock());
    if (name == "fEnvelopeMatchingAttackMs" || name == "fEnvelopeMatchingReleaseMs")
        setTimes();
    return 0;
}

template <typename T, int Pairs>
void envelopeMatcherBase<T, Pairs>::processMono()
{
    this->writeBoth (static_cast<float> (pairs[0].match (static_cast<T> (this->in (0).left), static_cast<T> (this->in (1).left))));
}

template <typename T>
processFunction envelopematcher<T>::getProcessFunction (bool)
{
    // The flag is ignored: a stereo module also runs processMono(), which leaves the right inputs
    // unread.
    return { static_cast<II_circuit*> (this), &callProcessMono };
}

template struct followerPair<float>;
template struct followerPair<double>;
template class envelopeMatcherBase<float, 1>;
template class envelopeMatcherBase<double, 1>;
// The two-pair base is instantiated here because its member definitions are in this file, while
// envelopematcher_stereo uses them from another.
template class envelopeMatcherBase<float, 2>;
template class envelopeMatcherBase<double, 2>;
template class envelopematcher<float>;
template class envelopematcher<double>;

circuitRegistryEntry envelopeMatcherEntry() { return fxEntry<envelopematcher, matcherTexts> ("envelopematcher"); }
} // namespace tubeforge::fx
