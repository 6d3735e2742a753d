#pragma once
// "exciter_circuit": the exciter, an all-pass chain designed for a reduced rate.

#include "circuits/effects/fx/interleavedblockpath.h"
#include "circuits/effects/fx/reducedratequeue.h"

#include <array>
#include <vector>

namespace tubeforge::fx
{
// The exciter's all-pass chain: a first-order all-pass at pole 0.9025 and a series of second-order all-pass pairs
// placed along the frequency axis by the amount's target curve. Magnitude 1 at every frequency.
template <typename T>
struct allpassChain
{
    struct section
    {
        bool firstOrder = false;
        T c0 = T (0), c1 = T (0), c2 = T (0), c3 = T (0);
    };
    struct history
    {
        T x1 = T (0), x2 = T (0), y1 = T (0), y2 = T (0);
    };

    static constexpr int maxPairs = 256;

    std::vector<section> sections;
    std::vector<history> state;  // each section's lanes side by side
    int lanes = 2;
    double designGain = 1.0;

    // Designs for a reduced rate and the curve factor `amount` (see the .cpp for the walk), with a state for each of
    // `laneCount` signals run through it.
    void design (double rate, double amount, int laneCount = 2);
    T run (T s, int lane) noexcept;
    void clear() noexcept;
};

template <typename T>
class exciter_circuit : public fxCircuit<T>
{
public:
    using fxCircuit<T>::fxCircuit;

    void declareParameters() override;
    void prepare() override;
    int parameterChanged (const juce::String& name, const juce::var& value) override;
    void processMono() override;
    void processStereo() override;

    double reducedRate = 0.0;
    // The chain at the reduced rate's response, run at the full rate on interleaved lanes (nothing folds).
    interleavedBlockPath<T> queue;
    ellipticLowPassFilter monoLowPass { 1 };
    ellipticLowPassFilter stereoLowPass { 2 };
    allpassChain<T> chain;

private:
    // One value of channel ch on a lane: the all-pass chain at its design gain.
    T excite (T mean, int lane, int ch) noexcept
    {
        return static_cast<T> (static_cast<double> (chain.run (mean, 2 * lane + ch)) * chain.designGain);
    }
    pinNames pins { *this, { "In" }, { "Out" } };
};
} // namespace tubeforge::fx
