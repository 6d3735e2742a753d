#pragma once
// Optical (LDR) compressor cores. A light-dependent resistor is lit by a detector signal: light pulls its resistance
// down, and in the dark it climbs back along a measured recovery curve. Tables derived from that curve turn the
// resistance into gains. The cores are plain single-precision classes owned by value: the engine's global output
// compressor and the optical compressor circuits hold them.

#include "circuits/effects/dynamics/kernels.h"

#include <atomic>

namespace tubeforge
{
// The LDR's recovery in the dark: 24 rows of (time in ms, attenuation in dB against a 6400 ohm divider).
struct ldrRecoveryCurve
{
    static constexpr int rows = 24;
    static const double milliseconds[rows];
    static const double decibels[rows];
};

// The recovery curve sampled for one sample rate: per row the LDR resistance (ascending), its rise per sample in
// the dark, the audio gain of the divider the LDR sits in, and the same gain with a resistance added in series
// (the detector gain of the compressor cores, the limit-mode gain of the optical cell).
template <typename T>
struct ldrTable
{
    static constexpr int capacity = 32;

    struct values
    {
        T rise, audio, series;
    };

    int rows = 0;
    T resistance[capacity] {};
    T rise[capacity] {};
    T audioGain[capacity] {};
    T seriesGain[capacity] {};

    // Builds the 24 rows at sample rate fs. Resistances are scaled by ohmScale; seriesOhm is added to the LDR for
    // the series-gain column. withGains false leaves the gain columns out.
    void build (double fs, double ohmScale, T seriesOhm, bool withGains);

    // Linear interpolation of all columns at resistance r; the end rows hold outside the table.
    values lookup (T r) const noexcept;
    T lookupRise (T r) const noexcept;

    // Audio gain of the divider for an LDR resistance (the formula behind the gain columns).
    static T dividerGain (T ldrOhm) noexcept;

private:
    // Row index m and weight w of the interpolation col[m-1] w + col[m] (1 - w); w < 0 means "row m alone".
    int locate (T r, float& w) const noexcept;
    T interpolate (const T* column, int m, float w) const noexcept;
};

extern template struct ldrTable<float>;
extern template struct ldrTable<double>;

// Light produced per unit of detector signal.
constexpr double ldrLightScale = 0.0003124789921061165;

// Feedback LDR compressor: the detector listens to the previous sample (high-pass "bass" filter, rectifier,
// low-pass "attack" filter) and lights the LDR; the LDR's resistance gives the audio gain and the detector gain.
// Each channel has its own LDR and filter histories.
class simpleOptoCompressor
{
public:
    simpleOptoCompressor();
    virtual ~simpleOptoCompressor() = default;
    simpleOptoCompressor (const simpleOptoCompressor&) = delete;
    simpleOptoCompressor& operator= (const simpleOptoCompressor&) = delete;

    // Full set-up at a sample rate: filters designed, both LDRs dark (1e7 ohm), table built, settings applied and
    // the output-gain smoother started at its target.
    virtual void prepare (float sampleRate, bool enabled, float thresholdLin01, float gainDb, float amountLin01,
                          float bassHz, float attackMs);

    // In place; nothing while disabled. The left block runs first, then the right one when channels is 2.
    void processBlock (float* left, float* right, int count, int channels) noexcept;
    // One sample of one channel (0 or 1); does not consult the enabled flag.
    float processSample (float x, int channel) noexcept;

    void setThresholdLin01 (float threshold) noexcept { thresholdLin = threshold; }
    void setGainDb (float gainDb) noexcept;
    void setAmountLin01 (float amount);
    void setBassHz (float hz);
    void setAttackMs (float ms);
    void setEnabled (bool on) noexcept { enabled = on; }
    bool isEnabled() const noexcept { return enabled; }

    // Present gain reduction in dB (positive when reducing); 0 while disabled.
    float getCompressionDb() const noexcept;

    // Returns every filter to its constructed state (the owners' tear-down; safe to call more than once).
    void destroyFilters();

    // Read access for owners, tests and tools.
    const ldrTable<float>& getTable() const noexcept { return table; }
    double getLdrResistance (int channel) const noexcept { return ldrOhm[channel & 1]; }
    float getSampleRate() const noexcept { return sampleRate; }
    float getOutputGain() const noexcept { return outputGain; }

protected:
    // Detector of one channel: bass high-pass on scale x drive, rectifier, attack low-pass, light (at most 0.99).
    float detectorLight (float scale, int ch) noexcept;
    // Light pulls the resistance down; the dark lets it rise along the curve.
    void ldrStep (int ch, float light, float rise) noexcept
    {
        ldrOhm[ch] = ldrOhm[ch] * (1.0 - (double) light) + (double) (recoverySpeed * rise);
    }

