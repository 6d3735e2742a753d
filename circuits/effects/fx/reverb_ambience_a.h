#pragma once
// "reverb_ambience_a": the ambience reverb, run at a reduced rate: what enters it is low-passed below half that
// rate first, and what it gives back is low-passed so that the images of the reduced rate stay out.

#include "circuits/effects/fx/reducedratequeue.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace tubeforge::fx
{
// The reverb's source of tap times: integers 0..32767. The default is a linear congruential generator seeded per
// instance, so that a circuit's tap pattern is reproducible.
struct tapRandom
{
    explicit tapRandom (std::uint32_t seed = 1) : state (seed) {}
    int operator()() noexcept
    {
        state = state * 1103515245u + 12345u;
        return static_cast<int> ((state >> 16) & 0x7FFFu);
    }
    std::uint32_t state;
};

// A delay line read at its write position before it is written.
template <typename T>
struct ringDelay
{
    std::vector<T> samples;
    int position = 0;

    void allocate (int length)
    {
        std::vector<T> (static_cast<size_t> (std::max (1, length)), T (0)).swap (samples);
        position = 0;
    }
    int length() const noexcept { return static_cast<int> (samples.size()); }
    T current() const noexcept { return samples[(size_t) position]; }
    void advance() noexcept
    {
        if (++position >= length())
            position = 0;
    }
    // Replaces the value at the write position and advances; returns the value it replaced.
    T exchange (T v) noexcept
    {
        const T old = samples[(size_t) position];
        samples[(size_t) position] = v;
        advance();
        return old;
    }
    // After a write: delay 1 reads the value just written, delay 0 the oldest.
    T tap (int delay) const noexcept
    {
        int p = position - delay;
        if (p < 0)
            p += length();
        return samples[(size_t) p];
    }
};

//======================================================================================================================
template <typename T>
class reverb_ambience_a : public fxCircuit<T>
{
public:
    static constexpr int maxTaps = 128;
    static constexpr double minimumSizeMs = 1.0;
    static constexpr double maximumSizeMs = 5000.0;

    using fxCircuit<T>::fxCircuit;

    void declareParameters() override;
    void prepare() override;
    int parameterChanged (const juce::String& name, const juce::var& value) override;
    processFunction getProcessFunction (bool mono) override;
    void processMono() override;
    void processStereo() override;
    bool holdsSound() override { return held > 0; }
    double ringSeconds (double decibels) override;

    // Replaces the generator of tap times (the next prepare draws from it).
    void setRandomSource (std::function<int()> source)
    {
        random = std::move (source);
        ownRandom = false;
    }

    // The shortest kept tap delay of either channel, in reduced-rate samples (-1 without taps).
    int shortestTap() const noexcept;

    struct tapTry
    {
        int delay[2];
        T gain[2];  // before normalisation
    };

    double reducedRate = 0.0;
    reducedRateQueue<T> queue;
    ellipticLowPassFilter monoLowPass { 1 };
    ellipticLowPassFilter stereoLowPass { 2 };
    // What the room takes in at the reduced rate: each block's value is the input through a linear-phase low-pass
    // whose stop band starts at half the reduced rate (some 90 dB down), averaged over the block, so that nothing
    // folds into the room's band. The low-pass delays by `inputDelayBlocks` blocks, which every tap gives back.
    static constexpr int inputDelayBlocks = 32;
    bool reducesRate = false;
    std::vector<T> inputKernel;  // reversed: the oldest sample's weight first
    std::array<std::vector<T>, 2> inputHistory;  // each the kernel's length twice, written at both halves
    int historyPosition = 0;
    std::array<tapTry, maxTaps> tries {};
    int tapCount = 0;
    std::array<std::array<int, maxTaps>, 2> tapDelays {};
    std::array<std::array<T, maxTaps>, 2> tapGains {};
    std::array<std::array<T, maxTaps>, 2> tapValues {};
    // Input left, input right, output left, output right, feedback right, feedback left.
    std::array<ringDelay<T>, 6> lines;
    T sizeCompensation = T (1);
    T wetGain = T (0);
    genfilter<T> damping;
    bool enabled = false;
    // Reduced-rate blocks until the sound last written into the lines has left them (0: only silence is held).
    int held = 0;
    int holdLength = 0;

private:
    enum { inLeft, inRight, outLeft, outRight, feedbackRight, feedbackLeft };

    void readWetGain();
    void prepareInputFilter();
    // The block value of a channel whose block ended with the sample just remembered.
    T inputBlockValue (int channel) const noexcept;
    void remember (int channel, float x) noexcept;
    void selectTaps();
    T gatherTaps (int channel, const ringDelay<T>& line) noexcept;
    T ambience (int channel, T dampedFeed, int inputLine, int outputLine, int feedbackLine) noexcept;
    void track (T magnitude) noexcept
    {
        if (magnitude > static_cast<T> (II_circuit::silenceLevel))
            held = holdLength;
        else if (held > 0)
            --held;
    }
    static void ambienceMono (void* object) noexcept;
    static void ambienceStereo (void* object) noexcept;

    // Seeded by the circuit's id, so that a circuit's tap pattern is reproducible.
    std::function<int()> random { tapRandom (static_cast<std::uint32_t> (this->suid) * 2654435761u + 1u) };
    bool ownRandom = true; // the circuit's own generator starts again at every prepare
    pinNames pins { *this, { "In" }, { "Out" } };
};
} // namespace tubeforge::fx
