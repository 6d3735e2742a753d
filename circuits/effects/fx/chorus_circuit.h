/*
 * Delays the input by a time that a sine oscillator sweeps around a centre. Parameters are turned
 * into an oscillator increment, an amplitude and a centre, and each frame advances the phase once,
 * forms a target delay per channel and reads that channel's ring at a slew-limited distance. A
 * second input can scale the oscillator speed. Four taps set the base delay by writing the delay
 * depth parameter. The ring length has to be known before the sweep is computed, since it caps the
 * centre.
 */
#pragma once
// "chorus_circuit": a delay line swept by a sine oscillator, read through a windowed sinc.

#include "circuits/effects/fx/sincringread.h"

#include <array>

namespace tubeforge::fx
{
// A delay line swept by a sine oscillator, with modulation of its speed and a tap tempo for the base delay.
template <typename T>
class chorus_circuit : public fxCircuit<T>
{
public:
    using fxCircuit<T>::fxCircuit;

    void declareParameters() override
    {
        this->declare ("fChorusRate", 0.5);
        this->declare ("fChorusDepth", 0.5);
        this->declare ("fDelayDepth", 0.5);
        this->declare ("fChorusAllowance", 0.01);
        this->declare ("fDelayLineMS", 1000.0);
        this->declare ("fChorusRateHz", 3.5);
        this->declare ("fSlewRateLimit", 0.5);
        this->declare ("iTapTempo", 0);
        this->declare ("fStereoDiffRadians", 0.0);
        this->declare ("iModulationMode", 0);
    }

    void prepare() override
    {
        speedFactor = 1.0;
        stereoOffset = this->readDouble ("fStereoDiffRadians");
        centre = T (0);
        phase = 0.0;
        channels = {};
        const double ms = std::clamp (this->readDouble ("fDelayLineMS"), 1.0, 5000.0);
        const double samples = ms * this->sampleRate * 0.001;
        // Written as a test for at least 1.0 so that a NaN also ends in a length of 1. The default
        // 1000 ms at 48000 Hz gives 48000 samples.
        len = samples >= 1.0 ? static_cast<int> (samples) : 1;
        topRate = std::clamp (this->readDouble ("fChorusRateHz"), 0.01, 200.0);
        // The slew limit stays within the ring; a negative limit would drive the delay away from its target.
        const double slew = this->readDouble ("fSlewRateLimit");
        slewLimit = static_cast<T> (std::isfinite (slew) ? std::clamp (slew, 0.0, static_cast<double> (len - 1)) : 0.0);
        sincReadTaps();
        // Clears the ring even when it is already long enough. A ring may stay longer than len
        // after a shorter setting, so indices wrap at len and not at the ring's own length.
        growRing (rings[0], len);
        growRing (rings[1], len);
        computeIncrement();
        computeSweep();
        // Each delay starts on its target; from zero it would glide there at the slew limit, which
        // takes many frames for a long base delay. Amplitude and centre must be computed by now.
        channels[0].delay = clampDelay (static_cast<T> (std::sin (phase)) * amplitude + centre);
        channels[1].delay = clampDelay (centre + amplitude * static_cast<T> (std::sin (phase + stereoOffset)));
        const juce::SpinLock::ScopedLockType tl (tapLock);
        tapCount = 0;
    }

    processFunction getProcessFunction (bool mono) override
    {
        switch (this->readInt ("iModulationMode"))
        {
            // Mode and channel layout are template arguments, so the running step does not test
            // them for every sample.
            case 0: return this->step (mono ? &thunk<0, false> : &thunk<0, true>);
            case 1: return this->step (mono ? &thunk<1, false> : &thunk<1, true>);
            case 2: return this->step (mono ? &thunk<2, false> : &thunk<2, true>);
            default: return this->step (&thunk<0, true>);
        }
    }

