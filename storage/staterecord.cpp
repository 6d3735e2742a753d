/*
 * Writes engine state as a stream of records and reads it back with checks. writeStateRecord
 * appends one record at a time; once the last is written, sealStateStream walks the finished block
 * and stores record count and length in the first header. parseStateStream reads that seal first,
 * then takes record after record, and compares the totals at the end; one failure discards the
 * whole result. readSingleStateRecord shares the same helpers but looks at one record and ignores
 * any seal.
 */
#include "storage/staterecord.h"

#include "storage/statetreecheck.h"

namespace tubeforge
{
void staterecord::setKind (const juce::Uuid& k)
{
    std::memcpy (kind, k.getRawData(), sizeof (kind));
}

namespace
{
// Shifting gives the same bytes on every host: 0x11618925 is stored as 25 89 61 11.
void putLittleEndian (juce::uint32 v, juce::uint8* at)
{
    for (int i = 0; i < 4; ++i)
        at[i] = (juce::uint8) (v >> (8 * i));
}
} // namespace

void staterecord::toBytes (juce::uint8* destination) const
{
    // Clears all 156 bytes first, so the reserved block holds no seal tag. Writing a header over a
    // sealed one therefore removes its seal.
    std::memset (destination, 0, headerSize);
    putLittleEndian (magic, destination);
    putLittleEndian (payloadLength, destination + 4);
    putLittleEndian (optionalLength, destination + 8);
    std::memcpy (destination + kindOffset, kind, sizeof (kind));
}

staterecord staterecord::fromBytes (const juce::uint8* source)
{
    // Nothing is checked here: magic and lengths come back as stored, and the caller must compare
    // the lengths with the data it has.
    staterecord r;
    r.magic = juce::ByteOrder::littleEndianInt (source);
    r.payloadLength = juce::ByteOrder::littleEndianInt (source + 4);
    r.optionalLength = juce::ByteOrder::littleEndianInt (source + 8);
    std::memcpy (r.kind, source + kindOffset, sizeof (r.kind));
    return r;
}

// These ids are stored in the streams. If one changed, existing records of that kind would be
// taken for module records by parseStateStream.
const juce::Uuid& globalsRecordKind()
{
    static const juce::Uuid kind ("84c02dcccd08978e998ada8f57d922d7");
    return kind;
}

const juce::Uuid& profilerRecordKind()
{
    static const juce::Uuid kind ("84c02dcccd08444e998ada8f574442d7");
    return kind;
}

const juce::Uuid& pickupProfilerRecordKind()
{
    static const juce::Uuid kind ("841234cccd08444e998ada8f574442d7");
    return kind;
}

bool writeStateRecord (juce::OutputStream& out, const juce::ValueTree& payload, const juce::MemoryBlock& optional,
                       const juce::Uuid& kind)
{
    // The tree is serialised into memory first because its length goes into the header ahead of
    // it. The flush trims the block to the bytes written, so getSize() is the exact payload
    // length.
    juce::MemoryBlock tree;
    {
        juce::MemoryOutputStream treeOut (tree, false);
        payload.writeToStream (treeOut);
        treeOut.flush();
    }

    staterecord header;
    header.magic = staterecord::magicNumber;
    header.payloadLength = (juce::uint32) tree.getSize();
    header.optionalLength = (juce::uint32) optional.getSize();
    header.setKind (kind);

    juce::uint8 bytes[staterecord::headerSize];
    header.toBytes (bytes);
    // Each later write stands before "&& written", so it still runs after a failure, but one
    // failed write keeps the result false.
    bool written = out.write (bytes, sizeof (bytes));
    if (tree.getSize() > 0)
        written = out.write (tree.getData(), tree.getSize()) && written;
    if (optional.getSize() > 0)
        written = out.write (optional.getData(), optional.getSize()) && written;
    return written;
}

namespace
{
constexpr juce::uint32 sealTag = 0x65734654; // "TFse" in little-endian byte order

struct streamSeal
{
    bool present = false;
    juce::uint32 records = 0;
    juce::uint64 length = 0;
};

streamSeal readSeal (const juce::uint8* header)
{
    streamSeal seal;
    // Within the reserved block the tag is at 0, the record count at 4 and the length at 8,
    // matching what sealStateStream writes. Without the tag, present stays false and no totals are
    // compared.
    const auto* at = header + staterecord::reservedOffset;
    if (juce::ByteOrder::littleEndianInt (at) != sealTag)
        return seal;
    seal.present = true;
    seal.records = juce::ByteOrder::littleEndianInt (at + 4);
    seal.length = juce::ByteOrder::littleEndianInt64 (at + 8);
    return seal;
}
} // namespace

bool sealStateStream (juce::MemoryBlock& block, size_t start)
{
    // start is compared first, because the unsigned subtraction would wrap if it lay past the end.
    if (start > block.getSize() || block.getSize() - start < staterecord::headerSize)
        return false;
    auto* bytes = static_cast<juce::uint8*> (block.getData()) + start;
    const size_t size = block.getSize() - start;
    juce::uint32 records = 0;
    // Counts records by jumping from header to header. With payload 100 and optional payload 8, a
    // record takes 156 + 100 + 8 = 264 bytes; in a 264-byte stream the walk then ends with one
    // record. Leaving when pos passes size keeps size - pos from wrapping.
    for (size_t pos = 0; size - pos >= staterecord::headerSize; ++records)
    {
        const auto header = staterecord::fromBytes (bytes + pos);
        pos += staterecord::headerSize + (size_t) header.payloadLength + (size_t) header.optionalLength;
        if (pos > size)
            return false;
    }
    // Reached only after the whole walk succeeded, so a refused block is left unchanged. Records
    // appended later are not covered until the stream is sealed again.
    auto* at = bytes + staterecord::reservedOffset;
    const juce::uint32 words[] = { sealTag, records };
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 4; ++k)
            at[4 * i + k] = (juce::uint8) (words[i] >> (8 * k));
    for (int k = 0; k < 8; ++k)
        at[8 + k] = (juce::uint8) ((juce::uint64) size >> (8 * k));
    return true;
}

