#pragma once
// One tone-matching unit: the spectrum to be corrected (source), the spectrum to match (target), a third profile
// the profiler records (reference) and the correction filter computed from source and target; an enabled flag
// decides whether the audio path uses the filter. The engine holds an output unit ("output_options", the sound of
// the whole preset) and an input unit ("input_options", the instrument).
//
// The unit's operations run on the message or parameter thread and hold its lock only briefly; the audio thread
// reads the enabled flag and runs the filter's convolver without it, and only tries the lock to append recorded
// samples (a block that finds it taken is not recorded). Everything the audio path sees (the filter, its convolver's
// state) changes under the audio path's lock (`audioPath`, the engine's chain lock) taken before the unit's lock.
// Long work (analyses, filter design) holds neither: builds run one at a time on shared profiles and write their
// results back, so that nobody who holds the audio path's lock waits for an analysis.

#include "storage/engineinterface.h"
#include "tonematch/matching/frequencyprofile.h"
#include "tonematch/matching/matchingfilter.h"

#include <memory>
#include <mutex>
#include <vector>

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
    // Analyses source and target, designs the correction and installs it; audioLock (else `audioPath`) is held only
    // for the installation. Without a source, or a target that can be had, the filter is deleted.
    void buildFilter (float amount, float smoothing, double sampleRate, juce::CriticalSection* audioLock, bool editor,
                      bool reportMissing);

    // Starts a new source recording (the previous source is deleted); the chunks of the record length and as many
    // again are made ready, so that recording never allocates on the audio thread.
    void startSource (double sampleRate);
    // Fresh, empty profiles for a capture, one slot each (the old profile goes once nobody uses it any more): the
    // analysis settings of the "tmx.xml" element settingsName (the unit's name when empty), the record length in
    // seconds and, for source and target, the gate a chunk's mean level must reach: 0 (every chunk counts) for
    // silenceDb -192 or lower, else silenceDb in the system's decibels. Chunks for twice the record length are made
    // ready, so that a capture on the audio thread does not allocate.
    void resetSourceProfile (double sampleRate, double seconds, double silenceDb, const juce::String& settingsName);
    void resetTargetProfile (double sampleRate, double seconds, double silenceDb, const juce::String& settingsName);
    void resetReferenceProfile (double sampleRate, double seconds, const juce::String& settingsName);
    // The gate of a reset: exp(silenceDb / 8.656), 0 for -192 dB and below.
    static double chunkGateOf (double silenceDb) noexcept;

    // Appends one sample to the source recording (with the unit's lock).
    void addSourceSample (double x);
    // Appends a block to the source recording, left + right per sample when right is given (the audio thread: the
    // block is dropped when the unit's lock is taken by an analysis).
    void captureBlock (const float* left, const float* right, int frames) noexcept;
    // The capture's completion: (recorded + kept chunks x N) / the record length, 0 without a source.
    double getCaptureProgress() const;
    // True while a capture runs and the last chunk it finished was too quiet to be kept (the player should play
    // louder); false before the first chunk, once the capture is complete and without a source.
    bool isCaptureQuiet() const;
    bool hasSource() const;
    bool hasTarget() const;
    // The path the filter was built for, else the target's path, else empty.
    juce::String getTargetName() const;

    // Source profiles kept by name in the profile folder (name + ".tmxprofile"; the name is checked like every id).
    // A load that fails leaves the unit without a source (a missing file is reported); a save asks before replacing
    // a file (the answer arrives later and the save then runs on its own) and writes through a temporary file.
    bool loadSourceProfile (const juce::String& profileName, bool editor);
    bool saveSourceProfile (const juce::String& profileName);
    static bool deleteFileAtPath (const juce::String& path);

    // Runs the filter over a block in place when the unit is active (the audio thread); true when it ran. A
    // correction that has not run the blocks before (just built, restored or switched on) first hears the unit's
    // recent input, so that it continues the sound rather than starting it from silence: a correction that boosts a
    // band the sound lacks would otherwise turn that start into a click.
    bool processBlock (float* left, float* right, int frames) noexcept;
    // Keeps a block the correction does not run (the unit off, or capturing) as the unit's recent input (the audio
    // thread).
    void hearBlock (const float* left, const float* right, int frames) noexcept;
    // Forgets the recent input, as after a silence (under the audio path's lock).
    void forgetRecentInput() noexcept;

    // How much louder (LU, negative: quieter) the correction plays what the source recorded than it sounded without
    // it, by integrated loudness over at most the first 30 s of the recording; not finite without a source's
    // recording or a loaded correction. Off the audio path (a private convolver runs the copy).
    double levelChangeOnSourceDb();

    // toneMatchUnit
    bool isFilterActive() const override;
    void getStoredImpulse (juce::MemoryBlock& samples, double& sampleRate, juce::String& source) override;
    void clearAll() override;
    void restoreFilterFromState (const juce::MemoryBlock& impulse, double sampleRate, bool enabled,
                                 const juce::String& source, const juce::String& optionsSection) override;
    void prepareFilter (double sampleRate) override;
    bool canOpenProfile (const juce::String& path) override;

    juce::CriticalSection lock;
    juce::CriticalSection* audioPath = nullptr;
    // Shared, so that a build can analyse them outside the unit's lock while the slots may be replaced.
    std::shared_ptr<frequencyprofile> source, target, reference;
    std::unique_ptr<matchingFilter> filter;
    std::atomic<bool> enabled { false };
    juce::String name;
    juce::String recentDescription;

private:
    struct profileSlots
    {
        std::shared_ptr<frequencyprofile> source, target, reference;
    };
    // Swaps the filter in under the audio path's lock when the source and target it was built from are still the
    // unit's; the old filter is deleted after the locks are left.
    void installFilter (std::unique_ptr<matchingFilter> next, juce::CriticalSection* audioLock,
                        const profileSlots& builtFrom);
    // The analyses (brought to one rate and size, written back to the slots) and the new filter.
    std::unique_ptr<matchingFilter> designFilter (profileSlots& used, float amount, float smoothing, double sampleRate,
                                                  bool editor, bool reportMissing);
    std::mutex buildLock;
    // The recent input of both channels (the audio thread's alone), a ring of recentLength samples whose next write
    // is at recentPosition, and the curve id of the correction that ran the last block (0: none did).
    static constexpr int recentLength = 16384;
    std::vector<float> recent[2];
    int recentPosition = 0;
    int runningCurve = 0;
    void keepRecent (const float* left, const float* right, int frames) noexcept;
    void primeFromRecent (matchingFilter& f, bool stereo) noexcept;
    std::shared_ptr<frequencyprofile> freshProfile (double sampleRate, double seconds, double gate,
                                                    const juce::String& settingsName) const;
    void replaceSlot (std::shared_ptr<frequencyprofile> frequencymatcher::*slot, std::shared_ptr<frequencyprofile> next);
    std::unique_ptr<frequencyprofile> makeTarget (double sampleRate, const juce::String& path,
                                                  const juce::String& settingsName) const;
};
} // namespace tubeforge::tonematch
