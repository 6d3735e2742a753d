#pragma once
// The engine's small signal-path pieces: 32-byte aligned float buffers, the two-channel bus a module processes,
// the linear 50 ms gain ramp and the gliding chain delay line.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tubeforge
{
// A block of T whose data starts on a 32-byte boundary. An owned block grows (keeping its content); a block
// attached to outside memory is never grown and writes go into that memory.
template <typename T>
class alignedblock
{
public:
    alignedblock() = default;
    explicit alignedblock (int n) { grow (n); }
    ~alignedblock() { release(); }
    alignedblock (const alignedblock&) = delete;
    alignedblock& operator= (const alignedblock&) = delete;

    T* data = nullptr;
    int size = 0;
    bool owned = true;

    // Only when owned and smaller than n: n zeroed values with the old content in front.
    void grow (int n)
    {
        if (! owned || size >= n || n <= 0)
            return;
        auto* newBlock = static_cast<char*> (std::malloc ((size_t) n * sizeof (T) + 128));
        auto address = reinterpret_cast<std::uintptr_t> (newBlock);
        auto* newData = reinterpret_cast<T*> ((address + 31u) & ~(std::uintptr_t) 31u);
        std::memset (newData, 0, (size_t) n * sizeof (T));
        if (data != nullptr && size > 0)
            std::memcpy (newData, data, (size_t) size * sizeof (T));
        std::free (block);
        block = newBlock;
        data = newData;
        size = n;
    }

    void clear()
    {
        if (data != nullptr)
            std::memset (data, 0, (size_t) size * sizeof (T));
    }

    // Refers to outside memory from now on (an owned block is freed first).
    void attach (T* pointer, int n)
    {
        release();
        data = pointer;
        size = n;
        owned = false;
    }

    // Frees an owned block; the buffer is empty and owned again.
    void release()
    {
        if (owned)
            std::free (block);
        block = nullptr;
        data = nullptr;
        size = 0;
        owned = true;
    }

private:
    char* block = nullptr;
};

// The float buffer of the signal path.
class alignedbuffer : public alignedblock<float>
{
public:
    using alignedblock<float>::alignedblock;

    void write (const float* src, int count, int srcOffset = 0, int dstOffset = 0)
    {
        grow (count + dstOffset);
        if (count > 0 && src + srcOffset != data + dstOffset)
            std::memmove (data + dstOffset, src + srcOffset, (size_t) count * sizeof (float));
    }

    void add (const float* src, int count, int srcOffset = 0, int dstOffset = 0)
    {
        grow (count + dstOffset);
        for (int i = 0; i < count; ++i)
            data[dstOffset + i] += src[srcOffset + i];
    }

    void scale (float factor)
    {
        for (int i = 0; i < size; ++i)
            data[i] *= factor;
    }
};

// A block of doubles (a probe's published chunk, or the samples a probe plays).
using aligneddoublebuffer = alignedblock<double>;

// The bus a module processes: channels 1 or 2 in use this block, 0 = not written this block.
struct stereobuffer
{
    alignedbuffer left, right;
    int channels = 0;

    void grow (int n)
    {
        left.grow (n);
        right.grow (n);
    }

    // Copies the channels of another bus (left; right only when it has two channels).
    void copyFrom (const stereobuffer& other, int n)
    {
        left.write (other.left.data, n);
        if (other.channels >= 2)
            right.write (other.right.data, n);
        channels = other.channels;
    }
};

// out[i] = (a[i] + b[i]) x 0.5; out may be a.
inline void averageChannels (const float* a, const float* b, float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = (a[i] + b[i]) * 0.5f;
}

// out1[i] = out2[i] = src[i]; out1 may be src.
inline void duplicateChannel (const float* src, float* out1, float* out2, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float v = src[i];
        out1[i] = v;
        out2[i] = v;
    }
}

// A linear gain ramp: any new target is reached in 50 ms.
struct gainramp
{
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    bool targetSet = false;

    float next() noexcept
    {
        if (step == 0.0f)
            return current;
        const float n = current + step;
        if ((step > 0.0f && target <= n) || (step < 0.0f && target >= n))
        {
            current = target;
            step = 0.0f;
            return target;
        }
        current = n;
        return n;
    }

    void setTarget (float newTarget, float sampleRate) noexcept
    {
        target = newTarget;
        if (sampleRate <= 0.0f)
        {
            current = newTarget;
            step = 0.0f;
        }
        else
        {
            step = (newTarget - current) / (0.05f * sampleRate);
        }
        targetSet = true;
    }

    void jump() noexcept
    {
        current = target;
        step = 0.0f;
    }
};

// The delay line of one chain: the delay glides towards its target by at most 0.15 samples per sample.
class chaindelay
{
public:
    chaindelay()
    {
        memory[0].grow (529);
        memory[1].grow (529);
    }

    void processStereo (float* left, float* right, int n) noexcept
    {
        processChannel (0, left, n);
        processChannel (1, right, n);
    }

    void processMono (float* left, int n) noexcept { processChannel (0, left, n); }

    void setDelayMs (double ms) noexcept
    {
        const int t = (int) (ms * sampleRate * 0.001);
        targetDelay = t <= 0 ? 1 : std::min (t, length - 1);
    }

    int prepare (double rate, int maxMs, double delayMs)
    {
        sampleRate = rate;
        length = std::max (2, (int) ((maxMs + 10) * 0.001 * rate));
        for (auto& m : memory)
        {
            m.grow (length);
            m.clear();
        }
        writePosition[0] = writePosition[1] = 0;
        currentDelay[0] = currentDelay[1] = 0.0f;
        setDelayMs (delayMs);
        return length - 1;
    }

    int getLength() const noexcept { return length; }
    int getTargetDelay() const noexcept { return targetDelay; }

private:
    void processChannel (int ch, float* x, int n) noexcept
    {
        float* mem = memory[ch].data;
        int w = writePosition[ch];
        float d = currentDelay[ch];
        const float t = (float) targetDelay;
        for (int s = 0; s < n; ++s)
        {
            if (t - d > maxChange)
                d += maxChange;
            else if (t - d < -maxChange)
                d -= maxChange;
            else
                d = t;
            d = std::max (0.0f, d);
            const float r = (float) (w - 1) - d;
            const float fi = std::floor (r);
            const float frac = r - fi;
            int i0 = (int) fi;
            if (i0 >= length)
                i0 -= length;
            if (i0 < 0)
                i0 += length;
            int i1 = i0 + 1;
            if (i1 >= length)
                i1 -= length;
            if (i1 < 0)
                i1 += length;
            const float y = (1.0f - frac) * mem[i0] + frac * mem[i1];
            mem[w] = x[s];
            if (++w >= length)
                w = 0;
            x[s] = y;
        }
        writePosition[ch] = w;
        currentDelay[ch] = d;
    }

    alignedbuffer memory[2];
    int writePosition[2] { 0, 0 };
    float currentDelay[2] { 0.0f, 0.0f };
    int length = 529;
    int targetDelay = 1;
    float maxChange = 0.15f;
    double sampleRate = 44100.0;
};
} // namespace tubeforge
