#pragma once
// The audio files of the commands. Input: any format the system reads, refused (with a message naming the file)
// when its header claims more samples than the file holds or more than one command reads. Output: 32-bit float
// WAV, replaced in one step; a file that can't be stored in full (a full disk) leaves the old file as it was.

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace tubeforge::cli
{
// The most sample frames one command reads from a file: 20 minutes at 48 kHz.
constexpr juce::int64 maxInputFrames = (juce::int64) 48000 * 60 * 20;

// A reader whose lengthInSamples (1 to maxInputFrames) the file really holds; null with error set otherwise.
std::unique_ptr<juce::AudioFormatReader> openInputAudio (const juce::File& file, juce::String& error);

juce::Result writeWavFile (const juce::File& file, const float* const* channels, int numChannels, int numSamples,
                           double rate);
} // namespace tubeforge::cli
