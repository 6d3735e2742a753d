#pragma once
// One analysed spectrum of tone matching: the long-term average magnitude spectrum of an instrument, a whole preset
// or a reference recording. Filled by recording (addSample, one sample at a time; every full chunk loud enough is
// kept), from a target file (an audio file or a ".tmxprofile" file, read by analyze), or by re-deriving another
// profile for another rate and size (resampledTo). Bin k stands for k x sampleRate / chunkSize.

#include "circuits/digital/fft.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace tubeforge::tonematch
{
class frequencyprofile
{
public:
    struct chunkentry
    {
        std::vector<double> samples;     // N
        std::vector<double> magnitudes;  // N/2 once analysed
    };

    frequencyprofile (const juce::String& settingsName, double sampleRate);
    ~frequencyprofile();
    frequencyprofile (const frequencyprofile&) = delete;
    frequencyprofile& operator= (const frequencyprofile&) = delete;

    void initAnalysis();
    void addSample (double x);
    // Keeps `count` empty chunks ready, so that a capture on the audio thread never allocates: once a capture has
    // reserved chunks, a full chunk is kept only while a reserved one is left.
    void reserveChunks (int count);
    void clearChunks();
    // Finishes the analysis from what the profile holds (chunks, else the target file); a profile left without data
    // gets fillValue in every bin and stays unanalysed. `editor`: messages go to the editor.
    void analyze (bool editor, double fillValue, bool reportMissing);
    void analyzeChunks();
    // A new, analysed profile for another rate and analysis size.
    std::unique_ptr<frequencyprofile> resampledTo (double newRate, int newChunkSize) const;

    // The mean |x| a chunk needs to be kept: -36 dB.
    static constexpr double defaultChunkGate = 0.015623721982074816;

    int writePosition = 0;
    juce::CriticalSection lock;
    std::vector<std::unique_ptr<chunkentry>> chunks;
    std::vector<std::unique_ptr<chunkentry>> spareChunks;
    bool reservedOnly = false;
    bool lastChunkQuiet = false;
    int chunkSize = 0;
    double sampleRate = 0.0;
    double lowerSmoothingBin = 0.0, lowerSmoothingValue = 0.0, upperSmoothingBin = 0.0, upperSmoothingValue = 0.0;
    bool analysed = false;
    double levelSum = 0.0;
    int chunkCount = 0;
    std::vector<double> spectrum;
    std::vector<double> recorder;
    std::vector<double> smoothedMagnitudes;
    std::vector<double> window;
    std::vector<double> smoothingKernel;
    std::unique_ptr<realFft<double>> fft;
    juce::String filePath;
    int id = 0;
    double recordSeconds = 10.0;
    double chunkGate = defaultChunkGate;

    int smoothingParameter = 40, smoothingParameterUpper = 40, smoothingDcHz = 30;
    bool perChunkSmoothing = false;
    int lowerSmoothingHz = 2000, upperSmoothingHz = 5000;
    juce::String windowingFunction;
    double smoothing5Hz = 0.0, smoothing100Hz = 0.0, smoothing5kHz = 0.0;
    juce::String settingsName;

    // A chunk of one profile is capped in the number of chunks it keeps (an hour at 48 kHz and N = 16384), so that a
    // capture left running cannot take all memory.
    static constexpr int maxChunks = 10800;

private:
    frequencyprofile() = default;
    void smoothChunk (std::vector<double>& mag);
    void smoothDecibels();
    bool readTargetFile (bool editor, bool reportMissing);
};

// The system's decibels: 8.656 ln(x), the lowest float for x <= 0.
double toDb (double x) noexcept;
double fromDb (double dB) noexcept;
constexpr double lowestFloat = -3.4028234663852886e38;
} // namespace tubeforge::tonematch
