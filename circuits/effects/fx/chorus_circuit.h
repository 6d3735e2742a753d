#pragma once
// The modulation and utility circuits: true bypass switch, delay line, chorus, wah and the stereo panner.

#include "circuits/effects/fx/fxcircuit.h"

#include <juce_core/juce_core.h>

#include <array>

namespace tubeforge
{
void registerModulationCircuits (circuitRegistry& registry);

namespace fx
{
//======================================================================================================================
// A click-free switch between a dry and an effect input: every change of mode is a 50 ms linear crossfade.
template <typename T>
class true_bypass : public fxCircuit<T>
{
public:
    true_bypass (const juce::String& typeName, int suid, juce::ValueTree parameters, jSimpleArchive* archive,
                 II_module* module)
        : fxCircuit<T> (typeName, suid, std::move (parameters), archive, module)
    {
        this->nameInput (0, "InDry");
        this->nameInput (1, "InEffect");
        this->nameOutput (0, "Out");
    }

    void declareParameters() override
    {
        this->declare ("iMode", 1);
        this->declare ("fWetGain", 1.0);
        // The module flips the switch by setting this parameter on the first circuit that has it.
        this->declare ("iTrueBypassToggle", 0);
    }

    void prepare() override
    {
        wetGain = static_cast<T> (this->readDouble ("fWetGain"));
        applyTarget();
        mixPosition = mixTarget;
        mixStep = 0.0f;
    }

    int parameterChanged (const juce::String& name, const juce::var&) override
    {
        if (name == "iTrueBypassToggle")
        {
            optionalScopedLock l (this->lock());
            const int m = std::clamp (this->readInt ("iMode"), 0, 1);
            this->storeParameter ("iMode", 1 - m, true);
            applyTarget();
        }
        else if (name == "iMode")
        {
            optionalScopedLock l (this->lock());
            applyTarget();
        }
        else if (name == "fWetGain")
        {
            optionalScopedLock l (this->lock());
            wetGain = static_cast<T> (this->readDouble ("fWetGain"));
        }
        return 0;
    }

    void processMono() override
    {
        advance();
        this->writeBoth (mix (this->in (0).left, this->in (1).left));
    }

    // The stereo path crossfades exactly like the mono path, both channels at one position.
    void processStereo() override
    {
        advance();
        const auto& dry = this->in (0);
        const auto& effect = this->in (1);
        this->out() = { mix (dry.left, effect.left), mix (dry.right, effect.right) };
    }

    float mixPosition = 0.0f;
    float mixTarget = 0.0f;
    float mixStep = 0.0f;
    T wetGain = T (1);

private:
    void applyTarget()
    {
        mixTarget = static_cast<float> (std::clamp (this->readInt ("iMode"), 0, 1));
        const auto fs = static_cast<float> (this->sampleRate);
        if (! (fs > 0.0f))
        {
            mixPosition = mixTarget;
            mixStep = 0.0f;
            return;
        }
        mixStep = (mixTarget - mixPosition) / (0.05f * fs);
    }

    void advance() noexcept
    {
        if (mixStep == 0.0f)
            return;
        const float p = mixPosition + mixStep;
        if ((mixStep > 0.0f && p >= mixTarget) || (mixStep < 0.0f && p <= mixTarget))
        {
            mixPosition = mixTarget;
            mixStep = 0.0f;
        }
        else
            mixPosition = p;
    }

    float mix (float dry, float effect) const noexcept
    {
        const double d = static_cast<double> (dry) * (1.0 - static_cast<double> (mixPosition));
        const T e = wetGain * static_cast<T> (effect) * static_cast<T> (mixPosition);
        return static_cast<float> (d + static_cast<double> (e));
    }
};

//======================================================================================================================
// A delay line with a gliding delay time (at most 0.15 samples per sample) and optional phase inversion.
template <typename T>
class delay_circuit : public fxCircuit<T>
{
public:
    delay_circuit (const juce::String& typeName, int suid, juce::ValueTree parameters, jSimpleArchive* archive,
                   II_module* module)
        : fxCircuit<T> (typeName, suid, std::move (parameters), archive, module)
    {
        this->nameInput (0, "In");
        this->nameOutput (0, "Out");
    }

    void declareParameters() override
    {
        this->declare ("fDelayLineAllocateMS", 100.0);
        this->declare ("fDelayLineCurrentMS", 0.0);
        this->declare ("iPhaseInvert", 0);
    }

    void prepare() override
    {
        len = ringLength();
        growRing (rings[0], len);
        growRing (rings[1], len);
        channels = {};
        readTarget();
        phase = this->readInt ("iPhaseInvert") != 0 ? T (-1) : T (1);
        step = static_cast<T> (0.15);
    }

