#include "circuits/digital/pathaligner.h"

#include <algorithm>

namespace tubeforge
{
template <typename T>
pathaligner<T>::pathaligner (const juce::String& typeName, int suid, juce::ValueTree parameters, jSimpleArchive* archive,
                             II_module* module)
    : standard_digital<T> (typeName, suid, std::move (parameters), archive, module)
{
    pinNames (*this, { "In" }, { "Out" });
}

template <typename T>
void pathaligner<T>::getCircuitInfo (juce::String& k, juce::String& c, juce::String& d, juce::String& v)
{
    describeCircuit (k, c, d, v, "wire delay phase align path", "Misc",
                     "A wire that gives its path the timing of an oversampled path it meets.", "270101");
}

template <typename T>
void pathaligner<T>::declareParameters()
{
    this->storeParameter ("iSamplesLate", 0, false);
}

template <typename T>
void pathaligner<T>::prepare()
{
    const int late = std::clamp (paramInt (*this, "iSamplesLate"), 0, mostSamplesLate);
    delay = std::min (ringSize, late * std::max (1, this->subSampleCount()));
    ring.fill ({});
    cursor = 0;
}

template <typename T>
pinValue pathaligner<T>::next (const pinValue& in) noexcept
{
    if (delay == 0)
        return in;
    const pinValue out = ring[(size_t) cursor];
    ring[(size_t) cursor] = in;
    cursor = cursor + 1 == delay ? 0 : cursor + 1;
    return out;
}

template <typename T>
void pathaligner<T>::processMono()
{
    const auto y = next (*this->inputs[0].value);
    this->outputs[0].value.left = this->outputs[0].value.right = y.left;
}

template <typename T>
void pathaligner<T>::processStereo()
{
    this->outputs[0].value = next (*this->inputs[0].value);
}

template <typename T>
juce::var pathaligner<T>::getOutputMeta (int output, const juce::String& key)
{
    if (output == 0 && (key.equalsIgnoreCase ("outzshelf") || key.equalsIgnoreCase ("outzcoupled")))
        return this->getSourceMeta (0, key);
    return standard_digital<T>::getOutputMeta (output, key);
}

template <typename T>
bool pathaligner<T>::isOutputMetaSettled (int output, const juce::String& key)
{
    return standard_digital<T>::isOutputMetaSettled (output, key.equalsIgnoreCase ("outzshelf") || key.equalsIgnoreCase ("outzcoupled") ? juce::String ("outz") : key);
}

template class pathaligner<float>;
template class pathaligner<double>;

void registerPathAligner (circuitRegistry& registry)
{
    registerDigital<pathaligner> (registry, "pathaligner", &pathaligner<float>::getCircuitInfo);
}
} // namespace tubeforge
