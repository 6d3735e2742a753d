#pragma once
// pathaligner: a wire ("In" to "Out") that gives a path the timing of the path it meets. Where two paths from one
// source join again (a clean path beside an oversampled gain pair, both into one mixer), the one through the
// oversampled group comes out behind its half-band resamplers' phase and, read by a group that steps before its
// source, a sample late; the other arrives at once, and the two add with the wrong phase through the top of the
// band. Run oversampled as that group is, the aligner's own resamplers give its path the same phase, and
// "iSamplesLate" (0 to 2) delays it by whole module samples. It hands on its source's impedance (at 1 kHz and over
// the band) as the wire it stands for, and the module's deck takes it as a wire.

#include "circuits/digital/digitalcommon.h"
#include "framework/pinnames.h"

#include <array>

namespace tubeforge
{
template <typename T>
class pathaligner : public standard_digital<T>
{
public:
    pathaligner (const juce::String& typeName, int suid, juce::ValueTree parameters, jSimpleArchive* archive,
                 II_module* module);

    static void getCircuitInfo (juce::String& keywords, juce::String& categories, juce::String& description,
                                juce::String& version);
    void declareParameters() override;
    void prepare() override;
    void processMono() override;
    void processStereo() override;

    juce::var getOutputMeta (int output, const juce::String& key) override;
    bool isOutputMetaSettled (int output, const juce::String& key) override;

    static constexpr int mostSamplesLate = 2;

private:
    // Sub-samples of delay: the samples late times the sub-samples the circuit runs a module sample.
    static constexpr int ringSize = mostSamplesLate * jcCircuitCommon::maxOversampleFactor;
    std::array<pinValue, ringSize> ring {};
    int delay = 0;
    int cursor = 0;
    pinValue next (const pinValue& in) noexcept;
};

void registerPathAligner (circuitRegistry& registry);
} // namespace tubeforge
