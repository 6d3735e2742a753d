#pragma once
// The module input and output circuits: where a module's circuit network meets the module's audio blocks.
// An input circuit copies one sample of the incoming block (times its gain) to its output pin "MODULEINPUT";
// an output circuit writes its input pin "MODULEOUTPUT" (times its gain) into the outgoing block.

#include "framework/decibels.h"
#include "framework/registry.h"
#include "framework/standarddigital.h"

namespace tubeforge
{
constexpr const char* circuitGainParameter = "fCircuitGainAdjustDB";

template <typename T>
class moduleinput : public standard_digital<T>
{
public:
    moduleinput (const juce::String& typeName, int suid, juce::ValueTree parameters, jSimpleArchive* archive,
                 II_module* module);

    void declareParameters() override;
    void prepare() override;
    int parameterChanged (const juce::String& name, const juce::var& value) override;
    void processMono() override;
    void processStereo() override;

    T gainFactor = T (1);

private:
    void updateGain();
};

template <typename T>
class moduleoutput : public standard_digital<T>
{
public:
    moduleoutput (const juce::String& typeName, int suid, juce::ValueTree parameters, jSimpleArchive* archive,
                  II_module* module);

    void declareParameters() override;
    void prepare() override;
    int parameterChanged (const juce::String& name, const juce::var& value) override;
    void processMono() override;
    void processStereo() override;

    T gainFactor = T (1);

private:
    void updateGain();
};

extern template class moduleinput<float>;
extern template class moduleinput<double>;
extern template class moduleoutput<float>;
extern template class moduleoutput<double>;
} // namespace tubeforge
