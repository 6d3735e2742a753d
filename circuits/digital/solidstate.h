#pragma once
// solidstate_poweramp<T>: a first-order high pass with the amplification as its gain, a hard clipper at
// 0.17625 x "fWatts", and a first-order low pass (at most 15000 Hz).

#include "circuits/digital/digitalcommon.h"
#include "circuits/digital/genfilter.h"
#include "framework/pinnames.h"

namespace tubeforge
{
template <typename T>
class solidstate_poweramp : public standard_digital<T>
{
public:
    using standard_digital<T>::standard_digital;

    int parameterChanged (const juce::String& name, const juce::var& value) override;
    void prepare() override;
    void declareParameters() override;
    void processMono() override;
    void processStereo() override;

    static void getCircuitInfo (juce::String& keywords, juce::String& categories, juce::String& description,
                                juce::String& version);

    genfilter<T> inputFilter, outputFilter;
    T clipLevel = 0;

private:
    T step (T x, int ch) noexcept
    {
        const T h = inputFilter.processFirstOrder (x, ch);
        const T v = h < -clipLevel ? -clipLevel : std::min (clipLevel, h);
        return outputFilter.processFirstOrder (v, ch);
    }
    pinNames pins { *this, { "In" }, { "Out" } };
};

extern template class solidstate_poweramp<float>;
extern template class solidstate_poweramp<double>;
} // namespace tubeforge
