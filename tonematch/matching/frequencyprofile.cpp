/*
 * Turns audio into an averaged magnitude spectrum that can be compared with others. Samples fill a
 * recorder buffer, and each full buffer that is loud enough becomes a chunk. The analysis windows
 * and transforms every chunk, averages the magnitudes into spectrum and smooths the result; a
 * target can instead bring a finished spectrum or an audio file from disk. Everything depends on
 * chunkSize, so the analysis buffers must be built before samples arrive. The lock guards the
 * chunk list but not the recorder or its write position, so only one thread at a time may feed
 * samples.
 */
#include "tonematch/matching/frequencyprofile.h"

#include "storage/settings.h"
#include "storage/audiofileloading.h"
#include "framework/jsimpleresample.h"
#include "tonematch/matching/tmxprofilefile.h"
#include "tonematch/matching/tmxsettings.h"

#include <algorithm>
#include <cmath>

namespace tubeforge::tonematch
{
double toDb (double x) noexcept
{
    return x > 0.0 ? 8.656 * std::log (x) : lowestFloat;
}

double fromDb (double dB) noexcept
{
    return dB == lowestFloat ? 0.0 : std::exp (dB / 8.656);
}

frequencyprofile::frequencyprofile (const juce::String& name, double rate)
{
    id = nextUniqueId();
    settingsName = name;
    sampleRate = rate;
    initAnalysis();
    std::fill (spectrum.begin(), spectrum.end(), 0.0);
    writePosition = 0;
    clearChunks();
}

frequencyprofile::~frequencyprofile()
{
    clearChunks();
}

// Sizes every buffer from the chunk size in the settings. Spectra hold n / 2 bins, so the bin at
// half the sample rate is left out.
void frequencyprofile::initAnalysis()
{
    const auto s = readAnalysisSettings (settingsName, sampleRate);
    smoothingParameter = s.smoothingParameter;
    smoothingParameterUpper = s.smoothingParameterUpper;
    smoothingDcHz = s.smoothingDcHz;
    perChunkSmoothing = s.perChunkSmoothing;
    lowerSmoothingHz = s.lowerSmoothingHz;
    upperSmoothingHz = s.upperSmoothingHz;
    smoothing5Hz = s.smoothing5Hz;
    smoothing100Hz = s.smoothing100Hz;
    smoothing5kHz = s.smoothing5kHz;
    // Settings that name no window leave an earlier choice in place; whatever is not "flat_top"
    // then ends up as "Hann" below.
    if (s.windowingFunction.isNotEmpty() || windowingFunction.isEmpty())
        windowingFunction = s.windowingFunction;
    chunkSize = s.chunkSize;
    const int n = chunkSize;
    // Converts Hz to a fractional bin: 1000 Hz with 4096 samples at 44100 Hz is bin 92.9. Without
    // a sample rate both limits fall to bin 0.
    lowerSmoothingBin = sampleRate > 0.0 ? lowerSmoothingHz * n / sampleRate : 0.0;
    upperSmoothingBin = sampleRate > 0.0 ? upperSmoothingHz * n / sampleRate : 0.0;
    lowerSmoothingValue = smoothingParameter;
    upperSmoothingValue = smoothingParameterUpper;
    window.assign ((size_t) n, 0.0);
    if (windowingFunction == "flat_top")
        for (int i = 0; i < n; ++i)
        {
            const double a = juce::MathConstants<double>::twoPi * i / (n - 1);
            window[(size_t) i] = 1.0 - 1.93 * std::cos (a) + 1.29 * std::cos (2 * a) - 0.388 * std::cos (3 * a)
                                 + 0.028 * std::cos (4 * a);
        }
    else
    {
        windowingFunction = "Hann";
        for (int i = 0; i < n; ++i)
            window[(size_t) i] = 0.5 - 0.5 * std::cos (i * 6.283185005187988 / n);
    }
    // This bell weights neighbouring bins in smoothChunk and stays the same whichever analysis
    // window was chosen.
    smoothingKernel.assign ((size_t) n, 0.0);
    for (int i = 0; i < n; ++i)
        smoothingKernel[(size_t) i] = 0.5 - 0.5 * std::cos (i * 6.283185307179586 / n);
    fft = std::make_unique<realFft<double>> (n);
    smoothedMagnitudes.assign ((size_t) n / 2, 0.0);
    spectrum.assign ((size_t) n / 2, 0.0);
    recorder.assign ((size_t) n, 0.0);
}

// Does real work only when the recorder is full: the mean absolute level then decides whether the
// chunk is kept. The size check also turns samples away after a loaded profile has changed
// chunkSize without resizing the recorder.
void frequencyprofile::addSample (double x)
{
    const int n = chunkSize;
    if (n <= 0 || recorder.size() != (size_t) n)
        return;
    // A single NaN would make the mean NaN and fail both gate comparisons, losing the whole chunk,
    // so non-finite samples are stored as silence.
    recorder[(size_t) writePosition] = std::isfinite (x) ? x : 0.0;
    if (++writePosition < n)
        return;
    writePosition = 0;
    double sum = 0.0;
    for (const double v : recorder)
        sum += std::abs (v);
    const double mean = sum / n;
    const juce::ScopedLock sl (lock);
    // A loud chunk is also dropped when maxChunks is reached or, in reserved mode, when the spares
    // run out; lastChunkQuiet then keeps its value, because loudness was not the reason.
    if (mean >= chunkGate && (int) chunks.size() < maxChunks && (! reservedOnly || ! spareChunks.empty()))
    {
        std::unique_ptr<chunkentry> entry;
        if (reservedOnly)
        {
            entry = std::move (spareChunks.back());
            spareChunks.pop_back();
            // Copies into memory the spare already owns; assigning a new vector here could
            // allocate on the recording thread.
            std::copy (recorder.begin(), recorder.end(), entry->samples.begin());
        }
        else
        {
            entry = std::make_unique<chunkentry>();
            entry->samples = recorder;
        }
        chunks.push_back (std::move (entry));
        ++chunkCount;
        levelSum += mean;
        lastChunkQuiet = false;
    }
    else if (mean < chunkGate)
        lastChunkQuiet = true;
}

// Allocates count chunks in total, counting those already recorded, and switches addSample to
// spares only. Capacity for the list itself is reserved too, so that push_back need not
// reallocate.
void frequencyprofile::reserveChunks (int count)
{
    const juce::ScopedLock sl (lock);
    count = std::clamp (count, 0, maxChunks);
    if (chunkSize <= 0)
        return;
    chunks.reserve ((size_t) count);
    spareChunks.reserve ((size_t) count);
    while ((int) (spareChunks.size() + chunks.size()) < count)
    {
        auto entry = std::make_unique<chunkentry>();
        entry->samples.assign ((size_t) chunkSize, 0.0);
        spareChunks.push_back (std::move (entry));
    }
    reservedOnly = true;
}

// Cleared chunks are freed and do not return to the spares, so a reserved profile needs
// reserveChunks again to regain its full length. A partly filled recorder is kept.
void frequencyprofile::clearChunks()
{
    const juce::ScopedLock sl (lock);
    chunks.clear();
    lastChunkQuiet = false;
    levelSum = 0.0;
    chunkCount = 0;
}

// Holds the lock throughout, so a thread that completes a chunk in the meantime waits in
// addSample.
void frequencyprofile::analyzeChunks()
{
    const juce::ScopedLock sl (lock);
    const int n = chunkSize;
    const int k = n / 2;
    if (n <= 0 || fft == nullptr)
        return;
    std::vector<double> a ((size_t) n), b ((size_t) n);
    for (auto& entry : chunks)
    {
        for (int i = 0; i < n; ++i)
            a[(size_t) i] = entry->samples[(size_t) i] * window[(size_t) i];
        fft->forwardPacked (a.data(), b.data());
        entry->magnitudes.assign ((size_t) k, 0.0);
        entry->magnitudes[0] = std::abs (b[0]);
        // In the packed transform the real part of bin j is at j and the imaginary part at k + j;
        // bin 0 has only a real part.
        for (int j = 1; j < k; ++j)
            entry->magnitudes[(size_t) j] = std::sqrt (b[(size_t) j] * b[(size_t) j] + b[(size_t) (k + j)] * b[(size_t) (k + j)]);
        if (perChunkSmoothing)
            smoothChunk (entry->magnitudes);
    }
    if ((int) spectrum.size() < k)
        spectrum.resize ((size_t) k);
    std::fill (spectrum.begin(), spectrum.end(), 0.0);
    // The mean is taken over magnitudes, not powers. Without chunks the curve becomes a flat 1.0
    // rather than zeros.
    if (! chunks.empty())
    {
        for (auto& entry : chunks)
            for (int j = 0; j < k; ++j)
                spectrum[(size_t) j] += entry->magnitudes[(size_t) j];
        const double scale = 1.0 / (double) chunks.size();
        for (auto& v : spectrum)
            v *= scale;
    }
    else
        std::fill (spectrum.begin(), spectrum.end(), 1.0);
    id = nextUniqueId();
    if (smoothing5Hz > 0.0 && smoothing100Hz > 0.0 && smoothing5kHz > 0.0)
        smoothDecibels();
}

// Replaces each bin by a weighted mean whose width grows with frequency. Results go to
// smoothedMagnitudes first, so that later bins still read unsmoothed neighbours.
void frequencyprofile::smoothChunk (std::vector<double>& mag)
{
    const int n = chunkSize;
    const int k = n / 2;
    int dcWidth = 1;
    if (sampleRate != 0.0)
    {
        const int o = (int) (smoothingDcHz * n / sampleRate);
        dcWidth = o > 0 ? std::min (o, k) : 1;
    }
    const double x0 = lowerSmoothingBin, y0 = lowerSmoothingValue, x1 = upperSmoothingBin, y1 = upperSmoothingValue;
    for (int m = 0; m < k; ++m)
    {
        double v;
        // The divisor v is constant outside the two limit bins and linear between them: with 4 at
        // bin 10 and 8 at bin 30, bin 20 gets 6. The second branch does the same for limits in
        // reverse order.
        if (x0 <= x1)
            v = m <= x0 ? y0 : (m >= x1 ? y1 : y0 * (x1 - m) / (x1 - x0) + y1 * (m - x0) / (x1 - x0));
        else
            v = m >= x0 ? y0 : (m <= x1 ? y1 : y0 * (x1 - m) / (x1 - x0) + y1 * (m - x0) / (x1 - x0));
        // A larger v means less smoothing: bin 100 with v = 10 and dcWidth 1 gives width 11,
        // reaching from bin 95 to 106. At the minimum of 2 the outer weights are practically zero
        // and the bin hardly changes.
        const int width = std::max (2, (int) (m / v + dcWidth));
        double p = 0.0, weightSum = 0.0, sum = 0.0;
        const double stepP = (double) (n - 1) / width;
        for (int j = 0; j <= width; ++j, p += stepP)
        {
            const int bin = m - width / 2 + j;
            if (bin < 0 || bin >= k)
                continue;
            const double w = smoothingKernel[(size_t) std::clamp ((int) p, 0, n - 1)];
            weightSum += w;
            sum += w * mag[(size_t) bin];
        }
        // Dividing by the weights actually used keeps the level right near both ends, where part
        // of the bell falls outside the spectrum.
        smoothedMagnitudes[(size_t) m] = weightSum > 0.0 ? sum / weightSum : mag[(size_t) m];
    }
    std::copy (smoothedMagnitudes.begin(), smoothedMagnitudes.begin() + k, mag.begin());
}

// Runs a moving average over decibels, which is a geometric mean of the magnitudes. The half width
// d grows or shrinks geometrically up to 100 Hz, at another rate up to 5 kHz, and then stays
// constant.
void frequencyprofile::smoothDecibels()
{
    const int n = chunkSize;
    const int k = n / 2;
    int k100 = 1, k5000 = 1;
    if (sampleRate != 0.0)
    {
        k100 = std::clamp ((int) (100.0 * n / sampleRate), 1, k);
        k5000 = std::clamp ((int) (5000.0 * n / sampleRate), 1, k);
    }
    const double r = std::pow (smoothing100Hz / smoothing5Hz, 1.0 / k100);
    const double q = k5000 > k100 ? std::pow (smoothing5kHz / smoothing100Hz, 1.0 / (k5000 - k100)) : 1.0;
    double d = 44100.0 * smoothing5Hz / sampleRate;
    std::vector<double> db ((size_t) k);
    for (int j = 0; j < k; ++j)
        db[(size_t) j] = toDb (spectrum[(size_t) j]);
    std::vector<double> out ((size_t) k);
    for (int i = 0; i < k; ++i)
    {
        // The upper end is exclusive: i = 10 with d = 2.5 averages bins 7 to 11.
        const int hi = (int) std::min<double> (k, std::trunc (i + d));
        int lo = (int) std::trunc (i - d);
        if (lo < 1)
            lo = 0;
        double g;
        if (lo >= hi)
            g = db[(size_t) std::min (lo, k - 1)];
        else
        {
            double sum = 0.0;
            bool minusInfinity = false;
            for (int j = lo; j < hi; ++j)
            {
                // One silent bin makes the whole average silent; summing lowestFloat itself would
                // swamp the other values.
                if (db[(size_t) j] == lowestFloat)
                    minusInfinity = true;
                sum += db[(size_t) j] == lowestFloat ? 0.0 : db[(size_t) j];
            }
            g = minusInfinity ? lowestFloat : sum / (hi - lo);
        }
        out[(size_t) i] = fromDb (g);
        if (i <= k5000)
            d *= i <= k100 ? r : q;
    }
    spectrum = std::move (out);
}

// Prefers a ".tmxprofile" with the same stem over the audio file, looking in the data folder
// before the path as given. Failure clears filePath, so a later analyze does not try the file
// again.
bool frequencyprofile::readTargetFile (bool editor, bool reportMissing)
{
    const int dot = filePath.lastIndexOfChar ('.');
    const auto stem = dot >= 0 ? filePath.substring (0, dot) : filePath;
    audioFileSource profileSource;
    bool found = profileSource.open (dataFolderPath() + "/" + stem + ".tmxprofile");
    if (! found)
    {
        profileSource.archive.reset();
        found = profileSource.open (stem + ".tmxprofile");
    }
    if (found)
    {
        double rate = 0.0;
        std::vector<double> values;
        if (readTmxProfile (*profileSource.stream, rate, values, editor, filePath) && ! values.empty())
        {
            sampleRate = rate;
            spectrum = std::move (values);
            chunkSize = 2 * (int) spectrum.size();
            analysed = true;
            return true;
        }
        // A profile that exists but cannot be read ends the attempt; the audio file is not tried
        // in its place.
        showNotificationMessage (editor, "Error while loading target profile. File may be corrupt.",
                                 "Notification message");
        filePath.clear();
        return false;
    }
    std::vector<float> left, right;
    // The first attempt passes false for reporting, since a file absent from the data folder may
    // still be found by its own path.
    int count = loadAudioFile (dataFolderPath() + "/" + filePath, left, right, sampleRate, true, 60000, editor, false,
                               true);
    if (count <= 0)
        count = loadAudioFile (filePath, left, right, sampleRate, true, 60000, editor, reportMissing, true);
    if (count <= 0)
    {
        filePath.clear();
        return false;
    }
    // Only the left channel counts, and only whole chunks: 10000 samples with a chunk size of 4096
    // give two chunks, and 1808 samples stay in the recorder.
    for (int i = 0; i < count; ++i)
        addSample (left[(size_t) i]);
    analyzeChunks();
    return true;
}

// Does nothing once analysed is set, so chunks added afterwards do not change the spectrum while
// it stays set. Audio from filePath joins the chunks already recorded, whereas a profile file
// replaces their spectrum.
void frequencyprofile::analyze (bool editor, double fillValue, bool reportMissing)
{
    if (analysed)
        return;
    bool done = false, failed = false;
    if (! chunks.empty())
    {
        analyzeChunks();
        done = true;
    }
    if (filePath.isNotEmpty())
    {
        if (readTargetFile (editor, reportMissing))
            done = true;
        else
            failed = true;
        if (analysed)
            return;
    }
    // A failed file outweighs recorded chunks: the curve becomes fillValue and analysed stays
    // false, so the next call starts again.
    if (failed || ! done)
    {
        analysed = false;
        id = nextUniqueId();
        std::fill (spectrum.begin(), spectrum.end(), fillValue);
        return;
    }
    analysed = true;
}

// Returns a copy holding only the spectrum, without chunks, fitted to another rate and size. The
// stretch depends on the rates alone; newChunkSize just sets the final length. No lock is taken,
// so no analysis may run on this profile meanwhile.
std::unique_ptr<frequencyprofile> frequencyprofile::resampledTo (double newRate, int newChunkSize) const
{
    const int k = chunkSize / 2;
    const std::vector<double> src (spectrum.begin(), spectrum.begin() + std::min<size_t> ((size_t) std::max (k, 0), spectrum.size()));
    const int available = (int) src.size();
    const float a = static_cast<float> (newRate), b = static_cast<float> (sampleRate);
    std::vector<double> values;
    if (a == b)
        values = src;
    else if (available > 0 && a > 0.0f && b > 0.0f)
    {
        const float r = b / a;
        const float product = static_cast<float> (k) * r;
        const int m = product > 0.0f ? (int) std::min (product, 1.0e8f) : 0;
        const float step = 1.0f / r;
        values.resize ((size_t) m);
        auto y = [&] (long long index) { return src[(size_t) std::clamp<long long> (index, 0, available - 1)]; };
        for (int i = 0; i < m; ++i)
        {
            // Finds the old bin for new bin i: from 44100 to 88200 Hz the step is 2, so 2048 bins
            // become 1024.
            const double p = static_cast<double> (static_cast<float> (i) * step);
            const double g = std::floor (p);
            const auto gi = (long long) g;
            values[(size_t) i] = jsimpleresample<double>::interpolate (y (gi - 2), y (gi - 1), y (gi), y (gi + 1),
                                                                       y (gi + 2), y (gi + 3), p - g);
        }
    }
    const int f = std::max (newChunkSize, 0) / 2;
    const int m = (int) values.size();
    if (m > f)
        values.resize ((size_t) f);
    else if (m < f)
    {
        double top = 0.0;
        // Missing upper bins get the mean of the last tenth: with 1024 values, bins 921 to 1023
        // supply the level. An empty spectrum is filled with 1.0.
        const int from = (int) (0.9 * m);
        for (int i = from; i < m; ++i)
            top += values[(size_t) i];
        top = m > from ? top / (m - from) : 1.0;
        values.resize ((size_t) f, top);
    }
    std::unique_ptr<frequencyprofile> p (new frequencyprofile());
    p->id = nextUniqueId();
    p->sampleRate = newRate;
    p->spectrum = std::move (values);
    p->chunkSize = 2 * (int) p->spectrum.size();
    // Marks the copy as finished, so that analyze leaves it alone although it carries a filePath.
    p->analysed = true;
    p->filePath = filePath;
    p->settingsName = settingsName;
    return p;
}
} // namespace tubeforge::tonematch
