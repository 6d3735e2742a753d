#pragma once
// j_compensator<T>: a low shelf and a low pass (first-order), then a clipping curve with a rounded lower knee, then
// a high pass.

#include "circuits/digital/digitalcommon.h"
#include "circuits/digital/genfilter.h"
#include "circuits/digital/jcurve.h"
#include "framework/pinnames.h"

namespace tubeforge
{
template <typename T>
class j_compensator : public standard_digital<T>
{
public:
    using standard_digital<T>::standard_digital;

    int parameterChanged (const juce::String& name, const juce::var& value) override;
    void rebuild() override;
    bool analysesWhilePlaying() override { return false; }
    bool hasPassesOfItsOwn() override { return true; }
    void prepare() override;
    void declareParameters() override;
    void processMono() override;
    void processStereo() override;

    // Builds the transfer curve from "fMiddle", "fGain" and "fLowerKnee".
    void buildCurve();

    static void getCircuitInfo (juce::String& keywords, juce::String& categories, juce::String& description,
                                juce::String& version);

    // The 43 curve values before they become points (for tests): hard clip at +-1 with the lower knee rounded.
    static void shapeValues (double lowerKnee, T (&values)[43]);

    jcurve<T> curve;
    genfilter<T> lowShelf, lowPass, highPass;
    pinNames pins { *this, { "In" }, { "Out" } };
};

extern template class j_compensator<float>;
extern template class j_compensator<double>;
} // namespace tubeforge
