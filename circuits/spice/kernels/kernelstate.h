#pragma once
// kernelState<T>: everything a per-sample kernel of a netlist circuit reads and writes, and nothing else: the pins,
// the per-sample half of the two models (path filters, slew chains, clip level, transfer tables) and the
// circuit-level filters, gains, transformer and all-pass sweep. The netlist circuit derives from it and hands a
// kernel this state as its object, so the kernels never see the circuit class, its decks or its analyses.

#include "circuits/digital/genfilter.h"
#include "circuits/spice/kernels/platemeans.h"
#include "circuits/spice/tables/allpasssweep.h"
#include "circuits/spice/tables/alut.h"
#include "circuits/spice/tables/antiderivativememory.h"
#include "circuits/spice/tables/polefilter.h"
#include "circuits/spice/tables/slewlimiter.h"
#include "framework/halfband.h"
#include "framework/pins.h"

#include <array>
#include <limits>
#include <memory>
#include <type_traits>

namespace tubeforge
{
// The transfer paths in the order of a model's pathFilters.
enum modelPath
{
    pathFilterInA_OutA = 0,
    pathFilterInB_OutA,
    pathFilterInA_OutB,
    pathFilterInB_OutB,
    pathFilterOutA_OutC,
    pathFilterOutB_OutD,
    pathFilterOutA_OutE,
    pathFilterOutB_OutE,
    pathFilterInA_DcIn,
    pathFilterDcIn_DcOut,
    // An input that reaches the output behind the plate beside the plate (a feedback input into the divider the
    // coupling capacitor feeds): its share with the plate held, added after the plate's own OutA_OutC path.
    pathFilterInB_OutC,
    modelPathCount
};

using pathFilter = polefilter<double, 24>;

// The path filter of a float circuit: the same cascade, whose kernels take its output in float (the float step;
// every value a float kernel hands a path is a float, and every result it takes is rounded to float).
class floatPathFilter : public pathFilter
{
};

template <typename T>
using pathFilterOf = std::conditional_t<std::is_same_v<T, float>, floatPathFilter, pathFilter>;

// Clears both running histories of a path filter; its design and installed cascade stay.
inline void clearPathHistory (pathFilter& f)
{
    f.clearStates();
}

// A passive network the plate drives (a tone stack), as the kernel of a stage whose class carries it (the class
// option "plateload"): the network's capacitors in trapezoidal companion form at the kernel's rate, so that the
// current it takes from the plate is g0 v + sum(c J) for the plate voltage v and the companion sources J, which move
// on as J' = F J + d v. The plate is the stage's unloaded curve behind the output impedance the impedance tables give
// at the same drive (the plate's resistance there, cut off the plate resistor alone), solved against that current.
// count 0: no load.
struct plateLoadNetwork
{
    static constexpr int maxCapacitors = 12;
    int count = 0;
    double g0 = 0.0;
    double c[maxCapacitors] {};
    double d[maxCapacitors] {};
    double F[maxCapacitors][maxCapacitors] {};
    double state[2][maxCapacitors] {};
    // Per channel, the previous sample's drive (a stage that reads its plate as its mean over each step) and the share
    // of the next sample's plate its last step gave (a stage that reads it over the last two steps).
    double previousDrive[2] {};
    double carried[2] {};
    // Read through its antiderivative, the plate is its mean over the last two steps, weighed as a triangle about the
    // previous sample's drive (the class option "twostepmean"), where otherwise it is its mean over the last step.
    bool twoStepMean = false;
    // The two-step mean read through eight points a step even where the plate's tables (plateMeanTable) hold: the
    // form the tables stand for.
    bool readAtPoints = false;

    void clear() noexcept
    {
        for (auto& channel : state)
            for (auto& j : channel)
                j = 0.0;
        previousDrive[0] = previousDrive[1] = 0.0;
        carried[0] = carried[1] = 0.0;
    }
};

// The per-sample half of a model.
template <typename T>
struct kernelmodel
{
    // Every path passes its input on until its first design, but input B's share beside the plate: most stages
    // have none, and it stays silent unless an analysis finds one.
    kernelmodel() { pathFilters[pathFilterInB_OutC].setSilent(); }

