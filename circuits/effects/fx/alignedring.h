#pragma once
// The aligned sample ring of the delay-line effects, its slewed (gliding-delay) read and its growth.

#include "circuits/effects/fx/fxcircuit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace tubeforge::fx
{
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

// The slew of a ring read's delay: it moves towards target by at most step and stays within 0..len-1 so the read
// never leaves the ring. Returns the new delay.
template <typename T>
inline T slewDelay (int len, ringChannel<T>& ch, T target, T step) noexcept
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
    return d;
}

// The slewed ring read: the delay slewed as above, and the read trails the write by one sample plus the delay,
// linearly interpolated in single precision. The input is written after the read. len must be at least 1 and at
// most the ring's length.
template <typename T>
inline float slewedRingRead (T* ring, int len, ringChannel<T>& ch, T target, T step, T x) noexcept
{
    const T d = slewDelay (len, ch, target, step);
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
} // namespace tubeforge::fx
