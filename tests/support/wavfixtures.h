#pragma once
// Damaged audio files for the tests of the loaders.

#include <juce_core/juce_core.h>

#include <cmath>

namespace tubeforge::test
{
// The RIFF header and the format chunk of a plain WAV (format 1: integer samples, 3: float), up to its data chunk's
// size, which claims claimedBytes.
inline void writeWavHeader (juce::MemoryOutputStream& out, int format, int channels, juce::uint32 rate, int bits,
                            juce::uint32 claimedBytes)
{
    const auto frameBytes = (juce::uint32) (channels * bits / 8);
    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + claimedBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort ((short) format);
    out.writeShort ((short) channels);
    out.writeInt ((int) rate);
    out.writeInt ((int) (rate * frameBytes));
    out.writeShort ((short) frameBytes);
    out.writeShort ((short) bits);
    out.write ("data", 4);
    out.writeInt ((int) claimedBytes);
}

// A WAV of 16-bit samples at a rate whose data chunk claims claimedBytes while holding heldBytes (zeros).
inline juce::MemoryBlock lyingWav (int channels, juce::uint32 claimedBytes, size_t heldBytes, juce::uint32 rate = 48000)
{
    juce::MemoryOutputStream out;
    writeWavHeader (out, 1, channels, rate, 16, claimedBytes);
    out.writeRepeatedByte (0, heldBytes);
    return out.getMemoryBlock();
}

// An honest WAV of 16-bit mono samples at a rate.
inline juce::MemoryBlock plainWav (juce::uint32 rate, size_t frames)
{
    return lyingWav (1, (juce::uint32) (frames * 2), frames * 2, rate);
}

// A WAV of 32-bit float mono samples at 48 kHz: a quiet decaying tone, one sample of which (at frame `at`) is
// replaced by `odd` (a NaN, an infinity, an absurd level).
inline juce::MemoryBlock floatWavWith (size_t frames, size_t at, float odd)
{
    juce::MemoryOutputStream out;
    writeWavHeader (out, 3, 1, 48000, 32, (juce::uint32) (frames * 4));
    for (size_t i = 0; i < frames; ++i)
        out.writeFloat (i == at ? odd : (float) (0.25 * std::exp (-(double) i / 400.0) * std::sin (0.3 * (double) i)));
    return out.getMemoryBlock();
}

// An RF64 WAV (16-bit mono, 48 kHz) whose 64-bit data size claims claimedBytes while holding heldBytes.
inline juce::MemoryBlock lyingRf64 (juce::uint64 claimedBytes, size_t heldBytes)
{
    juce::MemoryOutputStream out;
    out.write ("RF64", 4);
    out.writeInt (-1);
    out.write ("WAVEds64", 8);
    out.writeInt (28);
    out.writeInt64 ((juce::int64) (claimedBytes + 36));
    out.writeInt64 ((juce::int64) claimedBytes);
    out.writeInt64 ((juce::int64) (claimedBytes / 2));
    out.writeInt (0);
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (1);
    out.writeInt (48000);
    out.writeInt (96000);
    out.writeShort (2);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt (-1);
    out.writeRepeatedByte (0, heldBytes);
    return out.getMemoryBlock();
}

// A WAV of 16-bit mono samples at 48 kHz (a quiet tone) with one more chunk, id and body, before its samples.
inline juce::MemoryBlock wavWithChunk (const char* id, const juce::MemoryBlock& body, size_t frames = 4800)
{
    juce::MemoryOutputStream out;
    const auto padded = body.getSize() + (body.getSize() & 1);
    out.write ("RIFF", 4);
    out.writeInt ((int) (4 + 24 + 8 + padded + 8 + frames * 2));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (1);
    out.writeInt (48000);
    out.writeInt (96000);
    out.writeShort (2);
    out.writeShort (16);
    out.write (id, 4);
    out.writeInt ((int) body.getSize());
    out.write (body.getData(), body.getSize());
    out.writeRepeatedByte (0, padded - body.getSize());
    out.write ("data", 4);
    out.writeInt ((int) (frames * 2));
    for (size_t i = 0; i < frames; ++i)
        out.writeShort ((short) (8000.0 * std::sin (0.05 * (double) i)));
    return out.getMemoryBlock();
}

// The same as an AIFF (16-bit big-endian mono samples at 48 kHz), the extra chunk before the samples.
inline juce::MemoryBlock aiffWithChunk (const char* id, const juce::MemoryBlock& body, size_t frames = 4800)
{
    juce::MemoryOutputStream out;
    const auto padded = body.getSize() + (body.getSize() & 1);
    out.write ("FORM", 4);
    out.writeIntBigEndian ((int) (4 + 26 + 8 + padded + 16 + frames * 2));
    out.write ("AIFFCOMM", 8);
    out.writeIntBigEndian (18);
    out.writeShortBigEndian (1);
    out.writeIntBigEndian ((int) frames);
    out.writeShortBigEndian (16);
    // 48000 as an 80-bit extended number: exponent 16383 + 15, the mantissa 48000 shifted to its top bit.
    const juce::uint8 rate[10] = { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 };
    out.write (rate, 10);
    out.write (id, 4);
    out.writeIntBigEndian ((int) body.getSize());
    out.write (body.getData(), body.getSize());
    out.writeRepeatedByte (0, padded - body.getSize());
    out.write ("SSND", 4);
    out.writeIntBigEndian ((int) (8 + frames * 2));
    out.writeIntBigEndian (0);
    out.writeIntBigEndian (0);
    for (size_t i = 0; i < frames; ++i)
        out.writeShortBigEndian ((short) (8000.0 * std::sin (0.05 * (double) i)));
    return out.getMemoryBlock();
}
} // namespace tubeforge::test
