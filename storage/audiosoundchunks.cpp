/*
 * Presents a WAV or AIFF stream as if it held just its format chunk and its sample chunk.
 * soundChunksOnly looks at the first 12 bytes and picks wavView or aiffView; other data goes back
 * unchanged. Both views walk the source's chunks, note where format and samples lie, and build a
 * small header in memory. A headedWindowStream then joins that header to the samples, which stay
 * in the source and are fetched on demand.
 */
#include "storage/audiosoundchunks.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tubeforge
{
namespace
{
// A built header followed by a window of the source: the samples are read where they lie.
class headedWindowStream : public juce::InputStream
{
public:
    // The window is not checked here: both callers clamp its start and length to the source first.
    headedWindowStream (juce::MemoryBlock headBytes, std::unique_ptr<juce::InputStream> from, juce::int64 windowStart,
                        juce::int64 windowLength)
        : head (std::move (headBytes)), source (std::move (from)), start (windowStart), length (windowLength)
    {
    }

    juce::int64 getTotalLength() override { return (juce::int64) head.getSize() + length; }
    bool isExhausted() override { return position >= getTotalLength(); }
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 p) override
    {
        // Positions out of range are clamped and still succeed. The source itself is not moved
        // until read needs it.
        position = juce::jlimit ((juce::int64) 0, getTotalLength(), p);
        return true;
    }

    // One call can span both parts. With a 44-byte head and a window starting at 1000, reading 100
    // bytes from position 0 copies 44 from memory and 56 from the source's offset 1000.
    int read (void* destination, int bytes) override
    {
        auto* out = static_cast<char*> (destination);
        int done = 0;
        const auto headSize = (juce::int64) head.getSize();
        if (bytes > 0 && position < headSize)
        {
            const auto n = (int) std::min ((juce::int64) bytes, headSize - position);
            std::memcpy (out, static_cast<const char*> (head.getData()) + position, (size_t) n);
            position += n;
            done += n;
        }
        const auto left = std::min ((juce::int64) (bytes - done), getTotalLength() - position);
        if (left > 0)
        {
            const auto at = start + position - headSize;
            // Sequential reads find the source in place and skip the seek. If a seek fails, the
            // header bytes already copied are still reported.
            if (source->getPosition() != at && ! source->setPosition (at))
                return done;
            const auto got = source->read (out + done, (int) left);
            if (got > 0)
            {
                position += got;
                done += got;
            }
        }
        return done;
    }

private:
    juce::MemoryBlock head;
    std::unique_ptr<juce::InputStream> source;
    juce::int64 start, length, position = 0;
};

// Up to n bytes of source from `at`; the number read.
int readAt (juce::InputStream& source, juce::int64 at, void* into, int n)
{
    // A stream may clamp a position and still return true, as the one above does, so the position
    // reached is compared too.
    if (! source.setPosition (at) || source.getPosition() != at)
        return 0;
    return std::max (0, source.read (into, n));
}

juce::uint32 little32 (const juce::uint8* b) { return juce::ByteOrder::littleEndianInt (b); }
juce::uint32 big32 (const juce::uint8* b) { return juce::ByteOrder::bigEndianInt (b); }

struct chunkFound
{
    juce::MemoryBlock body; // the format chunk's first bytes
    juce::int64 start = -1; // the sample chunk's body
    juce::uint64 claimed = 0; // what the sample chunk's header says it holds
};

void writeId (juce::MemoryOutputStream& out, const char* id) { out.write (id, 4); }

// Limits instead of wrapping: a claim of 4294967396 bytes cast directly would become 100.
juce::uint32 clampedTo32 (juce::uint64 v) { return (juce::uint32) std::min (v, (juce::uint64) 0xffffffffu); }

// The stream of a WAV (RIFF or RF64) from what its walk found: format chunk, then the sample chunk's header and
// its bytes from the source. The chunks are walked as JUCE's reader walks them.
std::unique_ptr<juce::InputStream> wavView (std::unique_ptr<juce::InputStream> source, bool rf64, juce::uint32 riffSize,
                                            juce::String& error)
{
    const auto total = source->getTotalLength();
    juce::int64 position = 12;
    // The RIFF size does not count the 8 bytes of the identifier and of the size field itself.
    juce::uint64 end = (juce::uint64) riffSize + 8;
    juce::int64 rf64DataBytes = 0;
    if (rf64)
    {
        juce::uint8 ds64[28];
        // Without a complete ds64 chunk the sizes are unknown; end 0 skips the walk, and the view
        // becomes a bare WAVE header with no chunks.
        if (readAt (*source, 12, ds64, 28) < 28 || std::memcmp (ds64, "ds64", 4) != 0 || little32 (ds64 + 4) < 28)
            end = 0;
        else
        {
            const auto length = little32 (ds64 + 4);
            end = juce::ByteOrder::littleEndianInt64 (ds64 + 8) + 8;
            rf64DataBytes = (juce::int64) juce::ByteOrder::littleEndianInt64 (ds64 + 16);
            // The first chunk after ds64: 12 bytes of file header, 8 of chunk header, the body and
            // its pad byte. A body of 28 bytes leads to 48.
            position = 20 + (juce::int64) length + (length & 1);
        }
    }
    chunkFound format, samples;
    for (int chunks = 0; (juce::uint64) position < end && position + 8 <= total; ++chunks)
    {
        // Bounds the walk, since a file full of tiny chunks would otherwise cost a seek and a read
        // for each of them.
        if (chunks >= maxAudioFileChunks)
        {
            error = "it holds more than " + juce::String (maxAudioFileChunks) + " chunks";
            return nullptr;
        }
        juce::uint8 header[8];
        if (readAt (*source, position, header, 8) < 8)
            break;
        const auto length = little32 (header + 4);
        const auto body = position + 8;
        juce::uint64 bodyBytes = length;
        if (std::memcmp (header, "fmt ", 4) == 0)
        {
            // The reader looks at the first 40 bytes at most (those of WAVE_FORMAT_EXTENSIBLE).
            const int wanted = (int) std::min<juce::uint32> (length, 40);
            format.body.setSize ((size_t) wanted, true);
            // Shrunk to what was really read, so a truncated chunk does not pass on zeros as
            // format data.
            format.body.setSize ((size_t) readAt (*source, body, format.body.getData(), wanted));
            format.start = body;
        }
        else if (std::memcmp (header, "data", 4) == 0)
        {
            // RF64 keeps the 64-bit size of the samples in ds64; the chunk's own 32-bit field is
            // used when that one is not above zero.
            if (rf64 && rf64DataBytes > 0)
                bodyBytes = (juce::uint64) rf64DataBytes;
            // A later "data" chunk replaces an earlier one, as a later "fmt " does above.
            samples.start = body;
            samples.claimed = bodyBytes;
        }
        // Chunks are padded to an even length: a body of 5 bytes at 44 puts the next chunk at 50.
        const auto next = (juce::uint64) body + bodyBytes + (bodyBytes & 1);
        // A larger value would turn negative in the cast below and send the walk backwards.
        if (next >= (juce::uint64) std::numeric_limits<juce::int64>::max())
            break;
        position = (juce::int64) next;
    }

    juce::MemoryOutputStream head;
    const juce::uint64 formatBytes = format.start >= 0 ? 8 + format.body.getSize() + (format.body.getSize() & 1) : 0;
    writeId (head, "RIFF");
    // The form type, then each chunk with its 8-byte header: a 16-byte format and 1000 bytes of
    // samples give 4 + 24 + 1008 = 1036. An RF64 source is also written as plain RIFF, with its
    // sizes clamped.
    head.writeInt ((int) clampedTo32 (4 + formatBytes + (samples.start >= 0 ? 8 + samples.claimed : 0)));
    writeId (head, "WAVE");
    if (format.start >= 0)
    {
        writeId (head, "fmt ");
        head.writeInt ((int) format.body.getSize());
        head.write (format.body.getData(), format.body.getSize());
        if ((format.body.getSize() & 1) != 0)
            head.writeByte (0);
    }
    juce::int64 window = 0;
    if (samples.start >= 0)
    {
        writeId (head, "data");
        // The header repeats the claim while the window holds what exists. With samples at 44 in a
        // file of 2044 bytes, a claim of 1000000 stays in the header over a window of 2000 bytes,
        // and this difference lets readableFrames expose a truncated file.
        head.writeInt ((int) clampedTo32 (samples.claimed));
        // Taking the minimum with total first brings a 64-bit claim into the signed range before
        // the cast.
        window = std::max ((juce::int64) 0, std::min ((juce::int64) std::min (samples.claimed, (juce::uint64) total),
                                                      total - samples.start));
    }
    return std::make_unique<headedWindowStream> (head.getMemoryBlock(), std::move (source),
                                                 std::max ((juce::int64) 0, samples.start), window);
}

// The same for AIFF and AIFC (big-endian sizes, chunks on even offsets): "COMM", then "SSND" with its bytes.
std::unique_ptr<juce::InputStream> aiffView (std::unique_ptr<juce::InputStream> source, juce::uint32 formSize,
                                             const char* kind, juce::String& error)
{
    const auto total = source->getTotalLength();
    const juce::uint64 end = (juce::uint64) formSize + 8;
    juce::int64 position = 12;
    chunkFound format, samples;
    for (int chunks = 0; (juce::uint64) position < end && position + 8 <= total; ++chunks)
    {
        if (chunks >= maxAudioFileChunks)
        {
            error = "it holds more than " + juce::String (maxAudioFileChunks) + " chunks";
            return nullptr;
        }
        juce::uint8 header[8];
        if (readAt (*source, position, header, 8) < 8)
            break;
        const auto length = big32 (header + 4);
        const auto body = position + 8;
        if (std::memcmp (header, "COMM", 4) == 0)
        {
            // Channels, frames, bits, the rate and (AIFC) the compression type: 22 bytes.
            const int wanted = (int) std::min<juce::uint32> (length, 22);
            format.body.setSize ((size_t) wanted, true);
            format.body.setSize ((size_t) readAt (*source, body, format.body.getData(), wanted));
            format.start = body;
        }
        else if (std::memcmp (header, "SSND", 4) == 0)
        {
            samples.start = body;
            samples.claimed = length;
        }
        // Here the offset is rounded up, not the length: a body of 5 bytes at 20 ends at 25, and
        // the next chunk starts at 26. Lengths have 32 bits and position is within the file, so
        // this sum needs no overflow check.
        const auto chunkEnd = (juce::uint64) body + length;
        position = (juce::int64) (chunkEnd + (chunkEnd & 1));
    }

    juce::MemoryOutputStream head;
    const juce::uint64 formatBytes = format.start >= 0 ? 8 + format.body.getSize() + (format.body.getSize() & 1) : 0;
    writeId (head, "FORM");
    head.writeIntBigEndian ((int) clampedTo32 (4 + formatBytes + (samples.start >= 0 ? 8 + samples.claimed : 0)));
    // The kind is carried over, because AIFC has a compression type in its "COMM" chunk and plain
    // AIFF does not.
    writeId (head, kind);
    if (format.start >= 0)
    {
        writeId (head, "COMM");
        head.writeIntBigEndian ((int) format.body.getSize());
        head.write (format.body.getData(), format.body.getSize());
        if ((format.body.getSize() & 1) != 0)
            head.writeByte (0);
    }
    juce::int64 window = 0;
    if (samples.start >= 0)
    {
        writeId (head, "SSND");
        head.writeIntBigEndian ((int) clampedTo32 (samples.claimed));
        // The window begins at the chunk's body, so the offset and block size fields that open an
        // "SSND" chunk come along with the samples.
        window = std::max ((juce::int64) 0, std::min ((juce::int64) samples.claimed, total - samples.start));
    }
    return std::make_unique<headedWindowStream> (head.getMemoryBlock(), std::move (source),
                                                 std::max ((juce::int64) 0, samples.start), window);
}
} // namespace

