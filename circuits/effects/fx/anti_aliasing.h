/*
 * Declares a circuit whose low-pass can be left out of the signal path, with separate filters for
 * mono and stereo running.
 */
#pragma once
// "anti_aliasing": the switchable elliptic anti-aliasing low-pass.

#include "circuits/effects/fx/fxcircuit.h"

namespace tubeforge::fx
{
template <typename T>
class anti_aliasing : public fxCircuit<T>
{
public:
    using fxCircuit<T>::fxCircuit;

    void declareParameters() override;
    void prepare() override;
    int parameterChanged (const juce::String& name, const juce::var& value) override;
    processFunction getProcessFunction (bool mono) override;
    void processMono() override;
    void processStereo() override;

    // Set by prepare, read by getProcessFunction.
    bool engaged = false;
    // The argument is the channel count; stereo processing uses indices 0 and 1.
    ellipticLowPassFilter stereoFilter { 2 };
    ellipticLowPassFilter monoFilter { 1 };
    pinNames pins { *this, { "In" }, { "Out" } };
};
} // namespace tubeforge::fx
