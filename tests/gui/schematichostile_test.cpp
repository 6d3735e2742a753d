// Hostile schematic files: whatever an ".asc" file in the data folder holds, reading it is linear in its size, its
// size is checked before it is read, a pipe or a device is never read, and the part limit is exact. Each case is
// answered within a second and a bounded memory.

#include "gui/tweak/schematicpart.h"
#include "storage/archive.h"
#include "tests/support/boundedcost.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace tubeforge::test
{
namespace
{
juce::String repeated (const char* piece, int times)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < times; ++i)
        out << piece;
    return out.toString();
}

struct schematicCase
{
    const char* name;
    std::function<void (const juce::File& file)> make;
    const char* errorPart;  // null: read without error
    int parts;              // parts read when there is no error
};

void PrintTo (const schematicCase& c, std::ostream* os) { *os << c.name; }

void text (const juce::File& f, const juce::String& t) { f.replaceWithText (t, false, false, "\n"); }

const schematicCase schematicCases[] = {
    { "oneLineOf900Kilobytes", [] (const juce::File& f) { text (f, "WIRE" + repeated (" 1", 450000) + "\n"); }, nullptr, 1 },
    { "oneLineOf900KilobytesWithoutSpaces", [] (const juce::File& f) { text (f, "SYMATTR InstName " + repeated ("x", 900000)); },
      nullptr, 0 },
    { "exactlyThePartLimit", [] (const juce::File& f) { text (f, repeated ("WIRE 0 0 1 1\n", maxSchematicParts)); }, nullptr,
      maxSchematicParts },
    { "onePartOverTheLimit", [] (const juce::File& f) { text (f, repeated ("WIRE 0 0 1 1\n", maxSchematicParts + 1)); }, "parts",
      0 },
    { "onePartOverTheLimitWithoutFinalLineEnd",
      [] (const juce::File& f) { text (f, repeated ("WIRE 0 0 1 1\n", maxSchematicParts) + "WIRE 0 0 1 1"); }, "parts", 0 },
    { "oneByteOverTheSizeLimit",
      [] (const juce::File& f) { text (f, repeated ("x", maxSchematicBytes + 1)); }, "larger", 0 },
    { "sparseFileOf300Megabytes",
      [] (const juce::File& f) {
          f.create();
          truncate (f.getFullPathName().toRawUTF8(), (off_t) 300 << 20);
      },
      "larger", 0 },
    { "linkToDevZero", [] (const juce::File& f) { symlink ("/dev/zero", f.getFullPathName().toRawUTF8()); }, nullptr, 0 },
    { "aPipe", [] (const juce::File& f) { mkfifo (f.getFullPathName().toRawUTF8(), 0600); }, nullptr, 0 },
};

class hostileSchematics : public ::testing::TestWithParam<schematicCase>
{
};

TEST_P (hostileSchematics, areReadOrRefusedQuicklyWithBoundedMemory)
{
    const auto& c = GetParam();
    temporaryFolder folder;
    const auto circuits = folder.file ("gui/circuits");
    circuits.createDirectory();
    c.make (circuits.getChildFile ("hostile.asc"));
    schematicReadResult read;
    juce::String entryError;
    const auto spent = measureCost ([&] {
        auto archive = openSimpleArchive (circuits.getFullPathName());
        ASSERT_NE (archive, nullptr);
        const auto t = readSchematicEntry (*archive, "hostile.asc", entryError);
        read = readSchematic (t);
    });
    EXPECT_LT (spent.seconds, spent.quickSeconds);
    EXPECT_LT (spent.peakGrowthMegabytes, 200);
    const auto error = entryError.isNotEmpty() ? entryError : read.error;
    if (c.errorPart == nullptr)
    {
        EXPECT_TRUE (error.isEmpty()) << error;
        EXPECT_EQ ((int) read.parts.size(), c.parts);
    }
    else
    {
        EXPECT_TRUE (error.contains (c.errorPart)) << error;
        EXPECT_TRUE (read.parts.empty());
    }
}

INSTANTIATE_TEST_SUITE_P (cases, hostileSchematics, ::testing::ValuesIn (schematicCases),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace tubeforge::test
