// The state record stream: byte layout, writer, reader, round trips and damaged streams.

#include "platform/notifier.h"
#include "storage/staterecord.h"
#include "storage/statetreecheck.h"
#include "tests/storage/state_fakeengine.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

namespace tubeforge
{
namespace
{
using test::fakeEngine;

// Checks how a rig is saved as a stream of records and loaded back. A record is a 156-byte header,
// the bytes of a ValueTree and optional raw bytes, and records lie end to end. Small helpers build
// trees, single records and deliberately broken ones; the tests pass these to parseStateStream to
// see the records or the error, and to a fakeEngine to see what the load does to the rig. Records
// built by hand have zeroed reserved bytes and so count as unsealed, while getPresetFromEngine
// seals the stream in its first header. Rigs are compared through describe(), so state must be
// captured before the call under test.
juce::MemoryBlock floats (std::initializer_list<float> values)
{
    juce::MemoryBlock b;
    // The raw bytes of the float go in as they lie in memory, four per value, so three values give
    // a 12-byte block.
    for (float v : values)
        b.append (&v, sizeof (v));
    return b;
}

// Gives the bytes JUCE itself writes for a tree. Tests use them as the expected payload, and their
// size to work out where a record ends.
juce::MemoryBlock treeBytes (const juce::ValueTree& tree)
{
    juce::MemoryBlock b;
    juce::MemoryOutputStream out (b, false);
    tree.writeToStream (out);
    return b;
}

// Builds one record through the real writer. No seal is added at this level, so streams joined
// from these records may be cut or extended without contradicting a stored count or length.
juce::MemoryBlock record (const juce::ValueTree& tree, const juce::MemoryBlock& optional, const juce::Uuid& kind)
{
    juce::MemoryBlock b;
    juce::MemoryOutputStream out (b, false);
    writeStateRecord (out, tree, optional, kind);
    return b;
}

// A ValueTree is a handle to a shared node, so taking it by value does not copy the node: the
// caller's own tree gains the child too. The child must not already have a parent.
juce::ValueTree withChild (juce::ValueTree tree, const juce::ValueTree& child)
{
    tree.appendChild (child, nullptr);
    return tree;
}

// Builds a module payload with the two indices that place it, iChain and iSubChain. Nothing is
// range-checked here, which lets the damaged cases ask for chain 2 or -1.
juce::ValueTree moduleTree (int chain, int sub, double gain)
{
    return juce::ValueTree ("module")
        .setProperty ("iChain", chain, nullptr)
        .setProperty ("iSubChain", sub, nullptr)
        .setProperty ("fGain", gain, nullptr);
}

// An engine with something in every part of the stream.
void fillRig (fakeEngine& e)
{
    // These values differ from what an untouched engine reports; chain_mix, for one, defaults to
    // 0.5. A load that skipped them would therefore show.
    e.paramToCore ("chain_mix", 0.25, true, false);
    e.paramToCore ("outputfilter_3_db", -3.5, true, false);

    // Output and input get different impulses, rates and sources, so a mix-up of the two profiler
    // records cannot go unnoticed.
    e.output.active = true;
    e.output.impulse = floats ({ 1.0f, 0.5f, -0.25f });
    e.output.sampleRate = 96000;
    e.output.source = "profiles/out.tmxprofile";
    e.input.active = true;
    e.input.impulse = floats ({ 0.125f });
    e.input.sampleRate = 44100;
    e.input.source = "profiles/in.tmxprofile";

    // Two modules share slot (0, 1) and differ in gain, folded and enabled, so both their order
    // and their separate flags have to survive the stream.
    auto* a = e.add (0, 1, fakeEngine::ampUuid, juce::ValueTree ("module").setProperty ("fGain", 0.7, nullptr),
                     floats ({ 42.0f }));
    a->folded = true;
    auto* b = e.add (0, 1, fakeEngine::ampUuid, juce::ValueTree ("module").setProperty ("fGain", 0.2, nullptr));
    b->enabled = false;
    auto* c = e.add (1, 2, fakeEngine::cabUuid,
                     withChild (juce::ValueTree ("module"), juce::ValueTree ("midimap")), {});
    c->channels = 2;
    // Added after the module in sub-chain 2 although it belongs in sub-chain 0, so that the saved
    // order can be told apart from the order of insertion.
    e.add (1, 0, fakeEngine::cabUuid);
    // Leaves the rig marked as modified, which the host chunk test and the damaged stream test
    // rely on.
    e.markPresetModified (true, "test");
}

// The stream of such an engine.
juce::MemoryBlock filledRigStream()
{
    fakeEngine source;
    fillRig (source);
    juce::MemoryBlock stream;
    source.getPresetFromEngine (stream, stateSave::preset);
    return stream;
}

TEST (StateRecord, HeaderLayoutMatchesTheFormat)
{
    const auto bytes = record (juce::ValueTree ("preset"), floats ({ 2.0f }), globalsRecordKind());
    const auto* b = static_cast<const juce::uint8*> (bytes.getData());
    const auto payload = treeBytes (juce::ValueTree ("preset"));

    // The last 4 bytes are the single optional float, which follows the payload.
    ASSERT_EQ (bytes.getSize(), 156 + payload.getSize() + 4);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (b), 0x11618925u);
    // Little-endian storage puts the lowest byte of 0x11618925 first.
    EXPECT_EQ (b[0], 0x25);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (b + 4), (juce::uint32) payload.getSize());
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (b + 8), 4u);
    // The kind fills bytes 12 to 27 in the order its hex text is read: 84 c0 2d cc at the start
    // and d7 at the end.
    const juce::uint8 kindStart[] = { 0x84, 0xc0, 0x2d, 0xcc };
    EXPECT_EQ (std::memcmp (b + 12, kindStart, 4), 0);
    EXPECT_EQ (b[27], 0xd7);
    // 28 + 128 = 156, so the reserved block fills the rest of the header. A single written record
    // leaves it zero; the seal belongs to the whole stream and is put there by
    // getPresetFromEngine.
    for (int i = 28; i < 156; ++i)
        EXPECT_EQ (b[i], 0) << "reserved byte " << i;
    EXPECT_EQ (std::memcmp (b + 156, payload.getData(), payload.getSize()), 0);
    EXPECT_EQ (globalsRecordKind().toString(), "84c02dcccd08978e998ada8f57d922d7");
    EXPECT_EQ (profilerRecordKind().toString(), "84c02dcccd08444e998ada8f574442d7");
    EXPECT_EQ (pickupProfilerRecordKind().toString(), "841234cccd08444e998ada8f574442d7");
}

