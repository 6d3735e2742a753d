#pragma once
// The program's real FFT: one power-of-two length per object, float or double, unscaled in both directions.
//
// Forward:  X[k] = sum over n of x[n] e^(-2 pi i k n / N), for the bins k = 0 .. N/2.
// Inverse:  x[n] = sum over k = 0 .. N-1 of X[k] e^(+2 pi i k n / N), X read as a Hermitian spectrum; no 1/N, so
//           inverse (forward (x)) returns N x.
//
// Two spectrum layouts:
// - split: re[k] and im[k] for k = 0 .. N/2 (bins() values each); forward writes im[0] = im[N/2] = 0 and inverse
//   ignores them;
// - packed (N values): packed[k] = Re X[k] for k = 0 .. N/2, packed[N/2 + k] = Im X[k] for k = 1 .. N/2 - 1.
//
// setup allocates every table and work buffer; the transforms never allocate, never lock and never fail. Input and
// output arrays may be the same array (the input is read completely before anything is written); re and im must be
// distinct. One object must not run two transforms at once (its work buffer is shared).

#include <cstddef>
#include <vector>

namespace tubeforge
{
template <typename T>
class realFft
{
public:
    realFft() = default;
    // Same as setup (size).
    explicit realFft (int size);

    // Prepares transforms of length size: a power of two from 2 to 2^26. Throws std::invalid_argument for any other
    // size. Does nothing when the size is unchanged.
    void setup (int size);

    int size() const noexcept { return n; }
    int bins() const noexcept { return n / 2 + 1; }
    bool isSetUp() const noexcept { return n > 0; }

    void forward (const T* in, T* re, T* im) noexcept;
    void inverse (const T* re, const T* im, T* out) noexcept;

    void forwardPacked (const T* in, T* packed) noexcept;
    void inversePacked (const T* packed, T* out) noexcept;

    // True for powers of two from 2 to 2^26.
    static bool isValidSize (int size) noexcept;

private:
    // The half-length complex transform starts in (br, bi) when its stage count is odd, so that it always ends in
    // (ar, ai).
    bool startsInB() const noexcept { return ((radix4Stages + (finalRadix2 ? 1 : 0)) & 1) != 0; }
    T* startRe() noexcept { return startsInB() ? br.data() : ar.data(); }
    T* startIm() noexcept { return startsInB() ? bi.data() : ai.data(); }

    void loadInput (const T* in) noexcept;
    void complexForward() noexcept;
    void splitForward (T* re, T* im) noexcept; // writes re[0 .. m] and im[1 .. m-1]
    void prepareInverse (const T* re, const T* im) noexcept; // reads re[0 .. m] and im[1 .. m-1]
    void storeOutput (T* out) const noexcept;

    int n = 0; // real length N
    int m = 0; // complex length N/2
    std::vector<T> ar, ai, br, bi;  // ping-pong buffers of the half-length complex transform
    std::vector<T> twiddles;        // per radix-4 stage: w^p, w^2p, w^3p (re and im), split
    std::vector<T> splitCos, splitSin; // cos and sin of 2 pi k / N for k = 0 .. N/4
    int radix4Stages = 0;
    bool finalRadix2 = false;
};

extern template class realFft<float>;
extern template class realFft<double>;
} // namespace tubeforge
