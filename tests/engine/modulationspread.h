#pragma once
// What a module's modulation is meant to spread a tone over, read from the module's own circuits as they stand:
// a swept delay line's peak pitch deviation and rate, an all-pass sweep's frequency deviation and rate, a pitch
// shifter's ratio, a tremolo's rate. A module without modulation wants its harmonics alone.
#include "engine/module.h"
#include "tests/engine/spectrum.h"

#include <algorithm>
#include <cmath>

namespace tubeforge::test
{
inline wantedSpread wantedSpreadOf (jcModule& module)
{
    wantedSpread spread;
    const auto number = [] (const juce::var& v) { return v.isVoid() ? 0.0 : static_cast<double> (v); };
    for (auto* circuit : module.getCircuits())
    {
        const auto type = circuit->getTypeName();
        if (type == "chorus_circuit")
        {
            spread.peakDeviation = std::max (spread.peakDeviation, number (circuit->getParameter ("fPeakPitchDeviation")));
            spread.modulationHz = std::max (spread.modulationHz, number (circuit->getParameter ("fSweepHz")));
        }
        else if (type == "stft_pitchshifter")
            spread.ratios.push_back (number (circuit->getParameterValue ("fPitchFactor")));
        else if (type == "phaseshift")
        {
            // Each first-order all-pass stage turns a tone's phase by at most the rate of change of the log of its
            // corner (radians a second); the corner sweeps from one end to the other in half the oscillator's
            // period, and the feedback deepens the turn by up to 1 / (1 - |feedback|).
            const double rateHz = number (circuit->getParameterValue ("fHz"));
            const double from = number (circuit->getParameterValue ("fSweepFromHz"));
            const double to = number (circuit->getParameterValue ("fSweepToHz"));
            const double stages = number (circuit->getParameterValue ("iAllPassStages"));
            const double feedback = std::min (0.9, std::abs (number (circuit->getParameterValue ("fFeedback"))));
            const double logSlope = from > 0.0 && to > 0.0 ? std::abs (std::log (to / from)) * 2.0 * rateHz : 0.0;
            spread.deviationHz = std::max (spread.deviationHz, stages * logSlope / (2.0 * 3.14159265358979323846) / (1.0 - feedback));
            spread.modulationHz = std::max (spread.modulationHz, rateHz);
        }
        else if (type == "sourcecode_circuit")
            spread.modulationHz = std::max (spread.modulationHz, number (circuit->getParameterValue ("rate")));
    }
    return spread;
}
} // namespace tubeforge::test
