#include "tools/cli/audiofiles.h"

#include "storage/audioformats.h"
#include "storage/safefiles.h"

namespace tubeforge::cli
{
std::unique_ptr<juce::AudioFormatReader> openInputAudio (const juce::File& file, juce::String& error)
{
    std::unique_ptr<juce::AudioFormatReader> reader (jAudioFormatManager::getInstance()->createReaderFor (file));
    if (reader == nullptr)
    {
        error = "cannot read audio from " + file.getFullPathName();
        return nullptr;
    }
    const auto claimed = reader->lengthInSamples;
    if (reader->numChannels < 1 || ! (reader->sampleRate > 0.0) || claimed <= 0)
        error = "no audio in " + file.getFullPathName();
    else if (readableFrames (*reader, file.getSize(), claimed) < claimed)
        error = file.getFullPathName() + " is damaged: its header claims " + juce::String (claimed)
                + " samples, more than the file holds";
    else if (claimed > maxInputFrames)
        error = file.getFullPathName() + " is too long: " + juce::String (claimed) + " samples, at most "
                + juce::String (maxInputFrames) + " are read";
    return error.isEmpty() ? std::move (reader) : nullptr;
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
        stream.release();
        if (! writer->writeFromFloatArrays (channels, numChannels, numSamples))
            return juce::Result::fail ("Could not write " + file.getFullPathName() + ".");
    } // the writer completes the header as it closes
    return output.commit();
}
} // namespace tubeforge::cli
