#pragma once
// The ".tmxprofile" file: an analysed spectrum kept for later use.
//
//   0      header magic 0x59264485          4  n, bytes of the tree block
//   8      a value tree "tmxprofile" ("samplerate" double, "creationmethod" int, 1 for every profile we write)
//   8+n    spectrum magic 0x15583726        12+n  m, bytes of the spectrum block (4 per value)
//   16+n   the values as little-endian float32
// All integers are 32-bit little-endian.

#include <juce_core/juce_core.h>

#include <vector>

namespace tubeforge::tonematch
{
constexpr juce::uint32 tmxHeaderMagic = 0x59264485u;
constexpr juce::uint32 tmxSpectrumMagic = 0x15583726u;
// The most a file may claim: a tree block of 64 KiB, a spectrum of 131072 / 2 values (the largest analysis).
constexpr juce::uint32 maxTmxTreeBytes = 1u << 16;
constexpr juce::uint32 maxTmxSpectrumValues = 65536u;

// Reads one profile from the stream's position. False (rate 0, spectrum empty) for a damaged or foreign file: a
// wrong magic restores the stream to the start of that record; sizes beyond the limits above, a spectrum block that is not whole values
// or that the file does not fill, or a rate that is not a positive finite number are refused as well. `notice` asks for the
// notice about profiles made by an outdated method (not for paths through a packed archive, not when the option
// says so).
bool readTmxProfile (juce::InputStream& in, double& sampleRate, std::vector<double>& spectrum, bool notice,
                     const juce::String& path);

// The file's bytes for a spectrum at a rate.
juce::MemoryBlock writeTmxProfile (double sampleRate, const std::vector<double>& spectrum);
} // namespace tubeforge::tonematch