TEST (StateStream, EmptyEngineWritesOneRecordAfterExistingBytes)
{
    fakeEngine e;
    juce::MemoryBlock block ("abc", 3);
    // The writer appends to the block, so the caller's three bytes must survive in front of the
    // record.
    ASSERT_TRUE (e.getPresetFromEngine (block, stateSave::preset));
    const auto payload = treeBytes (e.getStateTree());
    // One header and one payload, with no optional bytes: inactive profilers and empty chains add
    // no records of their own.
    ASSERT_EQ (block.getSize(), 3 + 156 + payload.getSize());
    EXPECT_EQ (std::memcmp (block.getData(), "abc", 3), 0);
}

TEST (StateStream, RoundTripRestoresEveryRecord)
{
    fakeEngine source;
    fillRig (source);
    juce::MemoryBlock stream;
    source.getPresetFromEngine (stream, stateSave::preset);

    const auto parsed = parseStateStream (stream.getData(), stream.getSize());
    ASSERT_TRUE (parsed.ok()) << parsed.detail;
    // One globals record, two profiler records and the four modules from fillRig.
    ASSERT_EQ (parsed.records.size(), 1u + 2u + 4u);
    EXPECT_EQ (parsed.records[0].kind, globalsRecordKind());
    EXPECT_EQ (parsed.records[1].kind, profilerRecordKind());
    EXPECT_EQ (parsed.records[2].kind, pickupProfilerRecordKind());
    // Chain order: A amplifiers (two), then B stomps, then B effects last.
    EXPECT_EQ ((int) parsed.records[5].tree["iChain"], 1);
    EXPECT_EQ ((int) parsed.records[5].tree["iSubChain"], 0);
    EXPECT_EQ ((int) parsed.records[6].tree["iSubChain"], 2);

    fakeEngine target;
    target.add (0, 0, fakeEngine::cabUuid); // replaced by the stream
    // Read after the module was added, so the difference below counts only what the load does.
    const auto counter = target.getPresetChangeCounter();
    ASSERT_TRUE (target.setPresetToEngine (stream, false));

    EXPECT_EQ (target.describe(), source.describe());
    EXPECT_EQ (target.getPresetChangeCounter(), counter + 2 + 4); // two labels, four insertions
    EXPECT_FALSE (target.isPresetModified());
    EXPECT_EQ ((double) target.values["chain_mix"], 0.25);
    EXPECT_EQ ((double) target.values["outputfilter_3_db"], -3.5);
    EXPECT_TRUE (target.output.active);
    EXPECT_EQ (target.output.sampleRate, 96000);
    EXPECT_EQ (target.output.optionsSection, "output_options");
    EXPECT_EQ (target.input.optionsSection, "input_options");
    // The rate the impulse was prepared at is a separate value from the 96000 stored with it, and
    // loading must not confuse the two.
    EXPECT_EQ (target.output.preparedAt, 48000.0);
    EXPECT_TRUE (target.chains[0][1][0]->folded);
    EXPECT_FALSE (target.chains[0][1][1]->enabled);
    EXPECT_EQ (target.chains[1][2][0]->channels, 2);
    // Four modules are inserted but the rebuild happens once for the whole load. The busy count
    // must also return to zero, or the engine would stay marked as busy.
    EXPECT_EQ (target.rebuilds, 1);
    EXPECT_EQ (target.busy, 0);
    EXPECT_FALSE (target.isComposing());
}

