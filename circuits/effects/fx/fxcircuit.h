#pragma once
// The frame of the digital effect circuits (one file per circuit type in this folder; the convolution circuits
// use it too): parameter and pin helpers, the envelope follower coefficient and step, and the registry entry of a
// circuit class with its describe texts.

#include "circuits/digital/digitalcommon.h"
#include "circuits/digital/genfilter.h"
#include "framework/pinnames.h"
#include "framework/registry.h"
#include "framework/standarddigital.h"

#include <cmath>

namespace tubeforge::fx
{
template <typename T>
class fxCircuit : public standard_digital<T>
{
public:
    using standard_digital<T>::standard_digital;

protected:
    double readDouble (const char* name) { return static_cast<double> (this->getParameterValue (name)); }
    int readInt (const char* name) { return static_cast<int> (this->getParameterValue (name)); }
    // By a name made once, which reading makes no text of.
    double readDouble (const juce::String& name) { return static_cast<double> (this->getParameterValue (name)); }
    int readInt (const juce::String& name) { return static_cast<int> (this->getParameterValue (name)); }
    void declare (const char* name, const juce::var& value) { this->storeParameter (name, value, false); }

    void nameInput (int index, const char* name) { this->inputs[(size_t) index].name = name; }
    void nameOutput (int index, const char* name) { this->outputs[(size_t) index].name = name; }

    const pinValue& in (int index) const noexcept { return *this->inputs[(size_t) index].value; }
    pinValue& out (int index = 0) noexcept { return this->outputs[(size_t) index].value; }
    void writeBoth (float v) noexcept { out (0) = { v, v }; }

    juce::CriticalSection* lock() const noexcept { return this->circuitLock; }
    // The module re-reads this circuit's step functions (under the circuit lock); nothing without a module.
    void refreshSteps() { refreshStepFunctions (*this); }

    processFunction step (void (*f) (void*)) noexcept { return { static_cast<void*> (this), f }; }
};

// Flushes a recursive result the way the filters of this library do (subnormals, NaN and infinity become 0).
template <typename T>
inline T flushed (T v) noexcept
{
    return flushResult (v);
}

// A follower coefficient: halves the distance to a constant input every `ms` milliseconds at `fs`.
inline double followerCoefficient (double ms, double fs)
{
    if (! (fs > 0.0) || ! (ms > 0.0))
        return 0.0;
    return std::pow (0.5, 1.0 / (ms * 0.001 * fs));
}

// A follower step: E moves towards |x| with the attack coefficient while |x| is above E, else the release one.
template <typename T>
inline T follow (T e, T x, T attack, T release) noexcept
{
    const T r = std::abs (x);
    const T k = r > e ? attack : release;
    const T ek = e * k;
    return flushResult (static_cast<T> (static_cast<double> (ek) + static_cast<double> (r) * (1.0 - static_cast<double> (k))));
}

// Fills the four describe texts of an entry.
struct describeTexts
{
    const char* keywords;
    const char* category;
    const char* description;
    const char* version;
};

template <const describeTexts& texts>
void describeWith (juce::String& keywords, juce::String& categories, juce::String& description,
                   juce::String& version)
{
    describeCircuit (keywords, categories, description, version, texts.keywords, texts.category, texts.description,
                     texts.version);
}

// The registry entry of the class template C: C<float> and C<double>, described by texts.
template <template <typename> class C, const describeTexts& texts>
circuitRegistryEntry fxEntry (const char* name)
{
    return circuitRegistryEntry (name, &makeCircuit<C<float>>, &makeCircuit<C<double>>, &describeWith<texts>);
}
} // namespace tubeforge::fx
