// "wah_circuit": its registry entry, the tables of its filter stages and their update.

#include "circuits/effects/fx/wah_circuit.h"

namespace tubeforge::fx
{
namespace
{
struct tablePoint
{
    double x, y;
};

// Piecewise-linear reading in stored order: the first y at or beyond the first x, the last y at or beyond the last
// x, linear in between (segments of zero width are skipped).
template <size_t N>
double interpolate (const std::array<tablePoint, N>& t, double x)
{
    // The sign lets one set of comparisons serve tables stored upwards or downwards in x. The
    // stage 4 tables run from 1 to 0, so direction is -1, and x = 0.9 gives (0.9 - 1) * -1 = 0.1,
    // which lies past the first point.
    const double direction = t[N - 1].x >= t[0].x ? 1.0 : -1.0;
    if ((x - t[0].x) * direction <= 0.0)
        return t[0].y;
    if ((x - t[N - 1].x) * direction >= 0.0)
        return t[N - 1].y;
    for (size_t i = 0; i + 1 < N; ++i)
    {
        const double a = t[i].x, b = t[i + 1].x;
        // The stage 4 tables hold x = 0.5 twice; without this test the division by b - a could
        // divide by zero.
        if (a == b)
            continue;
        // For example, x = 0.6 in stage1Frequency falls between 0.5 and 0.75 and gives 2122.41 +
        // 663.075 * 0.1 / 0.25 = 2387.64.
        if ((x - a) * direction >= 0.0 && (x - b) * direction <= 0.0)
            return t[i].y + (t[i + 1].y - t[i].y) * (x - a) / (b - a);
    }
    return t[N - 1].y;
}

const std::array<tablePoint, 5> stage1Frequency { { { 0, 1573.03 }, { 0.25, 1792.314 }, { 0.5, 2122.41 }, { 0.75, 2785.485 }, { 1, 4485.106 } } };
const std::array<tablePoint, 5> stage1Gain { { { 0, -30.362 }, { 0.25, -27.009 }, { 0.5, -24.252 }, { 0.75, -19.854 }, { 1, -2.828 } } };
const std::array<tablePoint, 5> stage1Output { { { 0, -1.918 }, { 0.25, -1.918 }, { 0.5, -1.561 }, { 0.75, -1.164 }, { 1, -0.351 } } };
// The stage 2 tables end at 0.98, so a tapered position beyond that holds their last row.
const std::array<tablePoint, 6> stage2Frequency { { { 0, 457.655 }, { 0.25, 511.428 }, { 0.5, 603.071 }, { 0.75, 801.268 }, { 0.95, 2235.451 }, { 0.98, 6000.451 } } };
const std::array<tablePoint, 6> stage2Gain { { { 0, 24.174 }, { 0.25, 22.777 }, { 0.5, 21.509 }, { 0.75, 19.944 }, { 0.95, 17.312 }, { 0.98, 12.312 } } };
const std::array<tablePoint, 6> stage2Quality { { { 0, 2.004 }, { 0.25, 2.004 }, { 0.5, 2.004 }, { 0.75, 1.763 }, { 0.95, 0.814 }, { 0.98, 0.514 } } };
const std::array<tablePoint, 5> stage3Frequency { { { 0, 198.713 }, { 0.25, 198.713 }, { 0.5, 198.713 }, { 0.75, 311.716 }, { 1, 700.286 } } };
const std::array<tablePoint, 5> stage3Gain { { { 0, -3.759 }, { 0.25, -3.721 }, { 0.5, -3.721 }, { 0.75, -3.349 }, { 1, -3.423 } } };
const std::array<tablePoint, 6> stage4Frequency { { { 1, 31.863 }, { 0.75, 25.345 }, { 0.5, 21.873 }, { 0.5, 21.873 }, { 0.25, 21.873 }, { 0, 21.873 } } };
const std::array<tablePoint, 6> stage4Gain { { { 1, -6.59 }, { 0.75, -6.814 }, { 0.5, -6.516 }, { 0.5, -6.516 }, { 0.25, -6.516 }, { 0, -7.186 } } };

// The order must match run(), which sends the second stage through biquad() and the other three
// through firstOrder().
const char* const stageTypes[4] = { "hsm", "eq", "lsm", "lsm" };

constexpr describeTexts wahTexts { "wah transformer", "Misc", "A standard wah circuit.", "140618" };
} // namespace

template <typename T>
std::array<typename wah_circuit<T>::stageSetting, 4> wah_circuit<T>::settingsFor (double v)
{
    return { { { interpolate (stage1Frequency, v), interpolate (stage1Gain, v), 0.5, interpolate (stage1Output, v) },
               { interpolate (stage2Frequency, v), interpolate (stage2Gain, v), interpolate (stage2Quality, v), 0.0 },
               { interpolate (stage3Frequency, v), interpolate (stage3Gain, v), 0.5, 0.0 },
               { interpolate (stage4Frequency, v), interpolate (stage4Gain, v), 0.5, 0.0 } } };
}

template <typename T>
void wah_circuit<T>::updateFilters (bool immediate)
{
    const double w = this->readDouble ("POT_POSITION");
    double v = taper (w, this->readDouble ("POT_CURVE"));
    // The float build rounds the tapered position to float first; the table arithmetic itself
    // stays in double.
    if constexpr (std::is_same_v<T, float>)
        v = static_cast<float> (v);
    const auto settings = settingsFor (v);
    for (size_t i = 0; i < 4; ++i)
    {
        auto& f = stages[i];
        f.type = stageTypes[i];
        f.sampleRate = this->sampleRate;
        f.frequencyHz = settings[i].frequency;
        f.gainDb = settings[i].gain;
        f.q = settings[i].quality;
        f.outputGainDb = settings[i].outputGain;
        // The design is updated once all its fields are set, and the glide starts after that
        // because it heads for the new coefficients.
        f.update();
        f.beginGlide (immediate);
    }

    // The toe switch looks at the raw position, not the tapered one, and fires on the step across
    // 0.98: moving from 0.97 to 0.99 toggles, staying at 0.99 does not. prepare() sets
    // lastPosition to the current position beforehand, so preparing with the pedal fully down
    // toggles nothing.
    if (w > 0.98 && lastPosition <= 0.98 && armed && this->readInt ("iToeOnOff") == 1 && this->module != nullptr)
        this->module->toggleTrueBypass();
    // A pedal prepared at 0.95 or above starts disarmed and must first come below 0.95 before a
    // crossing counts.
    if (w < 0.95)
        armed = true;
    // Stored last, since the crossing test above needs the previous position.
    lastPosition = w;
}

template class wah_circuit<float>;
template class wah_circuit<double>;

circuitRegistryEntry wahEntry() { return fxEntry<wah_circuit, wahTexts> ("wah_circuit"); }
} // namespace tubeforge::fx