TEST (StateStream, StoredStreamIsReadBackIdentically)
{
    fakeEngine source;
    fillRig (source);
    juce::MemoryBlock first;
    source.getPresetFromEngine (first, stateSave::preset);

    fakeEngine copy;
    ASSERT_TRUE (copy.setPresetToEngineCompose (first, false));
    juce::MemoryBlock second;
    copy.getPresetFromEngine (second, stateSave::preset);
    // Comparing bytes is stricter than comparing describe(): a changed record order, property
    // order or property type would show here as well.
    EXPECT_EQ (first, second);
}

TEST (StateStream, HostChunkKeepsMarkerAndAudio)
{
    fakeEngine e;
    fillRig (e);
    juce::MemoryBlock chunk;
    // The host chunk has to be taken first, because the preset save further down clears the
    // modified marker that this part checks.
    e.getPresetFromEngine (chunk, stateSave::hostChunk);
    EXPECT_TRUE (e.isPresetModified());
    EXPECT_EQ (e.busyRaised, 0);
    EXPECT_TRUE (e.getCurrentPresetName().contains (" *"));

    juce::MemoryBlock saved;
    e.getPresetFromEngine (saved, stateSave::preset);
    EXPECT_FALSE (e.isPresetModified());
    EXPECT_EQ (e.busyRaised, 1);
    // The two kinds of save differ only in their side effects on the engine; the bytes are the
    // same, so the marker is not part of the stream.
    EXPECT_EQ (chunk, saved);
}

TEST (StateStream, EmptyDataAndShortTails)
{
    fakeEngine e;
    fillRig (e);
    const auto counter = e.getPresetChangeCounter();
    // Empty data is a valid load that empties the rig, not an error. The counter rises by 2 as in
    // the round trip, with no insertions to add to it.
    ASSERT_TRUE (e.setPresetToEngineCompose ({}, false));
    EXPECT_EQ (e.getPresetChangeCounter(), counter + 2);
    EXPECT_FALSE (e.isPresetModified());
    EXPECT_EQ (e.getNumModules (0, 1), 0);
    EXPECT_FALSE (e.output.active);

    auto stream = record (juce::ValueTree ("preset").setProperty ("chain_mix", 0.75, nullptr), {},
                          globalsRecordKind());
    // 100 zero bytes are fewer than the 156 of a header, so they are ignored as a tail. Were they
    // read as a record, their zero magic would refuse the stream.
    stream.append (juce::MemoryBlock (100, true).getData(), 100);
    ASSERT_TRUE (e.setPresetToEngineCompose (stream, false));
    EXPECT_EQ ((double) e.values["chain_mix"], 0.75);
}

TEST (StateStream, GlobalsApplyOnlyStoredParameters)
{
    fakeEngine e;
    auto globals = juce::ValueTree ("preset")
                       .setProperty ("version", 402, nullptr)
                       .setProperty ("monoize", "0", nullptr)
                       .setProperty ("globalclean", 1, nullptr)
                       .setProperty ("save_pickup_rms_default", 1, nullptr)
                       .setProperty ("deletefile", "/home/user/x", nullptr)
                       .setProperty ("chain_b_pan", 0.9, nullptr);
    // Drops whatever was applied before, so that the list compared below holds only names this
    // load applied.
    e.applied.clear();
    ASSERT_TRUE (e.setPresetToEngineCompose (record (globals, {}, globalsRecordKind()), false));
    EXPECT_TRUE (e.commandsRun.isEmpty());
    // Of the six stored properties only these two reach the engine as parameters. Names such as
    // deletefile and globalclean must not run as commands merely because a preset contains them.
    EXPECT_EQ (e.applied, juce::StringArray ({ "monoize", "chain_b_pan" }));
    // The value was stored as the text "0", and the load turns it into an integer before applying
    // it.
    EXPECT_TRUE (e.values["monoize"].isInt());
    EXPECT_EQ ((int) e.values["monoize"], 0);
    // The stored names stay in the tree; a key the record lacks reports its default.
    EXPECT_TRUE (e.getStateTree().hasProperty ("globalclean"));
    EXPECT_EQ ((double) e.getParameterValue ("chain_mix"), 0.5);
}

TEST (StateStream, ModuleRecordsLandInTheirOwnChainsInStreamOrder)
{
    fakeEngine e;
    juce::MemoryBlock stream;
    // The record is built twice because one temporary supplies the pointer and the other the size.
    // Both live until append returns, and equal input gives equal length.
    stream.append (record (moduleTree (1, 2, 0.1), {}, juce::Uuid (fakeEngine::cabUuid)).getData(),
                   record (moduleTree (1, 2, 0.1), {}, juce::Uuid (fakeEngine::cabUuid)).getSize());
    for (auto& r : { record (moduleTree (0, 0, 0.2), {}, juce::Uuid (fakeEngine::ampUuid)),
                     record (moduleTree (1, 2, 0.3), {}, juce::Uuid (fakeEngine::cabUuid)),
                     record (moduleTree (0, 0, 0.4), {}, juce::Uuid ("11111111111111111111111111111111")) })
        stream.append (r.getData(), r.getSize());
    ASSERT_TRUE (e.setPresetToEngineCompose (stream, false));
    ASSERT_EQ (e.getNumModules (1, 2), 2);
    ASSERT_EQ (e.getNumModules (0, 0), 1); // the unknown Uuid inserts nothing
    // Records for the two slots alternate in the stream, yet within slot (1, 2) the gains 0.1 and
    // 0.3 keep their stream order.
    EXPECT_EQ ((double) e.chains[1][2][0]->state["fGain"], 0.1);
    EXPECT_EQ ((double) e.chains[1][2][1]->state["fGain"], 0.3);
}

