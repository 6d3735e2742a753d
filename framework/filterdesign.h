#pragma once
// Elliptic (Cauer) and Chebyshev type I recursive filters: analog prototype as poles and zeros, bilinear mapping
// with pre-warping, cascade of second-order sections in direct form II, normalised at DC (high-pass: at half the
// sample rate). The prototype is cached in the filter object; a new rate or cut-off only repeats the mapping.

#include <array>
#include <complex>

namespace tubeforge
{
using complexd = std::complex<double>;

// (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2); a0 is 1 after every design.
struct biquadStage
{
    double a0 = 1.0, a1 = 0.0, a2 = 0.0, b1 = 0.0, b2 = 0.0, b0 = 1.0;

    void applyScale (double scale) noexcept;
    void setOnePole (complexd pole, complexd zero) noexcept;
    void setTwoPole (complexd pole1, complexd zero1, complexd pole2, complexd zero2) noexcept;
    // The complex response at w radians per sample.
    complexd response (double w) const noexcept;
};

// One pole pair with its zero pair; a single real pole with its single zero when pole2 and zero2 are both 0.
struct poleZeroPair
{
    complexd pole1, pole2, zero1, zero2;

    bool isSingle() const noexcept { return pole2 == complexd() && zero2 == complexd(); }
};

// Poles and zeros with their normalisation (frequency 0 = DC; radians per sample in a digital layout). Zeros at
// infinity are (+infinity, 0). Storage is owned by the enclosing object.
struct poleZeroLayout
{
    int poleCount = 0;
    int capacity = 0;  // poles
    poleZeroPair* pairs = nullptr;
    double normalFrequency = 0.0;
    double normalGain = 1.0;

    void attachStorage (int capacityPoles, poleZeroPair* storage) noexcept;
    void clear() noexcept { poleCount = 0; }
    int pairCount() const noexcept { return (poleCount + 1) / 2; }
    // Appends a conjugate pair (two poles) or a single real pole with its zero.
    void addConjugatePairs (complexd pole, complexd zero) noexcept;
    void addSingle (complexd pole, complexd zero) noexcept;
};

// The run state of one channel: the alternating denormal offset and one {s1, s2} per stage.
struct channelState
{
    static constexpr int maxStages = 8;

    double offset = 1e-8;
    std::array<std::array<double, 2>, maxStages> stages {};

    void clear() noexcept
    {
        offset = 1e-8;
        for (auto& s : stages)
            s = { 0.0, 0.0 };
    }
};

// The name other layers use for a channel's run state.
using iirCascadeState = channelState;

struct iirCascade
{
    int stageCount = 0;
    int capacity = 0;
    biquadStage* stages = nullptr;

    void attachStorage (int capacityStages, biquadStage* storage) noexcept;
    // One stage per pair, then the gain normalisation on the first stage.
    void setLayout (const poleZeroLayout& digital) noexcept;
    // The complex response at w radians per sample.
    complexd response (double w) const noexcept;

    // One sample through the cascade: flips the channel's offset and adds it at the first stage's input. The first
    // stage runs even when the cascade is empty, so run only designed cascades.
    double step (channelState& state, double x) const noexcept
    {
        state.offset = -state.offset;
        double y = x + state.offset;
        int count = stageCount > 0 ? stageCount : 1;
        for (int i = 0; i < count; ++i)
        {
            const auto& c = stages[i];
            auto& s = state.stages[(size_t) i];
            // The history's shares are summed apart from the stage's input, so that one subtraction and one
            // multiply-add stand between a stage and the next.
            const double u = y - (c.a1 * s[0] + c.a2 * s[1]);
            y = c.b0 * u + (c.b1 * s[0] + c.b2 * s[1]);
            s[1] = s[0];
            s[0] = u;
        }
        return y;
    }
};

struct ellipticPrototype
{
    static constexpr int maxPoles = 16;

    poleZeroLayout analog;
    std::array<poleZeroPair, maxPoles / 2> storage {};
    int order = -1;  // design cache
    double rippleDb = 0.0;
    double rolloff = 0.0;
    int designCount = 0;  // how often the prototype was computed (for tests)

    ellipticPrototype() { analog.attachStorage (maxPoles, storage.data()); }
    ellipticPrototype (const ellipticPrototype&) = delete;
    ellipticPrototype& operator= (const ellipticPrototype&) = delete;

    // Computes the analog elliptic low-pass with pass-band edge 1 rad/s into `analog`.
    void design (int order, double rippleDb, double rolloff);
};

struct chebyshevPrototype
{
    static constexpr int maxPoles = 16;

