// The list of test cases that take turns or run alone (tests/serial.cmake) names cases that exist: CTest ignores a
// name it does not know, so a renamed case would silently go back to running beside the others.

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
TEST (serialTestList, namesOnlyCasesTheSuiteHas)
{
    const juce::File list (juce::String (TUBEFORGE_TEST_SOURCE_ROOT) + "/tests/serial.cmake");
    ASSERT_TRUE (list.existsAsFile()) << list.getFullPathName();
    juce::ChildProcess ctest;
    ASSERT_TRUE (ctest.start (juce::StringArray { TUBEFORGE_TEST_CTEST, "--test-dir", TUBEFORGE_TEST_BINARY_ROOT, "-N" }));
    const auto listing = ctest.readAllProcessOutput();
    juce::StringArray known;
    for (const auto& line : juce::StringArray::fromLines (listing))
        if (line.trim().startsWith ("Test") && line.contains (": "))
            known.add (line.fromFirstOccurrenceOf (": ", false, false).trim());
    ASSERT_GT (known.size(), 1000) << listing.substring (0, 2000);

    int named = 0;
    for (const auto& raw : juce::StringArray::fromLines (list.loadFileAsString()))
    {
        const auto line = raw.trim();
        // A case's name stands alone on its line, inside a set_tests_properties call.
        if (line.isEmpty() || line.startsWith ("#") || line.containsAnyOf ("() "))
            continue;
        ++named;
        EXPECT_TRUE (known.contains (line)) << line << " is not a test case of the suite";
    }
    EXPECT_GT (named, 5);
}
} // namespace
