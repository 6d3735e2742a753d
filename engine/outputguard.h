#pragma once
// The last stage before the host: whatever a module, a damaged state or an absurd setting produced, no NaN or
// infinite sample reaches the host, and no level above +24 dBFS. What was mended is reported once, off the audio
// thread. The engine keeps a second one at its input: a sample from the host that is not a number, or beyond any
// level a signal has, would otherwise stay in the circuits' states and silence the rig for seconds or for good.

#include "framework/signallevels.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace tubeforge
{
class outputGuard
{
public:
    // +24 dBFS.
    static constexpr float ceiling = signalCeiling;

    // The report's first words (what was mended) and its last (why it happens).
    explicit outputGuard (const char* mendedWhat = "The output was mended before it reached the host:",
                          const char* cause = "A module or a setting of this preset is out of range.");
    ~outputGuard();

    // Audio thread: non-finite samples become 0, samples beyond `above` (the ceiling unless given) are clamped to
    // the ceiling. Null channels are skipped. No allocation, no lock.
    void process (float* const* channels, int numChannels, int numSamples, float above = ceiling) noexcept;
    // Beyond this no setting takes a signal (+60 dBFS): before the output limiter, only such levels are mended.
    static constexpr float absurd = absurdSignal;

    // What was mended since the start, the first time anything was; empty before and after that one report.
    juce::String takeReport();
    // Samples mended so far (both kinds).
    juce::int64 getNonFiniteCount() const { return nonFinite.load(); }
    juce::int64 getClampedCount() const { return clamped.load(); }

private:
    class reporter;
    std::atomic<juce::int64> nonFinite { 0 }, clamped { 0 };
    std::atomic<float> worst { 0.0f };
    std::atomic<bool> reported { false };
    const char* const opening;
    const char* const ending;
    std::unique_ptr<reporter> notifier;
};
} // namespace tubeforge