    int parameterChanged (const juce::String& name, const juce::var& value) override
    {
        if (name == "iModulationMode")
        {
            // The mode is baked into the step function, so a change takes effect only by choosing
            // the steps again.
            optionalScopedLock l (this->lock());
            this->refreshSteps();
        }
        else if (name == "iTapTempo")
        {
            // Only a change to 1 counts as a tap, so resetting the parameter to 0 adds none.
            if (static_cast<int> (value) == 1)
                tap();
        }
        else if (name == "fChorusRate")
        {
            optionalScopedLock l (this->lock());
            computeIncrement();
        }
        else if (name == "fChorusDepth" || name == "fDelayDepth")
        {
            optionalScopedLock l (this->lock());
            computeSweep();
        }
        else if (name == "fStereoDiffRadians")
        {
            optionalScopedLock l (this->lock());
            stereoOffset = this->readDouble ("fStereoDiffRadians");
        }
        // fChorusRateHz and fSlewRateLimit have no branch above; they are read in prepare and keep
        // their old effect until then.
        return 0;
    }

    juce::var getParameter (const juce::String& path) override
    {
        if (path == "fActualDelayCoeff")
        {
            const double d = len > 0 ? static_cast<double> (channels[0].delay) / len : 0.0;
            return std::clamp (d, 0.0, 1.0);
        }
        // What the sweep does to the pitch: the delay's peak slope (samples a sample, the slew limit holding it
        // at most), which is the peak fractional pitch deviation, and the oscillator's rate in hertz.
        if (path == "fPeakPitchDeviation")
            return std::min (std::abs (static_cast<double> (amplitude) * increment), static_cast<double> (slewLimit));
        // The increment is built with 6.28 and divided here by the full two pi, so the defaults
        // report about 1.7491 Hz and not 1.75. Slowing by the modulation input is not included.
        if (path == "fSweepHz")
            return increment * this->sampleRate / (2.0 * 3.14159265358979323846);
        return fxCircuit<T>::getParameter (path);
    }

    void processMono() override { run<0, false>(); }
    void processStereo() override { run<0, true>(); }

    // The tap clock in milliseconds (replaceable for tests).
    double (*tapClock)() = &juce::Time::getMillisecondCounterHiRes;

    std::array<alignedRing<T>, 2> rings;
    std::array<ringChannel<T>, 2> channels {};
    double phase = 0.0;
    int len = 1;
    double topRate = 3.5;
    T amplitude = T (0);
    T centre = T (0);
    double increment = 0.0;
    T slewLimit = static_cast<T> (0.5);
    double stereoOffset = 0.0;
    double speedFactor = 1.0;

    // The last four tap times (the only ones ever used).
    static constexpr int maxTaps = 4;
    // Kept oldest first; only the first tapCount entries are valid.
    std::array<double, maxTaps> taps {};
    int tapCount = 0;

private:
    template <int mode, bool stereo>
    static void thunk (void* object)
    {
        // The cast is right only for a pointer that was a chorus_circuit pointer when it became
        // void.
        static_cast<chorus_circuit*> (object)->template run<mode, stereo>();
    }

    template <int mode, bool stereo>
    void run() noexcept
    {
        double s = 1.0;
        if constexpr (mode != 0)
        {
            const auto& m = this->in (1);
            // The stereo level is the size of the channels' mean: 0.8 and 0.4 give 0.6, while 0.5
            // and -0.5 cancel to 0.
            const double level = stereo ? std::abs (static_cast<double> (m.left) + m.right) * 0.5
                                        : std::abs (static_cast<double> (m.left));
            // With 1.0 as the first argument a NaN level yields 1.0, so it cannot get into the
            // phase, which carries over from frame to frame. In mode 1 silence halts the sweep; in
            // mode 2 a level of 1 or more does.
            s = std::min (1.0, level);
            if constexpr (mode == 2)
                s = 1.0 - s;
        }
        speedFactor = s;
        // One oscillator advance per frame: left and right share it, the right channel offset by its phase.
        phase = phase + increment * s;
        const auto x = this->in (0);
        const T targetLeft = clampDelay (static_cast<T> (std::sin (phase)) * amplitude + centre);
        const float l = slewedSincRingRead (rings[0].data(), len, channels[0], targetLeft, slewLimit, static_cast<T> (x.left));
        if constexpr (stereo)
        {
            const T targetRight = clampDelay (static_cast<T> (std::sin (phase + stereoOffset)) * amplitude + centre);
            const float r = slewedSincRingRead (rings[1].data(), len, channels[1], targetRight, slewLimit,
                                            static_cast<T> (x.right));
            this->out() = { l, r };
        }
        else
            this->writeBoth (l);
    }