    int parameterChanged (const juce::String& name, const juce::var&) override
    {
        if (name == "fDelayLineAllocateMS")
        {
            // The larger rings are allocated here, outside the chain lock, and only swapped in under it.
            const int newLength = ringLength();
            std::array<alignedRing<T>, 2> grown;
            for (size_t c = 0; c < 2; ++c)
                if (rings[c].length() < newLength)
                    grown[c].allocate (newLength);
            {
                optionalScopedLock l (this->lock());
                for (size_t c = 0; c < 2; ++c)
                {
                    if (grown[c].length() >= newLength)
                        rings[c].swap (grown[c]);
                    growRing (rings[c], newLength);
                }
                len = newLength;
                channels = {};
                target = std::clamp (target, std::min (1, len - 1), std::max (0, len - 1));
            }
        }
        else if (name == "fDelayLineCurrentMS")
        {
            optionalScopedLock l (this->lock());
            readTarget();
        }
        else if (name == "iPhaseInvert")
        {
            optionalScopedLock l (this->lock());
            phase = this->readInt ("iPhaseInvert") != 0 ? T (-1) : T (1);
        }
        return 0;
    }

    void processMono() override
    {
        const float y = read (0, this->in (0).left);
        this->writeBoth (static_cast<float> (static_cast<T> (y) * phase));
    }

    void processStereo() override
    {
        const auto x = this->in (0);
        const float l = read (0, x.left);
        const float r = read (1, x.right);
        this->out() = { static_cast<float> (static_cast<T> (l) * phase), static_cast<float> (static_cast<T> (r) * phase) };
    }

    int len = 1;
    int target = 0;
    T step = static_cast<T> (0.15);
    T phase = T (1);
    std::array<alignedRing<T>, 2> rings;
    std::array<ringChannel<T>, 2> channels {};

private:
    int ringLength()
    {
        const double ms = std::clamp (this->readDouble ("fDelayLineAllocateMS"), 1.0, 5000.0);
        const double samples = ms * this->sampleRate * 0.001;
        return samples >= 1.0 ? static_cast<int> (std::min (samples, 1.0e9)) : 1;
    }

    void readTarget()
    {
        const double t = std::trunc (this->readDouble ("fDelayLineCurrentMS") * this->sampleRate * 0.001);
        int v = 1;
        if (t > 1.0)
            v = t >= static_cast<double> (len - 1) ? len - 1 : static_cast<int> (t);
        target = std::clamp (v, 0, std::max (0, len - 1));
    }

    float read (int c, float x) noexcept
    {
        return slewedRingRead (rings[(size_t) c].data(), len, channels[(size_t) c], static_cast<T> (target), step,
                               static_cast<T> (x));
    }
};

//======================================================================================================================
// A delay line swept by a sine oscillator, with modulation of its speed and a tap tempo for the base delay.
template <typename T>
class chorus_circuit : public fxCircuit<T>
{
public:
    chorus_circuit (const juce::String& typeName, int suid, juce::ValueTree parameters, jSimpleArchive* archive,
                    II_module* module)
        : fxCircuit<T> (typeName, suid, std::move (parameters), archive, module)
    {
        this->nameInput (0, "In");
        this->nameInput (1, "InModulation");
        this->nameOutput (0, "Out");
    }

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
        len = samples >= 1.0 ? static_cast<int> (samples) : 1;
        topRate = std::clamp (this->readDouble ("fChorusRateHz"), 0.01, 200.0);
        // The slew limit stays within the ring; a negative limit would drive the delay away from its target.
        const double slew = this->readDouble ("fSlewRateLimit");
        slewLimit = static_cast<T> (std::isfinite (slew) ? std::clamp (slew, 0.0, static_cast<double> (len - 1)) : 0.0);
        growRing (rings[0], len);
        growRing (rings[1], len);
        computeIncrement();
        computeSweep();
        channels[0].delay = clampDelay (static_cast<T> (std::sin (phase)) * amplitude + centre);
        channels[1].delay = clampDelay (centre + amplitude * static_cast<T> (std::sin (phase + stereoOffset)));
        const juce::SpinLock::ScopedLockType tl (tapLock);
        tapCount = 0;
    }

