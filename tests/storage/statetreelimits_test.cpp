// State trees larger than any real state (a node with hundreds of thousands of properties or children, a tree of
// millions of elements) are refused before JUCE's reader sees them: its time grows with the square of a node's
// property count. Their neighbours at the limits are read.

#include "storage/statetreecheck.h"
#include "tests/support/boundedcost.h"

#include <gtest/gtest.h>

namespace tubeforge::test
{
namespace
{
// A tree in JUCE's binary form: `children` children of type "c", each with `childProperties` int properties, under
// a root with `properties` int properties.
juce::MemoryBlock treeBytes (int properties, int children, int childProperties)
{
    juce::MemoryOutputStream out;
    auto node = [&out] (const char* type, int count, int kids) {
        out.writeString (type);
        out.writeCompressedInt (count);
        for (int i = 0; i < count; ++i)
        {
            out.writeString ("p" + juce::String (i));
            out.writeCompressedInt (5);
            out.writeByte (1);
            out.writeInt (i);
        }
        out.writeCompressedInt (kids);
    };
    node ("root", properties, children);
    for (int c = 0; c < children; ++c)
        node ("c", childProperties, 0);
    return out.getMemoryBlock();
}

struct sizeCase
{
    const char* name;
    int properties, children, childProperties;
    bool accepted;
};

class stateTreeLimits : public ::testing::TestWithParam<sizeCase>
{
};

TEST_P (stateTreeLimits, refuseTreesBeyondAnyRealStateQuickly)
{
    const auto& c = GetParam();
    const auto bytes = treeBytes (c.properties, c.children, c.childProperties);
    juce::ValueTree tree;
    const auto spent = measureCost ([&] { tree = readCheckedValueTree (bytes.getData(), bytes.getSize()); });
    EXPECT_EQ (tree.isValid(), c.accepted);
    if (c.accepted)
    {
        EXPECT_EQ (tree.getNumProperties(), c.properties);
        EXPECT_EQ (tree.getNumChildren(), c.children);
    }
    EXPECT_LT (spent.seconds, spent.quickSeconds);
    EXPECT_LT (spent.peakGrowthMegabytes, 256);
}

INSTANTIATE_TEST_SUITE_P (
    cases, stateTreeLimits,
    ::testing::Values (sizeCase { "aFewProperties", 20, 2, 3, true },
                       sizeCase { "propertiesAtTheLimit", maxStoredTreeProperties, 0, 0, true },
                       sizeCase { "onePropertyOverTheLimit", maxStoredTreeProperties + 1, 0, 0, false },
                       sizeCase { "twoHundredThousandProperties", 200000, 0, 0, false },
                       sizeCase { "childrenAtTheLimit", 0, maxStoredTreeChildren, 0, true },
                       sizeCase { "oneChildOverTheLimit", 0, maxStoredTreeChildren + 1, 0, false },
                       sizeCase { "propertiesOfChildrenOverTheWholeTreesLimit", 0, 62, 4096, false },
                       sizeCase { "propertiesOfChildrenWithinTheWholeTreesLimit", 0, 60, 4096, true }),
    [] (const auto& info) { return std::string (info.param.name); });

// A var at the very end of the data whose byte count covers only its marker: JUCE's reader reads the marker's
// whole payload (4 or 8 bytes) whatever the count says, past the end. The bytes after the given size are a valid
// ending (no children), so a check that let the position run past the end would take the tree.
struct shortVarCase
{
    const char* name;
    juce::uint8 marker;
    int payload; // the bytes the marker's reader takes
    int count;   // the var's byte count, marker included
    int present; // payload bytes inside the data
    bool accepted;
};

class shortVarAtTheEnd : public ::testing::TestWithParam<shortVarCase>
{
};

TEST_P (shortVarAtTheEnd, isRefusedWhenItsMarkersPayloadRunsPastTheData)
{
    const auto& c = GetParam();
    juce::MemoryOutputStream out;
    out.writeString ("root");
    out.writeCompressedInt (1);
    out.writeString ("p");
    out.writeCompressedInt (c.count);
    out.writeByte ((char) c.marker);
    for (int i = 0; i < c.present; ++i)
        out.writeByte (0);
    const auto size = out.getDataSize();
    // What lies beyond the data: zeros, which would read as "no children".
    for (int i = 0; i < 16; ++i)
        out.writeByte (0);
    EXPECT_EQ (isWellFormedValueTreeData (out.getData(), size), c.accepted);
    EXPECT_EQ (readCheckedValueTree (out.getData(), size).isValid(), c.accepted);
}

INSTANTIATE_TEST_SUITE_P (
    cases, shortVarAtTheEnd,
    ::testing::Values (shortVarCase { "intCountedAsItsMarkerOnly", 1, 4, 1, 0, false },
                       shortVarCase { "intWithTwoOfItsFourBytes", 1, 4, 3, 2, false },
                       shortVarCase { "int64CountedAsItsMarkerOnly", 6, 8, 1, 0, false },
                       shortVarCase { "int64WithSevenOfItsEightBytes", 6, 8, 2, 7, false },
                       shortVarCase { "doubleCountedAsItsMarkerOnly", 4, 8, 1, 0, false },
                       shortVarCase { "doubleWithThreeOfItsEightBytes", 4, 8, 2, 3, false },
                       shortVarCase { "intCountedShortWithItsBytesAndAnEnding", 1, 4, 1, 5, true }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace tubeforge::test
