#include "circuits/digital/fft.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

// The real transform of length N runs as a complex transform of length M = N/2 over the even samples (real parts)
// and the odd samples (imaginary parts), followed by the usual split into the spectra of both halves. The complex
// transform is a Stockham autosort FFT (no bit reversal) of radix-4 stages and, when log2 M is odd, one final
// radix-2 stage. Data are kept split (separate real and imaginary arrays), so that the inner loops run over
// contiguous memory and the compiler can vectorise them. The inverse complex transform is the forward one with real
// and imaginary parts exchanged on the way in and on the way out.

namespace tubeforge
{
namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

// One radix-4 butterfly on a, b, c, d: the first output and the other three before their twiddles.
template <typename T>
struct radix4Sums
{
    T y0r, y0i, t1r, t1i, t2r, t2i, t3r, t3i;
};

template <typename T>
inline radix4Sums<T> radix4 (T ar, T ai, T br, T bi, T cr, T ci, T dr, T di) noexcept
{
    const T apcR = ar + cr, apcI = ai + ci, amcR = ar - cr, amcI = ai - ci;
    const T bpdR = br + dr, bpdI = bi + di, bmdR = br - dr, bmdI = bi - di;
    return { apcR + bpdR, apcI + bpdI, amcR + bmdI, amcI - bmdR, apcR - bpdR, apcI - bpdI, amcR - bmdI, amcI + bmdR };
}

// s radix-4 butterflies at consecutive positions: inputs at x, x + quarter, x + 2 quarter, x + 3 quarter, outputs at
// y, y + s, y + 2s, y + 3s, with the twiddles of one butterfly index. Every pointer is a parameter of its own, so that
// the compiler knows they do not overlap and vectorises the loop.
template <typename T>
void butterflies (int s, const T* __restrict xr, const T* __restrict xi, int quarter, T* __restrict yr,
                  T* __restrict yi, T c1, T s1, T c2, T s2, T c3, T s3) noexcept
{
    for (int q = 0; q < s; ++q)
    {
        const auto b = radix4<T> (xr[q], xi[q], xr[q + quarter], xi[q + quarter], xr[q + 2 * quarter],
                                  xi[q + 2 * quarter], xr[q + 3 * quarter], xi[q + 3 * quarter]);
        yr[q] = b.y0r;
        yi[q] = b.y0i;
        yr[q + s] = c1 * b.t1r - s1 * b.t1i;
        yi[q + s] = c1 * b.t1i + s1 * b.t1r;
        yr[q + 2 * s] = c2 * b.t2r - s2 * b.t2i;
        yi[q + 2 * s] = c2 * b.t2i + s2 * b.t2r;
        yr[q + 3 * s] = c3 * b.t3r - s3 * b.t3i;
        yi[q + 3 * s] = c3 * b.t3i + s3 * b.t3r;
    }
}

// One radix-4 stage of length n (n/4 butterflies per stride position) at stride s.
template <typename T>
void radix4Stage (int n, int s, const T* __restrict xr, const T* __restrict xi, T* __restrict yr, T* __restrict yi,
                  const T* __restrict tw) noexcept
{
    const int q4 = n / 4;
    const T* w1r = tw;
    const T* w1i = tw + q4;
    const T* w2r = tw + 2 * q4;
    const T* w2i = tw + 3 * q4;
    const T* w3r = tw + 4 * q4;
    const T* w3i = tw + 5 * q4;

    if (s == 1)
    {
        for (int p = 0; p < q4; ++p)
        {
            const auto b = radix4<T> (xr[p], xi[p], xr[p + q4], xi[p + q4], xr[p + 2 * q4], xi[p + 2 * q4],
                                      xr[p + 3 * q4], xi[p + 3 * q4]);
            yr[4 * p] = b.y0r;
            yi[4 * p] = b.y0i;
            yr[4 * p + 1] = w1r[p] * b.t1r - w1i[p] * b.t1i;
            yi[4 * p + 1] = w1r[p] * b.t1i + w1i[p] * b.t1r;
            yr[4 * p + 2] = w2r[p] * b.t2r - w2i[p] * b.t2i;
            yi[4 * p + 2] = w2r[p] * b.t2i + w2i[p] * b.t2r;
            yr[4 * p + 3] = w3r[p] * b.t3r - w3i[p] * b.t3i;
            yi[4 * p + 3] = w3r[p] * b.t3i + w3i[p] * b.t3r;
        }
        return;
    }

    for (int p = 0; p < q4; ++p)
        butterflies (s, xr + s * p, xi + s * p, q4 * s, yr + s * 4 * p, yi + s * 4 * p, w1r[p], w1i[p], w2r[p], w2i[p],
                     w3r[p], w3i[p]);
}

// The last stage when log2 M is odd: length 2, no twiddles, stride s = M/2.
template <typename T>
void radix2Stage (int s, const T* __restrict xr, const T* __restrict xi, T* __restrict yr, T* __restrict yi) noexcept
{
    for (int q = 0; q < s; ++q)
    {
        const T ar = xr[q], ai = xi[q], br = xr[q + s], bi = xi[q + s];
        yr[q] = ar + br;
        yi[q] = ai + bi;
        yr[q + s] = ar - br;
        yi[q + s] = ai - bi;
    }
}
} // namespace

