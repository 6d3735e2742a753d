/*
 * Finds the pitch of a running signal in two cooperating stages and names the nearest note.
 * process filters each sample, stores it in a frame and times the rising zero crossings of a
 * band-passed copy. Each full frame goes through analyseFrame, whose spectral peak retunes that
 * band-pass, so the spectrum only picks the region and the crossings give the reading. Until
 * prepare has sized the buffers process does nothing, and until buildNotes has filled the table
 * only the hum entries can be found.
 */
#include "engine/tuner.h"

#include <cmath>

namespace tubeforge
{
guitarTuner::guitarTuner()
{
    fft.setup (frameSize);
}

void guitarTuner::prepare (double rate)
{
    sampleRate = rate;
    if (rate > 0.0)
    {
        designChebyshevLowPass (lowPass, 4, rate, 600.0, 0.25);
        designChebyshevHighPass (highPass, 4, rate, 30.0, 0.25);
    }
    bandPass.setup (rate, "bp", 80.0, 0.0, 5.0, 0.0);
    frame.grow (frameSize);
    spectrum.grow (frameSize + 8);
    // The window does not depend on the rate, so a later prepare keeps it.
    if (window.size < frameSize)
    {
        window.grow (frameSize);
        for (int j = 0; j < frameSize; ++j)
            window.data[j] = (float) ((1.0 - std::cos (j * 6.283 / 16383.0)) * 0.5);
    }
    fill = 0;
    counter = lastCrossing = 0.0;
    previous = 0.0f;
    frequency = 80.0f;
    cents = 0.0f;
    note = 0;
    history.clear();
    history.reserve (256);
}

void guitarTuner::process (const float* left, const float* right, int n, int channels) noexcept
{
    if (left == nullptr || frame.size < frameSize)
        return;
    const double rate = sampleRate;
    for (int i = 0; i < n; ++i)
    {
        const float u = channels != 1 && right != nullptr ? left[i] + right[i] : left[i];
        const float a = (float) lowPass.process (0, u);
        const float b = (float) highPass.process (0, a);
        frame.data[fill++] = b;
        if (fill >= frameSize)
        {
            // Windows the frame in place, which is harmless because filling restarts at 0 and
            // frames do not overlap.
            analyseFrame();
            fill = 0;
        }
        const float e = bandPass.processBiquadDirect (b, 0);
        const float p = previous;
        if (e > 0.0f && p < 0.0f && e - p > 0.0f)
        {
            // Linear interpolation between the two samples: p = -1 and e = 3 add 0.25. The
            // constant offset of one sample cancels in the difference of two crossings.
            const double t = counter + (-p) / (e - p);
            if (lastCrossing >= 0.0)
            {
                const double J = rate / std::max (1.0, t - lastCrossing);
                // At 48000 Hz a period of 480 samples gives J = 100; from a frequency of 80, K
                // becomes 82.
                const double K = 0.1 * J + 0.9 * frequency;
                if (K < 35.0 || K > 800.0)
                    history.clear();
                else
                {
                    const double F = frequency;
                    // Pushing only below the reserved capacity keeps the audio thread from
                    // allocating. The entry is 1 for equal frequencies, and 0.8 for 100 against
                    // 80.
                    if (history.size() < history.capacity())
                        history.push_back (1.0 - std::abs (J - F) / std::max (F, J));
                    // Keeps about a fifth of a second of periods: 16.4 at 82 Hz, 160 at the upper
                    // bound of 800 Hz.
                    const double limit = 0.2 * K;
                    if ((double) history.size() > limit)
                    {
                        const auto remove = (size_t) ((double) history.size() - limit);
                        history.erase (history.begin(), history.begin() + (long) remove);
                    }
                    frequency = (float) K;
                    findNearestNote (K, note, cents);
                }
            }
            lastCrossing = t;
        }
        previous = e;
        counter += 1.0;
    }
}

void guitarTuner::analyseFrame() noexcept
{
    float* f = frame.data;
    for (int j = 0; j < frameSize; ++j)
        f[j] *= window.data[j];
    float* X = spectrum.data;
    fft.forwardPacked (f, X);
    // Magnitudes: X[m] = Re, X[8192 + m] = Im for 1 <= m < 8192.
    int bound = 8192, attempt = 0, first = 0, best = 0;
    for (;;)
    {
        float wmax = 0.0f;
        best = 0;
        for (int m = 1; m < bound; ++m)
        {
            // Dividing by the bin number favours low bins. With the imaginary half zeroed, a
            // repeated pass reads back its own result and divides by m once more.
            const float w = std::sqrt (X[m] * X[m] + X[8192 + m] * X[8192 + m]) / (float) m;
            X[m] = w;
            X[8192 + m] = 0.0f;
            if (w > wmax)
            {
                wmax = w;
                best = m;
            }
        }
        if (attempt == 0)
            first = best;
        // A peak stands only if it exceeds 16 times the bin at half its number; otherwise the
        // search repeats below three quarters of it (bin 100 gives a bound of 75). After four
        // passes the first peak is taken.
        if (wmax > 16.0f * std::abs (X[best / 2]))
            break;
        if (attempt == 3)
        {
            best = first;
            break;
        }
        ++attempt;
        bound = (int) (0.75 * best);
        if (bound <= 1)
        {
            // Silence ends here with bin 0, which leaves the band-pass where it was.
            best = attempt == 3 ? first : 0;
            break;
        }
    }
    // Bins lie 2.93 Hz apart at 48000 Hz, so bin 28 gives 82.03 Hz.
    const double f0 = best * sampleRate / 16384.0;
    if (f0 > 35.0 && std::abs (f0 - bandPass.frequencyHz) > 1e-9)
        bandPass.setFrequency (f0);
}

void guitarTuner::buildNotes (double aReference)
{
    static const char* names[] = { "C ", "C# ", "D ", "D# ", "E ", "F ", "F# ", "G ", "G# ", "A ", "A# ", "B " };
    for (int o = 0; o < 8; ++o)
        for (int k = 0; k < 12; ++k)
        {
            const int n = 12 * o + k;
            // Equal temperament from five octaves below the reference: n = 57 (A4) has the
            // exponent 60, a factor of 32 that cancels 0.03125.
            notes[(size_t) n].frequency = 0.03125 * aReference * std::pow (1.0594630943592953, n + 3);
            notes[(size_t) n].name = juce::String (names[k]) + juce::String (o);
        }
    notes[96] = { 50.0, "50Hz" };
    notes[97] = { 60.0, "60Hz" };
}

void guitarTuner::findNearestNote (double k, int& found, float& deviation) const
{
    // Hum is tested first, as 50 Hz would otherwise read as a G1 about 35 cents sharp.
    if (std::abs (k - 50.0) < 0.3)
    {
        found = 96;
        deviation = 0.0f;
        return;
    }
    if (std::abs (k - 60.0) < 0.3)
    {
        found = 97;
        deviation = 0.0f;
        return;
    }
    int j = -1;
    // Relies on the 96 notes ascending; the hum entries stand last, out of order.
    for (int i = 0; i < noteCount; ++i)
        if (notes[(size_t) i].frequency >= k)
        {
            j = i;
            break;
        }
    if (j < 0)
        return; // above every note: the previous note and cents stay
    if (j == 0)
        found = 0;
    else
        found = std::abs ((float) notes[(size_t) j - 1].frequency - (float) k) > std::abs ((float) notes[(size_t) j].frequency - (float) k)
                    ? j
                    : j - 1;
    const double o = notes[(size_t) found].frequency;
    if (o == k)
        deviation = 0.0f;
    else
    {
        const double c = 1200.0 * std::log (std::max (k, o) / std::min (k, o)) / std::log (2.0);
        deviation = (float) (k < o ? -c : c);
    }
}

double guitarTuner::getLock() const noexcept
{
    double s = 0.0;
    const double n = (double) history.size();
    for (double c : history)
    {
        // Averages the 20th powers, so small disagreements weigh heavily: 0.99 gives about 0.82,
        // 0.8 about 0.01. An empty history skips the loop and its division, giving 0.
        const double c2 = c * c, c4 = c2 * c2, c8 = c4 * c4;
        s += c4 * c8 * c8 / n;
    }
    return juce::jlimit (0.0, 1.0, s);
}
} // namespace tubeforge
