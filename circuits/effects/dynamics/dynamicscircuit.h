#pragma once
// The common frame of the dynamics circuits (compressors, envelope followers, gates, compander, limiter and the
// amplitude modulator): a standard_digital<T> with helpers to read parameters, match handled names and reach the
// pins (handlers hold the circuit lock through optionalScopedLock), and the registry entries of the circuit types
// (one file per circuit type in this folder), which registerDynamicsCircuits appends in its fixed order.

#include "circuits/digital/digitalcommon.h"
#include "circuits/effects/dynamics/kernels.h"
#include "framework/pinnames.h"
#include "framework/registry.h"
#include "framework/standarddigital.h"

namespace tubeforge::dynamics
{
// A handled parameter name matches every name that begins with it, letter case ignored.
inline bool nameMatches (const juce::String& name, const char* handled)
{
    return name.startsWithIgnoreCase (handled);
}

template <typename T>
class dynamicsCircuit : public standard_digital<T>
{
public:
    using standard_digital<T>::standard_digital;

protected:
    // The transformed parameter value as a number (0 when absent).
    double readDouble (const char* name) { return this->getParameterValue (name).operator double(); }
    int readInt (const char* name) { return this->getParameterValue (name).operator int(); }

    // Stores a default without overwriting a value already present.
    void declare (const char* name, const juce::var& value) { this->storeParameter (name, value, false); }

    void nameInput (int index, const char* name) { this->inputs[(size_t) index].name = name; }
    void nameOutput (int index, const char* name) { this->outputs[(size_t) index].name = name; }

    const pinValue& in (int index) const noexcept { return *this->inputs[(size_t) index].value; }
    pinValue& out (int index) noexcept { return this->outputs[(size_t) index].value; }
    void writeBoth (int index, float v) noexcept { out (index) = { v, v }; }

    // The mono-only form: mono processing whatever is asked.
    processFunction monoOnlyProcessFunction() noexcept { return { static_cast<II_circuit*> (this), &callProcessMono }; }

    // "iStereoLinked" 1 makes a mono-only type process both channels of a stereo module with one detection for
    // both (the louder channel), so that it keeps a stereo image. It is not declared: absent (the circuit's own
    // parameters) it leaves the type mono-only; a module's state sets it.
    bool readStereoLinked() { return readInt ("iStereoLinked") == 1; }
    processFunction linkedOrMonoProcessFunction (bool linked, bool mono) noexcept
    {
        if (! linked || mono)
            return monoOnlyProcessFunction();
        return { static_cast<II_circuit*> (this), &callProcessStereo };
    }
    // After a change of "iStereoLinked": the module fetches the kernel again (nothing without a module).
    void refreshLinked (bool was, bool now)
    {
        if (was != now && this->module != nullptr)
            refreshStepFunctions (*this);
    }
};

// The registry entries, one per circuit type (each defined next to its class).
circuitRegistryEntry optoCellEntry();
circuitRegistryEntry simplifiedOptoEntry();
circuitRegistryEntry simplifiedOpto2Entry();
circuitRegistryEntry simplifiedOpto3Entry();
circuitRegistryEntry simplifiedOpto4Entry();
circuitRegistryEntry envelopeFollowerEntry();
circuitRegistryEntry envelopeFollower2Entry();
circuitRegistryEntry envelopeFollower3Entry();
circuitRegistryEntry envelopeFollower4Entry();
circuitRegistryEntry noiseGateEntry();
circuitRegistryEntry noiseGateLowPassEntry();
circuitRegistryEntry frequencyModulatorEntry();
circuitRegistryEntry noiseGateNineEntry();
circuitRegistryEntry companderEntry();
circuitRegistryEntry limiterEntry();

// The info function of a circuit class: its static texts keywords, description and version; category "Misc".
template <class C>
void describeCircuit (juce::String& keywords, juce::String& categories, juce::String& description,
                      juce::String& version)
{
    keywords = C::keywords;
    categories = "Misc";
    description = C::description;
    version = C::version;
}

// An entry whose float and double creators build Circuit<float> and Circuit<double>, described by the class's
// own texts unless another info function is given.
template <template <typename> class Circuit>
circuitRegistryEntry makeEntry (const char* name, circuitDescribeFunction describe = &describeCircuit<Circuit<float>>)
{
    return circuitRegistryEntry (name, &makeCircuit<Circuit<float>>, &makeCircuit<Circuit<double>>, describe);
}
} // namespace tubeforge::dynamics
