/*
 * Reads filter texts, looks up values in point tables, and resamples, low-passes and convolves
 * recordings. A filter token is first parsed into a plain spec, which then goes to the filter's
 * setup, so the defaults for missing keys come from the parser alone. When the rate goes down,
 * resampling passes a copy of the source through the low-pass before it interpolates. The sample
 * functions work in double precision and store float; none of the functions here keeps state
 * between calls.
 */
#include "circuits/effects/convolution/convolution_support.h"

#include "circuits/digital/fft.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tubeforge
{
namespace convolution
{
int nextPowerOfTwo (int n) noexcept
{
    if (n <= 0)
        return n;
    int p = 1;
    // The second condition stops the shift at 2^30, the largest power of two an int can hold;
    // another doubling would overflow.
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}

juce::String trimLeadingSlashes (const juce::String& text)
{
    int i = 0;
    while (i < text.length() && (text[i] == '\\' || text[i] == '/'))
        ++i;
    return text.substring (i);
}

juce::String trimSlashes (const juce::String& text)
{
    auto t = trimLeadingSlashes (text);
    int end = t.length();
    // Text made only of slashes is already empty here, so the loop does not run and the result is
    // empty.
    while (end > 0 && (t[end - 1] == '\\' || t[end - 1] == '/'))
        --end;
    return t.substring (0, end);
}
} // namespace convolution

//======================================================================================================================
namespace
{
// The text after the first occurrence of key (ignoring case); false when the key is absent.
bool valueAfter (const juce::String& token, const char* key, juce::String& rest)
{
    const int at = token.indexOfIgnoreCase (key);
    if (at < 0)
        return false;
    rest = token.substring (at + (int) std::strlen (key));
    return true;
}

// The leading number of the text after key, through single precision; absent (or nothing after it): fallback.
double numberAfter (const juce::String& token, const char* key, double fallback)
{
    juce::String rest;
    if (! valueAfter (token, key, rest) || rest.isEmpty())
        return fallback;
    // Reading stops where the number ends, so "800 db=3" gives 800. Text that does not start with
    // a number gives 0, not the fallback. The cast through float rounds the value to single
    // precision.
    return (double) (float) rest.getDoubleValue();
}
} // namespace

filterSpec parseFilterSpecToken (const juce::String& token)
{
    filterSpec spec;
    // Each key is searched for in the whole token on its own, so their order does not matter:
    // "db=3 f=800" gives 3 dB, 800 Hz and the default Q of 0.5.
    spec.gainDb = numberAfter (token, "db=", 0.0);
    spec.q = numberAfter (token, "q=", 0.5);
    spec.frequencyHz = numberAfter (token, "f=", 1000.0);
    juce::String rest;
    // The type ends at the first space, or at the end of the token; without the key it stays
    // empty.
    if (valueAfter (token, "t=", rest))
        spec.type = rest.upToFirstOccurrenceOf (" ", false, false);
    return spec;
}

template <typename T>
void applyFilterSpecToken (genfilter<T>& filter, const juce::String& token, double sampleRate)
{
    const auto spec = parseFilterSpecToken (token);
    filter.setup (sampleRate, spec.type, spec.frequencyHz, spec.gainDb, spec.q, 0.0);
}

template <typename T>
void applyPostFilterList (genfilter<T> (&postFilters)[2], const juce::String& text, double sampleRate)
{
    juce::StringArray tokens;
    if (text.isNotEmpty())
        tokens.addTokens (text, ",", "");
    for (int i = 0; i < 2; ++i)
    {
        // Tokens after the second are ignored. A missing token still sets its filter, so a shorter
        // list leaves no earlier design behind.
        if (i < tokens.size())
            applyFilterSpecToken (postFilters[i], tokens[i], sampleRate);
        else
            postFilters[i].setup (44100.0, "none", 1000.0, 0.0, 0.5, 0.0);
    }
}

template <typename T>
void copyFilterDesign (genfilter<T>& target, const genfilter<T>& source) noexcept
{
    // The assignment below copies the whole filter, history included, so the target's own history
    // is set aside first and put back afterwards.
    T in[2][2], out[2][2];
    std::memcpy (in, target.inputHistory, sizeof in);
    std::memcpy (out, target.outputHistory, sizeof out);
    target = source;
    std::memcpy (target.inputHistory, in, sizeof in);
    std::memcpy (target.outputHistory, out, sizeof out);
}

// The template bodies are visible only in this file, so the types other files can link against are
// the ones listed here.
template void applyFilterSpecToken<float> (genfilter<float>&, const juce::String&, double);
template void applyFilterSpecToken<double> (genfilter<double>&, const juce::String&, double);
template void applyPostFilterList<float> (genfilter<float> (&)[2], const juce::String&, double);
template void applyPostFilterList<double> (genfilter<double> (&)[2], const juce::String&, double);
template void copyFilterDesign<float> (genfilter<float>&, const genfilter<float>&) noexcept;
template void copyFilterDesign<double> (genfilter<double>&, const genfilter<double>&) noexcept;

//======================================================================================================================
const double microphonePositionTable[10] = { 0.0, 3.2, 13.0, 3.2, 42.0, 0.8, 43.0, 0.25, 70.0, 15.0 };

double interpolateTable (const double* points, int count, double x) noexcept
{
    // A single point needs no special case: both ends are then the same point, and the clamps
    // return its y.
    if (points == nullptr || count < 1)
        return 0.0;
    const double x0 = points[0], y0 = points[1];
    const double xl = points[2 * (count - 1)], yl = points[2 * (count - 1) + 1];
    auto px = [points] (int i) { return points[2 * i]; };
    auto py = [points] (int i) { return points[2 * i + 1]; };
    if (x0 > xl)
    {
        if (x >= x0)
            return y0;
        if (x <= xl)
            return yl;
        for (int i = 1; i < count; ++i)
            if (x >= px (i))
            {
                // t is the weight of the previous point. With (10, 1) and (0, 3), x = 2.5 gives t
                // = 0.25 and 1 * 0.25 + 0.75 * 3 = 2.5.
                const double t = (x - px (i)) / (px (i - 1) - px (i));
                return py (i - 1) * t + (1.0 - t) * py (i);
            }
        return yl;
    }
    if (x <= x0)
        return y0;
    if (x >= xl)
        return yl;
    for (int i = 1; i < count; ++i)
        if (px (i) >= x)
        {
            // In microphonePositionTable, x = 27.5 lies between 13 and 42: t = 14.5 / 29 = 0.5,
            // which gives 3.2 * 0.5 + 0.5 * 0.8 = 2.0.
            const double t = (px (i) - x) / (px (i) - px (i - 1));
            return py (i - 1) * t + (1.0 - t) * py (i);
        }
    return yl;
}

//======================================================================================================================
void bandLimit (std::vector<float>& samples, double cutoff)
{
    // Written as a negated comparison so that a NaN cutoff also leaves the samples unchanged.
    if (samples.empty() || ! (cutoff > 0.0) || cutoff >= 0.5)
        return;
    // A lower cutoff needs a longer kernel. A cutoff of 0.1 gives 80 taps on each side; cutoffs
    // above 0.25 stay at the minimum of 32.
    const int half = juce::jlimit (32, 1024, (int) std::ceil (8.0 / cutoff));
    std::vector<double> h ((size_t) (2 * half + 1));
    double sum = 0.0;
    for (int k = -half; k <= half; ++k)
    {
        const double arg = 2.0 * cutoff * k;
        const double sinc = k == 0 ? 1.0 : std::sin (juce::MathConstants<double>::pi * arg) / (juce::MathConstants<double>::pi * arg);
        // A Blackman window. Dividing by half + 1 puts its zeros just outside the kernel, so the
        // outermost taps still count.
        const double w = 0.42 + 0.5 * std::cos (juce::MathConstants<double>::pi * k / (half + 1))
                         + 0.08 * std::cos (2.0 * juce::MathConstants<double>::pi * k / (half + 1));
        h[(size_t) (k + half)] = sinc * w;
        sum += sinc * w;
    }
    // Makes the taps add up to 1, so a constant level passes with unity gain.
    for (auto& v : h)
        v /= sum;

    const int n = (int) samples.size();
    std::vector<float> out ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        double acc = 0.0;
        // Limits the kernel to existing samples; those beyond either end count as zero. The result
        // needs its own buffer because later outputs still read the original samples.
        const int from = std::max (-half, -i), to = std::min (half, n - 1 - i);
        for (int k = from; k <= to; ++k)
            acc += h[(size_t) (k + half)] * samples[(size_t) (i + k)];
        out[(size_t) i] = (float) acc;
    }
    samples.swap (out);
}