TEST (StateStream, AChainTakesAtMostItsCapOfModulesAndTheRestIsNamedOnce)
{
    fakeEngine e;
    recordingNotifier notes;
    scopedNotifier scope (notes);
    juce::MemoryBlock stream;
    for (int i = 0; i < 1000; ++i)
    {
        // i % 3 spreads the modules over the three sub-chains, 334, 333 and 333 of them, so a cap
        // applied per sub-chain would let too many in.
        const auto r = record (moduleTree (0, i % 3, 0.5), {}, juce::Uuid (fakeEngine::ampUuid));
        stream.append (r.getData(), r.getSize());
    }
    // This record comes after the overflowing ones: reaching the cap of one chain must not end the
    // reading of the stream.
    const auto other = record (moduleTree (1, 2, 0.25), {}, juce::Uuid (fakeEngine::cabUuid));
    stream.append (other.getData(), other.getSize());
    ASSERT_TRUE (e.setPresetToEngineCompose (stream, false));
    // The cap holds for the three sub-chains of a chain together.
    EXPECT_EQ (e.getNumModules (0, 0) + e.getNumModules (0, 1) + e.getNumModules (0, 2), maxModulesPerChain);
    EXPECT_EQ (e.getNumModules (1, 2), 1) << "the other chain is not affected";
    ASSERT_EQ (notes.texts().size(), 1) << notes.texts().joinIntoString ("|");
    // 1000 - 32 = 968. The text gives the total once instead of reporting the modules one by one.
    EXPECT_EQ (notes.texts()[0], "This preset has 1000 modules in chain A, more than the 32 a chain can hold; the last "
                                 "968 were left out.");
}

TEST (StateStream, InputProfileIsCheckedOnlyForPresetLoads)
{
    for (const bool exists : { false, true })
    {
        fakeEngine e;
        recordingNotifier notes;
        scopedNotifier scope (notes);
        e.input.profileExists = exists;
        juce::MemoryBlock stream;
        // The braced list keeps its temporary blocks alive for the whole loop, so r stays valid
        // while its bytes are appended.
        for (auto& r : { record (juce::ValueTree ("preset").setProperty ("reset_input_tmx_on_reload", 1, nullptr), {},
                                 globalsRecordKind()),
                         record (juce::ValueTree ("pickupprofiler")
                                     .setProperty ("pickupprofileenable", true, nullptr)
                                     .setProperty ("sr", 48000.0, nullptr)
                                     .setProperty ("source", "guitar", nullptr),
                                 floats ({ 1.0f }), pickupProfilerRecordKind()) })
            stream.append (r.getData(), r.getSize());

        // With false as the second argument nothing is reported whether or not the profile exists,
        // so what is found after the next load comes from that load alone.
        ASSERT_TRUE (e.setPresetToEngineCompose (stream, false));
        EXPECT_TRUE (notes.texts().isEmpty());
        EXPECT_TRUE (e.profileDialogs.isEmpty());

        // The same stream loaded with true looks for the named profile: if it exists, its name
        // reaches the profile dialog list; if not, a notice names it.
        ASSERT_TRUE (e.setPresetToEngineCompose (stream, true));
        if (exists)
        {
            EXPECT_EQ (e.profileDialogs, juce::StringArray ("guitar"));
        }
        else
        {
            ASSERT_EQ (notes.texts().size(), 1);
            EXPECT_EQ (notes.texts()[0], "This preset requires your instrument to use Input TMX profile:\nguitar\nbut "
                                         "it couldn't be found.\nThe original authors guitar profile will be used "
                                         "instead.");
        }
    }
}

//======================================================================================================================
// Damaged streams: each is refused with a message, and the rig stays exactly as it was.

juce::MemoryBlock concat (std::initializer_list<juce::MemoryBlock> parts)
{
    juce::MemoryBlock b;
    for (auto& p : parts)
        b.append (p.getData(), p.getSize());
    return b;
}

// Overwrites four bytes in little-endian order on its own copy of the block. In a header, offset 0
// is the magic, 4 the payload length and 8 the optional length. There is no bounds check, so
// offset + 4 must lie within the block.
juce::MemoryBlock withWord (juce::MemoryBlock b, size_t offset, juce::uint32 value)
{
    auto* bytes = static_cast<juce::uint8*> (b.getData());
    for (int i = 0; i < 4; ++i)
        bytes[offset + (size_t) i] = (juce::uint8) (value >> (8 * i));
    return b;
}

