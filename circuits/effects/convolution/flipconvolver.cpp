/*
 * Convolves a running signal with a response held as spectra of equal segments. prepareResponse
 * builds the spectra, and init or exchangeResponse puts them in place; init must have loaded a
 * response before process runs. process stores each input sample, returns one from the last
 * finished block and adds a share of the older segments, then completeBlock adds the newest
 * segment and produces the next output block. The delay line is a ring in which the slot i places
 * after currentSlot holds the input spectrum of i blocks ago.
 */
#include "circuits/effects/convolution/flipconvolver.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace tubeforge::flipconvolver
{
namespace
{
// Allocation and release must both pass this same value, since aligned new and delete have to
// match.
constexpr size_t alignment = 32;

// acc += h x d, bin by bin, over n bins stored split. The loop has no dependency between bins, so the compiler turns
// it into vector code.
TUBEFORGE_CONVOLVER_CLONES
void multiplyAccumulate (float* __restrict accRe, float* __restrict accIm, const float* __restrict hRe,
                         const float* __restrict hIm, const float* __restrict dRe, const float* __restrict dIm,
                         size_t n) noexcept
{
    for (size_t k = 0; k < n; ++k)
    {
        // A complex product: h = 1 + 2i and d = 3 + 4i add -5 to the real part and 10 to the
        // imaginary part. The arrays must not overlap, as __restrict promises.
        accRe[k] += hRe[k] * dRe[k] - hIm[k] * dIm[k];
        accIm[k] += hRe[k] * dIm[k] + hIm[k] * dRe[k];
    }
}
} // namespace

template <typename T>
void Buffer<T>::release() noexcept
{
    if (items != nullptr)
        ::operator delete[] (items, std::align_val_t (alignment));
    // Resetting both fields makes a second release, such as the destructor's, do nothing.
    items = nullptr;
    count_ = 0;
}

template <typename T>
void Buffer<T>::resize (size_t count)
{
    release();
    if (count == 0)
        return;
    // This is raw storage without constructor calls, filled by memset, so T must be a plain type
    // for which zero bytes are a valid value. count_ is set only after the allocation succeeds, so
    // a throw leaves an empty buffer.
    items = static_cast<T*> (::operator new[] (count * sizeof (T), std::align_val_t (alignment)));
    count_ = count;
    zero();
}

template <typename T>
void Buffer<T>::ensureZeroed (size_t count)
{
    // A larger buffer keeps its size, so size() may afterwards be more than count.
    if (count_ < count)
        resize (count);
    else
        zero();
}

template <typename T>
void Buffer<T>::zero() noexcept
{
    if (count_ > 0)
        std::memset (items, 0, count_ * sizeof (T));
}

template class Buffer<float>;

void Response::swap (Response& other) noexcept
{
    std::swap (partition, other.partition);
    std::swap (segments, other.segments);
    std::swap (stride, other.stride);
    re.swap (other.re);
    im.swap (other.im);
}

size_t Convolver::partitionFor (size_t blockSize) noexcept
{
    // Without this check the loop would return 1 for a block size of 0. Otherwise 256 stays 256
    // and 300 becomes 512.
    if (blockSize == 0)
        return 0;
    size_t p = 1;
    while (p < blockSize)
        p <<= 1;
    return p;
}

size_t Convolver::segmentsFor (size_t partition, size_t irLength) noexcept
{
    // Rounds up: 1000 samples at a partition of 256 take (1000 + 255) / 256 = 4 segments.
    return partition == 0 ? 0 : (irLength + partition - 1) / partition;
}

Response Convolver::prepareResponse (size_t blockSize, const float* ir, size_t irLength, float gain)
{
    Response result;
    const size_t p = partitionFor (blockSize);
    const size_t s = segmentsFor (p, irLength);
    if (s == 0)
        return result;

    // A block of P samples convolved with a segment of P gives 2P - 1 samples, which a transform
    // of 2P holds without wrapping.
    const size_t n = 2 * p;
    // Rounds the P + 1 bins up to a multiple of 8 floats, so each segment starts on a 32-byte
    // boundary: P = 256 has 257 bins and a stride of 264.
    const size_t stride = (p + 1 + 7) / 8 * 8;
    realFft<float> transform ((int) n);
    Buffer<float> segment (n);
    result.re.resize (s * stride);
    result.im.resize (s * stride);

    // The inverse transform is unscaled: its 1/N goes into the response here, once.
    const float scale = (float) ((double) gain / (double) n);
    for (size_t i = 0; i < s; ++i)
    {
        // The last segment may be shorter than P; zeroing the buffer first removes the previous
        // segment's samples behind it.
        const size_t count = std::min (irLength - i * p, p);
        segment.zero();
        for (size_t k = 0; k < count; ++k)
            segment[k] = ir[i * p + k] * scale;
        transform.forward (segment.data(), result.re.data() + i * stride, result.im.data() + i * stride);
    }
    result.partition = p;
    result.segments = s;
    result.stride = stride;
    return result;
}

void Convolver::allocateState (size_t partition, size_t segments, size_t stride)
{
    fft.setup ((int) (2 * partition));
    inputBlock.resize (partition);
    outputBlock.resize (partition);
    overlap.resize (partition);
    work.resize (2 * partition);
    delayRe.resize (segments * stride);
    delayIm.resize (segments * stride);
    accRe.resize (stride);
    accIm.resize (stride);
    position = 0;
    currentSlot = 0;
    // Segment 0 needs the block that is still being filled, so work done ahead starts at segment
    // 1.
    pendingNext = 1;
    statePartition = partition;
    stateSegments = segments;
}

bool Convolver::init (size_t blockSize, const float* ir, size_t irLength, float gain, bool reallocate)
{
    const size_t p = partitionFor (blockSize);
    const size_t s = segmentsFor (p, irLength);
    // Running state fits only one layout, so a change of partition size or segment count forces a
    // restart.
    if (p != response.partition || s != response.segments)
        reallocate = true;

    if (blockSize == 0)
    {
        clear (true);
        return false;
    }
    if (irLength == 0 || ir == nullptr)
    {
        clear (reallocate);
        return true;
    }

    // Built before anything is changed, so the current response is still in place if an allocation
    // throws.
    Response fresh = prepareResponse (blockSize, ir, irLength, gain);
    if (! reallocate && exchangeResponse (fresh))
        return true;

    // The state's layout is tracked apart from the response's because clear (false) empties the
    // response but keeps the buffers; an init with the same layout then reuses them.
    if (p != statePartition || s != stateSegments)
        allocateState (p, s, fresh.stride);
    response.swap (fresh);
    resetState();
    currentSlot = 0;
    return true;
}

void Convolver::clear (bool all)
{
    // The temporary takes the old response and frees it at the end of this statement.
    Response().swap (response);
    if (all)
    {
        inputBlock.release();
        outputBlock.release();
        overlap.release();
        work.release();
        delayRe.release();
        delayIm.release();
        accRe.release();
        accIm.release();
        statePartition = 0;
        stateSegments = 0;
        currentSlot = 0;
        position = 0;
        pendingNext = 1;
    }
}

bool Convolver::exchangeResponse (Response& other) noexcept
{
    // The check for an empty convolver is needed because two empty responses would otherwise match
    // with all sizes 0.
    if (response.segments == 0 || other.partition != response.partition || other.segments != response.segments
        || other.stride != response.stride)
        return false;
    // The delay line holds spectra of the input alone, so it remains valid under the new response.
    response.swap (other);
    // Partial sums of the block being filled belong to the old response: the block completes with the new one.
    accRe.zero();
    accIm.zero();
    // Starting again at segment 1 makes the next accumulation also redo the segments already added
    // for this block.
    pendingNext = 1;
    return true;
}

void Convolver::resetState() noexcept
{
    inputBlock.zero();
    outputBlock.zero();
    overlap.zero();
    delayRe.zero();
    delayIm.zero();
    accRe.zero();
    accIm.zero();
    // currentSlot can stay where it is: with every slot silent, the starting point in the ring
    // makes no difference.
    position = 0;
    pendingNext = 1;
}

void Convolver::accumulateSegments (size_t last) noexcept
{
    const size_t s = response.segments;
    const size_t stride = response.stride;
    for (size_t i = pendingNext; i < last; ++i)
    {
        size_t slot = currentSlot + i;
        // One subtraction is enough, since currentSlot and i are both below s: with s = 4, slot 3
        // and i = 2 give 5 - 4 = 1.
        if (slot >= s)
            slot -= s;
        multiplyAccumulate (accRe.data(), accIm.data(), response.re.data() + i * stride,
                            response.im.data() + i * stride, delayRe.data() + slot * stride,
                            delayIm.data() + slot * stride, stride);
    }
    if (last > pendingNext)
        pendingNext = last;
}

float Convolver::process (float x) noexcept
{
    // Must be read before completeBlock overwrites the output block; this sample belongs to the
    // input P calls ago.
    const float y = outputBlock[position];
    inputBlock[position] = x;
    ++position;
    const size_t p = response.partition;
    if (position == p)
    {
        completeBlock();
        position = 0;
    }
    else if (response.segments > 1)
    {
        // Spread the older segments evenly over the calls that fill the block.
        const size_t last = 1 + (response.segments - 1) * position / p;
        // With P = 256 and 5 segments, last is 2 after 64 samples and 3 after 128. At 255 it is 4,
        // which leaves segment 4 to completeBlock.
        if (last > pendingNext)
            accumulateSegments (last);
    }
    return y;
}

void Convolver::completeBlock() noexcept
{
    const size_t p = response.partition;
    const size_t s = response.segments;
    const size_t stride = response.stride;
    if (s == 0)
    {
        outputBlock.zero();
        return;
    }
    accumulateSegments (s);

    float* w = work.data();
    std::memcpy (w, inputBlock.data(), p * sizeof (float));
    // The work buffer still holds the previous inverse transform, so its upper half must be
    // cleared to give the zero padding.
    std::memset (w + p, 0, p * sizeof (float));
    // This slot holds the oldest spectrum, which no segment needs any more, so it can be
    // overwritten.
    float* dRe = delayRe.data() + currentSlot * stride;
    float* dIm = delayIm.data() + currentSlot * stride;
    fft.forward (w, dRe, dIm);
    multiplyAccumulate (accRe.data(), accIm.data(), response.re.data(), response.im.data(), dRe, dIm, stride);

    fft.inverse (accRe.data(), accIm.data(), w);
    float* out = outputBlock.data();
    float* ov = overlap.data();
    for (size_t k = 0; k < p; ++k)
    {
        // The previous block's tail has to be added before the next line replaces it with this
        // block's tail.
        out[k] = w[k] + ov[k];
        ov[k] = w[p + k];
    }

    accRe.zero();
    accIm.zero();
    pendingNext = 1;
    // Stepping down puts the spectrum just stored one place after currentSlot, where segment 1
    // looks for it. With 4 segments, slot 0 is followed by slot 3, and 3 + 1 wraps to 0.
    currentSlot = currentSlot == 0 ? s - 1 : currentSlot - 1;
}

void Convolver::swap (Convolver& other) noexcept
{
    // The move constructor and move assignment rely on this function, so a new member must be
    // swapped here too, or a moved convolver would mix two states.
    response.swap (other.response);
    inputBlock.swap (other.inputBlock);
    outputBlock.swap (other.outputBlock);
    overlap.swap (other.overlap);
    work.swap (other.work);
    delayRe.swap (other.delayRe);
    delayIm.swap (other.delayIm);
    accRe.swap (other.accRe);
    accIm.swap (other.accIm);
    std::swap (fft, other.fft);
    std::swap (position, other.position);
    std::swap (currentSlot, other.currentSlot);
    std::swap (pendingNext, other.pendingNext);
    std::swap (stateSegments, other.stateSegments);
    std::swap (statePartition, other.statePartition);
}
} // namespace tubeforge::flipconvolver