namespace
{
// Splits the record at `pos` into header, payload and optional payload. False when a length runs past the end.
bool takeRecord (const juce::uint8* bytes, size_t size, size_t& pos, staterecord& header, parsedStateRecord& out)
{
    header = staterecord::fromBytes (bytes + pos);
    pos += staterecord::headerSize;
    out.kind = header.getKind();
    if (header.magic != staterecord::magicNumber)
        return true; // the caller looks at the magic first
    // The optional length is compared with what the payload leaves, so the two lengths are never
    // added and can't overflow. With 100 bytes remaining, 80 and 30 fail because 30 exceeds 20.
    const auto remaining = (juce::uint64) (size - pos);
    if ((juce::uint64) header.payloadLength > remaining
        || (juce::uint64) header.optionalLength > remaining - header.payloadLength)
        return false;
    out.payload.replaceAll (bytes + pos, header.payloadLength);
    pos += header.payloadLength;
    out.optional.replaceAll (bytes + pos, header.optionalLength);
    pos += header.optionalLength;
    return true;
}

stateStreamParse failure (stateStreamError e, int index, const juce::String& detail)
{
    // Starts from a fresh result, so records already parsed are dropped and a caller can't apply
    // half a stream.
    stateStreamParse p;
    p.error = e;
    p.failedRecord = index;
    p.detail = "record " + juce::String (index) + ": " + detail;
    return p;
}

bool readPayloadTree (parsedStateRecord& r)
{
    // An empty payload is accepted and leaves the tree invalid; whether a tree is required depends
    // on the record kind, which the caller checks.
    if (r.payload.getSize() == 0)
        return true;
    if (! isWellFormedValueTreeData (r.payload.getData(), r.payload.getSize()))
        return false;
    r.tree = juce::ValueTree::readFromData (r.payload.getData(), r.payload.getSize());
    return true;
}

bool isIntegerIn (const juce::var& v, int lowest, int highest)
{
    // A missing property is a void var and fails here, as do texts and bools. A double passes when
    // whole: 1.0 does, 0.5 doesn't. NaN fails the comparison with its floor, and infinity fails
    // the range.
    if (! (v.isInt() || v.isInt64() || v.isDouble()))
        return false;
    const double d = v;
    return d == std::floor (d) && d >= lowest && d <= highest;
}
} // namespace