std::vector<float> resampleAudioBuffer (const std::vector<float>& source, double sourceRate, double destinationRate,
                                        bool scaleByRatio)
{
    if (source.empty() || ! (sourceRate > 0.0) || ! (destinationRate > 0.0))
        return {};
    // Rates that are equal in single precision count as the same, and the source is returned
    // without scaling.
    if ((float) sourceRate == (float) destinationRate)
        return source;

    const std::vector<float>* input = &source;
    std::vector<float> limited;
    if (destinationRate < sourceRate)
    {
        limited = source;
        // The cutoff is a fraction of the source rate: 96000 to 48000 gives 0.225, which is 21600
        // Hz, below the new Nyquist frequency of 24000 Hz.
        bandLimit (limited, 0.45 * destinationRate / sourceRate);
        input = &limited;
    }

    const double ratio = destinationRate / sourceRate;
    const double step = sourceRate / destinationRate;
    const int n = (int) input->size();
    // The length is truncated but never below one sample: 1000 samples from 44100 to 48000 give
    // 1088.
    const int count = std::max (1, (int) ((double) n * ratio));
    // Twice the rate means twice as many samples in a response, which would double its convolution
    // sum; the factor 0.5 offsets that.
    const float scale = scaleByRatio ? (float) (sourceRate / destinationRate) : 1.0f;
    const float* s = input->data();
    auto at = [s, n] (int k) { return (double) s[juce::jlimit (0, n - 1, k)]; };

    std::vector<float> out ((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        // Multiplying by the index, rather than adding the step each time, keeps rounding errors
        // from building up over a long recording.
        const double position = i * step;
        const int k = (int) std::floor (position);
        const double x = position - k;
        const double ym2 = at (k - 2), ym1 = at (k - 1), y0 = at (k), y1 = at (k + 1), y2 = at (k + 2), y3 = at (k + 3);
        const double c1 = 16.0 * (y1 - ym1) + 2.0 * (ym2 - y2);
        const double c2 = 16.0 * (ym1 + y1) - ym2 - 30.0 * y0 - y2;
        const double c3 = 39.0 * ym1 - 9.0 * ym2 - 70.0 * y0 + 66.0 * y1 - 33.0 * y2 + 7.0 * y3;
        const double c4 = 13.0 * ym2 - 64.0 * ym1 + 126.0 * y0 - 124.0 * y1 + 61.0 * y2 - 12.0 * y3;
        const double c5 = 50.0 * (y1 - y0) + 25.0 * (ym1 - y2) + 5.0 * (y3 - ym2);
        // At x = 0 this is exactly y0. At x = 1 the factors of y1 add up to 16 + 16 + 66 - 124 +
        // 50 = 24, which the constant (about 1/24) brings to 1, while the other samples cancel;
        // neighbouring pieces therefore meet.
        const double y = y0 + 0.04166666666 * x * (c1 + x * (c2 + x * (c3 + x * (c4 + x * c5))));
        out[(size_t) i] = (float) y * scale;
    }
    return out;
}

std::vector<float> convolveRecordings (const std::vector<float>& a, const std::vector<float>& b)
{
    const size_t length = a.size() + b.size();
    std::vector<float> result (length, 0.0f);
    if (a.empty() || b.empty())
        return result;

    // The transform must cover all |a| + |b| - 1 result samples, or the end would wrap round onto
    // the start. Lengths 3 and 4 give 6 samples and n = 8.
    const int n = convolution::nextPowerOfTwo ((int) std::max<size_t> (2, length - 1));
    realFft<double> fft (n);
    const int bins = fft.bins();
    std::vector<double> work ((size_t) n, 0.0), ar ((size_t) bins), ai ((size_t) bins), br ((size_t) bins),
        bi ((size_t) bins);
    std::copy (a.begin(), a.end(), work.begin());
    fft.forward (work.data(), ar.data(), ai.data());
    // Clears what is left of a, which would otherwise remain behind a shorter b.
    std::fill (work.begin(), work.end(), 0.0);
    std::copy (b.begin(), b.end(), work.begin());
    fft.forward (work.data(), br.data(), bi.data());
    for (int k = 0; k < bins; ++k)
    {
        // Both parts are computed before either is stored, because im still needs the old ar.
        const double re = ar[(size_t) k] * br[(size_t) k] - ai[(size_t) k] * bi[(size_t) k];
        const double im = ar[(size_t) k] * bi[(size_t) k] + ai[(size_t) k] * br[(size_t) k];
        ar[(size_t) k] = re;
        ai[(size_t) k] = im;
    }
    fft.inverse (ar.data(), ai.data(), work.data());
    // The inverse transform does not scale, so the division by n happens here.
    const double scale = 1.0 / n;
    for (size_t i = 0; i + 1 < length; ++i)
        result[i] = (float) (work[i] * scale);
    return result;
}

} // namespace tubeforge
