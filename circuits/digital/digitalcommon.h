#pragma once
// Small pieces every digital circuit family here shares: the optional scoped lock, the step-function refresh
// request, the pass-through kernel, parameter reading helpers and the registration helper.

#include "framework/circuit.h"
#include "framework/decibels.h"
#include "framework/registry.h"
#include "framework/standarddigital.h"

#include <juce_core/juce_core.h>

namespace tubeforge
{
#if __has_include("framework/optionalscopedlock.h")
} // namespace tubeforge
#include "framework/optionalscopedlock.h"
namespace tubeforge
{
#else
// Enters the lock on construction and leaves it on destruction, only when the pointer is not null.
class optionalScopedLock
{
public:
    explicit optionalScopedLock (juce::CriticalSection* l) : lock (l)
    {
        if (lock != nullptr)
            lock->enter();
    }
    ~optionalScopedLock()
    {
        if (lock != nullptr)
            lock->exit();
    }
    optionalScopedLock (const optionalScopedLock&) = delete;
    optionalScopedLock& operator= (const optionalScopedLock&) = delete;

private:
    juce::CriticalSection* lock;
};
#endif

// Asks the owning module (under the circuit lock) to fetch the circuit's step functions again, so a changed
// processing variant (filtering or bypass) takes effect. Nothing happens for a circuit without a module.
void refreshStepFunctions (jcCircuitCommon& circuit);

// Copies input pin 0's left/right pair to output pin 0 bit for bit.
inline void copyInputToOutput (jcCircuitCommon& circuit) noexcept
{
    circuit.outputs[0].value = *circuit.inputs[0].value;
}

// The step function of copyInputToOutput (object: the circuit as jcCircuitCommon*).
void passThroughStep (void* circuit);

// Parameter values after their transformation, converted the variant's way.
inline double paramDouble (II_circuit& c, const juce::String& name)
{
    return static_cast<double> (c.getParameterValue (name));
}
inline int paramInt (II_circuit& c, const juce::String& name)
{
    return static_cast<int> (c.getParameterValue (name));
}

// The system's decibel conversion with only the exact lowest float standing for minus infinity.
inline double decibelWeight (double dB)
{
    return dB == minusInfinityDb ? 0.0 : std::exp (dB / decibelDivisor);
}

// Registers the class template C<float> / C<double> under name with its describe function.
template <template <typename> class C>
void registerDigital (circuitRegistry& registry, const char* name, circuitDescribeFunction describe)
{
    addCircuitRegistryEntry (registry, circuitRegistryEntry (name, &makeCircuit<C<float>>, &makeCircuit<C<double>>,
                                                             describe));
}

// Fills the four describe texts.
inline void describeCircuit (juce::String& keywords, juce::String& categories, juce::String& description,
                             juce::String& version, const char* k, const char* c, const juce::String& d,
                             const char* v)
{
    keywords = k;
    categories = c;
    description = d;
    version = v;
}
} // namespace tubeforge
