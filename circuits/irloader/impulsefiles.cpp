#include "circuits/irloader/impulsefiles.h"

#include "circuits/effects/convolution/convolution_support.h"
#include "storage/archive.h"
#include "storage/audioformats.h"

#include <algorithm>
#include <cmath>

namespace tubeforge
{
namespace
{
// Reads up to maxChannels channels of a reader, at most maxRecordingSeconds. False when the header makes no sense
// or the samples cannot be read.
bool readChannels (juce::AudioFormatReader& reader, int maxChannels, std::vector<float>& left,
                   std::vector<float>& right, double& sampleRate)
{
    sampleRate = reader.sampleRate;
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate) || reader.numChannels < 1 || reader.lengthInSamples < 0)
        return false;
    const auto cap = (juce::int64) (convolution::maxRecordingSeconds * std::min (sampleRate, 192000.0));
    const int length = (int) std::min (reader.lengthInSamples, cap);
    const int channels = std::min ((int) reader.numChannels, maxChannels);
    left.assign ((size_t) length, 0.0f);
    right.assign (channels > 1 ? (size_t) length : 0u, 0.0f);
    float* destinations[2] = { left.data(), channels > 1 ? right.data() : nullptr };
    if (length == 0)
        return true;
    return reader.read (destinations, channels, 0, length);
}
} // namespace

bool readFirstChannel (std::unique_ptr<juce::InputStream> stream, std::vector<float>& samples, double& sampleRate)
{
    samples.clear();
    if (stream == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatReader> reader (
        jAudioFormatManager::getInstance()->createReaderFor (std::move (stream)));
    if (reader == nullptr)
        return false;
    std::vector<float> unused;
    if (! readChannels (*reader, 1, samples, unused, sampleRate))
    {
        samples.clear();
        return false;
    }
    return true;
}

juce::String loadAudioFile (const juce::String& path, double targetRate, bool monoMix, int maxLengthMs,
                            bool filterAfterResampling, impulseAudio& out)
{
    out = {};
    const juce::String missing = "Could not load file " + path + "\n\nPlease check file permissions or path.";
    const juce::File file (juce::File::isAbsolutePath (path) ? path : juce::File::getCurrentWorkingDirectory().getChildFile (path).getFullPathName());

    std::unique_ptr<juce::InputStream> stream;
    if (file.existsAsFile())
    {
        auto fileStream = file.createInputStream();
        if (fileStream == nullptr || ! fileStream->openedOk())
            return missing;
        stream = std::move (fileStream);
    }
    else if (file.getParentDirectory().exists() || file.getParentDirectory().withFileExtension ("sa").existsAsFile())
    {
        if (auto archive = openSimpleArchive (file.getParentDirectory().getFullPathName()))
            if (archive->contains (file.getFileName()))
                stream = archive->createInputStream (file.getFileName());
    }
    if (stream == nullptr)
        return missing;

    std::unique_ptr<juce::AudioFormatReader> reader (
        jAudioFormatManager::getInstance()->createReaderFor (std::move (stream)));
    if (reader == nullptr)
        return "Unknown file format " + path;

    std::vector<float> left, right;
    double rate = 0.0;
    if (! readChannels (*reader, 2, left, right, rate) || left.empty())
        return "Read error: " + path;

    if (maxLengthMs > 0)
    {
        const auto keep = (size_t) std::max (1.0, std::floor (rate * 0.001 * maxLengthMs));
        if (left.size() > keep)
            left.resize (keep);
        if (right.size() > keep)
            right.resize (keep);
    }
    if (monoMix && ! right.empty())
    {
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = (left[i] + right[i]) * 0.5f;
        right.clear();
    }

    if (targetRate > 0.0 && (float) targetRate != (float) rate)
    {
        const bool raising = targetRate > rate;
        for (auto* channel : { &left, &right })
        {
            if (channel->empty())
                continue;
            *channel = resampleAudioBuffer (*channel, rate, targetRate, false);
            if (filterAfterResampling && raising)
                bandLimit (*channel, std::min (20000.0, 0.45 * rate) / targetRate);
        }
        rate = targetRate;
    }
    out.left = std::move (left);
    out.right = std::move (right);
    out.sampleRate = rate;
    return {};
}
} // namespace tubeforge
