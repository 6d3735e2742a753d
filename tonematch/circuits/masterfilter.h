#pragma once
// "tmx_profiler_v2": the tone-matching master filter. A module places it in its network to make the rig's sound
// match a reference. It owns a tone-matching unit "tmx2_rack" and works in one of three modes: 0 records the signal
// into a fresh source profile, 2 into a fresh target profile (both pass the signal on unchanged), 1 filters: with the
// transform switched on the signal runs through the correction filter and a gain, otherwise it passes unchanged.
// Returning to mode 1 builds the correction filter from the two profiles. The module's panel drives it through
// named parameters and polls read-only values (capture progress, profile state, spectra as blocks of dB values).
// The filter's response is kept in the module's state like the profiler's.

#include "circuits/effects/fx/fxcircuit.h"
#include "tonematch/matching/frequencymatcher.h"

#include <memory>

namespace tubeforge::tonematch
{
template <typename T>
class tmx_profiler_v2 : public fx::fxCircuit<T>
{
public:
    tmx_profiler_v2 (const juce::String& typeName, int suid, juce::ValueTree parameters, jSimpleArchive* archive,
                     II_module* module);
    ~tmx_profiler_v2() override;

    void declareParameters() override;
    int parameterChanged (const juce::String& name, const juce::var& value) override;
    void rebuild() override;
    void prepare() override;
    processFunction getProcessFunction (bool mono) override;
    juce::var getParameter (const juce::String& name) override;

    bool hasStoredData() override;
    void saveStoredData (juce::MemoryBlock& out) override;
    void restoreStoredData (const void* data, size_t size) override;

    void processMono() override;
    void processStereo() override;
    void captureSourceMono() noexcept { capture (false, true); }
    void captureSourceStereo() noexcept { capture (false, false); }
    void captureTargetMono() noexcept { capture (true, true); }
    void captureTargetStereo() noexcept { capture (true, false); }

    // Switches modes: 0 and 2 start a fresh capture profile (when the mode changes and the rate is known, or
    // forced), 1 builds the transform and enables the unit (likewise); transformEnabled is cleared unless kept.
    void setMode (int newMode, bool force, bool keepTransform);

    // Replaces the source (or target) with a profile read from an audio file or a ".tmxprofile" file and rebuilds
    // the transform (switched off). False, changing nothing, when the rate is unknown or the file is missing.
    bool loadProfileFile (const juce::File& file, bool toSource);

    // Writes the analysed source (or target) as a ".tmxprofile" file in one step (the extension becomes
    // "tmxprofile"; the name is checked like every id that becomes a path). Fails without an analysed profile.
    juce::Result saveProfileTo (const juce::File& file, bool fromSource);

    // The capture length and silence threshold of the capture modes.
    static constexpr double captureSeconds = 10.0;
    // The gate of a captured chunk: -36 dB, a mean level of 0.015623721982074816.
    static constexpr double captureGateDb = -36.0;

    std::unique_ptr<frequencymatcher> matcher;
    T gainWhenEnabled = T (1);
    int lastSourceId = 0, lastTargetId = 0, lastTransformId = 0;
    bool transformEnabled = false;
    int mode = 1;

private:
    void readGain();
    void setFriendlyName (const juce::String& text);
    // "iLoadSource"/"iLoadTarget" and "iSaveSource"/"iSaveTarget" ask the open editor for a file; its answer loads
    // the profile (a target also names the module) or writes it, and the chooser's folder is remembered.
    void chooseProfileToLoad (bool toSource);
    void takeProfileToLoad (const juce::String& path, bool toSource);
    void chooseProfileFileToSave (bool fromSource);
    void takeProfileFileToSave (const juce::String& path, bool fromSource);
    void capture (bool target, bool mono) noexcept;
    juce::var fetchProfile (frequencyprofile* profile, int& lastId) const;
    juce::var fetchTransform();
    static double progressOf (const frequencyprofile& p) noexcept;

    juce::MemoryBlock storedImpulse;
    double storedImpulseRate = 0.0;
    pinNames pins { *this, { "In" }, { "Out" } };
};

extern template class tmx_profiler_v2<float>;
extern template class tmx_profiler_v2<double>;
} // namespace tubeforge::tonematch
