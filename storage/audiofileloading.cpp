/*
 * Loads a loose or archived audio file into float vectors at a requested rate. loadAudioFile finds
 * the stream through audioFileSource, passes it through the audio gate, reads checked blocks,
 * mixes or splits the channels, and resamples the complete vectors at the end. Failures come back
 * as 0, with the messages going through showNotificationMessage.
 */
#include "storage/audiofileloading.h"

#include "platform/notifier.h"
#include "storage/archive.h"
#include "storage/audiofilegate.h"
#include "storage/filegate.h"
#include "framework/jsimpleresample.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

namespace tubeforge
{
void showNotificationMessage (bool editor, const juce::String& text, const juce::String& title)
{
    // Asking without creating keeps a process that has no message manager from gaining one.
    // Without an editor the text is then dropped, as it is on any thread but the message thread.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    const bool onMessageThread = mm != nullptr && mm->isThisTheMessageThread();
    if (editor)
    {
        // The notifier shows it on the message thread, after whatever is already waiting.
        if (title == jNotifier::messageDialogTitle)
            jNotifier::showMessage (text);
        else
            jNotifier::showAlert (text, title);
        return;
    }
    if (onMessageThread)
        jNotifier::showAlert (text, jNotifier::programTitle);
}

audioFileSource::~audioFileSource()
{
    // The stream goes before the archive that may have made it. The destructor is defined here
    // because the header only forward-declares jSimpleArchive, and deleting it needs the complete
    // type.
    stream.reset();
    archive.reset();
}

bool audioFileSource::open (const juce::String& path, const juce::String& suffix)
{
    fileName = path;
    auto tryFile = [this] (const juce::String& p) {
        if (! juce::File::isAbsolutePath (p))
            return false;
        const juce::File f (p);
        if (! f.exists())
            return false;
        juce::Result opened = juce::Result::ok();
        stream = openRegularFile (f, maxAudioFileBytes, opened);
        // The reason is kept while the lookup goes on, so it has meaning only if open returns
        // false in the end.
        if (stream == nullptr)
            refusal = opened.getErrorMessage();
        return stream != nullptr;
    };
    const auto full = juce::File::isAbsolutePath (path) ? path : juce::File::getCurrentWorkingDirectory().getChildFile (path).getFullPathName();
    if (suffix.isNotEmpty() && tryFile (full + suffix))
        return true;
    if (tryFile (full))
        return true;
    const juce::File asFile (full);
    const auto parent = asFile.getParentDirectory();
    if (parent.existsAsFile() || juce::File (parent.getFullPathName() + ".sa").existsAsFile())
    {
        // For "/a/pack/clip.wav" with a file "/a/pack.sa", the archive is opened as "/a/pack" and
        // the entry asked for is "clip.wav".
        archive = openSimpleArchive (parent.getFullPathName());
        if (archive != nullptr)
        {
            if (suffix.isNotEmpty())
                stream = archive->createInputStream (asFile.getFileName() + suffix);
            if (stream == nullptr)
                stream = archive->createInputStream (asFile.getFileName());
            if (stream != nullptr)
                return true;
        }
    }
    return false;
}

namespace
{
void resampleInPlace (std::vector<float>& buffer, float fromRate, float toRate, bool antiAlias)
{
    if (buffer.empty())
        return;
    // One resampler serves all the steps, so its rates must be set first. The first antiAlias call
    // works on samples at the old rate, the second on samples at the new one.
    jsimpleresample<float> r;
    r.sourceRate = fromRate;
    r.targetRate = toRate;
    if (antiAlias)
        r.antiAlias (buffer, true, 20000.0f);
    buffer = r.resample (buffer.data(), (int) buffer.size(), 1);
    if (antiAlias)
        r.antiAlias (buffer, false, 20000.0f);
}
} // namespace

int loadAudioFile (const juce::String& path, std::vector<float>& left, std::vector<float>& right, double sampleRate,
                   bool monoMix, int maxMs, bool editor, bool reportMissing, bool antiAlias)
{
    // A failure before the read loop leaves both vectors at their old length and silent. A read
    // error inside the loop leaves them at the new length with the blocks read so far.
    std::fill (left.begin(), left.end(), 0.0f);
    std::fill (right.begin(), right.end(), 0.0f);
    audioFileSource source;
    if (! source.open (path))
    {
        // A file that exists but was refused is reported even without reportMissing.
        if (source.refusal.isNotEmpty())
            showNotificationMessage (editor, source.refusal, jNotifier::messageDialogTitle);
        else if (reportMissing)
            showNotificationMessage (editor, "Could not load file " + path + "\n\nPlease check file permissions or path.",
                                     jNotifier::messageDialogTitle);
        return 0;
    }
    if (! (sampleRate >= minTargetRate && sampleRate <= maxTargetRate))
    {
        showNotificationMessage (editor, "Unknown file format " + path, jNotifier::messageDialogTitle);
        return 0;
    }
    // Declared after source, so on an early return the reader and its stream are destroyed before
    // the archive.
    checkedAudio audio;
    if (auto opened = openCheckedAudio (std::move (source.stream), path, maxLoadedFrames, false, audio);
        opened.failed())
    {
        showNotificationMessage (editor, opened.getErrorMessage(), jNotifier::messageDialogTitle);
        return 0;
    }
    auto& reader = audio.reader;
    juce::int64 length = audio.frames;
    // 500 ms of a 44100 Hz file limits the length to 22050 frames.
    if (maxMs > 0)
        length = std::min<juce::int64> (length, (juce::int64) (maxMs * 0.001 * reader->sampleRate));
    if (length <= 0)
        return 0;
    const bool twoChannels = reader->numChannels == 2;
    const int read = twoChannels ? 2 : 1;
    left.assign ((size_t) length, 0.0f);
    const bool stereoOut = twoChannels && ! monoMix;
    if (stereoOut)
        right.assign ((size_t) length, 0.0f);
    // The file's own channel layout decides the mono case: more than two channels mix the first with silence.
    const bool mix = monoMix && reader->numChannels >= 2;
    juce::AudioBuffer<float> block (read, 1024);
    for (juce::int64 at = 0; at < length;)
    {
        // The last block is shorter: 2500 frames are read as 1024, 1024 and 452.
        const int n = (int) std::min<juce::int64> (1024, length - at);
        if (const auto r = readCheckedSamples (*reader, block.getArrayOfWritePointers(), read, at, n, path);
            r.failed())
        {
            showNotificationMessage (editor, r.getErrorMessage(), jNotifier::messageDialogTitle);
            return 0;
        }
        const float* c0 = block.getReadPointer (0);
        const float* c1 = read == 2 ? block.getReadPointer (1) : nullptr;
        for (int i = 0; i < n; ++i)
        {
            const size_t k = (size_t) (at + i);
            // Two channels holding 0.6 and 0.2 give 0.4. A six-channel file has only its first
            // channel read, so 0.8 there also gives 0.4.
            if (mix)
                left[k] = (c0[i] + (c1 != nullptr ? c1[i] : 0.0f)) * 0.5f;
            else
            {
                left[k] = c0[i];
                if (stereoOut)
                    right[k] = c1[i];
            }
        }
        at += n;
    }
    const auto fileRate = static_cast<float> (reader->sampleRate);
    const auto target = static_cast<float> (sampleRate);
    // The rate was copied out above because the reader ends here, releasing its stream before the
    // resampling.
    reader.reset();
    resampleInPlace (left, fileRate, target, antiAlias);
    int count = (int) left.size();
    // After a mono load right may still have its old length of zeros, so stereoOut must be tested
    // as well as emptiness.
    if (! right.empty() && stereoOut)
    {
        resampleInPlace (right, fileRate, target, antiAlias);
        count = (int) right.size();
    }
    return count;
}
} // namespace tubeforge