stateStreamParse parseStateStream (const void* data, size_t size)
{
    stateStreamParse result;
    const auto* bytes = static_cast<const juce::uint8*> (data);
    const auto seal = bytes != nullptr && size >= staterecord::headerSize ? readSeal (bytes) : streamSeal();
    size_t pos = 0;
    // Null data, or fewer than 156 bytes, gives an empty result that counts as ok. takeRecord
    // fails before pos can pass size, so size - pos never wraps.
    for (int index = 0; bytes != nullptr && size - pos >= staterecord::headerSize; ++index)
    {
        staterecord header;
        parsedStateRecord r;
        if (! takeRecord (bytes, size, pos, header, r))
            return failure (stateStreamError::truncated, index, "payload lengths run past the end of the data");
        if (header.magic != staterecord::magicNumber)
            return failure (stateStreamError::badMagic, index, "wrong magic number");
        if (! readPayloadTree (r))
            return failure (stateStreamError::badTree, index, "payload is not a well-formed value tree");

        if (r.kind == globalsRecordKind())
        {
            if (! r.tree.isValid())
                return failure (stateStreamError::badTree, index, "globals record without a state tree");
        }
        else if (r.kind == profilerRecordKind() || r.kind == pickupProfilerRecordKind())
        {
            if (r.optional.getSize() % sizeof (float) != 0)
                return failure (stateStreamError::badOptional, index, "impulse is not a whole number of samples");
        }
        else
        {
            // Any kind other than the three fixed ones is taken for a module. An empty payload
            // fails here too, since an invalid tree has no type.
            if (! r.tree.hasType ("module"))
                return failure (stateStreamError::badTree, index, "module record without a module tree");
            if (! isIntegerIn (r.tree.getProperty ("iChain"), 0, numChains - 1)
                || ! isIntegerIn (r.tree.getProperty ("iSubChain"), 0, numSubChains - 1))
                return failure (stateStreamError::badIndex, index, "chain or sub-chain out of range");
        }
        result.records.push_back (std::move (r));
    }
    // Catches a cut the record checks can't see: a stream sealed with 3 records but cut after the
    // second still parses, yet 2 is less than 3. More records or bytes than the seal names are
    // accepted.
    if (seal.present && (result.records.size() < seal.records || size < seal.length))
        return failure (stateStreamError::truncated, (int) result.records.size(),
                        "the stream holds " + juce::String (result.records.size()) + " records in "
                            + juce::String ((juce::int64) size) + " bytes where it was written with "
                            + juce::String (seal.records) + " in " + juce::String ((juce::int64) seal.length)
                            + ": it was cut off");
    return result;
}

singleRecordError readSingleStateRecord (const void* data, size_t size, parsedStateRecord& out)
{
    if (data == nullptr || size < staterecord::headerSize)
        return singleRecordError::shortHeader;
    const auto* bytes = static_cast<const juce::uint8*> (data);
    const auto header = staterecord::fromBytes (bytes);
    if (header.magic != staterecord::magicNumber)
        return singleRecordError::badMagic;

    // Both lengths are compared here, before takeRecord does the same, so that the error can tell
    // the payload from the optional payload. The takeRecord call below then can't fail, and its
    // result is not needed.
    const auto remaining = (juce::uint64) (size - staterecord::headerSize);
    if ((juce::uint64) header.payloadLength > remaining)
        return singleRecordError::badPayload;
    if ((juce::uint64) header.optionalLength > remaining - header.payloadLength)
        return singleRecordError::badOptional;

    parsedStateRecord r;
    size_t pos = 0;
    staterecord unused;
    takeRecord (bytes, size, pos, unused, r);
    if (! readPayloadTree (r))
        return singleRecordError::badPayload;
    // out is assigned only on success, so after an error it keeps its former content. The kind and
    // the tree's type are not checked here and are left to the caller.
    out = std::move (r);
    return singleRecordError::none;
}
} // namespace tubeforge