template <typename T>
realFft<T>::realFft (int size)
{
    setup (size);
}

template <typename T>
bool realFft<T>::isValidSize (int size) noexcept
{
    return size >= 2 && size <= (1 << 26) && (size & (size - 1)) == 0;
}

template <typename T>
void realFft<T>::setup (int size)
{
    if (! isValidSize (size))
        throw std::invalid_argument ("FFT size " + std::to_string (size) + " is not a power of two from 2 to 2^26");
    if (size == n)
        return;

    const int half = size / 2;
    int stages4 = 0, len = half;
    while (len >= 4)
    {
        len /= 4;
        ++stages4;
    }

    std::vector<T> newTwiddles;
    for (int stageLength = half; stageLength >= 4; stageLength /= 4)
    {
        const int q4 = stageLength / 4;
        const size_t base = newTwiddles.size();
        newTwiddles.resize (base + 6 * (size_t) q4);
        for (int k = 1; k <= 3; ++k)
            for (int p = 0; p < q4; ++p)
            {
                const double angle = -twoPi * (double) k * (double) p / (double) stageLength;
                newTwiddles[base + (size_t) (2 * (k - 1)) * q4 + p] = (T) std::cos (angle);
                newTwiddles[base + (size_t) (2 * (k - 1) + 1) * q4 + p] = (T) std::sin (angle);
            }
    }

    std::vector<T> newCos ((size_t) size / 4 + 1), newSin ((size_t) size / 4 + 1);
    for (int k = 0; k <= size / 4; ++k)
    {
        const double angle = twoPi * (double) k / (double) size;
        newCos[(size_t) k] = (T) std::cos (angle);
        newSin[(size_t) k] = (T) std::sin (angle);
    }

    std::vector<T> newAr ((size_t) half), newAi ((size_t) half), newBr ((size_t) half), newBi ((size_t) half);

    // Nothing can throw from here on.
    ar.swap (newAr);
    ai.swap (newAi);
    br.swap (newBr);
    bi.swap (newBi);
    twiddles.swap (newTwiddles);
    splitCos.swap (newCos);
    splitSin.swap (newSin);
    radix4Stages = stages4;
    finalRadix2 = (len == 2);
    n = size;
    m = half;
}

// The complex transform's data start in (ar, ai) after an even number of stages and in (br, bi) after an odd one, so
// that the result always ends in (ar, ai).
template <typename T>
void realFft<T>::complexForward() noexcept
{
    T* xr = startRe();
    T* xi = startIm();
    T* yr = startsInB() ? ar.data() : br.data();
    T* yi = startsInB() ? ai.data() : bi.data();

    const T* tw = twiddles.data();
    int length = m, stride = 1;
    for (int stage = 0; stage < radix4Stages; ++stage)
    {
        radix4Stage (length, stride, xr, xi, yr, yi, tw);
        tw += 6 * (length / 4);
        length /= 4;
        stride *= 4;
        std::swap (xr, yr);
        std::swap (xi, yi);
    }
    if (finalRadix2)
        radix2Stage (stride, xr, xi, yr, yi);
}