    T clampDelay (T d) const noexcept
    {
        // A NaN would pass through the clamp, so it is caught first.
        if (! (d == d))
            return T (0);
        return std::clamp (d, T (0), static_cast<T> (len - 1));
    }

    // Neither limited nor rounded, unlike len.
    double lineSamples() { return this->readDouble ("fDelayLineMS") * this->sampleRate * 0.001; }

    void computeIncrement()
    {
        // Radians per sample: the defaults at 48000 Hz give 0.5 * 3.5 * 6.28 / 48000, about
        // 0.000229.
        increment = std::clamp (this->readDouble ("fChorusRate"), 0.0, 1.0) * topRate * (6.28 / this->sampleRate);
        // A sample rate of zero ends here and stops the oscillator.
        if (! std::isfinite (increment))
            increment = 0.0;
    }

    void computeSweep()
    {
        const double L = lineSamples();
        const double a = this->readDouble ("fChorusAllowance");
        // The allowance is the share of the line kept for the sweep. With the defaults at 48000 Hz
        // the amplitude is 0.5 * 0.49 * 48000 * 0.01 = 117.6 samples.
        amplitude = static_cast<T> (std::clamp (this->readDouble ("fChorusDepth"), 0.0, 1.0) * 0.49 * L * a);
        // Adding the amplitude puts the lowest point of the sweep at the base delay: the defaults
        // give 117.6 + 23760 = 23877.6, so the delay runs from 23760 to 23995.2. At full depths
        // the top is 47990.4, still inside the line.
        const double c = static_cast<double> (amplitude) + std::clamp (this->readDouble ("fDelayDepth"), 0.01, 1.0) * L * (1.0 - a);
        // The cap matters when fDelayLineMS exceeds 5000: at 8000 ms and 48000 Hz the line here
        // counts 384000 samples, but len stops at 240000.
        centre = static_cast<T> (std::min (static_cast<double> (len - 1), c));
        if (! (amplitude == amplitude))
            amplitude = T (0);
        if (! (centre == centre))
            centre = T (0);
    }

    // Turns the mean spacing of the last four taps into a delay depth. Fewer taps are just stored.
    void tap()
    {
        const double now = tapClock();
        const double lineMs = this->readDouble ("fDelayLineMS");
        const double allowance = this->readDouble ("fChorusAllowance");
        double interval = 0.0;
        {
            const juce::SpinLock::ScopedLockType tl (tapLock);
            // A pause of more than one and a half line lengths starts a new count. With a 1000 ms
            // line, a tap 1600 ms after the last one becomes the first of a new series.
            if (tapCount > 0 && now > taps[(size_t) std::min (tapCount, maxTaps) - 1] + 1.5 * lineMs)
                tapCount = 0;
            if (tapCount == maxTaps)
            {
                // Drops the oldest time and leaves the count at four, so every further tap in the
                // series updates the delay.
                std::rotate (taps.begin(), taps.begin() + 1, taps.end());
                taps[maxTaps - 1] = now;
            }
            else
                taps[(size_t) tapCount++] = now;
            if (tapCount < maxTaps)
                return;
            // Four taps enclose three intervals: times 0, 510, 990 and 1500 give 500 ms.
            interval = (taps[maxTaps - 1] - taps[0]) / 3.0;
        }
        // Inverts the base delay term of computeSweep: 500 ms on a 1000 ms line with allowance
        // 0.01 gives 0.505, which that term turns back into 500 ms.
        double depth = interval / (lineMs * (1.0 - allowance));
        // An allowance of 1 or a line of 0 ms divides by zero; the depth then becomes 0.
        depth = std::isfinite (depth) ? std::clamp (depth, 0.0, 1.0) : 0.0;
        // The tap lock has been released by the end of the block above, so nothing this call sets
        // off runs while it is held.
        this->setParameter ("fDelayDepth", depth, false);
        if (this->getTransformation ("fDelayDepth").isNotEmpty())
            this->reportMessage ("The 'fDelayDepth' parameter may not have a transformation equation if the Tap Tempo "
                                 "is to be used. The result will be unpredictable.");
        this->refreshModuleGui();
    }

    // Guards taps and tapCount, which both prepare and tap change.
    juce::SpinLock tapLock;
    pinNames pins { *this, { "In", "InModulation" }, { "Out" } };
};
} // namespace tubeforge::fx