// Takes over source in every case. Null comes back with error set when there are too many chunks,
// and with error empty when source was null.
std::unique_ptr<juce::InputStream> soundChunksOnly (std::unique_ptr<juce::InputStream> source, juce::String& error)
{
    error = {};
    if (source == nullptr)
        return nullptr;
    juce::uint8 start[12] {};
    const bool whole = readAt (*source, 0, start, 12) == 12;
    // A stream of another format, or one shorter than 12 bytes, is returned as it is, so it must
    // stand at its start again.
    source->setPosition (0);
    if (whole && std::memcmp (start + 8, "WAVE", 4) == 0)
    {
        if (std::memcmp (start, "RIFF", 4) == 0)
            return wavView (std::move (source), false, little32 (start + 4), error);
        // The size is passed as 0 because wavView takes it from the ds64 chunk for RF64.
        if (std::memcmp (start, "RF64", 4) == 0)
            return wavView (std::move (source), true, 0, error);
    }
    if (whole && std::memcmp (start, "FORM", 4) == 0)
    {
        if (std::memcmp (start + 8, "AIFF", 4) == 0)
            return aiffView (std::move (source), big32 (start + 4), "AIFF", error);
        if (std::memcmp (start + 8, "AIFC", 4) == 0)
            return aiffView (std::move (source), big32 (start + 4), "AIFC", error);
    }
    return source;
}
} // namespace tubeforge
