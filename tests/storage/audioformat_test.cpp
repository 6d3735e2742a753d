// The audio format manager and the Ogg Opus reader, on files of the Ogg Opus encoder.

#include "storage/audioformats.h"
#include "storage/oggopusencoder.h"
#include "tests/support/testsupport.h"
#include "tests/support/wavfixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tubeforge
{
namespace
{
// An Ogg Opus stream of `samples` 48 kHz samples per channel: channel c holds a sine of 440 (c + 1) Hz at 0.5.
juce::MemoryBlock encodeOpus (int channels, int samples)
{
    // Samples are interleaved, so frame n of channel c sits at n * channels + c. In stereo, frame
    // 3 of channel 1 is element 7.
    std::vector<float> pcm ((size_t) (samples * channels));
    for (int n = 0; n < samples; ++n)
        for (int c = 0; c < channels; ++c)
            pcm[(size_t) (n * channels + c)] = 0.5f * (float) std::sin (2 * M_PI * 440 * (c + 1) * n / 48000.0);
    auto data = encodeOggOpus (pcm, channels, 128000);
    // A fatal assertion cannot be used in a function that returns a value, so a failed encode is
    // recorded here and the caller still receives the empty block.
    EXPECT_GT (data.getSize(), 0u);
    return data;
}

// The memory stream copies the data, so a temporary block may be passed in. The last argument
// hands the stream to the format, which deletes it if no reader can be made; the result is then
// null.
std::unique_ptr<juce::AudioFormatReader> readerFor (const juce::MemoryBlock& data)
{
    OggOpusAudioFormat format;
    return std::unique_ptr<juce::AudioFormatReader> (
        format.createReaderFor (new juce::MemoryInputStream (data, true), true));
}

// Sums in double so that tens of thousands of small squares lose no precision. The divisor is at
// least 1, so n = 0 gives 0 and not a division by zero.
double rms (const float* x, int n)
{
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / juce::jmax (1, n));
}

TEST (OggOpus, StereoStreamReadsAt48kWithItsLengthAndSignal)
{
    auto reader = readerFor (encodeOpus (2, 48000));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->getFormatName(), "Ogg-Opus file");
    EXPECT_EQ (reader->sampleRate, 48000);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->lengthInSamples, 48000);
    // The other tests depend on this: the reader writes float bit patterns through int pointers,
    // which is why they cast float buffers to int*.
    EXPECT_TRUE (reader->usesFloatingPointData);

    juce::AudioBuffer<float> buffer (2, 48000);
    ASSERT_TRUE (reader->read (&buffer, 0, 48000, 0, true, true));
    // A sine at 0.5 has an RMS of 0.354; the lossy codec keeps it within a few percent.
    EXPECT_NEAR (rms (buffer.getReadPointer (0, 1000), 40000), 0.3536, 0.02);
    EXPECT_NEAR (rms (buffer.getReadPointer (1, 1000), 40000), 0.3536, 0.02);
    // Channel 1 holds twice the frequency: count rising zero crossings over 40000 samples (440 and 880 per second).
    auto crossings = [&] (int c)
    {
        int n = 0;
        auto* x = buffer.getReadPointer (c);
        // Counts a step from below zero to zero or above. The loop starts at 1001 because it looks
        // back one sample, so it covers the same stretch as the RMS checks.
        for (int i = 1001; i < 41000; ++i)
            n += x[i - 1] < 0 && x[i] >= 0;
        return n;
    };
    // 440 Hz over 40000 of 48000 samples gives 440 * 40000 / 48000 = 366.7 crossings, and 880 Hz
    // gives 733.3. The margin of 3 covers where the window cuts the wave and small codec errors.
    EXPECT_NEAR (crossings (0), 367, 3);
    EXPECT_NEAR (crossings (1), 733, 3);
}

TEST (OggOpus, ShortStreamsArePaddedWithSilenceAndRereadsMatch)
{
    auto reader = readerFor (encodeOpus (1, 1000));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->lengthInSamples, 1000);

    // Filled with 9 so that a sample the reader leaves alone cannot pass for silence.
    std::vector<float> a (2000, 9.0f), b (2000, 9.0f);
    int* channels[] = { reinterpret_cast<int*> (a.data()) };
    ASSERT_TRUE (reader->readSamples (channels, 1, 0, 0, 2000));
    EXPECT_GT (rms (a.data(), 1000), 0.2);
    // Exactly zero: the 1000 samples past the end have to be written, not skipped.
    EXPECT_EQ (rms (a.data() + 1000, 1000), 0.0);

    // Backwards and again: the same samples.
    int* again[] = { reinterpret_cast<int*> (b.data()) };
    ASSERT_TRUE (reader->readSamples (again, 1, 0, 500, 300));
    // Starts at 0 after a read that ended at 800, so the reader has to go back. The destination
    // offset of 300 places these samples behind the first piece, and they must equal the first
    // pass bit for bit.
    ASSERT_TRUE (reader->readSamples (again, 1, 300, 0, 200));
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ (b[(size_t) i], a[(size_t) (500 + i)]) << i;
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ (b[(size_t) (300 + i)], a[(size_t) i]) << i;

    // Before the start and far past the end: silence, no error, no endless loop.
    std::vector<float> c (100, 9.0f);
    int* outside[] = { reinterpret_cast<int*> (c.data()) };
    // Positions -50 to -1 are silence, so the first real sample lands at index 50.
    ASSERT_TRUE (reader->readSamples (outside, 1, 0, -50, 100));
    EXPECT_EQ (rms (c.data(), 50), 0.0);
    EXPECT_EQ (c[50], a[0]);
    ASSERT_TRUE (reader->readSamples (outside, 1, 0, 1'000'000, 100));
    EXPECT_EQ (rms (c.data(), 100), 0.0);
}

