#pragma once
// What the digital effect circuits share: a circuit frame with parameter and pin helpers, the aligned sample ring
// with its slewed (gliding-delay) read, the envelope follower coefficient, and the reduced-rate queue that brings
// a block-rate effect back to the full rate.

#include "circuits/digital/digitalcommon.h"
#include "circuits/digital/genfilter.h"
#include "framework/filterdesign.h"
#include "framework/registry.h"
#include "framework/standarddigital.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>

namespace tubeforge::fx
{
template <typename T>
class fxCircuit : public standard_digital<T>
{
public:
    using standard_digital<T>::standard_digital;

protected:
    double readDouble (const char* name) { return static_cast<double> (this->getParameterValue (name)); }
    int readInt (const char* name) { return static_cast<int> (this->getParameterValue (name)); }
    void declare (const char* name, const juce::var& value) { this->storeParameter (name, value, false); }

    void nameInput (int index, const char* name) { this->inputs[(size_t) index].name = name; }
    void nameOutput (int index, const char* name) { this->outputs[(size_t) index].name = name; }

    const pinValue& in (int index) const noexcept { return *this->inputs[(size_t) index].value; }
    pinValue& out (int index = 0) noexcept { return this->outputs[(size_t) index].value; }
    void writeBoth (float v) noexcept { out (0) = { v, v }; }

    juce::CriticalSection* lock() const noexcept { return this->circuitLock; }
    // The module re-reads this circuit's step functions (under the circuit lock); nothing without a module.
    void refreshSteps() { refreshStepFunctions (*this); }

    processFunction step (void (*f) (void*)) noexcept { return { static_cast<void*> (this), f }; }
};

// Flushes a recursive result the way the filters of this library do (subnormals, NaN and infinity become 0).
template <typename T>
inline T flushed (T v) noexcept
{
    return flushResult (v);
}

// A follower coefficient: halves the distance to a constant input every `ms` milliseconds at `fs`.
inline double followerCoefficient (double ms, double fs)
{
    if (! (fs > 0.0) || ! (ms > 0.0))
        return 0.0;
    return std::pow (0.5, 1.0 / (ms * 0.001 * fs));
}

// A ring of samples whose data start on a 32-byte boundary. Built with its length; swapped whole when it grows so
// that the audio thread never sees a half-built ring.
template <typename T>
class alignedRing
{
public:
    alignedRing() = default;
    explicit alignedRing (int length) { allocate (length); }

    void allocate (int length)
    {
        length = std::max (1, length);
        block.reset (new T[(size_t) length + 32]());
        auto address = reinterpret_cast<std::uintptr_t> (block.get());
        const auto aligned = (address + 31u) & ~std::uintptr_t (31u);
        samples = block.get() + (aligned - address) / sizeof (T);
        size = length;
    }

    void clear() noexcept
    {
        if (samples != nullptr)
            std::fill (samples, samples + size, T (0));
    }

    void swap (alignedRing& other) noexcept
    {
        std::swap (block, other.block);
        std::swap (samples, other.samples);
        std::swap (size, other.size);
    }

    T* data() noexcept { return samples; }
    const T* data() const noexcept { return samples; }
    int length() const noexcept { return size; }
    T& operator[] (int i) noexcept { return samples[i]; }

private:
    std::unique_ptr<T[]> block;
    T* samples = nullptr;
    int size = 0;
};

// One channel of a slewed ring read: the write index and the gliding delay of that channel.
template <typename T>
struct ringChannel
{
    int write = 0;
    T delay = T (0);
};

// The slewed ring read: the delay moves towards target by at most step, stays within 0..len-1 so the read never
// leaves the ring, and the read trails the write by one sample plus the delay, linearly interpolated in single
// precision. The input is written after the read. len must be at least 1 and at most the ring's length.
template <typename T>
inline float slewedRingRead (T* ring, int len, ringChannel<T>& ch, T target, T step, T x) noexcept
{
    T d = ch.delay;
    const T diff = target - d;
    if (diff > step)
        d = d + step;
    else if (diff < -step)
        d = d - step;
    else
        d = target;
    d = std::max (T (0), d);
    d = std::min (d, static_cast<T> (len - 1));
    if (! (d == d))
        d = T (0);
    ch.delay = d;

    const float p = static_cast<float> (static_cast<T> (ch.write - 1) - d);
    int i = static_cast<int> (std::floor (p));
    const float f = p - static_cast<float> (i);
    if (i >= len)
        i -= len;
    if (i < 0)
        i += len;
    int j = i + 1;
    if (j >= len)
        j -= len;
    const float y = (1.0f - f) * static_cast<float> (ring[i]) + f * static_cast<float> (ring[j]);
    ring[ch.write] = x;
    if (++ch.write >= len)
        ch.write = 0;
    return y;
}

// Grows a ring to at least `length` (a ring never shrinks; its contents are cleared). The new memory is allocated
// by the caller's thread; swapping it in is the only step that must be protected.
template <typename T>
inline void growRing (alignedRing<T>& ring, int length)
{
    if (ring.length() < length)
    {
        alignedRing<T> grown (length);
        ring.swap (grown);
    }
    ring.clear();
}

// The reduced-rate queue: the input is summed over blocks of n samples; at each block end the effect produces one
// value per channel, ramped linearly from the previous block value into the queue; the full-rate step reads
// entry 0 and shifts the queue. n is at most capacity.
template <typename T>
struct reducedRateQueue
{
    static constexpr int capacity = 128;