    poleZeroLayout analog;
    std::array<poleZeroPair, maxPoles / 2> storage {};
    int order = -1;
    double rippleDb = 0.0;
    int designCount = 0;

    chebyshevPrototype() { analog.attachStorage (maxPoles, storage.data()); }
    chebyshevPrototype (const chebyshevPrototype&) = delete;
    chebyshevPrototype& operator= (const chebyshevPrototype&) = delete;

    void design (int order, double rippleDb);
};

// Low-pass mapping with normalised cut-off c = cut-off / sample rate (0 < c < 0.5).
void bilinearLowPass (double normalisedCutoff, poleZeroLayout& digital, const poleZeroLayout& analog) noexcept;
// High-pass mapping; the normalisation frequency becomes pi minus the analog one.
void bilinearHighPass (double normalisedCutoff, poleZeroLayout& digital, const poleZeroLayout& analog) noexcept;

// An elliptic low-pass of order up to 16 with one or two channel states.
class ellipticLowPassFilter
{
public:
    static constexpr int maxStages = 8;

    explicit ellipticLowPassFilter (int numChannels = 2) noexcept;
    ellipticLowPassFilter (const ellipticLowPassFilter&) = delete;
    ellipticLowPassFilter& operator= (const ellipticLowPassFilter&) = delete;

    // One sample on channel 0 or 1.
    double process (int channel, double x) noexcept { return cascade.step (channels[(size_t) channel], x); }
    void reset() noexcept;

    int getNumChannels() const noexcept { return numChannels; }

    iirCascade cascade;
    poleZeroLayout digital;
    ellipticPrototype prototype;
    std::array<channelState, 2> channels {};

private:
    int numChannels;
    std::array<biquadStage, maxStages> stageStorage {};
    std::array<poleZeroPair, maxStages> digitalStorage {};
};

// The storage-independent part of a Chebyshev filter; chebyshevFilter<> gives it storage.
class chebyshevFilterBase
{
public:
    chebyshevFilterBase (const chebyshevFilterBase&) = delete;
    chebyshevFilterBase& operator= (const chebyshevFilterBase&) = delete;
    virtual ~chebyshevFilterBase() = default;

    double process (int channel, double x) noexcept { return cascade.step (channelStates[channel], x); }
    void reset() noexcept;
    int getNumChannels() const noexcept { return numChannels; }
    channelState& channel (int index) noexcept { return channelStates[index]; }

    iirCascade cascade;
    poleZeroLayout digital;
    chebyshevPrototype prototype;

protected:
    chebyshevFilterBase (biquadStage* stages, int stageCapacity, poleZeroPair* pairs, int poleCapacity,
                         channelState* states, int channels) noexcept;

private:
    channelState* channelStates;
    int numChannels;
};

// A Chebyshev filter with room for Stages second-order stages (order up to 2 x Stages) and Channels channels.
template <int Stages, int Channels>
class chebyshevFilter : public chebyshevFilterBase
{
    static_assert (Stages >= 1 && Stages <= channelState::maxStages, "at most 8 stages");

public:
    chebyshevFilter() noexcept
        : chebyshevFilterBase (stageStorage.data(), Stages, pairStorage.data(), 2 * Stages, stateStorage.data(),
                               Channels)
    {
    }

private:
    std::array<biquadStage, Stages> stageStorage {};
    std::array<poleZeroPair, Stages> pairStorage {};
    std::array<channelState, Channels> stateStorage {};
};

// The Chebyshev filter of the resamplers: 4 stages (order up to 8), two channels.
using chebyshevLowPassFilter = chebyshevFilter<4, 2>;

// Designs and installs an elliptic low-pass (order <= 16, ripple in dB, rolloff sets the selectivity
// xi = 5 exp(rolloff - 1) + 1). The prototype is recomputed only when order, ripple or rolloff change. Channel
// states are kept.
void designEllipticLowPass (ellipticLowPassFilter& filter, int order, double sampleRate, double cutoffHz,
                            double rippleDb, double rolloff);

// Chebyshev type I low-pass and high-pass; the order must not exceed twice the filter's stage capacity.
void designChebyshevLowPass (chebyshevFilterBase& filter, int order, double sampleRate, double cutoffHz,
                             double rippleDb);
void designChebyshevHighPass (chebyshevFilterBase& filter, int order, double sampleRate, double cutoffHz,
                              double rippleDb);

// The elliptic selectivity (stop-band edge over pass-band edge) for a rolloff value.
double ellipticSelectivity (double rolloff) noexcept;
} // namespace tubeforge