    std::array<pathFilterOf<T>, modelPathCount> pathFilters;
    slewlimiter<T> slewA;
    slewlimiter<T> slewB;
    T clipLevel = T (4.5);
    alut<T, 256> transferA;
    alut<T, 256> transferB;
    // The memories of the look-ups through the tables' antiderivatives (stages that ask for them): table A per
    // channel, table B (read on channel 0 only).
    antiderivativeMemory antiderivativeA[2];
    antiderivativeMemory antiderivativeB;
    // The output swing of a linear stage with tube bias (a cathode follower) about its rest, as its transfer sweep
    // found it: the linear kernels hold the output within it. Unlimited for the other kinds.
    T swingLow = std::numeric_limits<T>::lowest();
    T swingHigh = std::numeric_limits<T>::max();
    // A soft-clip stage whose diodes clip across its feedback capacitor (the class option "feedbackclip"): the
    // capacitor's pole (the highest real pole of InA to OutA) as a digital pole, 0 when the stage has none; and per
    // channel the op-amp's addition as the path gives it (with the pole), after the clip, and the clip's drive.
    T feedbackPole = T (0);
    T feedbackLinear[2] {};
    T feedbackClipped[2] {};
    T feedbackDrive[2] {};
    // For a stage that hands on the mean of its clip over each step: the previous sample's input and drive.
    T feedbackInput[2] {};
    T feedbackSource[2] {};

    void clearFeedbackClip() noexcept
    {
        for (int ch = 0; ch < 2; ++ch)
            feedbackLinear[ch] = feedbackClipped[ch] = feedbackDrive[ch] = feedbackInput[ch] = feedbackSource[ch] = T (0);
    }
    // A stage that clips inside the loop its bypassed source closes (the class option "bypassloop"): the loop's gain
    // at DC (0 when the stage has none) and its low-pass as a digital pole, and per channel the low-pass's state.
    T loopGain = T (0);
    T loopPole = T (0);
    T loopState[2] {};

    void clearLoop() noexcept { loopState[0] = loopState[1] = T (0); }
    // A stage whose plate drives the network its class carries (see plateLoadNetwork): the network and the plate's
    // output impedance over the drive (ohms, on the axis of transferA).
    plateLoadNetwork plateLoad;
    alut<T, 256> plateImpedance;
    // The plate's two parts and their antiderivatives over the drive, for its two-step mean (see plateMeanTable).
    plateMeanTable plateMeans;
};

template <typename T>
struct kernelState
{
    static constexpr int pinCount = 8;

    // The circuit's pins (pinCount each) and its two models, set by the circuit when it is made.
    inputPin* inputPins = nullptr;
    outputPin* outputPins = nullptr;
    kernelmodel<T>* kernelModelA = nullptr;
    kernelmodel<T>* kernelModelB = nullptr;

    irontransformer<T> transformer;
    T transformerGain = T (1);
    T feedbackGain = T (1);
    // The speaker-impedance filters run in double in either precision: their resonances lie far below the rate (a
    // speaker's bass resonance at an oversampled rate), where a recursive filter's own rounding is raised by its
    // poles' gain. In float that rounding stood about 60 to 75 dB below the signal, and any change in the last place
    // of anything ahead of the power stage (an input sample, a table value) drew a fresh one: the whole output moved
    // by that much.
    std::array<genfilter<double>, 4> speakerFilters;
    genfilter<T> postLowPass;
    T diodeSwitchMix = T (0);
    genfilter<T> diodeSwitchSmoother;
    // The diode switch's voltage at eight times the rate, for its switch curve (made with its networks).
    static constexpr int diodeSwitchSubSamples = 8;
    std::unique_ptr<halfBandResampler> diodeSwitchUp;
    bool bypassed = false;
    std::unique_ptr<allpass_sweep<T>> allPassSweepState;
};
} // namespace tubeforge
