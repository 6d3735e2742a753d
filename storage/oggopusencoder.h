#pragma once
// Ogg Opus encoding (libopus and libogg): mono or stereo float samples at 48 kHz, for the generated factory content
// and the files the reader is tested with.

#include <juce_core/juce_core.h>

#include <vector>

namespace tubeforge
{
// The Ogg Opus stream of the samples (interleaved when channels is 2) at 48 kHz and the given bit rate; empty when
// the encoder refuses. The decoder gives back exactly frames samples per channel (the pre-skip and the end granule
// are set).
juce::MemoryBlock encodeOggOpus (const std::vector<float>& samples, int channels, int bitrate = 160000);
} // namespace tubeforge
