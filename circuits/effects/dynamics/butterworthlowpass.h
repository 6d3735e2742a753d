#pragma once
// The Butterworth low-pass design of the envelope follower: an analog Butterworth prototype (poles on the unit
// circle, zeros at infinity), mapped by the bilinear transform with pre-warping and realised as a cascade of
// direct-form II biquads normalised to unity gain at DC.

#include "framework/filterdesign.h"

namespace tubeforge
{
// The analog prototype of order up to 4; the poles are placed only when the order changes.
struct butterworthPrototype
{
    static constexpr int maxPoles = 4;

    poleZeroLayout analog;
    poleZeroPair storage[maxPoles / 2] {};
    int order = -1; // cached order, -1 = none designed

    butterworthPrototype() { analog.attachStorage (maxPoles, storage); }
    butterworthPrototype (const butterworthPrototype&) = delete;
    butterworthPrototype& operator= (const butterworthPrototype&) = delete;

    void design (int order);
};

class butterworthLowPassFilter
{
public:
    static constexpr int maxOrder = butterworthPrototype::maxPoles;

    butterworthLowPassFilter() noexcept;
    butterworthLowPassFilter (const butterworthLowPassFilter&) = delete;
    butterworthLowPassFilter& operator= (const butterworthLowPassFilter&) = delete;

    // Designs the low-pass (order 1 to 4). The cut-off is kept between 0.1 Hz and 0.49 x the sample rate. The
    // stage states and the denormal offset run on: a new design never clears the signal's history.
    void setup (int order, double sampleRate, double cutoffHz) noexcept;

    // One sample; the alternating 1e-8 offset is added at the cascade's input.
    double process (double x) noexcept { return cascade.step (state, x); }

    // The designed response at w radians per sample.
    complexd response (double w) const noexcept { return cascade.response (w); }
    int getStageCount() const noexcept { return cascade.stageCount; }

private:
    iirCascade cascade;
    poleZeroLayout digital;
    butterworthPrototype prototype;
    biquadStage stageStorage[maxOrder / 2] {};
    poleZeroPair digitalStorage[maxOrder / 2] {};
    iirCascadeState state;
};
} // namespace tubeforge