template <typename T>
void realFft<T>::splitForward (T* re, T* im) noexcept
{
    const T* zr = ar.data();
    const T* zi = ai.data();
    const T half = (T) 0.5;

    const T z0r = zr[0], z0i = zi[0];
    for (int k = 1; k < m - k; ++k)
    {
        const int j = m - k;
        const T er = half * (zr[k] + zr[j]), ei = half * (zi[k] - zi[j]);
        const T orr = half * (zi[k] + zi[j]), oi = half * (zr[j] - zr[k]);
        const T c = splitCos[(size_t) k], s = splitSin[(size_t) k];
        const T tr = c * orr + s * oi, ti = c * oi - s * orr;
        re[k] = er + tr;
        im[k] = ei + ti;
        re[j] = er - tr;
        im[j] = ti - ei;
    }
    if (m >= 2)
    {
        re[m / 2] = zr[m / 2];
        im[m / 2] = -zi[m / 2];
    }
    re[0] = z0r + z0i;
    re[m] = z0r - z0i;
}

// Builds the half-length spectrum Z (twice its true value) from X and stores it exchanged (real parts in the
// imaginary array) in the start buffer of the complex transform.
template <typename T>
void realFft<T>::prepareInverse (const T* re, const T* im) noexcept
{
    T* zi = startRe(); // exchanged: imaginary parts go to the real array
    T* zr = startIm();

    const T x0 = re[0], xm = re[m];
    for (int k = 1; k < m - k; ++k)
    {
        const int j = m - k;
        const T er = re[k] + re[j], ei = im[k] - im[j];
        const T dr = re[k] - re[j], di = im[k] + im[j];
        const T c = splitCos[(size_t) k], s = splitSin[(size_t) k];
        const T orr = dr * c - di * s, oi = dr * s + di * c;
        zr[k] = er - oi;
        zi[k] = ei + orr;
        zr[j] = er + oi;
        zi[j] = orr - ei;
    }
    if (m >= 2)
    {
        zr[m / 2] = 2 * re[m / 2];
        zi[m / 2] = -2 * im[m / 2];
    }
    zr[0] = x0 + xm;
    zi[0] = x0 - xm;
}

template <typename T>
void realFft<T>::loadInput (const T* in) noexcept
{
    T* zr = startRe();
    T* zi = startIm();
    for (int k = 0; k < m; ++k)
    {
        zr[k] = in[2 * k];
        zi[k] = in[2 * k + 1];
    }
}

template <typename T>
void realFft<T>::storeOutput (T* out) const noexcept
{
    const T* zr = ai.data(); // exchanged back
    const T* zi = ar.data();
    for (int k = 0; k < m; ++k)
    {
        out[2 * k] = zr[k];
        out[2 * k + 1] = zi[k];
    }
}

template <typename T>
void realFft<T>::forward (const T* in, T* re, T* im) noexcept
{
    loadInput (in);
    complexForward();
    splitForward (re, im);
    im[0] = 0;
    im[m] = 0;
}

template <typename T>
void realFft<T>::inverse (const T* re, const T* im, T* out) noexcept
{
    prepareInverse (re, im);
    complexForward();
    storeOutput (out);
}

template <typename T>
void realFft<T>::forwardPacked (const T* in, T* packed) noexcept
{
    loadInput (in);
    complexForward();
    splitForward (packed, packed + m);
}

template <typename T>
void realFft<T>::inversePacked (const T* packed, T* out) noexcept
{
    prepareInverse (packed, packed + m);
    complexForward();
    storeOutput (out);
}

template class realFft<float>;
template class realFft<double>;
} // namespace tubeforge
