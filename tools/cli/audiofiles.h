#pragma once
// The audio files of the commands. Input: any format the system reads, refused (with a message naming the file)
// when its header claims more samples than the file holds or more than one command reads, or when a sample is not a
// number or beyond what any recording holds. Output: 32-bit float WAV, replaced in one step; a file that can't be
// stored in full (a full disk) leaves the old file as it was.

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace tubeforge::cli
{
// The most sample frames one command reads from a file: 20 minutes at 48 kHz.
constexpr juce::int64 maxInputFrames = (juce::int64) 48000 * 60 * 20;

// The file's first two channels (one for a mono file), at most maxFrames of them (and never more than
// maxInputFrames), at the file's rate; false with error set when the file is refused.
bool readInputAudio (const juce::File& file, juce::int64 maxFrames, juce::AudioBuffer<float>& audio, double& rate,
                     juce::String& error);

juce::Result writeWavFile (const juce::File& file, const float* const* channels, int numChannels, int numSamples,
                           double rate);
} // namespace tubeforge::cli