    processFunction getProcessFunction (bool mono) override
    {
        switch (this->readInt ("iModulationMode"))
        {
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
            optionalScopedLock l (this->lock());
            this->refreshSteps();
        }
        else if (name == "iTapTempo")
        {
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
        return 0;
    }

    juce::var getParameter (const juce::String& path) override
    {
        if (path == "fActualDelayCoeff")
        {
            const double d = len > 0 ? static_cast<double> (channels[0].delay) / len : 0.0;
            return std::clamp (d, 0.0, 1.0);
        }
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
    std::array<double, maxTaps> taps {};
    int tapCount = 0;

private:
    template <int mode, bool stereo>
    static void thunk (void* object)
    {
        static_cast<chorus_circuit*> (object)->template run<mode, stereo>();
    }

    template <int mode, bool stereo>
    void run() noexcept
    {
        double s = 1.0;
        if constexpr (mode != 0)
        {
            const auto& m = this->in (1);
            const double level = stereo ? std::abs (static_cast<double> (m.left) + m.right) * 0.5
                                        : std::abs (static_cast<double> (m.left));
            s = std::min (1.0, level);
            if constexpr (mode == 2)
                s = 1.0 - s;
        }
        speedFactor = s;
        // One oscillator advance per frame: left and right share it, the right channel offset by its phase.
        phase = phase + increment * s;
        const auto x = this->in (0);
        const T targetLeft = clampDelay (static_cast<T> (std::sin (phase)) * amplitude + centre);
        const float l = slewedRingRead (rings[0].data(), len, channels[0], targetLeft, slewLimit, static_cast<T> (x.left));
        if constexpr (stereo)
        {
            const T targetRight = clampDelay (static_cast<T> (std::sin (phase + stereoOffset)) * amplitude + centre);
            const float r = slewedRingRead (rings[1].data(), len, channels[1], targetRight, slewLimit,
                                            static_cast<T> (x.right));
            this->out() = { l, r };
        }
        else
            this->writeBoth (l);
    }

    T clampDelay (T d) const noexcept
    {
        if (! (d == d))
            return T (0);
        return std::clamp (d, T (0), static_cast<T> (len - 1));
    }

    double lineSamples() { return this->readDouble ("fDelayLineMS") * this->sampleRate * 0.001; }

    void computeIncrement()
    {
        increment = std::clamp (this->readDouble ("fChorusRate"), 0.0, 1.0) * topRate * (6.28 / this->sampleRate);
        if (! std::isfinite (increment))
            increment = 0.0;
    }

    void computeSweep()
    {
        const double L = lineSamples();
        const double a = this->readDouble ("fChorusAllowance");
        amplitude = static_cast<T> (std::clamp (this->readDouble ("fChorusDepth"), 0.0, 1.0) * 0.49 * L * a);
        const double c = static_cast<double> (amplitude) + std::clamp (this->readDouble ("fDelayDepth"), 0.01, 1.0) * L * (1.0 - a);
        centre = static_cast<T> (std::min (static_cast<double> (len - 1), c));
        if (! (amplitude == amplitude))
            amplitude = T (0);
        if (! (centre == centre))
            centre = T (0);
    }

    void tap()
    {
        const double now = tapClock();
        const double lineMs = this->readDouble ("fDelayLineMS");
        const double allowance = this->readDouble ("fChorusAllowance");
        double interval = 0.0;
        {
            const juce::SpinLock::ScopedLockType tl (tapLock);
            if (tapCount > 0 && now > taps[(size_t) std::min (tapCount, maxTaps) - 1] + 1.5 * lineMs)
                tapCount = 0;
            if (tapCount == maxTaps)
            {
                std::rotate (taps.begin(), taps.begin() + 1, taps.end());
                taps[maxTaps - 1] = now;
            }
            else
                taps[(size_t) tapCount++] = now;
            if (tapCount < maxTaps)
                return;
            interval = (taps[maxTaps - 1] - taps[0]) / 3.0;
        }
        double depth = interval / (lineMs * (1.0 - allowance));
        depth = std::isfinite (depth) ? std::clamp (depth, 0.0, 1.0) : 0.0;
        this->setParameter ("fDelayDepth", depth, false);
        if (this->getTransformation ("fDelayDepth").isNotEmpty())
            this->reportMessage ("The 'fDelayDepth' parameter may not have a transformation equation if the Tap Tempo "
                                 "is to be used. The result will be unpredictable.");
        this->refreshModuleGui();
    }

    juce::SpinLock tapLock;
};

//======================================================================================================================
// The wah pedal: four filter stages following one tapered pedal position, each change installed as a 25 ms glide.
template <typename T>
class wah_circuit : public fxCircuit<T>
{
public:
    wah_circuit (const juce::String& typeName, int suid, juce::ValueTree parameters, jSimpleArchive* archive,
                 II_module* module)
        : fxCircuit<T> (typeName, suid, std::move (parameters), archive, module)
    {
        this->nameInput (0, "In");
        this->nameOutput (0, "Out");
    }

    void declareParameters() override
    {
        this->declare ("iToeOnOff", 1);
        this->declare ("POT_POSITION", 0.0);
        this->declare ("POT_CURVE", 0.5);
    }

    void prepare() override
    {
        for (auto& s : stages)
            s.reset();
        lastPosition = this->readDouble ("POT_POSITION");
        updateFilters (true);
        armed = lastPosition < 0.95;
    }

    int parameterChanged (const juce::String& name, const juce::var&) override
    {
        if (name == "POT_POSITION" || name == "POT_CURVE")
        {
            optionalScopedLock l (this->lock());
            updateFilters (false);
        }
        return 0;
    }

    void processMono() override
    {
        const T y = run (static_cast<T> (this->in (0).left), 0);
        advanceGlides();
        this->writeBoth (static_cast<float> (y));
    }

    // Both channels run with the same coefficients; the glides advance once per frame.
    void processStereo() override
    {
        const auto x = this->in (0);
        const T l = run (static_cast<T> (x.left), 0);
        const T r = run (static_cast<T> (x.right), 1);
        advanceGlides();
        this->out() = { static_cast<float> (l), static_cast<float> (r) };
    }

    // The S-shaped taper of the pedal position (0..1), safe for every curve value.
    static double taper (double w, double s)
    {
        if (! std::isfinite (w))
            return 0.0;
        const double k = 10.0 * s + 0.1;
        double v;
        if (! std::isfinite (k) || std::abs (k) < 1.0e-6)
            v = w;  // the curve's limit as k goes to 0 is the straight line
        else
            v = 0.5 + std::atan (2.0 * k * (w - 0.5)) / (2.0 * std::atan (k));
        return std::clamp (v, 0.0, 1.0);
    }

    struct stageSetting
    {
        double frequency, gain, quality, outputGain;
    };
    // The four stage settings for a tapered position.
    static std::array<stageSetting, 4> settingsFor (double v);

    std::array<genfilter<T>, 4> stages;
    double lastPosition = 0.0;
    bool armed = false;

private:
    void updateFilters (bool immediate);

    T run (T x, int ch) noexcept
    {
        x = firstOrder (stages[0], x, ch);
        x = biquad (stages[1], x, ch);
        x = firstOrder (stages[2], x, ch);
        return firstOrder (stages[3], x, ch);
    }

    // The running coefficients of a stage are its glide coefficients; its design targets are `coefficients`.
    static T firstOrder (genfilter<T>& f, T x, int ch) noexcept
    {
        const T* c = f.glideCoefficients;
        using G = genfilter<T>;
        const T y = flushResult (static_cast<T> (c[G::cGain] * x + c[G::cZero] * f.inputHistory[1][ch]
                                                 + c[G::cPole] * f.outputHistory[1][ch]));
        f.inputHistory[1][ch] = x;
        f.outputHistory[1][ch] = y;
        return y;
    }

    static T biquad (genfilter<T>& f, T x, int ch) noexcept
    {
        const T* c = f.glideCoefficients;
        using G = genfilter<T>;
        const T y = flushResult (static_cast<T> (c[G::cB0] * x + c[G::cB1] * f.inputHistory[1][ch]
                                                 + c[G::cB2] * f.inputHistory[0][ch] - c[G::cA1] * f.outputHistory[1][ch]
                                                 - c[G::cA2] * f.outputHistory[0][ch]));
        f.inputHistory[0][ch] = f.inputHistory[1][ch];
        f.inputHistory[1][ch] = x;
        f.outputHistory[0][ch] = f.outputHistory[1][ch];
        f.outputHistory[1][ch] = y;
        return y;
    }

    // One glide step per frame; the last step lands exactly on the target coefficients.
    void advanceGlides() noexcept
    {
        for (auto& f : stages)
        {
            if (f.glideStepsLeft <= 0)
                continue;
            if (--f.glideStepsLeft == 0)
                std::copy (f.coefficients, f.coefficients + 8, f.glideCoefficients);
            else
                for (int i = 0; i < 8; ++i)
                    f.glideCoefficients[i] += f.glideIncrements[i];
        }
    }
};

//======================================================================================================================
// Stereo panning by level, Haas delay (up to 30 ms) and a darkening low-pass on one channel.
template <typename T>
class super_pan : public fxCircuit<T>
{
public:
    super_pan (const juce::String& typeName, int suid, juce::ValueTree parameters, jSimpleArchive* archive,
               II_module* module)
        : fxCircuit<T> (typeName, suid, std::move (parameters), archive, module)
    {
        this->nameInput (0, "In");
        this->nameOutput (0, "Out");
    }

    void declareParameters() override
    {
        this->declare ("fPanVolume", 0.0);
        this->declare ("fPanHaas", 0.0);
        this->declare ("fPanFilter", 0.0);
        this->declare ("iPhaseInvert", 0);
    }

    void prepare() override
    {
        const double samples = this->sampleRate * 0.1;
        len = samples >= 1.0 ? static_cast<int> (samples) : 1;
        channels = {};
        growRing (lines[0], len);
        growRing (lines[1], len);
        for (auto& f : filters)
        {
            f.gainDb = 0.0;
            f.frequencyHz = cutoff (20000.0);
            f.q = 0.5;
            f.outputGainDb = 0.0;
            f.type = "lp";
            f.sampleRate = this->sampleRate;
            f.update();
        }
        step = static_cast<T> (0.015);
        applyHaas();
        applyVolume();
        applyFilter();
        applyPhase();
    }

    int parameterChanged (const juce::String& name, const juce::var&) override
    {
        if (name == "fPanVolume" || name == "fPanHaas" || name == "fPanFilter" || name == "iPhaseInvert")
        {
            optionalScopedLock l (this->lock());
            if (name == "fPanVolume")
                applyVolume();
            else if (name == "fPanHaas")
            {
                applyHaas();
                step = static_cast<T> (0.015);
            }
            else if (name == "fPanFilter")
                applyFilter();
            else
                applyPhase();
        }
        return 0;
    }

    void processMono() override { this->writeBoth (this->in (0).left); }

    void processStereo() override
    {
        const auto x = this->in (0);
        const T l = channel (0, x.left);
        const T r = channel (1, x.right);
        this->out() = { static_cast<float> (l), static_cast<float> (r) };
    }

    // The low-pass cut-off, kept below half the sample rate so the design stays a low-pass at every rate.
    double cutoff (double hz) const
    {
        const double fs = this->sampleRate;
        return fs > 0.0 ? std::min (hz, 0.49 * fs) : hz;
    }

    std::array<alignedRing<T>, 2> lines;
    std::array<ringChannel<T>, 2> channels {};
    std::array<int, 2> targets {};
    std::array<genfilter<T>, 2> filters;
    int len = 1;
    T step = static_cast<T> (0.015);
    T phase = T (1);

private:
    static double pan (double v) { return std::isfinite (v) ? std::clamp (v, -1.0, 1.0) : 0.0; }

    T channel (int c, float x) noexcept
    {
        const auto i = (size_t) c;
        const float y = slewedRingRead (lines[i].data(), len, channels[i], static_cast<T> (targets[i]), step,
                                        static_cast<T> (x));
        return filters[i].processBiquad (static_cast<T> (y), 0) * phase;
    }

    void applyVolume()
    {
        const double m = 0.5 + 0.5 * pan (this->readDouble ("fPanVolume"));
        setOutputGain (filters[0], gainToDecibels (std::abs (1.0 - m)));
        setOutputGain (filters[1], gainToDecibels (std::abs (m)));
    }

    static void setOutputGain (genfilter<T>& f, double dB)
    {
        if (dB != f.outputGainDb)
        {
            f.outputGainDb = dB;
            f.update();
        }
    }

    void applyHaas()
    {
        const double h = pan (this->readDouble ("fPanHaas"));
        const double w = 30.0 * std::abs (h) * std::abs (h) * std::abs (h);
        const int n = std::clamp (static_cast<int> (0.001 * w * this->sampleRate), 0, std::max (0, len - 1));
        targets = h > 0.0 ? std::array<int, 2> { n, 0 } : std::array<int, 2> { 0, n };
    }

    void applyFilter()
    {
        const double u = pan (this->readDouble ("fPanFilter"));
        const double fc = 20000.0 - 19500.0 * std::sqrt (std::sqrt (std::abs (u)));
        setFrequency (filters[0], cutoff (u > 0.0 ? fc : 20000.0));
        setFrequency (filters[1], cutoff (u > 0.0 ? 20000.0 : fc));
    }

    static void setFrequency (genfilter<T>& f, double hz)
    {
        if (hz != f.frequencyHz)
        {
            f.frequencyHz = hz;
            f.update();
        }
    }

    void applyPhase() { phase = this->readInt ("iPhaseInvert") != 0 ? T (-1) : T (1); }
};
} // namespace fx
} // namespace tubeforge
