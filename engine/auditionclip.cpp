#include "engine/auditionclip.h"

#include "storage/audiofilegate.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace tubeforge
{
auditionclip::auditionclip (const juce::String& folder, const juce::String& clipName, double sampleRate)
    : name (clipName)
{
    const juce::File file (folder.isEmpty() ? clipName : folder + clipName);
    if (sampleRate <= 0.0)
        return;
    // At most ten minutes, and never more than the file's bytes hold, whatever its header claims.
    checkedAudio audio;
    if (openCheckedAudioFile (file, (juce::int64) (maxAudioFileRate * 600.0), false, audio).failed())
        return;
    auto& reader = audio.reader;
    const auto frames = (int) std::min (audio.frames, (juce::int64) (reader->sampleRate * 600.0));
    const int channels = (int) std::min (2u, reader->numChannels);
    juce::AudioBuffer<float> source (channels, frames);
    if (readCheckedSamples (*reader, source.getArrayOfWritePointers(), channels, 0, frames, file.getFullPathName())
            .failed())
        return;
    if (channels > 1)
    {
        source.addFrom (0, 0, source, 1, 0, frames);
        source.applyGain (0, 0, frames, 0.5f);
    }
    const double ratio = reader->sampleRate / sampleRate;
    length = std::max (1, (int) ((double) frames / ratio));
    samples.grow (length);
    if (std::abs (ratio - 1.0) < 1e-9)
        samples.write (source.getReadPointer (0), length);
    else
    {
        juce::LagrangeInterpolator interpolator;
        interpolator.process (ratio, source.getReadPointer (0), samples.data, length, frames, 0);
    }
}
} // namespace tubeforge