    std::array<std::array<T, 2>, capacity> queue {};
    std::array<T, 2> previous {};
    std::array<T, 2> sums {};
    int n = 1;
    int countdown = 1;
    T scale = T (1);
    T rampStep = T (0);

    void reset (int factor) noexcept
    {
        n = std::clamp (factor, 1, capacity);
        for (auto& e : queue)
            e = { T (0), T (0) };
        previous = { T (0), T (0) };
        sums = { T (0), T (0) };
        countdown = n;
        scale = static_cast<T> (1.0 / n);
        rampStep = n > 1 ? static_cast<T> (1.0 / (n - 1)) : T (0);
    }

    // Adds one input sample; true at a block end (then countdown restarts and the block mean is in `mean`).
    bool add (int ch, T x, bool lastChannel, T& mean) noexcept
    {
        const T s = sums[(size_t) ch] + x;
        if (countdown > 1)
        {
            sums[(size_t) ch] = s;
            if (lastChannel)
                --countdown;
            return false;
        }
        mean = s * scale;
        // A non-finite input must not settle in the effect's loops: its block counts as silence.
        if (! std::isfinite (mean))
            mean = T (0);
        sums[(size_t) ch] = T (0);
        if (lastChannel)
            countdown = n;
        return true;
    }

    // Ramps a block value v of channel ch into entries 1 .. n-1 (entry 0 for n = 1).
    void push (int ch, T v) noexcept
    {
        const auto c = (size_t) ch;
        if (n < 2)
            queue[0][c] = v;
        else
        {
            const T stepValue = (v - previous[c]) * rampStep;
            T value = previous[c];
            for (int k = 1; k < n; ++k)
            {
                value = value + stepValue;
                queue[(size_t) k][c] = value;
            }
        }
        previous[c] = v;
    }

    T head (int ch) const noexcept { return queue[0][(size_t) ch]; }

    void shift (int channels) noexcept
    {
        for (int k = 0; k + 1 < n; ++k)
            for (int c = 0; c < channels; ++c)
                queue[(size_t) k][(size_t) c] = queue[(size_t) k + 1][(size_t) c];
    }

    // One full-rate mono sample: at a block end effect (mean) gives the block value; returns the head through
    // channel 0 of lowPass.
    template <typename LowPass, typename Effect>
    double stepMono (LowPass& lowPass, T x, Effect&& effect) noexcept
    {
        T mean;
        if (add (0, x, true, mean))
            push (0, effect (mean));
        const double y = lowPass.process (0, static_cast<double> (head (0)));
        shift (1);
        return y;
    }

    // The same in stereo: effect (meanLeft, meanRight) gives both block values.
    template <typename LowPass, typename Effect>
    std::array<double, 2> stepStereo (LowPass& lowPass, pinValue x, Effect&& effect) noexcept
    {
        T meanLeft, meanRight;
        add (0, static_cast<T> (x.left), false, meanLeft);
        if (add (1, static_cast<T> (x.right), true, meanRight))
        {
            const std::array<T, 2> v = effect (meanLeft, meanRight);
            push (0, v[0]);
            push (1, v[1]);
        }
        const double l = lowPass.process (0, static_cast<double> (head (0)));
        const double r = lowPass.process (1, static_cast<double> (head (1)));
        shift (2);
        return { l, r };
    }
};

// The reduction factor floor(fs / limit), at least 1 and at most the queue's capacity.
inline int reductionFactor (double fs, double limit)
{
    if (! (fs > 0.0) || ! (limit > 0.0))
        return 1;
    return std::clamp (static_cast<int> (std::floor (fs / limit)), 1, reducedRateQueue<float>::capacity);
}

// Fills the four describe texts of an entry.
struct describeTexts
{
    const char* keywords;
    const char* category;
    const char* description;
    const char* version;
};

template <const describeTexts& texts>
void describeWith (juce::String& keywords, juce::String& categories, juce::String& description,
                   juce::String& version)
{
    describeCircuit (keywords, categories, description, version, texts.keywords, texts.category, texts.description,
                     texts.version);
}

template <template <typename> class C, const describeTexts& texts>
void registerFx (circuitRegistry& registry, const char* name)
{
    registerDigital<C> (registry, name, &describeWith<texts>);
}
} // namespace tubeforge::fx
