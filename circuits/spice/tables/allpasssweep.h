#pragma once
// allpass_sweep<T>: the phase shifter of kind-11 circuits. The corner frequency of one all-pass stage is measured
// once per rebuild at 40 positions of its variable resistor; from those points come two small spline tables and
// 1000 ready-made first-order all-pass sections, one per position. Per sample an oscillator moves the position,
// the section for it is interpolated from the table, and up to 16 stages run with optional feedback.
//
// Rebuild seam: the netlist engine runs the simulator's all-pass sweep (the deck with its ".pz" line and the
// swept resistor "RALLPASSVARIABLE") and hands the points it got to `rebuild`; an empty list stands for a deck or
// run that failed. Everything after the run happens here.

#include "circuits/spice/tables/alut.h"
#include "circuits/spice/tables/polefilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tubeforge
{
// The circuit parameters that drive a sweep, with the defaults a kind-11 circuit declares.
struct allpass_parameters
{
    double sweepFromHz = 80.0;   // "fSweepFromHz"
    double sweepToHz = 320.0;    // "fSweepToHz"
    double hz = 1.0;             // "fHz"
    int oscillatorType = 0;      // "iOscillatorType": 1 sine, anything else triangle
    int stages = 4;              // "iAllPassStages"
    int feedbackToStage = 1;     // "iFeedbackToStage"
    double feedback = -0.33;     // "fFeedback"
};

template <typename T>
class allpass_sweep
{
public:
    static constexpr int entryCount = 1000;
    static constexpr int maxStages = 16;
    static constexpr int minimumPoints = 6;  // a run with five points or fewer changes no table

    allpass_sweep()
    {
        scratch.reset();
        std::fill (std::begin (entryGains), std::end (entryGains), T (1));
    }

    // Rebuild steps after the run: tables and entries from the points (when there are more than five), then the
    // oscillators, the feedback and the sweep range. `points` holds records with `position` (0 to 1) and `omega`
    // (rad/s) in the order the run produced them. Returns whether the tables were rebuilt.
    template <typename PointList>
    bool rebuild (const PointList& points, const allpass_parameters& p, double fs)
    {
        const bool rebuilt = applySweepPoints (points, fs);
        startOscillators (p.hz, fs);
        setFeedback (p.feedbackToStage, p.feedback);
        setSweepRange (p.sweepFromHz, p.sweepToHz);
        return rebuilt;
    }

    template <typename PointList>
    bool applySweepPoints (const PointList& points, double fs)
    {
        if (static_cast<int> (std::size (points)) < minimumPoints)
            return false;
        frequencyToPosition.clear();
        positionToOmega.clear();
        for (const auto& point : points)
        {
            positionToOmega.addPoint (point.position, point.omega, true);
            frequencyToPosition.addPoint (std::abs (point.omega / 6.28), point.position, true);
        }
        positionToOmega.build (alutFlag::akima, 0.0f);
        frequencyToPosition.build (alutFlag::akima, 0.0f);
        for (int i = 0; i < entryCount; ++i)
        {
            const double position = static_cast<double> (static_cast<float> (i) / 999.0f);
            const double b = static_cast<double> (static_cast<float> (std::abs (positionToOmega.value (position))));
            scratch.designPoleZeroPair ({ -b, 0.0 }, { b, 0.0 }, fs, entries[i]);
            entryGains[i] = unitGainFor (entries[i]);
        }
        return true;
    }

    // Phase 0 and the triangle at 0.5, keeping its direction; steps from the rate.
    void startOscillators (double hz, double fs)
    {
        phase = 0.0;
        triangle = 0.5f;
        setRate (hz, fs);
    }

    // A new "fHz": new steps, the oscillators stay where they are.
    void setRate (double hz, double fs)
    {
        phaseStep = 6.28 * hz / fs;
        const float magnitude = static_cast<float> (4.0 * hz / fs);
        triangleStep = triangleStep >= 0.0f ? magnitude : -magnitude;
    }

    // "iFeedbackToStage" (clamped to 0 to 15) and "fFeedback". Moving the feedback to another stage clears it.
    void setFeedback (int toStage, double gain)
    {
        feedbackGain = static_cast<T> (gain);
        if (toStage != feedbackStage)
        {
            feedbackStage = std::clamp (toStage, 0, maxStages - 1);
            std::memset (feedback, 0, sizeof (feedback));
        }
    }

    // The swept position range from "fSweepFromHz" and "fSweepToHz" (looked up at 6.28 times the values on the
    // table's hertz axis). Before any table was built the range is the middle position alone.
    void setSweepRange (double fromHz, double toHz)
    {
        double hi = 0.5, lo = 0.5;
        if (frequencyToPosition.knotCount > 0)
        {
            const double a = frequencyToPosition.value (static_cast<double> (static_cast<float> (6.28 * toHz)));
            const double b = frequencyToPosition.value (static_cast<double> (static_cast<float> (6.28 * fromHz)));
            hi = std::max (a, b);
            lo = std::min (a, b);
            if (! std::isfinite (hi) || ! std::isfinite (lo))
                hi = lo = 0.5;
        }
        hi = std::clamp (hi, 0.01, 0.99);
        lo = std::clamp (lo, 0.01, 0.99);
        center = static_cast<T> ((hi + lo) / 2.0);
        depth = static_cast<T> ((hi - lo) / 2.0);
    }

    // The prepare pass: "iAllPassStages" clamped to 1 to 16.
    void setStageCount (int stages) { stageCount = std::clamp (stages, 1, maxStages); }

    // One mono sample (left input, both outputs take the result).
    template <bool Sine>
    T processMono (T x) noexcept
    {
        T a0, a2, g;
        coefficientsAt (nextOscillator<Sine>(), a0, a2, g);
        const T y = runChain (0, x, a0, a2, g);
        feedback[1][feedbackStage] = T (0);
        return y;
    }

    // One stereo sample frame: each channel through its own chain and feedback.
    template <bool Sine>
    void processStereo (T& left, T& right) noexcept
    {
        T a0, a2, g;
        coefficientsAt (nextOscillator<Sine>(), a0, a2, g);
        left = runChain (0, left, a0, a2, g);
        right = runChain (1, right, a0, a2, g);
    }

    // The input gain that gives a section of the form y = g x + b x1 + a y1 unit gain: the mapped zero sits at the
    // mirror image of the pole (outside the unit circle), so the bare section passes 1 / |pole| at every frequency.
    static T unitGainFor (const T (&entry)[4]) noexcept
    {
        const double b = static_cast<double> (entry[0]), a = static_cast<double> (entry[2]);
        const double g = std::abs (1.0 - a) / std::abs (1.0 + b);  // DC gain 1: |1 - pole| / |1 - zero|
        return std::isfinite (g) && g > 0.0 ? static_cast<T> (g) : T (1);
    }

    // Members.
    T entries[entryCount][4] {};
    T entryGains[entryCount];  // per entry, the input gain of unitGainFor (1 where no design is held)
    double phase = 0.0;
    double phaseStep = 0.0;
    float triangle = 0.0f;
    float triangleStep = 0.0f;
    int stageCount = 1;
    T stageX[2][maxStages] {};
    T stageY[2][maxStages] {};
    alut<double, 42> frequencyToPosition;
    alut<double, 42> positionToOmega;
    polefilter<T, 2> scratch;
    T depth = T (0);
    T center = T (0);
    int feedbackStage = 0;
    T feedbackGain = T (0);
    T feedback[2][maxStages] {};

    // The interpolated section taps (n0 and -d0) and input gain at oscillator value o.
    void coefficientsAt (double o, T& a0, T& a2, T& g) const noexcept
    {
        const float q = static_cast<float> (center + depth * static_cast<T> (o)) * 1000.0f;
        int i = static_cast<int> (std::floor (q));
        const float f = q - static_cast<float> (i);
        i = std::clamp (i, 0, entryCount - 2);
        const T w = static_cast<T> (f), v = T (1) - w;
        a0 = v * entries[i][0] + w * entries[i + 1][0];
        a2 = v * entries[i][2] + w * entries[i + 1][2];
        g = v * entryGains[i] + w * entryGains[i + 1];
    }

private:
    template <bool Sine>
    double nextOscillator() noexcept
    {
        if constexpr (Sine)
        {
            const double o = std::sin (phase);
            phase += phaseStep;
            return o;
        }
        else
        {
            float t = triangle + triangleStep;
            if (triangleStep > 0.0f && t >= 1.0f)
            {
                triangleStep = -triangleStep;
                t = 1.0f;
            }
            else if (triangleStep < 0.0f && t <= -1.0f)
            {
                triangleStep = -triangleStep;
                t = -1.0f;
            }
            triangle = t;
            return static_cast<double> (t);
        }
    }

    T runChain (int ch, T s, T a0, T a2, T g) noexcept
    {
        for (int k = 0; k < stageCount; ++k)
        {
            const T x = g * (s + feedback[ch][k]);
            const T y = x + a0 * stageX[ch][k] + a2 * stageY[ch][k];
            stageX[ch][k] = x;
            stageY[ch][k] = y;
            s = y;
        }
        if (! std::isfinite (s))
        {
            // A value that is no longer finite would circulate for ever: the chain restarts from rest.
            for (int k = 0; k < maxStages; ++k)
                stageX[ch][k] = stageY[ch][k] = feedback[ch][k] = T (0);
            return T (0);
        }
        feedback[ch][feedbackStage] = s * feedbackGain;
        return s;
    }
};
} // namespace tubeforge
