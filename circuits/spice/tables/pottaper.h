#pragma once
// Potentiometer taper curves: which fraction of a pot's track a knob position gives. Kinds 1 to 32 have curves of
// their own (linear, audio, logarithmic, S-shaped, reversed and two commercial pots); kind 0 (a fixed resistor) is
// read as kind 1, kinds 33 and above as the linear default. Each kind's table is built once per process, on its
// first request, and is safe to request and read from any thread.

#include "circuits/spice/tables/alut.h"

#include <cstdint>

namespace tubeforge
{
using potTaperTable = alut<double, 256>;

// Slots of the process-wide cache; kind k lives in slot k.
constexpr int potTaperSlots = 40;
constexpr int highestNamedTaper = 32;

// The built table of a taper kind. Only the low 8 bits count; 0 is read as 1 and kinds beyond the cache (40 and
// above) as its last slot, which holds the linear default.
const potTaperTable& getPotTaperTable (std::uint32_t kind);

// The fraction of the track at a knob position: the kind's curve, clamped to [0, 1]; not-a-number gives 0.
double potTaperFraction (std::uint32_t kind, double position);

// Byte 4 of a packed resistor parameter value: the pot's taper kind.
inline std::uint32_t taperKindOfPackedResistor (std::int64_t packed)
{
    return static_cast<std::uint32_t> ((static_cast<std::uint64_t> (packed) >> 32) & 0xffu);
}

// The name the resistor dialog lists for a kind (0 to 32); empty for other kinds.
const char* potTaperName (int kind);

// Clears the table, tags it with the kind and builds the kind's curve (natural cubic spline).
void buildPotTaperTable (potTaperTable& table, int kind);
void addAudioTaperPoints (potTaperTable& table, int kind);         // kinds 4 to 9
void addInverseAudioTaperPoints (potTaperTable& table, int kind);  // kinds 19 to 24
void addCustomTaperPoints (potTaperTable& table, int kind);        // kinds 31 and 32
} // namespace tubeforge
