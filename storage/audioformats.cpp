/*
 * Adds Ogg Opus decoding through opusfile to JUCE's basic formats and hands out the shared manager
 * that holds them. createReaderFor wraps a stream in an OpusReader, whose callbacks let opusfile
 * read and seek it. readSamples serves requests from a reservoir and calls refill when the wanted
 * position lies outside. Reading changes the reservoir and the decoder's position, so one reader
 * must not be used by two threads at once; the mutex here covers the creation of the manager
 * alone.
 */
#include "storage/audioformats.h"

#include <opusfile.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace tubeforge
{
namespace
{
constexpr const char* opusFormatName = "Ogg-Opus file";
constexpr int reservoirCapacity = 4096;

// Decodes through a reservoir of up to 4096 samples per channel, so sequential reads decode every part once and a
// seek happens only when a read starts outside it. The decoder's buffer grows and is kept: steady reads allocate
// nothing.
class OpusReader : public juce::AudioFormatReader
{
public:
    explicit OpusReader (juce::InputStream* in) : juce::AudioFormatReader (in, opusFormatName)
    {
        OpusFileCallbacks callbacks { &readCallback, &seekCallback, &tellCallback, &closeCallback };
        int error = 0;
        // Opening already reads the stream through the callbacks, which get the base class's
        // input. On failure handle stays null and isOpen reports it.
        handle = op_open_callbacks (input, &callbacks, nullptr, 0, &error);
        if (handle == nullptr)
            return;
        const auto* head = op_head (handle, -1);
        numChannels = head != nullptr ? (unsigned int) juce::jmax (1, head->channel_count) : 1;
        const auto total = op_pcm_total (handle, -1);
        // A total that is negative (an error) or zero becomes length 0, which readSamples answers
        // with silence.
        lengthInSamples = total > 0 ? (juce::int64) (juce::uint32) total : 0;
        sampleRate = 48000;
        bitsPerSample = 16;
        // Tells JUCE that the int pointers given to readSamples receive float bits, which is why
        // samples are copied there without conversion.
        usesFloatingPointData = true;
        // A stream of 1000 samples gets a reservoir of 1000, an empty one a reservoir of none,
        // which readSamples has to test for before it refills.
        reservoir.setSize ((int) numChannels, (int) juce::jmin ((juce::int64) reservoirCapacity, lengthInSamples));
    }

    ~OpusReader() override
    {
        // The base class deletes the stream after this body, so opusfile is closed while its
        // stream still exists.
        if (handle != nullptr)
            op_free (handle);
    }

    bool isOpen() const { return handle != nullptr; }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        // Each pass serves one stretch and moves on. Reading 5000 samples from 0 of a long stream
        // refills at 0, copies 4096, refills at 4096 and copies the other 904.
        while (numSamples > 0)
        {
            // Outside the stream (before it, past it, or an empty stream): silence.
            if (startSampleInFile < 0 || startSampleInFile >= lengthInSamples || reservoir.getNumSamples() == 0)
            {
                // A read of 300 samples from -100 gets 100 silent ones, then 200 from the stream's
                // start. Past the end, all that remains is silent.
                const int n = startSampleInFile < 0 ? (int) juce::jmin ((juce::int64) numSamples, -startSampleInFile) : numSamples;
                for (int c = 0; c < numDestChannels; ++c)
                    if (destChannels[c] != nullptr)
                        juce::zeromem (destChannels[c] + startOffsetInDestBuffer, sizeof (float) * (size_t) n);
                startSampleInFile += n;
                startOffsetInDestBuffer += n;
                numSamples -= n;
                continue;
            }

            if (startSampleInFile >= reservoirStart && startSampleInFile < reservoirStart + samplesInReservoir)
            {
                const int n = (int) juce::jmin ((juce::int64) numSamples, reservoirStart + samplesInReservoir - startSampleInFile);
                const int offset = (int) (startSampleInFile - reservoirStart);
                for (int c = 0; c < juce::jmin (numDestChannels, reservoir.getNumChannels()); ++c)
                    if (destChannels[c] != nullptr)
                        memcpy (destChannels[c] + startOffsetInDestBuffer, reservoir.getReadPointer (c, offset),
                                sizeof (float) * (size_t) n);
                startSampleInFile += n;
                startOffsetInDestBuffer += n;
                numSamples -= n;
                continue;
            }
            // The refilled range begins at the wanted sample and is not empty, so the next pass
            // can copy and the loop advances.
            refill (startSampleInFile);
        }
        return true;
    }

private:
    void refill (juce::int64 start)
    {
        // The whole range is claimed and cleared before decoding. A failed seek or a damaged part
        // therefore reads as silence instead of being requested again without end.
        reservoirStart = start;
        samplesInReservoir = reservoir.getNumSamples();
        reservoir.clear();
        // After a full sequential refill the decoder usually stands at the next start already, and
        // the seek is skipped.
        if (op_pcm_tell (handle) != start && op_pcm_seek (handle, start) != 0)
            return; // the reservoir holds silence
        const int channels = reservoir.getNumChannels();
        int filled = 0;
        while (filled < samplesInReservoir)
        {
            const int missing = samplesInReservoir - filled;
            const size_t wanted = (size_t) missing * (size_t) channels;
            if (interleaved.size() < wanted)
                interleaved.resize (wanted);
            int link = 0;
            // The size passed in counts floats over all channels, the result counts samples per
            // channel. One call may return less than asked, hence the loop.
            const int got = op_read_float (handle, interleaved.data(), (int) wanted, &link);
            if (got < 1)
                break; // end of stream or a decoding error: the rest stays silent
            // Links of a chained stream can differ in channel count, and the interleaving follows
            // the current link: in stereo, sample 3 of channel 1 is at index 7. Reservoir channels
            // the link lacks stay silent.
            const int linkChannels = juce::jmax (1, op_channel_count (handle, link));
            // A mono link in a stereo reader could return twice as many samples as there is room
            // for, because wanted was computed for two channels.
            const int n = juce::jmin (got, missing);
            for (int c = 0; c < juce::jmin (channels, linkChannels); ++c)
            {
                auto* dest = reservoir.getWritePointer (c, filled);
                for (int i = 0; i < n; ++i)
                    dest[i] = interleaved[(size_t) (i * linkChannels + c)];
            }
            filled += n;
        }
    }

    static int readCallback (void* stream, unsigned char* ptr, int bytes)
    {
        // JUCE may return a negative count; opusfile gets 0 instead, which it takes as the end of
        // the stream.
        return juce::jmax (0, static_cast<juce::InputStream*> (stream)->read (ptr, bytes));
    }

    static int seekCallback (void* stream, opus_int64 offset, int whence)
    {
        auto* in = static_cast<juce::InputStream*> (stream);
        // JUCE streams take absolute positions, so relative offsets are converted first.
        if (whence == SEEK_CUR)
            offset += in->getPosition();
        else if (whence == SEEK_END)
            offset += in->getTotalLength();
        return in->setPosition (offset) ? 0 : -1;
    }

    static opus_int64 tellCallback (void* stream)
    {
        return static_cast<juce::InputStream*> (stream)->getPosition();
    }

    static int closeCallback (void*) { return 0; } // the reader's base deletes the stream

    OggOpusFile* handle = nullptr;
    juce::AudioBuffer<float> reservoir { 2, reservoirCapacity };
    juce::int64 reservoirStart = 0;
    int samplesInReservoir = 0;
    std::vector<float> interleaved;
};

std::mutex instanceLock;
// The weak reference turns null when JUCE deletes the manager at shutdown, so getInstance does not
// return a dangling pointer.
juce::WeakReference<jAudioFormatManager> instance;
} // namespace

