#pragma once
// One tone-matching unit: the spectrum to be corrected (source), the spectrum to match (target), a third profile
// the profiler records (reference) and the correction filter computed from source and target; an enabled flag
// decides whether the audio path uses the filter. The engine holds an output unit ("output_options", the sound of
// the whole preset) and an input unit ("input_options", the instrument).
//
// The unit's operations run on the message or parameter thread under its lock; the audio thread reads the enabled
// flag and runs the filter's convolver without it (the engine keeps the audio path away while a filter is replaced),
// and takes the lock only to append recorded samples.

#include "storage/engineinterface.h"
#include "tonematch/frequencyprofile.h"
#include "tonematch/matchingfilter.h"

#include <memory>

namespace tubeforge::tonematch
{
class frequencymatcher : public toneMatchUnit
{
public:
    explicit frequencymatcher (const juce::String& name);
    ~frequencymatcher() override;

    virtual juce::File getProfileFolder() const;

    void setTargetFromFile (double sampleRate, const juce::String& path, const juce::String& settingsName);
    void setEnabled (bool on);
    void clearTarget();
    void clearFilter();
    void buildFilter (float amount, float smoothing, double sampleRate, juce::CriticalSection* audioLock, bool editor,
                      bool reportMissing);

    // Starts a new source recording (the previous source is deleted).
    void startSource (double sampleRate);
    // Appends one sample to the source recording (the audio thread, with the unit's lock).
    void addSourceSample (double x);
    // The capture's completion: (recorded + kept chunks x N) / the record length, 0 without a source.
    double getRecordingProgress() const;

    // Runs the filter over a block in place when the unit is active (the audio thread).
    void processBlock (float* left, float* right, int frames) noexcept;

    // toneMatchUnit
    bool isFilterActive() const override;
    void getStoredImpulse (juce::MemoryBlock& samples, double& sampleRate, juce::String& source) override;
    void clearAll() override;
    void restoreFilterFromState (const juce::MemoryBlock& impulse, double sampleRate, bool enabled,
                                 const juce::String& source, const juce::String& optionsSection) override;
    void prepareFilter (double sampleRate) override;
    bool canOpenProfile (const juce::String& path) override;

    juce::CriticalSection lock;
    std::unique_ptr<frequencyprofile> source, target, reference;
    std::unique_ptr<matchingfilter> filter;
    std::atomic<bool> enabled { false };
    juce::String name;
    juce::String recentDescription;

private:
    std::unique_ptr<frequencyprofile> makeTarget (double sampleRate, const juce::String& path,
                                                  const juce::String& settingsName) const;
};
} // namespace tubeforge::tonematch
