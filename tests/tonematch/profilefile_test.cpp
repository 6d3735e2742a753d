// The ".tmxprofile" file: a round trip, a table of damaged files that are refused (and change nothing in a unit),
// and a unit's source profiles kept by name in its profile folder.

#include "tests/tonematch/unitscope.h"
#include "tests/tonematch/noisesignals.h"
#include "tonematch/matching/frequencymatcher.h"
#include "tonematch/matching/tmxprofilefile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace tubeforge::tonematch
{
namespace
{
// The thirds make the values fall between floats (the first is 0.334333...), so a round trip
// through 32-bit storage rounds them visibly. They are also positive, finite and strictly rising,
// so a reader that swaps or skips a value is noticed.
std::vector<double> ramp (int count)
{
    std::vector<double> v ((size_t) count);
    for (int i = 0; i < count; ++i)
        v[(size_t) i] = 0.001 * (i + 1) + 1.0 / 3.0;
    return v;
}

// An intact file of `count` values, the starting point that the damaged ones are made from.
juce::MemoryBlock fileBytes (double rate, int count) { return writeTmxProfile (rate, ramp (count)); }

// Overwrites four bytes in place, low byte first, as JUCE's writeInt stores them: 0x12345678
// becomes 78 56 34 12. The block must already reach to at + 4, since nothing here grows it.
void putWord (juce::MemoryBlock& b, size_t at, juce::uint32 v)
{
    for (int i = 0; i < 4; ++i)
        static_cast<juce::uint8*> (b.getData())[at + (size_t) i] = (juce::uint8) (v >> (8 * i));
}

juce::uint32 wordAt (const juce::MemoryBlock& b, size_t at)
{
    juce::uint32 v = 0;
    // The inverse of putWord. The byte is widened to unsigned before the shift: left as a promoted
    // int, a top byte of 0x80 or more shifted by 24 would reach the sign bit.
    for (int i = 0; i < 4; ++i)
        v |= (juce::uint32) static_cast<const juce::uint8*> (b.getData())[at + (size_t) i] << (8 * i);
    return v;
}

// The file for a profile whose tree was written with the given sample rate property (void: none).
juce::MemoryBlock withRate (const juce::var& rate)
{
    // Built by hand because writeTmxProfile takes the rate as a number and so cannot write a text
    // or leave the property out. Everything besides the rate keeps the normal layout, which leaves
    // the rate as the one thing to refuse.
    juce::ValueTree tree ("tmxprofile");
    if (! rate.isVoid())
        tree.setProperty ("samplerate", rate, nullptr);
    tree.setProperty ("creationmethod", 1, nullptr);
    // The tree goes to a stream of its own first, because its length has to be written in front of
    // it.
    juce::MemoryOutputStream treeBytes, out;
    tree.writeToStream (treeBytes);
    out.writeInt ((int) tmxHeaderMagic);
    out.writeInt ((int) treeBytes.getDataSize());
    out << treeBytes.getMemoryBlock();
    out.writeInt ((int) tmxSpectrumMagic);
    // The block's length is in bytes, not values: four floats of 4 bytes.
    out.writeInt (16);
    for (int i = 0; i < 4; ++i)
        out.writeFloat (1.0f);
    return out.getMemoryBlock();
}

// The offset of the spectrum block's magic in a file made by writeTmxProfile.
size_t spectrumMagicAt (const juce::MemoryBlock& b) { return 8 + wordAt (b, 4); }

// An analysed profile of `count` ramp values at 48 kHz.
std::unique_ptr<frequencyprofile> rampProfile (int count)
{
    auto p = std::make_unique<frequencyprofile> ("input_options", 48000.0);
    p->spectrum = ramp (count);
    // Twice the number of values, the same relation a loaded profile must show, so 100 values
    // stand for a chunk of 200.
    p->chunkSize = 2 * count;
    p->analysed = true;
    return p;
}

// One way to spoil a file. The bytes come from a function, so they are built when a test asks for
// them and each test gets a fresh copy.
struct damage
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as googletest demands.
    const char* name;
    std::function<juce::MemoryBlock()> make;
};

// googletest finds this by argument lookup, so it must stay in the namespace of `damage`; without
// it a failure would print the struct as raw bytes.
void PrintTo (const damage& d, std::ostream* os) { *os << d.name; }

// Applies one change to an intact file of 64 values at 48 kHz, so that a refusal can only come
// from that change.
juce::MemoryBlock damaged (const std::function<void (juce::MemoryBlock&)>& change)
{
    auto b = fileBytes (48000.0, 64);
    change (b);
    return b;
}

void setValue (juce::MemoryBlock& b, int index, float v)
{
    juce::uint32 w;
    std::memcpy (&w, &v, 4);
    // The 8 skips the spectrum's magic and length words. Index 63, the last of the 64 values, lies
    // 8 + 252 bytes after the magic.
    putWord (b, spectrumMagicAt (b) + 8 + 4 * (size_t) index, w);
}

// The entries follow the file from front to back, then turn to the rate. Lengths are chosen to hit
// one check at a time: 0xfffffffc is a multiple of 4, so only its size is wrong, while 4 * 64 - 1
// = 255 fits in the file but ends inside a value. Cutting 2 bytes off the end leaves 254 of the
// 256 bytes promised.
const damage damages[] = {
    { "truncatedHeader", [] { return damaged ([] (auto& b) { b.setSize (3); }); } },
    { "emptyFile", [] { return juce::MemoryBlock(); } },
    { "wrongHeaderMagic", [] { return damaged ([] (auto& b) { putWord (b, 0, 0x12345678u); }); } },
    { "treeOfNoBytes", [] { return damaged ([] (auto& b) { putWord (b, 4, 0); }); } },
    { "hugeTree", [] { return damaged ([] (auto& b) { putWord (b, 4, 0xfffffff0u); }); } },
    { "treeLongerThanTheFile", [] { return damaged ([] (auto& b) { b.setSize (20); }); } },
    { "treeThatIsNoTree", [] { return damaged ([] (auto& b) { std::memset (static_cast<char*> (b.getData()) + 8, 0xee, wordAt (b, 4)); }); } },
    { "wrongSpectrumMagic", [] { return damaged ([] (auto& b) { putWord (b, spectrumMagicAt (b), 0x15583727u); }); } },
    { "missingSpectrumBlock", [] { return damaged ([] (auto& b) { b.setSize (spectrumMagicAt (b)); }); } },
    { "hugeSpectrum", [] { return damaged ([] (auto& b) { putWord (b, spectrumMagicAt (b) + 4, 0xfffffffcu); }); } },
    { "spectrumOneValueBeyondTheLimit", [] { return damaged ([] (auto& b) { putWord (b, spectrumMagicAt (b) + 4, 4 * (maxTmxSpectrumValues + 1)); }); } },
    { "spectrumBlockOfPartValues", [] { return damaged ([] (auto& b) { putWord (b, spectrumMagicAt (b) + 4, 4 * 64 - 1); }); } },
    { "truncatedSpectrum", [] { return damaged ([] (auto& b) { b.setSize (b.getSize() - 2); }); } },
    { "notANumberValue", [] { return damaged ([] (auto& b) { setValue (b, 5, std::numeric_limits<float>::quiet_NaN()); }); } },
    { "infiniteValue", [] { return damaged ([] (auto& b) { setValue (b, 63, std::numeric_limits<float>::infinity()); }); } },
    { "negativeValue", [] { return damaged ([] (auto& b) { setValue (b, 0, -0.5f); }); } },
    { "rateZero", [] { return withRate (0.0); } },
    { "negativeRate", [] { return withRate (-44100.0); } },
    { "rateNotANumber", [] { return withRate (std::numeric_limits<double>::quiet_NaN()); } },
    { "infiniteRate", [] { return withRate (std::numeric_limits<double>::infinity()); } },
    { "rateAsText", [] { return withRate ("fast"); } },
    { "noRate", [] { return withRate (juce::var()); } },
    // A tree block whose child count claims gigabytes of room (found by fuzzing).
    { "treeClaimingBillionsOfChildren", [] {
          const unsigned char bytes[] = { 0x85, 0x44, 0x26, 0x59, 0x3b, 0x00, 0x00, 0x00, 0x74, 0x6d, 0x78, 0x70, 0x72, 0x6f,
                                          0x66, 0x69, 0x6c, 0x65, 0x00, 0x01, 0x02, 0x73, 0x61, 0x6d, 0x70, 0x6c, 0x65, 0x72,
                                          0x61, 0x74, 0x65, 0x00, 0x01, 0x09, 0x04, 0x01, 0x00, 0x60, 0x30, 0x00, 0xbf, 0x3e,
                                          0x60, 0x63, 0x72, 0x65, 0x61, 0x74, 0x69, 0x6f, 0x6e, 0x6d, 0x65, 0x74, 0x68, 0x6f,
                                          0x3e, 0x00, 0x00, 0x04, 0x3f, 0x9a, 0x99, 0x19, 0x3f, 0x33, 0x33, 0x33, 0x3f };
          // `bytes` is still an array here, so sizeof gives its full length, and the block takes
          // its own copy before the array goes out of scope.
          return juce::MemoryBlock (bytes, sizeof bytes);
      } },
};

// Writes a file with its folders; true when every byte was written.
bool putFile (const juce::File& file, const juce::MemoryBlock& bytes)
{
    // The folder must exist before the write, hence the order around &&. Given no bytes, JUCE's
    // replaceWithData deletes the file instead and returns true, so the emptyFile entry leaves no
    // file at the path.
    return file.getParentDirectory().createDirectory() && file.replaceWithData (bytes.getData(), bytes.getSize());
}

// Reads a file's bytes; the rate and values are set to other values first.
bool readBytes (const juce::MemoryBlock& bytes, double& rate, std::vector<double>& values)
{
    // The stream reads straight from `bytes` without copying, which holds because the block
    // outlives it.
    juce::MemoryInputStream in (bytes, false);
    // Neither value is what a refusal must leave behind (0 and an empty list), so the tests can
    // tell that the reader cleared both.
    rate = 1.0;
    values = { 1.0 };
    return readTmxProfile (in, rate, values, false, "profile");
}

// Every entry of `damages` runs through each TEST_P of this fixture: the bare reader, loading as a
// source and loading as a target.
class damagedProfile : public ::testing::TestWithParam<damage>
{
};

TEST_P (damagedProfile, isRefusedByTheReader)
{
    double rate;
    std::vector<double> values;
    EXPECT_FALSE (readBytes (GetParam().make(), rate, values));
    EXPECT_EQ (rate, 0.0);
    EXPECT_TRUE (values.empty());
}

TEST_P (damagedProfile, asASourceProfileIsReportedAndChangesNothing)
{
    test::notedScope data;
    auto& notes = data.notes;
    frequencymatcher unit ("input_options");
    unit.startSource (48000.0);
    // The unit keeps ownership; the address is only compared later, to see that the failed load
    // did not put another profile in its place.
    auto* before = unit.source.get();
    const auto file = unit.getProfileFolder().getChildFile ("broken.tmxprofile");
    ASSERT_TRUE (putFile (file, GetParam().make()));
    EXPECT_FALSE (unit.loadSourceProfile ("broken", true));
    EXPECT_EQ (unit.source.get(), before);
    // Exactly one message, and it names the profile the user asked for.
    ASSERT_EQ (notes.texts().size(), 1);
    EXPECT_TRUE (notes.texts()[0].contains ("\"broken\"")) << notes.texts()[0];
}

TEST_P (damagedProfile, asATargetIsReportedAndKeepsTheFilterInUse)
{
    test::notedScope data;
    auto& notes = data.notes;
    frequencymatcher unit ("output_options");
    auto profile = [] (unsigned seed) {
        auto p = std::make_unique<frequencyprofile> ("output_options", 48000.0);
        for (const float v : test::noisesignals::noise (3, seed))
            p->addSample (v);
        return p;
    };
    unit.source = profile (1);
    unit.target = profile (2);
    // A good source and target first give the unit a filter, so that there is something to lose
    // when the broken target arrives.
    unit.buildFilter (1.0f, 0.0f, 48000.0, nullptr, true, true);
    ASSERT_NE (unit.filter, nullptr);
    const auto* filterInUse = unit.filter.get();
    // A copy, not a reference: the pointer above shows whether the filter was replaced, this shows
    // whether its contents were altered in place.
    const auto impulse = unit.filter->impulse;

    const auto file = data.folder.file ("broken.tmxprofile");
    ASSERT_TRUE (putFile (file, GetParam().make()));
    unit.setTargetFromFile (48000.0, file.getFullPathName(), {});
    // Building again is the real test, since a target lost or half read would show up here as a
    // new filter.
    unit.buildFilter (1.0f, 0.0f, 48000.0, nullptr, true, true);
    EXPECT_EQ (unit.filter.get(), filterInUse);
    EXPECT_EQ (unit.filter->impulse, impulse);
    EXPECT_FALSE (notes.texts().isEmpty());
}

// Tests are named like files/damagedProfile.isRefusedByTheReader/rateZero, which lets a single
// kind of damage be run by filter.
INSTANTIATE_TEST_SUITE_P (files, damagedProfile, ::testing::ValuesIn (damages),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (profileFile, roundTripsRateAndValuesAfterOneFloatRounding)
{
    const auto values = ramp (8192);
    const auto bytes = writeTmxProfile (44100.0, values);
    // Two header words (8 bytes), the tree, two spectrum words (8 bytes) and 8192 floats of 4
    // bytes, which make 32768.
    EXPECT_EQ (bytes.getSize(), 8 + wordAt (bytes, 4) + 8 + 32768);
    double rate;
    std::vector<double> read;
    ASSERT_TRUE (readBytes (bytes, rate, read));
    EXPECT_EQ (rate, 44100.0);
    ASSERT_EQ (read.size(), values.size());
    // Exact equality is right here: the file holds floats, so the expected value goes through the
    // same single rounding and any further loss fails.
    for (size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ (read[i], (double) (float) values[i]) << "value " << i;
}

// A block of length zero is valid, unlike the missingSpectrumBlock entry, where the magic and
// length words are absent too.
TEST (profileFile, anEmptySpectrumBlockReads)
{
    double rate;
    std::vector<double> read;
    ASSERT_TRUE (readBytes (writeTmxProfile (48000.0, {}), rate, read));
    EXPECT_EQ (rate, 48000.0);
    EXPECT_TRUE (read.empty());
}

TEST (sourceProfiles, saveAndLoadByNameInTheUnitsProfileFolder)
{
    test::dataFolderScope data;
    frequencymatcher unit ("input_options");
    unit.source = std::make_unique<frequencyprofile> ("input_options", 48000.0);
    for (const float v : test::noisesignals::noise (3, 3))
        unit.source->addSample (v);
    ASSERT_TRUE (unit.saveSourceProfile ("My Strat"));
    const auto file = data.folder.file ("profiles/input_options/My Strat.tmxprofile");
    ASSERT_TRUE (file.existsAsFile());
    const auto saved = unit.source->spectrum;
    // Without this an empty spectrum would let the comparison loop at the end pass without
    // comparing anything.
    ASSERT_FALSE (saved.empty());

    frequencymatcher other ("input_options");
    ASSERT_TRUE (other.loadSourceProfile ("My Strat", false));
    ASSERT_NE (other.source, nullptr);
    EXPECT_TRUE (other.source->analysed);
    EXPECT_EQ (other.source->sampleRate, 48000.0);
    // writeTmxProfile is given only the rate and the values, so a loaded profile's chunk size has
    // to follow from the number of values.
    EXPECT_EQ (other.source->chunkSize, 2 * (int) saved.size());
    for (size_t i = 0; i < saved.size(); ++i)
        ASSERT_EQ (other.source->spectrum[i], (double) (float) saved[i]);
}

TEST (sourceProfiles, aSourceWithoutSoundIsSavedWithAnEmptySpectrumAndLoadsAgain)
{
    test::dataFolderScope data;
    frequencymatcher unit ("input_options");
    unit.startSource (44100.0);
    ASSERT_TRUE (unit.saveSourceProfile ("silent"));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (data.folder.file ("profiles/input_options/silent.tmxprofile").loadFileAsData (bytes));
    // The whole file is compared: a silent source keeps its rate of 44.1 kHz and has no values,
    // rather than a row of zeros.
    EXPECT_EQ (bytes, writeTmxProfile (44100.0, {}));
    EXPECT_FALSE (frequencymatcher ("output_options").saveSourceProfile ("nothing")); // no source at all

    frequencymatcher other ("input_options");
    ASSERT_TRUE (other.loadSourceProfile ("silent", false));
    EXPECT_EQ (other.source->chunkSize, 0);
    EXPECT_TRUE (other.source->spectrum.empty());
}

TEST (sourceProfiles, savingOverAFileAsksFirst)
{
    test::notedScope data;
    auto& notes = data.notes;
    frequencymatcher unit ("input_options");
    unit.source = rampProfile (100);
    const auto file = data.folder.file ("profiles/input_options/taken.tmxprofile");
    // Three bytes that are no profile serve as a marker: as long as they can be read back, nothing
    // has written to the file.
    ASSERT_TRUE (putFile (file, juce::MemoryBlock ("old", 3)));

    // The answer is the button's index in the list checked below, and must be queued before the
    // save that asks for it.
    notes.queueAnswer (1); // Cancel
    EXPECT_FALSE (unit.saveSourceProfile ("taken"));
    EXPECT_EQ (file.loadFileAsString(), "old");
    ASSERT_EQ (notes.entries().size(), 1u);
    EXPECT_EQ (notes.entries()[0].text, "The TMX profile \"taken\" already exist.");
    EXPECT_EQ (notes.entries()[0].buttons, juce::StringArray ({ "Overwrite", "Cancel" }));

    notes.queueAnswer (0); // Overwrite
    unit.saveSourceProfile ("taken");
    // The outcome is judged by the file after the pending messages have run, so the result of the
    // save itself is not checked.
    test::pumpMessages();
    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    EXPECT_EQ (written, writeTmxProfile (48000.0, ramp (100)));
}

TEST (sourceProfiles, aMissingFileIsReportedAndChangesNothing)
{
    test::notedScope data;
    auto& notes = data.notes;
    frequencymatcher unit ("input_options");
    unit.startSource (48000.0);
    auto* before = unit.source.get();
    EXPECT_FALSE (unit.loadSourceProfile ("nothere", true));
    EXPECT_EQ (unit.source.get(), before);
    // Comparing the whole list also proves that no second message was shown.
    EXPECT_EQ (notes.texts(), juce::StringArray ("The TMX profile \"nothere\" does not exist."));
}

class unsafeProfileName : public ::testing::TestWithParam<const char*>
{
};

TEST_P (unsafeProfileName, isNeitherWrittenNorRead)
{
    test::notedScope data;
    auto& notes = data.notes;
    frequencymatcher unit ("input_options");
    unit.source = rampProfile (10);
    // This is where "../outside" would lead from profiles/input_options. A valid profile waits
    // there, so a load that followed the name would succeed and the test would notice.
    ASSERT_TRUE (putFile (data.folder.file ("profiles/outside.tmxprofile"), writeTmxProfile (48000.0, ramp (10))));
    EXPECT_FALSE (unit.saveSourceProfile (GetParam()));
    EXPECT_FALSE (unit.loadSourceProfile (GetParam(), true));
    // Searched through all subfolders, so a file written under any of these names, wherever it
    // landed in the data folder, raises the count above one.
    const auto files = data.folder.path().findChildFiles (juce::File::findFiles, true, "*.tmxprofile");
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (files[0].getFileName(), "outside.tmxprofile");
    EXPECT_EQ (unit.source->spectrum.size(), 10u);
    EXPECT_EQ (notes.texts().size(), 2);
}

// Besides paths that climb or descend, the list has an empty name, a device name reserved on
// Windows and a name with a colon, which Windows gives a meaning of its own.
INSTANTIATE_TEST_SUITE_P (names, unsafeProfileName, ::testing::Values ("../outside", "", "a/b", "..", "con", "x:y"),
                          [] (const auto& info) {
                              const juce::String n (info.param);
                              // ".." has no character that a googletest name may contain, so it
                              // gets a word of its own.
                              return n == ".." ? std::string ("parent") : test::readableName (n);
                          });

// The profile a stored state names is looked for inside the data folder only: a ".." or a link that leads elsewhere
// finds nothing, even where a profile lies.
TEST (sourceProfiles, aStoredProfilePathIsLookedForInsideTheDataFolderOnly)
{
    test::dataFolderScope data;
    test::temporaryFolder elsewhere;
    // The same valid bytes go to both places, so only the location can decide between found and
    // not found.
    const auto profile = writeTmxProfile (48000.0, ramp (10));
    ASSERT_TRUE (putFile (data.folder.file ("profiles/input_options/mine.tmxprofile"), profile));
    ASSERT_TRUE (putFile (elsewhere.file ("theirs.tmxprofile"), profile));
    // The link is created inside the data folder and points at the file outside it.
    ASSERT_TRUE (elsewhere.file ("theirs.tmxprofile").createSymbolicLink (data.folder.file ("profiles/linked.tmxprofile"), true));
    const auto up = elsewhere.path().getRelativePathFrom (data.folder.path()) + "/theirs.tmxprofile";
    // Proves that the climbing path really reaches the file, so the refusal below cannot be put
    // down to a wrong path.
    ASSERT_TRUE (data.folder.path().getChildFile (up).existsAsFile()) << up;

    frequencymatcher unit ("input_options");
    EXPECT_TRUE (unit.canOpenProfile ("profiles/input_options/mine.tmxprofile"));
    // The ending may be left out of a stored path.
    EXPECT_TRUE (unit.canOpenProfile ("profiles/input_options/mine"));
    EXPECT_FALSE (unit.canOpenProfile (up));
    EXPECT_FALSE (unit.canOpenProfile ("profiles/linked.tmxprofile"));
}

TEST (sourceProfiles, deletingAFileAtAPath)
{
    test::temporaryFolder folder;
    const auto file = folder.file ("gone.tmxprofile");
    ASSERT_TRUE (file.replaceWithText ("x"));
    EXPECT_TRUE (frequencymatcher::deleteFileAtPath (file.getFullPathName()));
    EXPECT_FALSE (file.existsAsFile());
    // The second call finds nothing to delete and still reports success: what counts is that the
    // file is gone.
    EXPECT_TRUE (frequencymatcher::deleteFileAtPath (file.getFullPathName()));
}
} // namespace
} // namespace tubeforge::tonematch