OggOpusAudioFormat::OggOpusAudioFormat() : juce::AudioFormat (opusFormatName, ".opus") {}
OggOpusAudioFormat::~OggOpusAudioFormat() = default;

juce::Array<int> OggOpusAudioFormat::getPossibleSampleRates()
{
    return { 8000, 11025, 12000, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000 };
}

juce::Array<int> OggOpusAudioFormat::getPossibleBitDepths()
{
    return { 32 };
}

juce::StringArray OggOpusAudioFormat::getQualityOptions()
{
    return { "64 kbps", "80 kbps", "96 kbps", "112 kbps", "128 kbps", "160 kbps",
             "192 kbps", "224 kbps", "256 kbps", "320 kbps", "500 kbps" };
}

juce::AudioFormatReader* OggOpusAudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;
    auto reader = std::make_unique<OpusReader> (sourceStream);
    if (reader->isOpen() && reader->sampleRate > 0)
        return reader.release();
    // The reader's base would delete input when reader goes out of scope below; clearing it leaves
    // the stream with the caller.
    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr; // the caller keeps its stream
    return nullptr;
}

jAudioFormatManager::jAudioFormatManager()
{
    registerBasicFormats();
    registerFormat (new OggOpusAudioFormat(), false);
}

jAudioFormatManager::~jAudioFormatManager() = default;

juce::AudioFormatManager* jAudioFormatManager::getInstance()
{
    // Held over both the look and the creation, so two threads making the first call cannot build
    // two managers.
    std::lock_guard<std::mutex> guard (instanceLock);
    if (auto* existing = instance.get())
        return existing;
    auto* created = new jAudioFormatManager();
    instance = created;
    return created;
}
juce::int64 readableFrames (const juce::AudioFormatReader& reader, juce::int64 sourceBytes, juce::int64 maxFrames)
{
    auto frames = std::min (std::max ((juce::int64) 0, reader.lengthInSamples), std::max ((juce::int64) 0, maxFrames));
    const auto format = reader.getFormatName();
    if (format == "WAV file" || format == "AIFF file")
    {
        // 24-bit stereo takes 6 bytes per frame, so 6000 bytes yield at most 1000 frames whatever
        // the header says. Fewer than 8 bits or no channels give 0 here, which must not become a
        // divisor. Other formats keep their claimed length, as their byte count does not tell the
        // number of frames.
        const auto bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) (reader.bitsPerSample / 8);
        frames = bytesPerFrame > 0 ? std::min (frames, std::max ((juce::int64) 0, sourceBytes) / bytesPerFrame) : 0;
    }
    return frames;
}
} // namespace tubeforge
