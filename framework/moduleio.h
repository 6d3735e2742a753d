#pragma once
// The module input and output circuits: where a module's circuit network meets the module's audio blocks.
// An input circuit copies one sample of the incoming block (times its gain) to its output pin "MODULEINPUT";
// an output circuit writes its input pin "MODULEOUTPUT" (times its gain) into the outgoing block.

#include "framework/decibels.h"
#include "framework/pinnames.h"
#include "framework/registry.h"
#include "framework/standarddigital.h"

namespace tubeforge
{
constexpr const char* circuitGainParameter = "fCircuitGainAdjustDB";
// The most a module's input or output circuit may add; a larger stored value (or one that is not a number) is
// read as this (as 0 dB).
constexpr double maxCircuitGainDb = 40.0;

// The shared part of the input and output circuits: the gain parameter and its factor.
template <typename T>
class moduleGainCircuit : public standard_digital<T>
{
public:
    using standard_digital<T>::standard_digital;

    // Declares "fCircuitGainAdjustDB" = 0.0.
    void declareParameters() override;
    // gainFactor from the parameter's working value.
    void prepare() override;
    // "fCircuitGainAdjustDB": recomputes gainFactor under the circuit's lock. These circuits do not pass "outz"
    // notifications on.
    int parameterChanged (const juce::String& name, const juce::var& value) override;

    T gainFactor = T (1);

private:
    static T gainOf (const juce::var& db);
};

template <typename T>
class moduleinput : public moduleGainCircuit<T>
{
public:
    using moduleGainCircuit<T>::moduleGainCircuit;

    void processMono() override;
    void processStereo() override;
    pinNames pins { *this, {}, { "MODULEINPUT" } };
};

template <typename T>
class moduleoutput : public moduleGainCircuit<T>
{
public:
    using moduleGainCircuit<T>::moduleGainCircuit;

    void processMono() override;
    void processStereo() override;
    pinNames pins { *this, { "MODULEOUTPUT" }, {} };
};

extern template class moduleGainCircuit<float>;
extern template class moduleGainCircuit<double>;
extern template class moduleinput<float>;
extern template class moduleinput<double>;
extern template class moduleoutput<float>;
extern template class moduleoutput<double>;

// Registers the module input and output circuits (the first family of the registry).
void registerIoCircuits (circuitRegistry& registry);
} // namespace tubeforge