TEST (OggOpus, NullAndExtraDestinationChannels)
{
    auto reader = readerFor (encodeOpus (1, 4800));
    ASSERT_NE (reader, nullptr);
    std::vector<float> second (100, 7.0f);
    // A null slot marks a channel the caller does not want, and the reader has to skip it without
    // writing. The second slot has no counterpart in the mono file.
    int* channels[] = { nullptr, reinterpret_cast<int*> (second.data()) };
    ASSERT_TRUE (reader->readSamples (channels, 2, 0, 0, 100));
    EXPECT_EQ (second[0], 7.0f); // beyond the file's channels: not written
}

TEST (OggOpus, StreamsThatAreNoOpus)
{
    OggOpusAudioFormat format;
    auto* keep = new juce::MemoryInputStream ("definitely not ogg", 18, true);
    // With false as second argument the caller keeps the stream even when no reader is made, hence
    // the length check and the delete below.
    EXPECT_EQ (format.createReaderFor (keep, false), nullptr);
    EXPECT_EQ (keep->getTotalLength(), 18); // still ours
    delete keep;
    EXPECT_EQ (format.createReaderFor (new juce::MemoryInputStream ("", 0, true), true), nullptr);

    auto cut = encodeOpus (2, 4800);
    cut.setSize (60); // the header page only in part
    EXPECT_EQ (format.createReaderFor (new juce::MemoryInputStream (cut, true), true), nullptr);

    juce::MemoryOutputStream sink;
    // The format only reads. A writer would take ownership of the stream, which must not happen to
    // this local object; null leaves it alone.
    EXPECT_EQ (format.createWriterFor (&sink, 48000, 2, 32, {}, 0), nullptr);
    EXPECT_EQ (format.getFileExtensions(), juce::StringArray (".opus"));
    EXPECT_EQ (format.getQualityOptions().size(), 11);
}

TEST (AudioFormats, ManagerKnowsTheBasicFormatsAndOpus)
{
    auto* manager = jAudioFormatManager::getInstance();
    ASSERT_NE (manager, nullptr);
    EXPECT_EQ (manager, jAudioFormatManager::getInstance());
    for (auto* ext : { ".wav", ".aiff", ".flac", ".ogg", ".opus" })
        EXPECT_NE (manager->findFormatForFileExtension (ext), nullptr) << ext;
    EXPECT_EQ (manager->getDefaultFormat()->getFormatName(), "WAV file");

    // A WAV written and read back through the manager; an Opus file found by its contents.
    test::temporaryFolder tmp;
    auto wav = tmp.file ("ir.wav");
    {
        // The inner scope matters: the writer completes the WAV header and closes its file when it
        // is destroyed, and only then can the file be read back.
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (wav), 44100, 1, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> impulse (1, 64);
        impulse.clear();
        impulse.setSample (0, 0, 0.75f);
        writer->writeFromAudioSampleBuffer (impulse, 0, 64);
    }
    std::unique_ptr<juce::AudioFormatReader> reader (manager->createReaderFor (wav));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 64);

    auto opus = tmp.file ("clip.opus");
    auto data = encodeOpus (2, 2000);
    opus.replaceWithData (data.getData(), data.getSize());
    std::unique_ptr<juce::AudioFormatReader> opusReader (manager->createReaderFor (opus));
    ASSERT_NE (opusReader, nullptr);
    EXPECT_EQ (opusReader->getFormatName(), "Ogg-Opus file");
}
} // namespace
} // namespace tubeforge

namespace tubeforge
{
namespace
{
using test::lyingWav;

TEST (AudioFormats, ReadableFramesNeverExceedWhatTheBytesHold)
{
    // The claimed size is what the WAV header states, the held size what really follows it. The
    // expected count is the smallest of the claimed frames, the frames that fit in the whole file,
    // and the cap. The 44 header bytes count as well: mono at 2 bytes a frame gives 4844 / 2 =
    // 2422, stereo 4844 / 4 = 1211. The honest file could hold 9644 / 2 = 4822, so its claim of
    // 4800 wins.
    const struct
    {
        int channels;
        juce::uint32 claimed;
        size_t held;
        juce::int64 cap, frames;
    } rows[] = {
        { 1, 0x7ffffff0u, 4800, 1 << 30, (44 + 4800) / 2 }, // a 4.8 KB file claiming 2 GB
        { 2, 0x7ffffff0u, 4800, 1 << 30, (44 + 4800) / 4 },
        { 1, 9600, 9600, 1 << 30, 4800 },                   // honest: the claim
        { 1, 9600, 9600, 1000, 1000 },                      // honest but over the cap
    };
    for (auto& row : rows)
    {
        const auto wav = lyingWav (row.channels, row.claimed, row.held);
        // The stream refers to the block without copying it, so the block has to outlive the
        // reader; declaring it first ensures that.
        std::unique_ptr<juce::AudioFormatReader> reader (jAudioFormatManager::getInstance()->createReaderFor (
            std::make_unique<juce::MemoryInputStream> (wav, false)));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (readableFrames (*reader, (juce::int64) wav.getSize(), row.cap), row.frames) << row.claimed;
    }
}
} // namespace
} // namespace tubeforge