// Wraps arbitrary bytes in a header with the right magic and payload length, which record() cannot
// do because it takes a tree. The reader thus gets past the header and has to refuse the payload
// itself.
juce::MemoryBlock rawRecord (const juce::MemoryBlock& payload, const juce::Uuid& kind)
{
    staterecord h;
    h.magic = staterecord::magicNumber;
    h.payloadLength = (juce::uint32) payload.getSize();
    h.setKind (kind);
    juce::MemoryBlock b (staterecord::headerSize, true);
    h.toBytes (static_cast<juce::uint8*> (b.getData()));
    b.append (payload.getData(), payload.getSize());
    return b;
}

// One broken stream with the error the parser must give and the text the user must see. Several
// errors share one message, so the error code is what tells the cases apart.
struct damagedCase
{
    const char* what;
    juce::MemoryBlock stream;
    stateStreamError error;
    const char* message;
};

std::vector<damagedCase> damagedStreams()
{
    const auto globals = record (juce::ValueTree ("preset").setProperty ("chain_mix", 0.1, nullptr), {},
                                 globalsRecordKind());
    const auto module = record (moduleTree (0, 1, 0.5), {}, juce::Uuid (fakeEngine::ampUuid));
    const auto damaged = "The preset data is damaged and was not loaded.";
    const auto version = "Incorrect preset version.";

    // A tree whose child count claims two billion children, and one nested far too deep.
    juce::MemoryBlock hugeChildren;
    {
        // The inner scope ends the output stream before the block is used; its destructor trims
        // the block to the bytes written.
        juce::MemoryOutputStream out (hugeChildren, false);
        out.writeString ("module");
        out.writeCompressedInt (0);
        out.writeCompressedInt (2000000000);
    }
    juce::ValueTree deep ("module");
    // Each pass makes the tree so far the only child of a new root, which gives 201 levels in the
    // end.
    for (int i = 0; i < 200; ++i)
        deep = withChild (juce::ValueTree ("module"), deep);
    juce::MemoryBlock binaryProperty; // a property whose blob claims 2 GiB
    {
        // Only six bytes follow a length of 2147483632, so a reader that trusted the length would
        // reserve or read far too much.
        juce::MemoryOutputStream out (binaryProperty, false);
        out.writeString ("module");
        out.writeCompressedInt (1);
        out.writeString ("blob");
        out.writeCompressedInt (0x7ffffff0);
        out.writeByte (8);
        out.writeInt (0);
        out.writeCompressedInt (0);
    }

    std::vector<damagedCase> cases;
    cases.push_back ({ "bad magic first", withWord (globals, 0, 0x11618926), stateStreamError::badMagic, version });
    // The first record is good, so this shows that a later bad one refuses the whole stream and
    // not just itself.
    cases.push_back ({ "bad magic second", concat ({ globals, withWord (module, 0, 0) }), stateStreamError::badMagic,
                       version });
    // The length of the whole record is used as its payload length, which is 156 bytes more than
    // follow the header.
    cases.push_back ({ "payload longer than the data", withWord (globals, 4, (juce::uint32) globals.getSize()),
                       stateStreamError::truncated, damaged });
    // Added to the header size in 32 bits, this length would wrap to 155 and seem to fit.
    cases.push_back ({ "payload length near 4 GiB", concat ({ globals, withWord (module, 4, 0xffffffffu) }),
                       stateStreamError::truncated, damaged });
    // In 32 bits, payload length plus 0xffffffff comes out as the payload length minus 1, so a
    // wrapped sum would pass a check against the data size.
    cases.push_back ({ "optional length wraps", withWord (module, 8, 0xffffffffu), stateStreamError::truncated,
                       damaged });
    cases.push_back ({ "stream cut inside a payload",
                       [&] { auto b = concat ({ globals, module }); b.setSize (b.getSize() - 3); return b; }(),
                       stateStreamError::truncated, damaged });
    // Valid chains are 0 and 1 and valid sub-chains 0 to 2. This and the next two cases step just
    // outside those ranges.
    cases.push_back ({ "chain 2", record (moduleTree (2, 0, 0), {}, juce::Uuid (fakeEngine::ampUuid)),
                       stateStreamError::badIndex, damaged });
    cases.push_back ({ "chain -1", record (moduleTree (-1, 0, 0), {}, juce::Uuid (fakeEngine::ampUuid)),
                       stateStreamError::badIndex, damaged });
    cases.push_back ({ "sub-chain 3", record (moduleTree (0, 3, 0), {}, juce::Uuid (fakeEngine::ampUuid)),
                       stateStreamError::badIndex, damaged });
    // A missing property reads as 0 when converted to int, which would silently pick chain A, so
    // its presence has to be checked as well as its range.
    cases.push_back ({ "no chain at all",
                       record (juce::ValueTree ("module").setProperty ("iSubChain", 0, nullptr), {},
                               juce::Uuid (fakeEngine::ampUuid)),
                       stateStreamError::badIndex, damaged });
    cases.push_back ({ "module payload that is no tree",
                       rawRecord (juce::MemoryBlock ("\xff\xff\xff", 3), juce::Uuid (fakeEngine::ampUuid)),
                       stateStreamError::badTree, damaged });
    // The tree is well formed but its type does not match the kind in the header, which here names
    // a module.
    cases.push_back ({ "module record of another tree type",
                       record (juce::ValueTree ("preset"), {}, juce::Uuid (fakeEngine::ampUuid)),
                       stateStreamError::badTree, damaged });
    cases.push_back ({ "globals without a tree", rawRecord ({}, globalsRecordKind()), stateStreamError::badTree,
                       damaged });
    // The bytes are well formed up to the child count, and no children follow it. The count has to
    // be held against the data left before anything is built from it.
    cases.push_back ({ "two billion children", rawRecord (hugeChildren, juce::Uuid (fakeEngine::ampUuid)),
                       stateStreamError::badTree, damaged });
    cases.push_back ({ "nesting too deep", rawRecord (treeBytes (deep), juce::Uuid (fakeEngine::ampUuid)),
                       stateStreamError::badTree, damaged });
    cases.push_back ({ "blob longer than the payload", rawRecord (binaryProperty, juce::Uuid (fakeEngine::ampUuid)),
                       stateStreamError::badTree, damaged });
    // An impulse is a row of 4-byte floats, so 5 bytes cannot be one.
    cases.push_back ({ "impulse of 5 bytes",
                       record (juce::ValueTree ("profiler"), juce::MemoryBlock ("12345", 5), profilerRecordKind()),
                       stateStreamError::badOptional, damaged });
    return cases;
}

