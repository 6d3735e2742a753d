/*
 * Turns a file or stream into a reader by a row of checks, then lets its samples through a second
 * check as they are read. The file variant opens the stream and hands it to the stream variant,
 * which swaps it for a view of the sound chunks, has the format manager build a reader, and tests
 * rate, channels and length. The result goes into out after the last test, so a failure leaves out
 * empty. Decoding comes later, when the caller passes the reader to readCheckedSamples.
 */
#include "storage/audiofilegate.h"

#include "storage/audioformats.h"
#include "storage/audiosoundchunks.h"
#include "storage/filegate.h"

#include <cmath>

namespace tubeforge
{
juce::Result openCheckedAudio (std::unique_ptr<juce::InputStream> stream, const juce::String& name,
                               juce::int64 maxFrames, bool refuseLonger, checkedAudio& out)
{
    out = {};
    if (stream == nullptr)
        return juce::Result::fail ("Could not load file " + name);
    const auto bytes = stream->getTotalLength();
    if (bytes < 0 || bytes > maxAudioFileBytes)
        return juce::Result::fail ("Could not load file " + name + ": its size is unknown or above "
                                   + juce::String (maxAudioFileBytes) + " bytes.");
    // The readers see the samples' chunks only: metadata the program does not use is never parsed.
    juce::String why;
    stream = soundChunksOnly (std::move (stream), why);
    if (stream == nullptr)
        return juce::Result::fail (name + " was refused: " + why + ".");
    // Measured before the stream moves into the reader. It is the length of the view, so metadata
    // dropped from a WAV does not count as room for samples.
    const auto viewed = stream->getTotalLength();
    std::unique_ptr<juce::AudioFormatReader> reader (
        jAudioFormatManager::getInstance()->createReaderFor (std::move (stream)));
    if (reader == nullptr)
        return juce::Result::fail ("Unknown file format " + name);
    const double rate = reader->sampleRate;
    // The negated form also refuses a rate that is NaN, for which both comparisons are false.
    if (! (rate >= minAudioFileRate && rate <= maxAudioFileRate))
        return juce::Result::fail (name + " was refused: its sample rate " + juce::String (rate, 0)
                                   + " Hz lies outside " + juce::String ((int) minAudioFileRate) + " to "
                                   + juce::String ((int) maxAudioFileRate) + " Hz.");
    if (reader->numChannels < 1 || reader->numChannels > maxAudioFileChannels)
        return juce::Result::fail (name + " was refused: it has " + juce::String (reader->numChannels)
                                   + " channels, 1 to " + juce::String (maxAudioFileChannels) + " are read.");
    const auto claimed = reader->lengthInSamples;
    if (claimed <= 0)
        return juce::Result::fail ("No audio in " + name);
    // With claimed as the limit, a smaller result means the bytes cannot hold the claim: 1000
    // frames of 16-bit stereo need 4000 bytes, so a view of 2000 bytes yields 500 and is refused.
    if (readableFrames (*reader, viewed, claimed) < claimed)
        return juce::Result::fail (name + " is damaged: its header claims " + juce::String (claimed)
                                   + " samples, more than the file holds");
    if (claimed > maxFrames && refuseLonger)
        return juce::Result::fail (name + " is too long: " + juce::String (claimed) + " samples, at most "
                                   + juce::String (maxFrames) + " are read");
    // claimed is at least 1 here, so the inner maximum keeps frames above zero even when maxFrames
    // is 0 or negative.
    out.frames = std::min (claimed, std::max ((juce::int64) 1, maxFrames));
    out.reader = std::move (reader);
    return juce::Result::ok();
}

juce::Result readCheckedSamples (juce::AudioFormatReader& reader, float* const* destination, int numChannels,
                                 juce::int64 start, int frames, const juce::String& name)
{
    if (frames <= 0)
        return juce::Result::ok();
    if (! reader.read (destination, numChannels, start, frames))
        return juce::Result::fail ("Read error: " + name);
    for (int c = 0; c < numChannels; ++c)
    {
        const float* x = destination[c];
        // A null destination is a channel the caller left out, so there is nothing to check.
        if (x == nullptr)
            continue;
        // NaN fails every comparison, so the negated test catches it along with infinities and
        // excessive levels.
        for (int i = 0; i < frames; ++i)
            if (! (std::abs (x[i]) <= maxAudioFileSample))
            {
                // Counted from the file's start, not the block's: start 48000 and i 24000 at 48
                // kHz give 1.500 s.
                const double at = (double) (start + i) / reader.sampleRate;
                const juce::String where = " at " + juce::String (at, 3) + " s of channel " + juce::String (c + 1);
                if (! std::isfinite (x[i]))
                    return juce::Result::fail (name + " was refused: it holds a sample that is not a number (NaN or "
                                               "infinite)" + where + ".");
                // Infinities have returned above, so the logarithm gets a finite value; a sample
                // of 2000 is reported as +66.0 dBFS.
                return juce::Result::fail (name + " was refused: it holds a sample of +"
                                           + juce::String (20.0 * std::log10 (std::abs ((double) x[i])), 1)
                                           + " dBFS" + where + ", beyond the +60 dBFS any recording can hold.");
            }
    }
    return juce::Result::ok();
}

juce::Result openCheckedAudioFile (const juce::File& file, juce::int64 maxFrames, bool refuseLonger, checkedAudio& out)
{
    // Cleared here too, since a file that cannot be opened returns before openCheckedAudio would
    // do it.
    out = {};
    juce::Result opened = juce::Result::ok();
    auto stream = openRegularFile (file, maxAudioFileBytes, opened);
    if (stream == nullptr)
        return opened;
    return openCheckedAudio (std::move (stream), file.getFullPathName(), maxFrames, refuseLonger, out);
}
} // namespace tubeforge
