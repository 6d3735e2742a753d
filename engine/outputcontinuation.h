#pragma once
// What the output plays on with when a block cannot run the chains for a moment (another thread put a result into
// service and was held off its core meanwhile): the engine's own recent output, played on as a loop with
// cross-faded seams and a slow fade, instead of a gap. A hold long enough to be heard as a stall still ends in
// silence, a tenth of a second in (a state load, which the player expects to take a moment, later).

#include <vector>

namespace tubeforge
{
class outputContinuation
{
public:
    outputContinuation();

    // Audio thread: the block the output played (a null channel counts as silence, a mono block as both channels).
    void keep (const float* const* out, int numChannels, int numSamples) noexcept;
    // Audio thread: starts the continuation from the last samples the output played (one per channel); it fades to
    // silence over fadeSeconds (at most as long as the recent output it keeps allows, about 0.65 s at 48 kHz).
    void start (const float* last, double sampleRate, double fadeSeconds = 0.1) noexcept;
    bool isPlaying() const noexcept { return playing; }
    // Audio thread: the next frame of the continuation.
    void next (float& left, float& right) noexcept;
    // The running output took over again; the recent output is kept on.
    void stop() noexcept { playing = false; }

private:
    static constexpr int ringLength = 32768;
    std::vector<float> ring[2];
    int writePosition = 0;

    bool playing = false;
    // The loop: the loopLength samples before loopEnd, its last seamLength samples cross-faded into the ones before
    // its start; where it is, how far the fade from the last played samples has come, and the fading gain.
    int loopEnd = 0, loopLength = 0, seamLength = 1, position = 0;
    int entry = 0, entryLength = 1;
    float from[2] { 0.0f, 0.0f };
    float gain = 0.0f, gainStep = 0.0f;
    float at (int channel, int back) const noexcept;
};
} // namespace tubeforge