TEST (StateStream, DamagedStreamsChangeNothing)
{
    for (auto& c : damagedStreams())
    {
        SCOPED_TRACE (c.what);
        const auto parsed = parseStateStream (c.stream.getData(), c.stream.getSize());
        EXPECT_EQ (parsed.error, c.error) << parsed.detail;
        // Even when the bad record is the second one, the good record before it is not handed out.
        EXPECT_TRUE (parsed.records.empty());

        fakeEngine e;
        fillRig (e);
        // Name and counter are captured besides describe(), because a refused load must leave the
        // modified marker and the change count alone too.
        const auto before = e.describe();
        const auto name = e.getCurrentPresetName();
        const auto counter = e.getPresetChangeCounter();
        recordingNotifier notes;
        scopedNotifier scope (notes);

        EXPECT_FALSE (e.setPresetToEngine (c.stream, false));
        EXPECT_EQ (e.describe(), before);
        EXPECT_EQ (e.getCurrentPresetName(), name);
        EXPECT_EQ (e.getPresetChangeCounter(), counter);
        // The rig must not be cleared first and restored afterwards: the stream has to be checked
        // in full before the engine is touched.
        EXPECT_EQ (e.output.clears, 0);
        // Comparing the whole list also proves that there is exactly one message.
        EXPECT_EQ (notes.texts(), juce::StringArray (c.message));
        EXPECT_EQ (e.busy, 0);
    }
}

TEST (StateStream, DamagedStreamWithoutEditorIsSilent)
{
    fakeEngine e;
    // Without an editor the load still fails and returns false, but shows no message.
    e.editor = false;
    recordingNotifier notes;
    scopedNotifier scope (notes);
    const auto bad = withWord (record (juce::ValueTree ("preset"), {}, globalsRecordKind()), 0, 1);
    EXPECT_FALSE (e.setPresetToEngine (bad, false));
    EXPECT_TRUE (notes.texts().isEmpty());
}

TEST (StateTreeCheck, EveryStrictPrefixOfATreeIsRefused)
{
    // The tree mixes integer, double, text, binary, 64-bit and array properties with nested
    // children, so the cuts below fall inside many forms of value.
    auto tree = moduleTree (1, 2, 0.5)
                    .setProperty ("name", "Clean", nullptr)
                    .setProperty ("blob", juce::MemoryBlock ("xyz", 3), nullptr)
                    .setProperty ("big", (juce::int64) 1 << 40, nullptr);
    juce::Array<juce::var> list { 1, "two", 3.0 };
    tree.setProperty ("list", list, nullptr);
    tree.appendChild (withChild (juce::ValueTree ("automationmap"), juce::ValueTree ("one")), nullptr);
    const auto bytes = treeBytes (tree);
    ASSERT_TRUE (isWellFormedValueTreeData (bytes.getData(), bytes.getSize()));
    EXPECT_TRUE (readCheckedValueTree (bytes.getData(), bytes.getSize()).isEquivalentTo (tree));
    // The format ends with the child count or the last child, so any shorter piece lacks
    // something, including the empty one at n = 0.
    for (size_t n = 0; n < bytes.getSize(); ++n)
        EXPECT_FALSE (isWellFormedValueTreeData (bytes.getData(), n)) << "prefix of " << n << " bytes";
}
} // namespace
} // namespace tubeforge

