// Ogg Opus encoding: the identification and comment headers, then 20 ms packets, each page flushed as the stream
// requires; the last packet's granule position marks the end, so that the padding is cut off again when decoding.

#include "storage/oggopusencoder.h"

#include <ogg/ogg.h>
#include <opus.h>

#include <algorithm>

namespace tubeforge
{
// Expects samples already at 48 kHz, since nothing is resampled here. Header packets go first,
// then the audio in frames of 960 samples per channel, each handed to the Ogg stream, whose
// finished pages are appended to the output.
juce::MemoryBlock encodeOggOpus (const std::vector<float>& samples, int channels, int bitrate)
{
    if (channels != 1 && channels != 2)
        return {};
    int status = 0;
    auto* encoder = opus_encoder_create (48000, channels, OPUS_APPLICATION_AUDIO, &status);
    if (encoder == nullptr || status != OPUS_OK)
        return {};
    opus_encoder_ctl (encoder, OPUS_SET_BITRATE (bitrate));
    opus_encoder_ctl (encoder, OPUS_SET_COMPLEXITY (10));
    // The encoder's delay in samples. It is written into the header for the decoder to skip and
    // added to the length, so the end of the input still gets through the encoder.
    opus_int32 preSkip = 0;
    opus_encoder_ctl (encoder, OPUS_GET_LOOKAHEAD (&preSkip));

    ogg_stream_state stream;
    ogg_stream_init (&stream, 0x7466); // fixed serial number: the content is rebuilt byte for byte
    juce::MemoryOutputStream out;
    // With flush, pages are forced out even when partly filled; without it, only those libogg
    // considers ready are written.
    const auto writePages = [&] (bool flush) {
        ogg_page page;
        while (flush ? ogg_stream_flush (&stream, &page) : ogg_stream_pageout (&stream, &page))
        {
            out.write (page.header, (size_t) page.header_len);
            out.write (page.body, (size_t) page.body_len);
        }
    };
    ogg_int64_t packetNumber = 0;
    // Packet numbers run on across headers and audio. libogg copies the data on packetin, so the
    // caller may reuse its buffer at once.
    const auto addPacket = [&] (const unsigned char* data, long bytes, bool first, bool last, ogg_int64_t granule) {
        ogg_packet p {};
        p.packet = const_cast<unsigned char*> (data);
        p.bytes = bytes;
        p.b_o_s = first ? 1 : 0;
        p.e_o_s = last ? 1 : 0;
        p.granulepos = granule;
        p.packetno = packetNumber++;
        ogg_stream_packetin (&stream, &p);
    };

    // The pre-skip is stored low byte first: 312, for example, becomes 0x38, 0x01.
    const unsigned char head[19] = { 'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, (unsigned char) channels,
                                     (unsigned char) (preSkip & 0xff), (unsigned char) ((preSkip >> 8) & 0xff),
                                     0x80, 0xbb, 0, 0, 0, 0, 0 };
    addPacket (head, sizeof head, true, false, 0);
    // Flushed alone, because the identification header must have the first page to itself.
    writePages (true);
    const unsigned char tags[8 + 4 + 9 + 4] = { 'O', 'p', 'u', 's', 'T', 'a', 'g', 's', 9, 0, 0, 0,
                                                 't', 'u', 'b', 'e', 'f', 'o', 'r', 'g', 'e', 0, 0, 0, 0 };
    addPacket (tags, sizeof tags, false, false, 0);
    // Flushed again so that audio begins on a new page.
    writePages (true);

    constexpr int frame = 960;
    // Rounds down: five floats in stereo count as two frames, and the odd one is not encoded.
    const auto frames = (ogg_int64_t) samples.size() / channels;
    const ogg_int64_t total = frames + preSkip;
    std::vector<float> pcm ((size_t) (frame * channels));
    std::vector<unsigned char> packet (4000);
    bool ok = true;
    for (ogg_int64_t start = 0; ok; start += frame)
    {
        // Cleared in each round, so a partial last frame and the extra delay samples are silence,
        // not remains of the previous frame.
        std::fill (pcm.begin(), pcm.end(), 0.0f);
        for (int i = 0; i < frame; ++i)
            if (start + i < frames)
                for (int c = 0; c < channels; ++c)
                    pcm[(size_t) (i * channels + c)] = samples[(size_t) ((start + i) * channels + c)];
        const auto bytes = opus_encode_float (encoder, pcm.data(), frame, packet.data(), (opus_int32) packet.size());
        if (bytes < 0)
        {
            ok = false;
            break;
        }
        // For 48000 frames and a pre-skip of 312 the total is 48312. The packet starting at 48000
        // is the last, the 51st, and carries granule 48312 instead of 48960, which tells the
        // decoder to drop 648 padding samples. Empty input still produces one packet.
        const bool last = start + frame >= total;
        addPacket (packet.data(), bytes, false, last, last ? total : start + frame);
        writePages (false);
        if (last)
            break;
    }
    // Reached after an encoding error too, so both paths release the stream and the encoder; the
    // pages gathered are then discarded by the return.
    writePages (true);
    ogg_stream_clear (&stream);
    opus_encoder_destroy (encoder);
    return ok ? out.getMemoryBlock() : juce::MemoryBlock();
}
} // namespace tubeforge