    ldrTable<float> table;
    genfilter<float> attackFilter;
    genfilter<float> gainSmoother;
    double ldrOhm[2] { 1.0e7, 1.0e7 };
    float recoverySpeed = 3.0f;
    std::atomic<float> meterGain { 1.0f };
    float thresholdLin = 0.0f;
    float outputGain = 1.0f;
    bool enabled = false;
    float sampleRate = 44100.0f;
    genfilter<float> bassFilter;
    float drive[2] { 0.0f, 0.0f };
};

// The colouring variant: the detector runs harder and by the square of the threshold, the threshold also sets a
// makeup gain, and the output blends a clean path with a coloured body path and a bright transient path.
class simpleOptoCompressor2 : public simpleOptoCompressor
{
public:
    simpleOptoCompressor2();

    void prepare (float sampleRate, bool enabled, float thresholdLin01, float gainDb, float amountLin01,
                  float bassHz, float attackMs) override;
    float processSample (float x, int channel) noexcept;

    // Makeup gain 16 t - 6 dB.
    void setThresholdMakeup (float thresholdLin01) noexcept;
    // Follower (slow copy of the audio gain) at 1000 / clamp(2 ms, 1, 1000) Hz.
    void setFollowerAttackMs (float attackMs);
    void destroyFilters();

    float getMakeupGain() const noexcept { return makeupGain; }

private:
    genfilter<float> followerFilter;
    genfilter<float> brightFilter;
    genfilter<float> bodyShelf;
    genfilter<float> bodyLowPass;
    genfilter<float> bodyPeak;
    genfilter<float> cleanHighPass;
    genfilter<float> cleanLowPass;
    // The clean path runs its high-pass twice; the second run has its own history.
    genfilter<float> cleanHighPassSecond;
    float makeupGain = 1.0f;
};

// The tone-shaped variant: a high shelf at 1600 Hz of 12 t dB and a first-order low-pass at 8000 - 4000 t Hz follow
// the compressor, t being the threshold.
class simpleOptoCompressor3 : public simpleOptoCompressor
{
public:
    simpleOptoCompressor3() = default;

    void prepare (float sampleRate, bool enabled, float thresholdLin01, float gainDb, float amountLin01,
                  float bassHz, float attackMs) override;
    float processSample (float x, int channel) noexcept;
    void setThresholdTone (float thresholdLin01);
    void destroyFilters();

    const genfilter<float>& getToneShelf() const noexcept { return toneShelf; }
    const genfilter<float>& getToneLowPass() const noexcept { return toneLowPass; }

private:
    genfilter<float> toneShelf;
    genfilter<float> toneLowPass;
};

// An op-amp gain stage whose feedback is an LDR in parallel with a gain resistor; the LDR is lit by a control
// signal passed in with every sample. Gain = 1 + (LDR || gain resistor) / input-leg resistor.
class flatOptoCompressor
{
public:
    // Largest gain the stage can reach (+60 dB): a nearly shorted input leg cannot make it explode.
    static constexpr double maxStageGain = 1000.0;

    flatOptoCompressor() = default;
    virtual ~flatOptoCompressor() = default;

    virtual void prepare (float sampleRate, bool enabled, float compressorLin01, float gainLin01, float ldrSpeedCoeff,
                          float ldrOhmCoeff, float ldrLuminosityCoeff, float opampGainOhm, float opampCompressorOhm);

    // One sample of one channel. The two shared setting ramps advance on channel 0 calls, so once per sample in
    // mono and once per frame in stereo (call channel 0 first).
    float processSample (float audio, float control, int channel) noexcept;

    void setCompressorLin01 (float v) noexcept;
    void setGainLin01 (float v) noexcept;
    void setLDRSpeedCoeff (float v) noexcept { recoverySpeed = 3.0f * v; }
    void setLDRLuminosityCoeff (float v) noexcept { luminosity = v; }

    double getLdrResistance (int channel) const noexcept { return ldrOhm[channel & 1]; }
    const dynamics::linearRamp& getCompressorRamp() const noexcept { return compressorRamp; }
    const dynamics::linearRamp& getGainRamp() const noexcept { return gainRamp; }
    const ldrTable<float>& getTable() const noexcept { return table; }

private:
    float compressorTarget (float v) const noexcept;
    float gainTarget (float v) const noexcept;

    ldrTable<float> table;
    float luminosity = 1.0f;
    double ldrOhm[2] { 1.0e7, 1.0e7 };
    float recoverySpeed = 3.0f;
    bool enabled = false;
    float sampleRate = 44100.0f;
    float opampGainOhm = 0.0f;
    float opampCompressorOhm = 0.0f;
    dynamics::linearRamp compressorRamp;
    dynamics::linearRamp gainRamp;
};
} // namespace tubeforge
