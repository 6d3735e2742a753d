#pragma once
// Uniformly partitioned FFT convolution of one channel, fed one sample at a time.
//
// The response is cut into segments of P samples (P, the partition size, is the block size rounded up to a power of
// two); each segment is transformed once (FFT length 2P) when the response is loaded. Every completed block of P
// input samples is transformed once and kept in a frequency-domain delay line; one block of output costs one forward
// transform, one complex multiply-accumulate per segment and one inverse transform (overlap-add). The latency is
// exactly P samples: the call that receives input n returns the convolution result for input n - P.
//
// The multiply-accumulate of the older segments (whose input spectra are already known) is spread over the P calls
// that fill a block, so that the call completing a block only adds the newest segment and runs the two transforms.
//
// Loading allocates and transforms; process() never allocates or locks. A response can be prepared off the audio
// path (prepareResponse) and exchanged in O(1) while the convolver runs (exchangeResponse), which keeps the running
// state: the output continues without a gap and the new response applies from the next completed block.

#include "circuits/digital/fft.h"

#include <cstddef>
#include <utility>

// The inner loops of the convolvers are compiled twice on x86-64 Linux with GCC: for the baseline and for AVX2 with
// FMA, chosen once at load time by the processor's features.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define TUBEFORGE_CONVOLVER_CLONES __attribute__ ((target_clones ("arch=haswell", "default")))
#else
#define TUBEFORGE_CONVOLVER_CLONES
#endif

namespace tubeforge::flipconvolver
{
// An owned array, 32-byte aligned, zero-filled when sized. Moving hands the storage over.
template <typename T>
class Buffer
{
public:
    Buffer() = default;
    explicit Buffer (size_t count) { resize (count); }
    Buffer (Buffer&& other) noexcept { swap (other); }
    Buffer& operator= (Buffer&& other) noexcept
    {
        Buffer (std::move (other)).swap (*this);
        return *this;
    }
    Buffer (const Buffer&) = delete;
    Buffer& operator= (const Buffer&) = delete;
    virtual ~Buffer() { release(); }

    // Frees the old storage and allocates count zeroed elements (none for 0). Keeps nothing of the old content.
    void resize (size_t count);
    // Allocates only when the capacity is smaller than count; the content is zeroed either way.
    void ensureZeroed (size_t count);
    void zero() noexcept;
    void release() noexcept;
    void swap (Buffer& other) noexcept
    {
        std::swap (items, other.items);
        std::swap (count_, other.count_);
    }

    T* data() noexcept { return items; }
    const T* data() const noexcept { return items; }
    size_t size() const noexcept { return count_; }
    T& operator[] (size_t i) noexcept { return items[i]; }
    const T& operator[] (size_t i) const noexcept { return items[i]; }

private:
    T* items = nullptr;
    size_t count_ = 0;
};

extern template class Buffer<float>;

// The transformed segments of one response for one partition size: segment i holds the spectrum of response samples
// iP .. iP + P - 1 (times the gain and 1/2P, the inverse transform's scale), zero-padded to 2P, as P + 1 bins stored
// split (real parts in re, imaginary parts in im) at a stride of a multiple of 8 floats per segment.
struct Response
{
    size_t partition = 0;
    size_t segments = 0;
    size_t stride = 0;
    Buffer<float> re, im;

    bool empty() const noexcept { return segments == 0; }
    void swap (Response& other) noexcept;
};

class Convolver
{
public:
    Convolver() = default;
    Convolver (Convolver&& other) noexcept { swap (other); }
    Convolver& operator= (Convolver&& other) noexcept
    {
        Convolver (std::move (other)).swap (*this);
        return *this;
    }
    Convolver (const Convolver&) = delete;
    Convolver& operator= (const Convolver&) = delete;
    virtual ~Convolver() = default;

    // Loads a response (copied and transformed, not kept). P = blockSize rounded up to a power of two; the response
    // takes ceil (irLength / P) segments. False for a blockSize of 0 (the convolver is then empty); true with an
    // irLength of 0, leaving it empty. Without reallocate, and when P and the segment count stay the same, the running
    // state carries on; otherwise it restarts from silence. Allocates: never call it while process() may run.
    bool init (size_t blockSize, const float* ir, size_t irLength, float gain, bool reallocate);

    // One input sample in, the output sample of P calls ago out. Only after an init that left the convolver loaded.
    float process (float x) noexcept;

    // Silences the running state; the response stays.
    void resetState() noexcept;

    // Empties the convolver. With all, frees the running state too; without, keeps its storage for a following init.
    void clear (bool all);

    // Transforms a response for a convolver whose block size is blockSize (empty for a blockSize or irLength of 0).
    // Allocates; meant for the thread that loads, outside any lock that the audio path takes.
    static Response prepareResponse (size_t blockSize, const float* ir, size_t irLength, float gain);

    // Puts a prepared response in place of the current one when both have the same partition size and segment count,
    // handing the old response back in `response` (to be freed later, off the audio path). Never allocates. The
    // running state carries on; the new response applies from the next completed block. False, changing nothing,
    // when the layouts differ or the convolver is empty.
    bool exchangeResponse (Response& response) noexcept;
    // The same with the response of another convolver (typically a freshly initialised one about to be discarded).
    bool exchangeResponse (Convolver& other) noexcept { return exchangeResponse (other.response); }

    bool isLoaded() const noexcept { return response.segments > 0; }
    size_t partitionSize() const noexcept { return response.partition; }
    size_t segmentCount() const noexcept { return response.segments; }
    size_t latency() const noexcept { return response.partition; }

    // P for a block size: the smallest power of two >= blockSize (0 for 0).
    static size_t partitionFor (size_t blockSize) noexcept;
    static size_t segmentsFor (size_t partition, size_t irLength) noexcept;

    void swap (Convolver& other) noexcept;

private:
    void allocateState (size_t partition, size_t segments, size_t stride);
    void accumulateSegments (size_t last) noexcept; // adds segments pendingNext .. last - 1 into the accumulator
    void completeBlock() noexcept;

    Response response;
    Buffer<float> inputBlock, outputBlock, overlap, work;
    Buffer<float> delayRe, delayIm; // S spectra at the response's stride
    Buffer<float> accRe, accIm;
    realFft<float> fft;
    size_t position = 0;
    size_t currentSlot = 0;  // the delay-line slot that receives the next completed block
    size_t pendingNext = 1;  // the next older segment to add into the accumulator while the block fills
    size_t stateSegments = 0; // layout of the running state (delay line)
    size_t statePartition = 0;
};
} // namespace tubeforge::flipconvolver
