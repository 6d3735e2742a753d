#pragma once
// The state record stream: the one serialised form of an engine's whole state (host chunk, "preset.dat", and as a
// single record a ".t4module" module preset).
//
// A stream is records back to back, nothing before, between or after them. One record:
//   offset   0   4  magic 0x11618925 (unsigned 32-bit little-endian, like every integer here)
//   offset   4   4  payload length P
//   offset   8   4  optional-payload length Q
//   offset  12  16  record kind: a juce::Uuid as its 16 raw bytes
//   offset  28 128  reserved (written as zeros, skipped when read)
//   offset 156   P  payload: one juce::ValueTree in JUCE's binary stream format
//   then         Q  optional payload: raw bytes whose meaning depends on the kind
// A reader stops when fewer than 156 bytes remain.
//
// A finished stream is sealed: the first record's reserved block starts with the tag "TFse", the number of records
// (32 bits) and the stream's length in bytes (64 bits), so that a stream cut off, even at a record boundary, is told
// from a whole one. Readers that skip the reserved block read a sealed stream as before; a stream without the tag (an
// older one) is read without the check.

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace tubeforge
{
// The in-memory form of a record's 156-byte header.
struct staterecord
{
    static constexpr juce::uint32 magicNumber = 0x11618925;
    static constexpr size_t headerSize = 156;
    static constexpr size_t kindOffset = 12;
    static constexpr size_t reservedOffset = 28;

    juce::uint32 magic = 0;
    juce::uint32 payloadLength = 0;
    juce::uint32 optionalLength = 0;
    juce::uint8 kind[16] {};

    juce::Uuid getKind() const { return juce::Uuid (kind); }
    void setKind (const juce::Uuid& k);

    // Writes the header's 156 bytes (the reserved block as zeros).
    void toBytes (juce::uint8* destination) const;
    // Reads a header from 156 bytes.
    static staterecord fromBytes (const juce::uint8* source);
};

// The three fixed record kinds of the engine.
const juce::Uuid& globalsRecordKind();        // "84c02dcccd08978e998ada8f57d922d7": the engine's state tree
const juce::Uuid& profilerRecordKind();       // "84c02dcccd08444e998ada8f574442d7": output tone matching
const juce::Uuid& pickupProfilerRecordKind(); // "841234cccd08444e998ada8f574442d7": input tone matching

// Writes one record: the header, the serialised tree, then the optional payload. True once written.
bool writeStateRecord (juce::OutputStream& out, const juce::ValueTree& payload, const juce::MemoryBlock& optional,
                       const juce::Uuid& kind);

// Seals the stream that starts at `start` in the block and runs to its end (see above). False when there is no
// record there.
bool sealStateStream (juce::MemoryBlock& block, size_t start = 0);

// One record as read back.
struct parsedStateRecord
{
    juce::Uuid kind;
    juce::MemoryBlock payload;  // the P payload bytes
    juce::MemoryBlock optional; // the Q optional bytes
    juce::ValueTree tree;       // the payload as a tree; invalid when the payload is empty or not a tree
};

// Why a stream or record was refused.
enum class stateStreamError
{
    none,
    badMagic,       // a header whose magic number is not 0x11618925
    truncated,      // a payload or optional payload that runs past the end of the data, or a sealed stream cut off
    badTree,        // a payload that is not a well-formed value tree where one is required
    badIndex,       // a module record whose chain or sub-chain is out of range
    badOptional     // a tone-matching impulse whose length is not a whole number of 32-bit samples
};

struct stateStreamParse
{
    stateStreamError error = stateStreamError::none;
    int failedRecord = -1; // index of the record that failed
    juce::String detail;   // a short description of the fault, for logs and tests
    std::vector<parsedStateRecord> records;

    bool ok() const { return error == stateStreamError::none; }
};

// Chains and sub-chains a module record may name.
constexpr int numChains = 2;
constexpr int numSubChains = 3;
// The most modules one chain (its three sub-chains together) holds: far more than a rig uses, few enough that a
// damaged or hostile state can't spend minutes and gigabytes building modules nobody can hear.
constexpr int maxModulesPerChain = 32;

// Reads and checks a whole stream without touching anything. Every record is checked: magic, both lengths against
// what remains, every non-empty payload as a well-formed tree; globals need a tree; module records need a tree of
// type "module" whose "iChain" is 0 or 1 and "iSubChain" 0 to 2; tone-matching impulses whole 32-bit samples.
// A tail shorter than a header is ignored, as the format prescribes. A sealed stream must hold at least the records
// and bytes its seal names (fewer: it was cut off). On failure `records` holds nothing.
stateStreamParse parseStateStream (const void* data, size_t size);

// Reads the single record at the start of the data (a module preset file): header, magic and both lengths.
// The payload tree is checked when it is not empty. Bytes after the record are ignored.
enum class singleRecordError
{
    none,
    shortHeader,
    badMagic,
    badPayload,
    badOptional
};
singleRecordError readSingleStateRecord (const void* data, size_t size, parsedStateRecord& out);
} // namespace tubeforge
