#pragma once
// The last stage before the host: whatever a module, a damaged state or an absurd setting produced, no NaN or
// infinite sample reaches the host, and no level above +24 dBFS. What was mended is reported once, off the audio
// thread.

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace tubeforge
{
class outputGuard
{
public:
    // +24 dBFS.
    static constexpr float ceiling = 15.848932f;

    outputGuard();
    ~outputGuard();

    // Audio thread: non-finite samples become 0, samples beyond `above` (the ceiling unless given) are clamped to
    // the ceiling. Null channels are skipped. No allocation, no lock.
    void process (float* const* channels, int numChannels, int numSamples, float above = ceiling) noexcept;
    // Beyond this no setting takes a signal (+60 dBFS): before the output limiter, only such levels are mended.
    static constexpr float absurd = 1000.0f;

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
    std::unique_ptr<reporter> notifier;
};
} // namespace tubeforge
