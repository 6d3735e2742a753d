// "anti_aliasing": the switchable elliptic anti-aliasing low-pass.

#include "circuits/effects/fx/anti_aliasing.h"

namespace tubeforge::fx
{
namespace
{
// Low-passes the signal when the filter is switched on and the cutoff is low enough for the sample
// rate, and otherwise hands out a pass-through step. The preparation decides this and stores it in
// a flag, designs the filters if needed, and then refreshes the steps. The choice of process
// function reads that flag, so the flag has to be settled before the refresh.
constexpr describeTexts antiAliasTexts { "anti aliasing filter", "Filters", "Anti Aliasing filter", "160217" };
} // namespace

template <typename T>
void anti_aliasing<T>::declareParameters()
{
    this->declare ("iExternalEnable", 0);
    this->declare ("iOrder", 6);
    this->declare ("fRippleDB", 0.05);
    this->declare ("fW", -0.8);
    this->declare ("fCutoffHz", 20000.0);
}

template <typename T>
void anti_aliasing<T>::prepare()
{
    double fc = this->readDouble ("fCutoffHz");
    // A NaN fails both comparisons and leaves the clamp unchanged, so the finite test below is
    // what replaces it with 20000. An infinite value has already become 40000 or 5000 here.
    fc = fc < 5000.0 ? 5000.0 : std::min (fc, 40000.0);
    if (! std::isfinite (fc))
        fc = 20000.0;
    fc = static_cast<float> (fc);
    const double fs = this->sampleRate;
    const auto ratio = static_cast<float> (fc / fs);
    // The cutoff must stay below 0.4 of the sample rate: 20000 Hz at 48000 gives 0.417 and is
    // bypassed, at 96000 it gives 0.208 and is filtered. Only the value 1 switches the filter on.
    engaged = fs > 0.0 && ratio < 0.4f && this->readInt ("iExternalEnable") == 1;
    if (engaged)
    {
        const int n = std::max (std::min (this->readInt ("iOrder"), 16), 2);
        double ripple = this->readDouble ("fRippleDB");
        ripple = ripple < 0.0 ? 0.0 : std::min (ripple, 2.0);
        double w = this->readDouble ("fW");
        w = w < -10.0 ? -10.0 : std::min (w, 10.0);
        if (! std::isfinite (ripple))
            ripple = 0.05;
        if (! std::isfinite (w))
            w = -0.8;
        // Both filters get the same design whichever one will run, so a switch between mono and
        // stereo needs no new design.
        designEllipticLowPass (monoFilter, n, fs, fc, ripple, w);
        designEllipticLowPass (stereoFilter, n, fs, fc, ripple, w);
    }
    optionalScopedLock l (this->lock());
    this->refreshSteps();
}

template <typename T>
int anti_aliasing<T>::parameterChanged (const juce::String& name, const juce::var&)
{
    optionalScopedLock l (this->lock());
    // Each of these enters either the engaged decision or the design, so all of them need a full
    // prepare. That takes the same lock again inside this hold, so the lock must allow a thread to
    // enter twice.
    if (name == "iOrder" || name == "fRippleDB" || name == "fW" || name == "iExternalEnable" || name == "fCutoffHz")
        prepare();
    return 0;
}

template <typename T>
processFunction anti_aliasing<T>::getProcessFunction (bool mono)
{
    // A void pointer forgets its type, and base classes can sit at different addresses, so the
    // object is cast first to the base that the step function expects.
    if (! engaged)
        return { static_cast<void*> (static_cast<jcCircuitCommon*> (this)), &passThroughStep };
    return { static_cast<II_circuit*> (this), mono ? &callProcessMono : &callProcessStereo };
}

template <typename T>
void anti_aliasing<T>::processMono()
{
    this->writeBoth (static_cast<float> (monoFilter.process (0, static_cast<double> (this->in (0).left))));
}

template <typename T>
void anti_aliasing<T>::processStereo()
{
    const auto x = this->in (0);
    this->out() = { static_cast<float> (stereoFilter.process (0, x.left)), static_cast<float> (stereoFilter.process (1, x.right)) };
}

// The member definitions are visible only here, so a further sample type would need its own line.
template class anti_aliasing<float>;
template class anti_aliasing<double>;

circuitRegistryEntry antiAliasingEntry() { return fxEntry<anti_aliasing, antiAliasTexts> ("anti_aliasing"); }
} // namespace tubeforge::fx
