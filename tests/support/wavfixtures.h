#pragma once
// Damaged audio files for the tests of the loaders.

#include <juce_core/juce_core.h>

namespace tubeforge::test
{
// A WAV of 16-bit samples at 48 kHz whose data chunk claims claimedBytes while holding heldBytes (zeros).
inline juce::MemoryBlock lyingWav (int channels, juce::uint32 claimedBytes, size_t heldBytes)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + claimedBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt (48000);
    out.writeInt (48000 * 2 * channels);
    out.writeShort ((short) (2 * channels));
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt ((int) claimedBytes);
    out.writeRepeatedByte (0, heldBytes);
    return out.getMemoryBlock();
}
} // namespace tubeforge::test
