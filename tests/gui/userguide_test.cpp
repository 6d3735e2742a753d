// The user guide the build typesets into the factory data folder, as Help > User Guide finds it: a PDF of several
// pages with pictures of the GUI, found in the factory folder when the user's data folder holds none, and a missing
// guide told as missing (not blamed on a PDF viewer).
#include "factorydatafolder.h"

#include "gui/options/shellopen.h"
#include "platform/datafolder.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace tubeforge::test
{
namespace
{
int occurrences (const juce::MemoryBlock& bytes, const std::string& text)
{
    const std::string haystack (static_cast<const char*> (bytes.getData()), bytes.getSize());
    int count = 0;
    for (auto at = haystack.find (text); at != std::string::npos; at = haystack.find (text, at + 1))
        ++count;
    return count;
}

TEST (userGuide, isATypesetPdfWithPicturesOfTheGui)
{
    factoryDataFolder data;
    ASSERT_TRUE (data.isReady());
    const auto guide = dataFolderLocation::factory().getChildFile ("userguide.pdf");
    ASSERT_TRUE (guide.existsAsFile()) << "the build typesets " << guide.getFullPathName();
    juce::MemoryBlock bytes;
    ASSERT_TRUE (guide.loadFileAsData (bytes));
    EXPECT_TRUE (juce::String (static_cast<const char*> (bytes.getData()), 5) == "%PDF-");
    EXPECT_GE (occurrences (bytes, "/Type /Page") - occurrences (bytes, "/Type /Pages"), 3) << "pages";
    EXPECT_GE (occurrences (bytes, "/DCTDecode"), 4) << "pictures of the GUI";
}

TEST (userGuide, aDataFolderOfTheUsersOwnFallsBackToTheFactoryGuide)
{
    temporaryFolder own;
    dataFolderLocation::setOverride (own.path());
    EXPECT_EQ (userGuideFile(), dataFolderLocation::factory().getChildFile ("userguide.pdf"));
    own.path().getChildFile ("userguide.pdf").replaceWithText ("%PDF-1.4");
    EXPECT_EQ (userGuideFile(), own.path().getChildFile ("userguide.pdf")) << "the user's own copy first";
    dataFolderLocation::setOverride ({});
}

TEST (userGuide, aMissingGuideIsToldAsMissingNotAsAMissingViewer)
{
    temporaryFolder folder;
    const auto missing = folder.file ("userguide.pdf");
    const auto text = userGuideProblem (missing);
    EXPECT_TRUE (text.contains ("missing")) << text;
    EXPECT_TRUE (text.contains (missing.getFullPathName())) << text;
    EXPECT_FALSE (text.contains ("viewer")) << text;
    missing.replaceWithText ("%PDF-1.4");
    EXPECT_TRUE (userGuideProblem (missing).contains ("PDF viewer"));
}
} // namespace
} // namespace tubeforge::test
