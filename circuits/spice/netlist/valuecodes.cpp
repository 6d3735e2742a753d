/*
 * Packs component values into integer codes and unpacks them again. Encoding scales a value into
 * one decade, picks the nearest table entry and stores its position and power of ten in separate
 * bytes; decoding reads the bytes back and multiplies. Both directions share the same constant
 * tables, so a code has meaning only together with them, and there is no other state.
 */
#include "circuits/spice/netlist/valuecodes.h"

#include <cmath>
#include <iterator>

namespace tubeforge
{
namespace
{
// Codes store positions in these tables, so inserting or reordering entries changes what existing
// codes decode to. The nearest-entry search also needs ascending order and the closing 10.0.
const double e6[] = { 1.0, 1.5, 2.2, 3.3, 4.7, 6.8, 10.0 };
const double e12[] = { 1.0, 1.2, 1.5, 1.8, 2.2, 2.7, 3.3, 3.9, 4.7, 5.6, 6.8, 8.2, 10.0 };
const double e24[] = { 1.0, 1.1, 1.2, 1.3, 1.5, 1.6, 1.8, 2.0, 2.2, 2.4, 2.7, 3.0, 3.3,
                       3.6, 3.9, 4.3, 4.7, 5.1, 5.6, 6.2, 6.8, 7.5, 8.2, 9.1, 10.0 };
const double e48[] = { 1.00, 1.05, 1.10, 1.15, 1.21, 1.27, 1.33, 1.40, 1.47, 1.54, 1.62, 1.69, 1.78,
                       1.87, 1.96, 2.05, 2.15, 2.26, 2.37, 2.49, 2.61, 2.74, 2.87, 3.01, 3.16, 3.32,
                       3.48, 3.65, 3.83, 4.02, 4.22, 4.42, 4.64, 4.87, 5.11, 5.36, 5.62, 5.90, 6.19,
                       6.49, 6.81, 7.15, 7.50, 7.87, 8.25, 8.66, 9.09, 9.53, 10.0 };

int byteAt (std::uint64_t code, int byte) { return static_cast<int> ((code >> (8 * byte)) & 0xffu); }
// The cast through int8_t restores the sign: byte 0xff reads as -1 and 0x80 as -128.
int signedByteAt (std::uint64_t code, int byte) { return static_cast<int> (static_cast<std::int8_t> (byteAt (code, byte))); }
} // namespace

const double* eSeriesTable (int series, int& count)
{
    switch (series)
    {
        case 0: count = static_cast<int> (std::size (e6)); return e6;
        case 1: count = static_cast<int> (std::size (e12)); return e12;
        case 2: count = static_cast<int> (std::size (e24)); return e24;
        case 3: count = static_cast<int> (std::size (e48)); return e48;
        default: count = 0; return nullptr;
    }
}

double eSeriesTolerance (int series)
{
    static const double tolerances[] = { 0.2, 0.1, 0.05, 0.02 };
    return series >= 0 && series < 4 ? tolerances[series] : 0.0;
}

double decodeResistorCode (std::int64_t code)
{
    const auto u = static_cast<std::uint64_t> (code);
    const int series = byteAt (u, 0), index = byteAt (u, 1), exponent = byteAt (u, 2), deviation = signedByteAt (u, 3);
    int count = 0;
    const double* table = eSeriesTable (series, count);
    if (table == nullptr || index >= count)
        return 1.0;
    // Deviation 100 reaches the full tolerance. With series 2 and deviation 50 the factor is 1 +
    // 50 * 0.01 * 0.05 = 1.025.
    return (1.0 + deviation * 0.01 * eSeriesTolerance (series)) * table[index] * std::pow (10.0, exponent);
}

double decodeCapacitorCode (std::int32_t code)
{
    const auto u = static_cast<std::uint64_t> (static_cast<std::uint32_t> (code));
    const int index = byteAt (u, 1), exponent = byteAt (u, 2), deviation = signedByteAt (u, 3);
    if (index >= static_cast<int> (std::size (e24)))
        return 1.0;
    // 0.0005 is one hundredth of E24's 0.05 tolerance, and the -12 turns picofarads into farads:
    // index 8 with exponent 4 gives 2.2e-8.
    return (1.0 + deviation * 0.0005) * e24[index] * std::pow (10.0, exponent - 12);
}

void nearestSeriesEntry (double value, int series, int& index, int& exponent)
{
    index = 0;
    exponent = 0;
    int count = 0;
    const double* table = eSeriesTable (series, count);
    if (table == nullptr)
        return;
    // The negated comparison also holds for NaN, and infinity never shrinks, so the limit of 255
    // is what ends the loop for them; it also keeps the exponent within its byte.
    while (! (value < 10.0) && exponent < 255)
    {
        value *= 0.1;
        ++exponent;
    }
    // Between the last entry and 10 the nearer of the two is taken, as everywhere else in the table (10 stands for
    // the next decade's 1.0); a value that is not a number gets the next decade.
    index = count - 1;
    for (int i = 0; i < count; ++i)
        if (! (table[i] < value))
        {
            index = i;
            // The strict comparison leaves a tie on the upper entry. For 9.7 in E24, 0.6 to 9.1
            // against 0.3 to 10.0 keeps index 24.
            if (i > 0 && value - table[i - 1] < table[i] - value)
                index = i - 1;
            break;
        }
}

void nearestE24 (double value, int& index, int& exponent)
{
    nearestSeriesEntry (value, 2, index, exponent);
}

// For 4700 ohms the search yields index 16 and exponent 3, so with taper 0 the code is 0x031002.
// Zero or negative ohms end at index 0, exponent 0, which decodes to 1 ohm.
std::int64_t encodeResistorCode (double ohms, int taper)
{
    int index = 0, exponent = 0;
    nearestE24 (ohms, index, exponent);
    componentCodeFields f;
    f.series = 2;
    f.index = index;
    f.exponent = exponent;
    f.deviation = 0;
    f.taper = taper & 0xff;
    return makeResistorCode (f);
}

std::int32_t encodeCapacitorCode (double farads)
{
    int index = 0, exponent = 0;
    // Scaling to picofarads first makes 1 pF the smallest value a code from here can hold;
    // anything less is stored as 1 pF.
    nearestE24 (farads * 1e12, index, exponent);
    return makeCapacitorCode (index, exponent, 0);
}

componentCodeFields resistorCodeFields (std::int64_t code)
{
    const auto u = static_cast<std::uint64_t> (code);
    componentCodeFields f;
    f.series = byteAt (u, 0);
    f.index = byteAt (u, 1);
    f.exponent = byteAt (u, 2);
    f.deviation = signedByteAt (u, 3);
    f.taper = byteAt (u, 4);
    return f;
}

std::int64_t makeResistorCode (const componentCodeFields& f)
{
    // Each field is masked so that a negative deviation cannot spill into the taper byte (-1
    // becomes 0xff), and widened before shifting because a shift by 32 does not fit an int.
    // Out-of-range fields wrap silently: series 258 is stored as 2.
    const std::uint64_t u = static_cast<std::uint64_t> (f.series & 0xff)
                            | static_cast<std::uint64_t> (f.index & 0xff) << 8
                            | static_cast<std::uint64_t> (f.exponent & 0xff) << 16
                            | static_cast<std::uint64_t> (f.deviation & 0xff) << 24
                            | static_cast<std::uint64_t> (f.taper & 0xff) << 32;
    return static_cast<std::int64_t> (u);
}

std::int32_t makeCapacitorCode (int index, int exponent, int deviation)
{
    // A negative deviation sets the top bit, so the returned code can itself be negative; decoding
    // goes back through uint32_t and recovers the same bytes.
    const std::uint32_t u = static_cast<std::uint32_t> (index & 0xff) << 8 | static_cast<std::uint32_t> (exponent & 0xff) << 16
                            | static_cast<std::uint32_t> (deviation & 0xff) << 24;
    return static_cast<std::int32_t> (u);
}
} // namespace tubeforge