namespace tubeforge
{
namespace
{
TEST (StateTreeCheck, NamesMustBeCanonicalUtf8)
{
    // The literal is split before the final e because a hex escape takes in every hex digit after
    // it, and "\x9fe" would be read as one escape.
    const auto valid = treeBytes (juce::ValueTree (juce::String (juce::CharPointer_UTF8 ("gr\xc3\xbc\xc3\x9f" "e")))
                                      .setProperty (juce::String (juce::CharPointer_UTF8 ("\xe6\x97\xa5")), 1, nullptr));
    EXPECT_TRUE (isWellFormedValueTreeData (valid.getData(), valid.getSize()));

    // Types and names JUCE would re-encode differently: overlong forms, stray continuation bytes, surrogates.
    for (const char* type : { "a\xc0\xaf", "\xf0\x81\x9e\xb7", "\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "ab\xe6\x97" })
    {
        // The last two entries are a value above U+10FFFF and a three-byte sequence that stops
        // after two bytes.
        juce::MemoryBlock b;
        // The added 1 brings in the terminating zero, and the two zeros after it mean no
        // properties and no children. With the rest valid, only the type name can cause the
        // refusal.
        b.append (type, std::strlen (type) + 1);
        b.append ("\0\0", 2);
        EXPECT_FALSE (isWellFormedValueTreeData (b.getData(), b.getSize())) << type;
    }
}

// The fuzz seeds are written from the format's definition by a separate encoder; the reader must take them and the
// writer must give back the very same bytes for a globals record.
TEST (StateStream, IndependentlyEncodedStreamsAreRead)
{
    const auto seeds = test::sourceTree().getChildFile ("fuzz/state_reader-seeds");
    juce::MemoryBlock full, globals;
    ASSERT_TRUE (seeds.getChildFile ("full.bin").loadFileAsData (full));
    ASSERT_TRUE (seeds.getChildFile ("globals.bin").loadFileAsData (globals));

    const auto parsed = parseStateStream (full.getData(), full.getSize());
    ASSERT_TRUE (parsed.ok()) << parsed.detail;
    ASSERT_EQ (parsed.records.size(), 4u);
    EXPECT_EQ ((int) parsed.records[0].tree["version"], 402);
    EXPECT_EQ (parsed.records[1].optional.getSize(), 12u);
    EXPECT_EQ ((int) parsed.records[3].tree["iSubChain"], 2);
    EXPECT_EQ (parsed.records[3].tree.getChild (0).getChild (0)["cc"].toString(), "7");

    fakeEngine e;
    e.editor = false;
    ASSERT_TRUE (e.setPresetToEngineCompose (full, false));
    EXPECT_EQ (e.getNumModules (1, 2), 1);
    EXPECT_EQ (e.input.sampleRate, 44100.0);

    // Loading the globals alone has to remove the module and profile left by the previous stream,
    // or the written block would hold more than one record.
    ASSERT_TRUE (e.setPresetToEngineCompose (globals, false));
    juce::MemoryBlock written;
    e.getPresetFromEngine (written, stateSave::hostChunk);
    // The same bytes but for the seal in the reserved block: one record, the whole length.
    ASSERT_EQ (written.getSize(), globals.getSize());
    auto* w = static_cast<juce::uint8*> (written.getData());
    EXPECT_EQ (std::memcmp (w + staterecord::reservedOffset, "TFse", 4), 0);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (w + 32), 1u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt64 (w + 36), (juce::uint64) written.getSize());
    // The seal is 16 bytes long: a 4-byte tag, a 4-byte record count and an 8-byte stream length.
    // With these cleared, the rest must match the seed exactly.
    std::memset (w + staterecord::reservedOffset, 0, 16);
    EXPECT_EQ (written, globals);
}
} // namespace
} // namespace tubeforge

namespace tubeforge
{
namespace
{
// A stream cut off between two records is told from a whole one when it was sealed; older streams without the seal
// still load, and readers that skip the reserved block read a sealed one as before.
TEST (StateStream, ASealedStreamCutBetweenRecordsIsRefusedAndAnUnsealedOneStillLoads)
{
    const auto stream = filledRigStream();
    const auto whole = parseStateStream (stream.getData(), stream.getSize());
    ASSERT_TRUE (whole.ok()) << whole.detail;
    ASSERT_GE (whole.records.size(), 4u);
    const auto* b = static_cast<const juce::uint8*> (stream.getData());
    // The seal sits in the header of the first record but describes the whole stream, so it can
    // only be filled in once the last record is written.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (b + 32), (juce::uint32) whole.records.size());
    EXPECT_EQ (juce::ByteOrder::littleEndianInt64 (b + 36), (juce::uint64) stream.getSize());

    // Cut after each record but the last: a shorter rig that would load without a word.
    size_t end = 0;
    for (size_t i = 0; i + 1 < whole.records.size(); ++i)
    {
        // Moves end to the boundary after record i. Every remaining record is then complete, and
        // only the count and length in the seal show that something is missing.
        end += staterecord::headerSize + whole.records[i].payload.getSize() + whole.records[i].optional.getSize();
        SCOPED_TRACE ("cut after record " + std::to_string (i));
        juce::MemoryBlock cut (stream.getData(), end);
        const auto parsed = parseStateStream (cut.getData(), cut.getSize());
        EXPECT_EQ (parsed.error, stateStreamError::truncated) << parsed.detail;
        EXPECT_TRUE (parsed.records.empty());

        fakeEngine target;
        const auto before = target.describe();
        EXPECT_FALSE (target.setPresetToEngineCompose (cut, false));
        EXPECT_EQ (target.describe(), before);

        // The same cut of a stream written before the seal existed loads as it always did.
        juce::MemoryBlock old (cut);
        // Clearing the seal in the first header turns the cut into an unsealed stream. Nothing
        // contradicts its length now, so it must load.
        std::memset (static_cast<char*> (old.getData()) + staterecord::reservedOffset, 0, 16);
        EXPECT_TRUE (parseStateStream (old.getData(), old.getSize()).ok());
    }

    // A tail shorter than a header after a sealed stream is ignored as before.
    auto tailed = stream;
    // The data is now 3 bytes longer than the length in the seal, so the reader must not demand
    // that the two are equal.
    tailed.append ("xyz", 3);
    EXPECT_TRUE (parseStateStream (tailed.getData(), tailed.getSize()).ok());
}

// A module that is not installed here keeps its record: the user is told which one, and saving the rig again
// writes the record back where it stood.
TEST (StateStream, AModuleNotInstalledKeepsItsRecordAndIsNamed)
{
    const juce::String missingUuid = "feedfacefeedfacefeedfacefeedface";
    fakeEngine source;
    // Only the source engine's catalogue gets this Uuid, so the source can insert a module that
    // the target does not know.
    source.catalogue.add (missingUuid);
    source.add (0, 1, fakeEngine::ampUuid, juce::ValueTree ("module").setProperty ("fGain", 0.1, nullptr));
    // It is placed between two known modules with gains 0.1 and 0.3, which lets the position of
    // the kept record be checked after saving again.
    source.add (0, 1, missingUuid,
                juce::ValueTree ("module").setProperty ("MODULE_FRIENDLY_NAME", "Rare Fuzz", nullptr)
                    .setProperty ("fDrive", 0.9, nullptr),
                floats ({ 7.0f, 8.0f }));
    source.add (0, 1, fakeEngine::ampUuid, juce::ValueTree ("module").setProperty ("fGain", 0.3, nullptr));
    juce::MemoryBlock stream;
    source.getPresetFromEngine (stream, stateSave::preset);

    recordingNotifier notes;
    scopedNotifier scope (notes);
    fakeEngine target; // without the module
    ASSERT_TRUE (target.setPresetToEngineCompose (stream, false));
    // The kept record does not count as a module, so the target reports two although it will write
    // three module records.
    EXPECT_EQ (target.getNumModules (0, 1), 2);
    ASSERT_EQ (notes.texts().size(), 1);
    EXPECT_TRUE (notes.texts()[0].contains ("\"Rare Fuzz\" (" + missingUuid + ")")) << notes.texts()[0];
    EXPECT_TRUE (notes.texts()[0].contains ("not installed")) << notes.texts()[0];

    juce::MemoryBlock again;
    target.getPresetFromEngine (again, stateSave::preset);
    const auto parsed = parseStateStream (again.getData(), again.getSize());
    ASSERT_TRUE (parsed.ok()) << parsed.detail;
    // The globals record comes first, so the three modules are records 1 to 3 and the kept one is
    // record 2, with its tree and optional bytes intact.
    ASSERT_EQ (parsed.records.size(), 4u);
    EXPECT_EQ ((double) parsed.records[1].tree["fGain"], 0.1);
    EXPECT_EQ (parsed.records[2].kind, juce::Uuid (missingUuid));
    EXPECT_EQ ((double) parsed.records[2].tree["fDrive"], 0.9);
    EXPECT_EQ (parsed.records[2].optional, floats ({ 7.0f, 8.0f }));
    EXPECT_EQ ((double) parsed.records[3].tree["fGain"], 0.3);

    // Where the module is installed, the kept record loads as the module itself.
    fakeEngine installed;
    installed.catalogue.add (missingUuid);
    ASSERT_TRUE (installed.setPresetToEngineCompose (again, false));
    EXPECT_EQ (installed.getNumModules (0, 1), 3);
    // The expected rig comes from loading the original stream into another engine that has the
    // module, so passing through the target must have lost nothing.
    EXPECT_EQ (installed.describe(), [&] { fakeEngine e; e.catalogue.add (missingUuid);
                                            e.setPresetToEngineCompose (stream, false); return e.describe(); }());

    // A new preset forgets it.
    target.resetGlobalParameters();
    juce::MemoryBlock fresh;
    target.getPresetFromEngine (fresh, stateSave::preset);
    for (auto& r : parseStateStream (fresh.getData(), fresh.getSize()).records)
        EXPECT_NE (r.kind, juce::Uuid (missingUuid));
}
} // namespace
} // namespace tubeforge
