// "envelopematcher_stereo": left and right matched separately.

#include "circuits/effects/fx/envelopematcher.h"

namespace tubeforge::fx
{
namespace
{
// Matches left to the side chain's left and right to its right, taking parameters, set-up and the
// mono step from the base shared with the mono matcher.
constexpr describeTexts matcherStereoTexts { "envelope matcher sidechain stereo", "Misc",
                                             "Applies the envelope of a side chain, to the audio stream", "160206" };
} // namespace

template <typename T>
void envelopematcher_stereo<T>::processStereo()
{
    const auto x = this->in (0);
    const auto s = this->in (1);
    // Both pairs get the same coefficients but keep separate envelopes, so a loud left side chain
    // raises the gain of the left channel only.
    this->out() = { static_cast<float> (this->pairs[0].match (static_cast<T> (x.left), static_cast<T> (s.left))),
                    static_cast<float> (this->pairs[1].match (static_cast<T> (x.right), static_cast<T> (s.right))) };
}

template class envelopematcher_stereo<float>;
template class envelopematcher_stereo<double>;

circuitRegistryEntry envelopeMatcherStereoEntry() { return fxEntry<envelopematcher_stereo, matcherStereoTexts> ("envelopematcher_stereo"); }
} // namespace tubeforge::fx
