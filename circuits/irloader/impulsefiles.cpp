/*
 * Decodes impulse responses from streams, files and archive entries into float buffers. Both
 * public functions open their stream with openCheckedAudio and fetch samples through readChannels,
 * which applies the time limit. readFirstChannel reports failure as false, while loadAudioFile
 * returns an error text that is empty on success. loadAudioFile works in a fixed order: find the
 * stream, decode, cut, mix to mono, resample, and only then fill the result.
 */
#include "circuits/irloader/impulsefiles.h"

#include "circuits/effects/convolution/convolution_support.h"
#include "storage/archive.h"
#include "storage/audiofilegate.h"
#include "storage/filegate.h"

#include <algorithm>
#include <cmath>

namespace tubeforge
{
namespace
{
// Reads up to maxChannels channels of a checked reader, at most maxRecordingSeconds; name is used in the messages.
juce::Result readChannels (checkedAudio& audio, int maxChannels, std::vector<float>& left, std::vector<float>& right,
                           double& sampleRate, const juce::String& name)
{
    auto& reader = *audio.reader;
    sampleRate = reader.sampleRate;
    // The limit is a time, so the frame cap follows the file's own rate; a longer recording is
    // cut, not refused here.
    const auto cap = (juce::int64) (convolution::maxRecordingSeconds * sampleRate);
    const int length = (int) std::min (audio.frames, cap);
    const int channels = std::min ((int) reader.numChannels, maxChannels);
    left.assign ((size_t) length, 0.0f);
    // An empty right channel is the mark of mono audio that loadAudioFile tests later.
    right.assign (channels > 1 ? (size_t) length : 0u, 0.0f);
    float* destinations[2] = { left.data(), channels > 1 ? right.data() : nullptr };
    return readCheckedSamples (reader, destinations, channels, 0, length, name);
}

// The file's rate is not yet known when this limit is passed on, so it is worked out at the
// highest rate; readChannels then cuts by the real one.
constexpr auto maxImpulseFrames = (juce::int64) (convolution::maxRecordingSeconds * maxAudioFileRate);
} // namespace

bool readFirstChannel (std::unique_ptr<juce::InputStream> stream, std::vector<float>& samples, double& sampleRate)
{
    samples.clear();
    if (stream == nullptr)
        return false;
    checkedAudio audio;
    if (openCheckedAudio (std::move (stream), "impulse", maxImpulseFrames, false, audio).failed())
        return false;
    std::vector<float> unused;
    if (readChannels (audio, 1, samples, unused, sampleRate, "impulse").failed())
    {
        // The buffer has its full length before decoding starts, so a failed read must not leave
        // it behind.
        samples.clear();
        return false;
    }
    return true;
}

juce::String loadAudioFile (const juce::String& path, double targetRate, bool monoMix, int maxLengthMs,
                            bool filterAfterResampling, impulseAudio& out)
{
    // Cleared first and filled only at the very end, so each error return leaves the result empty.
    out = {};
    const juce::String missing = "Could not load file " + path + "\n\nPlease check file permissions or path.";
    const juce::File file (juce::File::isAbsolutePath (path) ? path : juce::File::getCurrentWorkingDirectory().getChildFile (path).getFullPathName());

    std::unique_ptr<juce::InputStream> stream;
    if (file.exists())
    {
        juce::Result opened = juce::Result::ok();
        stream = openRegularFile (file, maxAudioFileBytes, opened);
        if (stream == nullptr)
            return opened.getErrorMessage();
    }
    else if (file.getParentDirectory().exists() || file.getParentDirectory().withFileExtension ("sa").existsAsFile())
    {
        // With no such file on disk, the parent folder's path is taken as an archive and the file
        // name as its entry.
        if (auto archive = openSimpleArchive (file.getParentDirectory().getFullPathName()))
            if (archive->contains (file.getFileName()))
                stream = archive->createInputStream (file.getFileName());
    }
    if (stream == nullptr)
        return missing;

    checkedAudio audio;
    if (auto opened = openCheckedAudio (std::move (stream), path, maxImpulseFrames, false, audio); opened.failed())
        return opened.getErrorMessage();

    std::vector<float> left, right;
    double rate = 0.0;
    if (const auto read = readChannels (audio, 2, left, right, rate, path); read.failed())
        return read.getErrorMessage();
    if (left.empty())
        return "Read error: " + path;

    if (maxLengthMs > 0)
    {
        // The length is counted at the file's rate, before resampling: 100 ms at 48000 Hz keeps
        // 4800 frames. At least one frame stays, however short the setting.
        const auto keep = (size_t) std::max (1.0, std::floor (rate * 0.001 * maxLengthMs));
        if (left.size() > keep)
            left.resize (keep);
        if (right.size() > keep)
            right.resize (keep);
    }
    // Mixing before resampling leaves one channel to convert instead of two.
    if (monoMix && ! right.empty())
    {
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = (left[i] + right[i]) * 0.5f;
        right.clear();
    }

    // Rates are compared as floats, so a difference that float cannot hold causes no resampling. A
    // target of zero or less keeps the file's rate.
    if (targetRate > 0.0 && (float) targetRate != (float) rate)
    {
        const bool raising = targetRate > rate;
        for (auto* channel : { &left, &right })
        {
            if (channel->empty())
                continue;
            *channel = resampleAudioBuffer (*channel, rate, targetRate, false);
            // The cutoff is a fraction of the new rate: going from 44100 to 96000 Hz gives
            // min(20000, 19845) / 96000, about 0.207.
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
