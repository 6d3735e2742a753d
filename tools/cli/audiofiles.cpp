/*
 * Commands get their samples through the checked opener and reader, and store results through an
 * atomic file writer. Reading sizes the caller's buffer from the opened file and then fills it, so
 * the buffer and rate are meaningful only after a true result. Writing has two stages: a JUCE
 * writer fills a forwarding stream, and the file is committed only after that writer is destroyed.
 */
#include "tools/cli/audiofiles.h"

#include "storage/audiofilegate.h"
#include "storage/safefiles.h"

namespace tubeforge::cli
{
bool readInputAudio (const juce::File& file, juce::int64 maxFrames, juce::AudioBuffer<float>& audio, double& rate,
                     juce::String& error)
{
    checkedAudio opened;
    if (const auto r = openCheckedAudioFile (file, maxInputFrames, true, opened); r.failed())
    {
        error = r.getErrorMessage();
        return false;
    }
    auto& reader = *opened.reader;
    const int channels = (int) std::min (2u, reader.numChannels);
    // The lower bound turns a limit of zero or less into one frame: a limit of 0 on a file of 500
    // frames reads 1.
    const int frames = (int) std::min (opened.frames, std::max ((juce::int64) 1, maxFrames));
    audio.setSize (channels, frames);
    if (const auto r = readCheckedSamples (reader, audio.getArrayOfWritePointers(), channels, 0, frames,
                                           file.getFullPathName());
        r.failed())
    {
        error = r.getErrorMessage();
        return false;
    }
    rate = reader.sampleRate;
    return true;
}

juce::Result writeWavFile (const juce::File& file, const float* const* channels, int numChannels, int numSamples,
                           double rate)
{
    atomicFileWriter output (file);
    {
        juce::WavAudioFormat wav;
        // The writer owns (and deletes) the stream it is given: it gets one that forwards to the checked file.
        auto stream = output.createForwardingStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), rate, (unsigned int) numChannels, 32, {}, 0));
        if (writer == nullptr)
            return juce::Result::fail ("Could not write " + file.getFullPathName() + ": no WAV writer for "
                                       + juce::String (numChannels) + " channels at " + juce::String (rate) + " Hz.");
        // The JUCE writer takes over the stream only when it could be created, so the release must
        // follow the null check; on failure the unique_ptr still deletes the stream.
        stream.release();
        if (! writer->writeFromFloatArrays (channels, numChannels, numSamples))
            return juce::Result::fail ("Could not write " + file.getFullPathName() + ".");
    } // the writer completes the header as it closes
    return output.commit();
}
} // namespace tubeforge::cli
