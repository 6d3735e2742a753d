#pragma once
// Hostile metadata inside WAV and AIFF files: XML nested 300,000 deep (JUCE's parser recursed until the stack was
// gone), entities that expand a billion times, a processing instruction followed by text (JUCE's parser looped for
// ever), in every metadata chunk JUCE's readers know; a file with one such chunk, or with every chunk of its kind.
// The samples after the chunks are the quiet tone of wavfixtures.h.

#include "tests/support/wavfixtures.h"

#include <juce_core/juce_core.h>

#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tubeforge::test
{
enum class payload { deepXml, entityXml, instructionXml };

inline juce::MemoryBlock payloadBytes (payload p)
{
    juce::String text;
    switch (p)
    {
        case payload::deepXml:
        {
            std::string deep = "<?xml version=\"1.0\"?><BWFXML>";
            for (int i = 0; i < 300000; ++i)
                deep += "<a>";
            return juce::MemoryBlock (deep.data(), deep.size());
        }
        case payload::entityXml:
            text << "<?xml version=\"1.0\"?><!DOCTYPE BWFXML [<!ENTITY a \"aaaaaaaaaa\">";
            for (char level = 'b'; level <= 'j'; ++level)
            {
                text << "<!ENTITY " << juce::String::charToString (level) << " \"";
                for (int k = 0; k < 10; ++k)
                    text << "&" << juce::String::charToString ((juce::juce_wchar) (level - 1)) << ";";
                text << "\">";
            }
            text << "]><BWFXML><NOTE>&j;</NOTE></BWFXML>";
            break;
        case payload::instructionXml:
            text << "<?xml version=\"1.0\"?><BWFXML><?x?>text</BWFXML>";
            break;
    }
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

struct metadataChunk
{
    const char* name;
    bool aiff;
    const char* id;
    const char* prefix; // bytes before the payload inside the chunk (a list's type and sub-chunk id, whose length
                        // and, for a label, cue number follow)
    size_t prefixBytes;
};

inline const metadataChunk metadataChunks[] = {
    { "wavIXml", false, "iXML", "", 0 },
    { "wavAXml", false, "axml", "", 0 },
    { "wavBroadcastExtension", false, "bext", "", 0 },
    { "wavListInfo", false, "LIST", "INFOINAM", 8 },
    { "wavListLabel", false, "LIST", "adtllabl", 8 },
    { "wavSampler", false, "smpl", "", 0 },
    { "wavInstrument", false, "inst", "", 0 },
    { "wavCues", false, "cue ", "", 0 },
    { "wavAcid", false, "acid", "", 0 },
    { "wavLoopInfo", false, "Trkn", "", 0 },
    { "aiffMarkers", true, "MARK", "\xff\xff", 2 },
    { "aiffComments", true, "COMT", "\x00\x01\x00\x00\x00\x00\x00\x01\xff\xff", 10 },
    { "aiffInstrument", true, "INST", "", 0 },
    { "aiffLoopInfo", true, "basc", "", 0 },
    { "aiffCategories", true, "cate", "", 0 },
};

inline void PrintTo (const metadataChunk& c, std::ostream* os) { *os << c.name; }

inline const char* payloadName (payload p)
{
    switch (p)
    {
        case payload::deepXml: return "deepXml";
        case payload::entityXml: return "entityXml";
        case payload::instructionXml: return "instructionXml";
    }
    return "";
}

inline void PrintTo (payload p, std::ostream* os) { *os << payloadName (p); }

// The chunk's body: its prefix, for a list the sub-chunk's length (and a label's cue number), then the text.
inline juce::MemoryBlock metadataChunkBody (const metadataChunk& chunk, const juce::MemoryBlock& text)
{
    juce::MemoryOutputStream body;
    body.write (chunk.prefix, chunk.prefixBytes);
    if (std::strcmp (chunk.id, "LIST") == 0)
    {
        const bool label = std::strncmp (chunk.prefix, "adtl", 4) == 0;
        body.writeInt ((int) text.getSize() + (label ? 4 : 0));
        if (label)
            body.writeInt (1);
    }
    body.write (text.getData(), text.getSize());
    return body.getMemoryBlock();
}

// A WAV (aiff false) or AIFF file of 4800 frames of the tone holding every metadata chunk of its kind, each with the
// payload, before its samples.
inline juce::MemoryBlock withEveryMetadataChunk (bool aiff, payload p)
{
    const auto text = payloadBytes (p);
    std::vector<std::pair<const char*, juce::MemoryBlock>> chunks;
    for (const auto& c : metadataChunks)
        if (c.aiff == aiff)
            chunks.emplace_back (c.id, metadataChunkBody (c, text));
    const size_t frames = 4800;
    size_t chunkBytes = 0;
    for (const auto& [id, body] : chunks)
        chunkBytes += 8 + body.getSize() + (body.getSize() & 1);
    juce::MemoryOutputStream out;
    const auto writeChunks = [&] {
        for (const auto& [id, body] : chunks)
        {
            out.write (id, 4);
            if (aiff)
                out.writeIntBigEndian ((int) body.getSize());
            else
                out.writeInt ((int) body.getSize());
            out.write (body.getData(), body.getSize());
            out.writeRepeatedByte (0, body.getSize() & 1);
        }
    };
    if (! aiff)
    {
        out.write ("RIFF", 4);
        out.writeInt ((int) (4 + 24 + chunkBytes + 8 + frames * 2));
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1);
        out.writeShort (1);
        out.writeInt (48000);
        out.writeInt (96000);
        out.writeShort (2);
        out.writeShort (16);
        writeChunks();
        out.write ("data", 4);
        out.writeInt ((int) (frames * 2));
        for (size_t i = 0; i < frames; ++i)
            out.writeShort ((short) (8000.0 * std::sin (0.05 * (double) i)));
        return out.getMemoryBlock();
    }
    out.write ("FORM", 4);
    out.writeIntBigEndian ((int) (4 + 26 + chunkBytes + 16 + frames * 2));
    out.write ("AIFFCOMM", 8);
    out.writeIntBigEndian (18);
    out.writeShortBigEndian (1);
    out.writeIntBigEndian ((int) frames);
    out.writeShortBigEndian (16);
    const juce::uint8 rate[10] = { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 };
    out.write (rate, 10);
    writeChunks();
    out.write ("SSND", 4);
    out.writeIntBigEndian ((int) (8 + frames * 2));
    out.writeIntBigEndian (0);
    out.writeIntBigEndian (0);
    for (size_t i = 0; i < frames; ++i)
        out.writeShortBigEndian ((short) (8000.0 * std::sin (0.05 * (double) i)));
    return out.getMemoryBlock();
}
} // namespace tubeforge::test
