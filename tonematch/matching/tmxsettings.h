#pragma once
// The tone-matching settings file "tmx.xml" of the data folder: one section per tone-matching unit ("output_options",
// "input_options", "amp_profiler", "tmx2_rack"), read afresh at every use and never written. A missing file, a parse
// error, another root tag or a missing section give the built-in defaults, silently.

#include <juce_core/juce_core.h>

#include <memory>

namespace tubeforge::tonematch
{
// The unit's section of tmx.xml, or null.
std::unique_ptr<juce::XmlElement> readSettingsSection (const juce::String& unitName);

// How a profile is analysed.
struct analysisSettings
{
    int smoothingParameter = 40;
    int smoothingParameterUpper = 40;
    int smoothingDcHz = 30;
    bool perChunkSmoothing = false;
    int lowerSmoothingHz = 2000;
    int upperSmoothingHz = 5000;
    double smoothing5Hz = 0.0;
    double smoothing100Hz = 0.0;
    double smoothing5kHz = 0.0;
    juce::String windowingFunction;
    int chunkSize = 16384;  // N: a power of two from 128 to 131072
};

// The analysis settings of a unit at a sample rate (the defaults when there is no section: smoothing 40, N 16384).
analysisSettings readAnalysisSettings (const juce::String& unitName, double sampleRate);

// The analysis size for an "AnalyzisChunkSize" value at a sample rate: doubled above 97 kHz and again above 193 kHz,
// limited to 128 .. 131072, 16384 when not a power of two.
int analysisChunkSize (int requested, double sampleRate);

// How a matching filter shapes its correction.
struct responseSettings
{
    bool normalizeIR = false;
    bool perceptualNormalization = true;
    int lowerPowerClipHz = 0;
    int upperPowerClipHz = 0;
    bool extremePowerDamping = false;
    double extremePowerDampingThresholdDb = 20.0;
};

responseSettings readResponseSettings (const juce::String& unitName);

// The attribute readers of the file: an int is leading blanks, a sign and digits; a bool is true when its first
// character after blanks is 1, t, T, y or Y.
int settingInt (const juce::String& text);
bool settingBool (const juce::String& text);
} // namespace tubeforge::tonematch
