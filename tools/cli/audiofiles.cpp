#include "tools/cli/audiofiles.h"

#include "storage/audiofilegate.h"
#include "storage/safefiles.h"

namespace tubeforge::cli
{
std::unique_ptr<juce::AudioFormatReader> openInputAudio (const juce::File& file, juce::String& error)
{
    checkedAudio audio;
    const auto opened = openCheckedAudioFile (file, maxInputFrames, true, audio);
    error = opened.getErrorMessage();
    return opened.wasOk() ? std::move (audio.reader) : nullptr;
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
