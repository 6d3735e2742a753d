#pragma once
// The one audio format manager of the process: JUCE's WAV (the default), AIFF, FLAC and Ogg Vorbis, plus the
// program's own Ogg Opus reader on opusfile. Impulse responses, microphone recordings and tone-matching clips are
// all decoded through it.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

namespace tubeforge
{
// Ogg Opus ("Ogg-Opus file", ".opus"): read-only, always 48000 Hz, any channel count.
class OggOpusAudioFormat : public juce::AudioFormat
{
public:
    OggOpusAudioFormat();
    ~OggOpusAudioFormat() override;

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }
    juce::StringArray getQualityOptions() override;

    // A reader that owns the stream, or null (the stream is deleted then only when the caller asked for it).
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;
    juce::MemoryMappedAudioFormatReader* createMemoryMappedReader (const juce::File&) override { return nullptr; }
    juce::MemoryMappedAudioFormatReader* createMemoryMappedReader (juce::FileInputStream*) override { return nullptr; }
    // The system writes no Opus files.
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&, int) override
    {
        return nullptr;
    }
    using juce::AudioFormat::createWriterFor;
};

// How many sample frames a reader can really deliver from a source of sourceBytes bytes: the length its header
// claims, limited for uncompressed formats (WAV, AIFF) by what the bytes can hold, and by maxFrames. A header may
// claim gigabytes in a file of a few kilobytes; check with this before allocating for the samples.
juce::int64 readableFrames (const juce::AudioFormatReader& reader, juce::int64 sourceBytes, juce::int64 maxFrames);

class jAudioFormatManager : public juce::AudioFormatManager, public juce::DeletedAtShutdown
{
public:
    // The process-wide manager, created at the first call (safe from any thread) and deleted at JUCE's shutdown;
    // a call after that builds a new one. Never null.
    static juce::AudioFormatManager* getInstance();

    ~jAudioFormatManager() override;

private:
    jAudioFormatManager();
    JUCE_DECLARE_WEAK_REFERENCEABLE (jAudioFormatManager)
};
} // namespace tubeforge
