#pragma once
// Resistor and capacitor codes: the packed integers in which netlist circuits keep component values as parameters.
//
// Resistor code (64 bits), bytes from the least significant: series (0 E6, 1 E12, 2 E24, 3 E48), index into the
// series table, unsigned power of ten, signed deviation in hundredths of the series tolerance, pot taper number.
// Capacitor code (32 bits): byte 0 unused, then index into E24, unsigned decades of picofarads, signed deviation
// in hundredths of 5 %.

#include <cstdint>

namespace tubeforge
{
// The entries of a series (0 E6, 1 E12, 2 E24, 3 E48) in ascending order, followed by 10.0; count receives the
// number of entries including that last one. Null for any other series.
const double* eSeriesTable (int series, int& count);

// The tolerance a resistor code's series stands for (0.2, 0.1, 0.05, 0.02); 0 for an unknown series.
double eSeriesTolerance (int series);

// Decoded values. A series outside 0 to 3, or an index past the series table, decodes to 1.0.
double decodeResistorCode (std::int64_t code);
double decodeCapacitorCode (std::int32_t code);  // farads

// Nearest entry of a series for a value: the value is divided by ten until it lies below 10 (exponent receives the
// count; values below 1 are not scaled up) and index receives the position of the nearer of the two entries around
// it, the upper one on a tie. Above the last entry the nearer of it and the closing 10.0 is taken (10.0 stands for
// the next decade's 1.0). Values below 1 give index 0; a series outside 0 to 3 gives index 0 and exponent 0.
void nearestSeriesEntry (double value, int series, int& index, int& exponent);
// The same on the E24 series.
void nearestE24 (double value, int& index, int& exponent);

// Codes of a value rounded to the nearest E24 entry, deviation 0; taper goes to byte 4 (its low 8 bits).
std::int64_t encodeResistorCode (double ohms, int taper);
std::int32_t encodeCapacitorCode (double farads);

// Fields of a code, for tools and tests.
struct componentCodeFields
{
    int series = 2, index = 0, exponent = 0, deviation = 0, taper = 0;
};
componentCodeFields resistorCodeFields (std::int64_t code);
std::int64_t makeResistorCode (const componentCodeFields& fields);
std::int32_t makeCapacitorCode (int index, int exponent, int deviation);
} // namespace tubeforge
