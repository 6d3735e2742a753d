#pragma once
// The gate every reader of audio files goes through (the command line, audition clips, recording import, impulse
// responses, tone-matching references): a file or stream becomes a reader only when its header makes sense for the
// bytes that are really there. Checked before anything is allocated for the samples: the format is known, the
// channel count and sample rate lie in range, an uncompressed file holds every frame its header claims, and the
// frames the caller will read are bounded. The samples themselves are read through the gate too: a floating-point
// file can hold values no recording has (not numbers, infinities, levels beyond +60 dBFS), and one of them would
// silence an impulse response for good or blast the player's speakers, so such a file is refused.
// A WAV's or AIFF's metadata chunks never reach the format readers (storage/audiosoundchunks.h).

#include "framework/signallevels.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace tubeforge
{
// The sample rates a file may have.
constexpr double minAudioFileRate = 8000.0, maxAudioFileRate = 384000.0;
// The most channels a file may have.
constexpr unsigned int maxAudioFileChannels = 64;
// The largest audio file opened (a 4 GB WAV is the largest plain WAV there is).
constexpr juce::int64 maxAudioFileBytes = (juce::int64) 1 << 32;

// The largest sample a file may hold (+60 dBFS, the level no signal reaches): no recording, impulse response or DI
// comes near it.
constexpr float maxAudioFileSample = absurdSignal;

struct checkedAudio
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    // The frames the caller reads: the length the header claims, at most the maxFrames of the call. Above zero.
    juce::int64 frames = 0;
};

// Opens audio from a stream (its total length must be known) through the process's format manager. name is used
// in the messages. maxFrames bounds frames; a longer file is read in part, unless refuseLonger asks to refuse it.
juce::Result openCheckedAudio (std::unique_ptr<juce::InputStream> stream, const juce::String& name,
                               juce::int64 maxFrames, bool refuseLonger, checkedAudio& out);

// Reads frames from start into the destination channels (as the reader's read does) and checks every sample: a
// failed read gives "Read error: name", a sample that is not a finite number within maxAudioFileSample a refusal
// saying where it lies.
juce::Result readCheckedSamples (juce::AudioFormatReader& reader, float* const* destination, int numChannels,
                                 juce::int64 start, int frames, const juce::String& name);

// The same for a file: only a regular file of at most maxAudioFileBytes is opened (never a FIFO or a device).
juce::Result openCheckedAudioFile (const juce::File& file, juce::int64 maxFrames, bool refuseLonger, checkedAudio& out);
} // namespace tubeforge
