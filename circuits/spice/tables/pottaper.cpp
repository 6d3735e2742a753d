/*
 * Turns a taper kind and a knob position into a fraction of the pot's track. A request reduces the
 * kind to a cache slot, has that slot's curve laid out from a few fixed points or a sampled
 * exponential on first use, and afterwards only reads the finished table. The low-level point
 * writers share one list of half-turn values, so the audio, logarithmic and reversed families
 * differ only in how they place the same six settings. Points must all be added before the table
 * is built, and the fraction is clamped only after the curve is read.
 */
#include "circuits/spice/tables/pottaper.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace tubeforge
{
namespace
{
// Height at x = 0.375 of the line from (0, 0) through (0.25, 0.0125), whose slope is 0.05: 0.375 *
// 0.05 = 0.01875.
constexpr double justAbove001875 = 0.018750000000000003;

struct taperPoint
{
    double x, y;
};

void addPoints (potTaperTable& table, std::initializer_list<taperPoint> points)
{
    for (const auto& p : points)
        table.addPoint (p.x, p.y, true);
}

// v^(2 (1 - x)) inside [0, 1], flat beyond; 48 points from -0.1 in steps of 0.025. Reversed: placed at 1 - x.
void addLogarithmicPoints (potTaperTable& table, double v, bool reversed)
{
    for (double x = -0.1; x < 1.1; x += 0.025)
    {
        // The clamp on x makes the curve flat outside the knob's travel. With v = 0.3 this gives
        // 0.09 at x = 0, 0.3 at 0.5 and 1 at 1, so the low end stays at v squared and does not
        // reach zero. v must be positive for the logarithm.
        const double y = std::exp ((1.0 - std::min (1.0, std::max (0.0, x))) * 2.0 * std::log (v));
        table.addPoint (reversed ? 1.0 - x : x, y, true);
    }
}

// Track fraction at half turn. Four kind ranges index this list from their first kind (4, 10, 19
// and 25), so its order and length are tied to the kind numbers.
constexpr double halfTurnValues[] = { 0.3, 0.25, 0.2, 0.15, 0.1, 0.05 };

struct taperCache
{
    // A table and its flag share the slot index. Slot 0 stays unbuilt, because kind 0 is
    // redirected to 1 before the lookup.
    std::array<potTaperTable, potTaperSlots> tables;
    std::array<std::once_flag, potTaperSlots> built;
};

taperCache& cache()
{
    // Constructed on the first call, which the language makes thread-safe, and kept until the
    // program exits, so references to its tables stay valid between calls.
    static taperCache instance;
    return instance;
}
} // namespace

namespace
{
// The audio curves through (0, 0), (0.5, HV) and (1, 1) with their extra low points; mirrored (x -> 1 - x) for the
// inverse curves.
void addHalfTurnPoints (potTaperTable& table, int index, bool mirrored)
{
    const double hv = halfTurnValues[index];
    auto add = [&] (double x, double y) { table.addPoint (mirrored ? 1.0 - x : x, y, true); };
    add (0.0, 0.0);
    add (1.0, 1.0);
    add (0.5, hv);
    // The low half-turn values need more points: a natural cubic spline through only (0, 0), (0.5,
    // 0.05) and (1, 1) would dip to about -0.059 at x = 0.25.
    if (index == 3)
        add (0.25, 0.0495);
    else if (index == 4)
        add (0.25, 0.025);
    else if (index == 5)
    {
        add (0.25, 0.0125);
        add (0.375, justAbove001875);
    }
}
} // namespace

void addAudioTaperPoints (potTaperTable& table, int kind)
{
    // Kind 4 becomes index 0 (0.3) and kind 9 index 5 (0.05); a kind outside 4 to 9 would index
    // past the list.
    addHalfTurnPoints (table, kind - 4, false);
}

void addInverseAudioTaperPoints (potTaperTable& table, int kind)
{
    // Kind 19 becomes index 0 and kind 24 index 5. Mirroring moves x only, so these curves fall
    // from 1 at position 0 to 0 at position 1.
    addHalfTurnPoints (table, kind - 19, true);
}

void addCustomTaperPoints (potTaperTable& table, int kind)
{
    static constexpr taperPoint hotPotz[] = { { 0.0625, 0.015 }, { 0.125, 0.03 }, { 0.2, 0.05 }, { 0.25, 0.06 },
                                              { 0.35, 0.18 },    { 0.4, 0.35 },   { 0.45, 0.525 }, { 0.5, 0.7 },
                                              { 0.55, 0.87 },    { 0.575, 0.93 }, { 0.6, 0.975 }, { 0.65, 1.0 } };
    static constexpr taperPoint hotPotzB[] = { { 0.1, 0.06 }, { 0.2, 0.18 },  { 0.3, 0.35 },  { 0.4, 0.525 },
                                               { 0.5, 0.7 },  { 0.6, 0.87 }, { 0.65, 0.93 }, { 0.7, 0.975 },
                                               { 0.8, 1.0 },  { 0.9, 1.0 } };
    addPoints (table, { { 0.0, 0.0 }, { 1.0, 1.0 } });
    // Every kind but 31 takes the second list, so the caller must pass only 31 or 32. The first
    // curve reaches full track at 0.65, the second at 0.8.
    if (kind == 31)
        for (const auto& p : hotPotz)
            table.addPoint (p.x, p.y, false);
    else
        for (const auto& p : hotPotzB)
            table.addPoint (p.x, p.y, false);
}

void buildPotTaperTable (potTaperTable& table, int kind)
{
    // Clearing first lets a table be rebuilt without keeping points of its former curve.
    table.clear();
    table.tag = static_cast<std::uint8_t> (kind);
    if (kind == 2)
        addPoints (table, { { 0.0, 0.0 }, { 0.5, 0.5 }, { 1.0, 1.0 }, { 0.995, 1.0 }, { 0.005, 0.0 } });
    else if (kind == 3)
        addPoints (table, { { 0.0, 0.0 }, { 0.5, 0.5 }, { 1.0, 1.0 }, { 0.95, 1.0 }, { 0.05, 0.0 } });
    else if (kind >= 4 && kind <= 9)
        addAudioTaperPoints (table, kind);
    else if (kind >= 10 && kind <= 15)
        addLogarithmicPoints (table, halfTurnValues[kind - 10], false);
    else if (kind == 16)
        addPoints (table, { { 0.0, 0.0 }, { 1.0, 1.0 }, { 0.5, 0.5 }, { 0.6, 0.75 }, { 0.4, 0.25 }, { 0.9, 0.99 },
                            { 0.1, 0.01 } });
    else if (kind == 17)
        addPoints (table, { { 0.0, 0.0 }, { 1.0, 1.0 }, { 0.5, 0.5 }, { 0.67, 0.8 }, { 0.33, 0.2 } });
    else if (kind == 18)
        addPoints (table, { { 0.0, 0.0 }, { 1.0, 1.0 }, { 0.5, 0.5 }, { 0.75, 0.85 }, { 0.25, 0.15 } });
    else if (kind >= 19 && kind <= 24)
        addInverseAudioTaperPoints (table, kind);
    else if (kind >= 25 && kind <= 30)
        addLogarithmicPoints (table, halfTurnValues[kind - 25], true);
    else if (kind == 31 || kind == 32)
        addCustomTaperPoints (table, kind);
    else
        addPoints (table, { { 0.0, 0.0 }, { 0.5, 0.5 }, { 1.0, 1.0 } });
    table.build (0, 0.0f);
}

const potTaperTable& getPotTaperTable (std::uint32_t kind)
{
    int k = static_cast<int> (kind & 0xffu);
    if (k == 0)
        k = 1;
    k = std::min (k, potTaperSlots - 1);
    auto& c = cache();
    auto& table = c.tables[static_cast<size_t> (k)];
    // Threads asking for the same kind wait here until its table is complete, while other kinds
    // build independently. Should the build throw, the flag stays unset and the next request
    // starts again.
    std::call_once (c.built[static_cast<size_t> (k)], [&] { buildPotTaperTable (table, k); });
    return table;
}

double potTaperFraction (std::uint32_t kind, double position)
{
    const double v = getPotTaperTable (kind).value (position);
    if (std::isnan (v))
        return 0.0;
    // A spline can overshoot between its points, for instance near a flat stretch at 1, so the
    // limits are applied to the value read.
    return std::min (1.0, std::max (0.0, v));
}

const char* potTaperName (int kind)
{
    static constexpr const char* names[] = { "Fixed value resistor",
                                             "Super linear",
                                             "Linear 99",
                                             "Linear 95",
                                             "Audio HV = 30%",
                                             "Audio HV = 25%",
                                             "Audio HV = 20%",
                                             "Audio HV = 15%",
                                             "Audio HV = 10%",
                                             "Audio HV = 5%",
                                             "Log HV = 30%",
                                             "Log HV = 25%",
                                             "Log HV = 20%",
                                             "Log HV = 15%",
                                             "Log HV = 10%",
                                             "Log HV = 5%",
                                             "S-curve strong",
                                             "S-curve medium",
                                             "S-curve little",
                                             "Inv Audio HV = 30%",
                                             "Inv Audio HV = 25%",
                                             "Inv Audio HV = 20%",
                                             "Inv Audio HV = 15%",
                                             "Inv Audio HV = 10%",
                                             "Inv Audio HV = 5%",
                                             "Inv Log HV = 30%",
                                             "Inv Log HV = 25%",
                                             "Inv Log HV = 20%",
                                             "Inv Log HV = 15%",
                                             "Inv Log HV = 10%",
                                             "Inv Log HV = 5%",
                                             "Dnlop Hot Potz II",
                                             "Dnlop Hot Potz II (b)" };
    // The bound must match the list: 33 names for kinds 0 to 32.
    return kind >= 0 && kind <= highestNamedTaper ? names[kind] : "";
}
} // namespace tubeforge
