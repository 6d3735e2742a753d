// The layer check: a tree that keeps the order passes; an include that runs up a layer, sideways to a folder on the
// same level, or from a folder the order does not name fails, naming the file and line. The real order of README.md
// is checked once more on a copy-like tree, with one upward include added.

#include "tests/support/testsupport.h"
#include "tools/layercheck/layercheck.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tubeforge
{
namespace
{
namespace fs = std::filesystem;

void writeText (const fs::path& file, const std::string& text)
{
    fs::create_directories (file.parent_path());
    std::ofstream (file, std::ios::binary) << text;
}

std::string describe (const std::vector<layercheck::problem>& problems)
{
    std::string text;
    for (const auto& p : problems)
        text += p.file + ":" + std::to_string (p.line) + ": " + p.text + "\n";
    return text;
}

const char* const smallOrder = "# Tree\n\n    layers: base < mid/low < mid/high < left, right < top\n";

struct includeCase
{
    const char* name;
    const char* file;     // the file that gets the include
    const char* include;  // the included path
    bool allowed;
};

std::string caseName (const testing::TestParamInfo<includeCase>& info) { return info.param.name; }

class layerCheckIncludes : public testing::TestWithParam<includeCase>
{
};

TEST_P (layerCheckIncludes, ChecksOneInclude)
{
    const auto& c = GetParam();
    test::temporaryFolder tmp;
    const fs::path root = tmp.path().getFullPathName().toStdString();
    writeText (root / "README.md", smallOrder);
    for (const char* f : { "base/a.h", "mid/low/a.h", "mid/high/a.h", "left/a.h", "right/a.h", "top/a.cpp" })
        writeText (root / f, "#pragma once\n");
    writeText (root / c.file, std::string ("// one include\n#include <vector>\n#include \"") + c.include + "\"\n");

    const auto problems = layercheck::checkTree (root);
    if (c.allowed)
        EXPECT_TRUE (problems.empty()) << describe (problems);
    else
    {
        ASSERT_EQ (problems.size(), 1u) << describe (problems);
        EXPECT_EQ (problems[0].file, c.file);
        EXPECT_EQ (problems[0].line, 3);
        EXPECT_NE (problems[0].text.find (c.include), std::string::npos) << problems[0].text;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cases, layerCheckIncludes,
    testing::Values (includeCase { "DownOneLevel", "mid/low/b.cpp", "base/a.h", true },
                     includeCase { "DownManyLevels", "top/b.cpp", "base/a.h", true },
                     includeCase { "SameFolder", "left/b.cpp", "left/a.h", true },
                     includeCase { "SubLayerDown", "mid/high/b.cpp", "mid/low/a.h", true },
                     includeCase { "OutsideTheOrder", "base/b.cpp", "juce_core/juce_core.h", true },
                     includeCase { "UpOneLevel", "base/b.cpp", "mid/low/a.h", false },
                     includeCase { "UpToTheTop", "mid/low/b.h", "top/a.cpp", false },
                     includeCase { "SubLayerUp", "mid/low/b.cpp", "mid/high/a.h", false },
                     includeCase { "Sideways", "left/b.cpp", "right/a.h", false },
                     includeCase { "DeeperFileUp", "mid/high/deep/er/b.cpp", "left/a.h", false }),
    caseName);

TEST (layerCheck, FolderOutsideTheOrderIsAProblem)
{
    test::temporaryFolder tmp;
    const fs::path root = tmp.path().getFullPathName().toStdString();
    writeText (root / "README.md", smallOrder);
    writeText (root / "base/a.h", "#pragma once\n");
    writeText (root / "stray/x.cpp", "#include \"base/a.h\"\n");
    writeText (root / "build/CMakeCache.txt", "");
    writeText (root / "build/generated.cpp", "#include \"top/a.cpp\"\n");  // build trees are skipped
    writeText (root / ".hidden/y.cpp", "#include \"top/a.cpp\"\n");
    writeText (root / "build-copy/src/base/z.cpp", "#include \"top/a.cpp\"\n");  // a build folder by its name
    writeText (root / "base/build-like/w.cpp", "#include \"base/a.h\"\n");     // only top folders count as builds
    writeText (root / "content/modules/m/prog.c", "#include \"lfo.h\"\n");    // module programs are data

    const auto problems = layercheck::checkTree (root);
    ASSERT_EQ (problems.size(), 1u) << describe (problems);
    EXPECT_EQ (problems[0].file, "stray/x.cpp");
}

TEST (layerCheck, ReadmeWithoutOrderIsAProblem)
{
    test::temporaryFolder tmp;
    const fs::path root = tmp.path().getFullPathName().toStdString();
    writeText (root / "README.md", "# Tree\n\nbase < top\n");
    writeText (root / "base/a.h", "#pragma once\n");
    const auto problems = layercheck::checkTree (root);
    ASSERT_EQ (problems.size(), 1u);
    EXPECT_EQ (problems[0].file, "README.md");
}

// The project's own order: one file in every folder of README.md including the folder one level down passes; one
// include from the framework up to the engine fails.
TEST (layerCheck, ProjectOrderCatchesAnUpwardInclude)
{
    const auto readme = test::sourceTree().getChildFile ("README.md").loadFileAsString().toStdString();
    layercheck::layerOrder order;
    std::string error;
    ASSERT_TRUE (layercheck::parseLayerOrder (readme, order, error)) << error;
    ASSERT_GE (order.levels.size(), 10u);

    test::temporaryFolder tmp;
    const fs::path root = tmp.path().getFullPathName().toStdString();
    writeText (root / "README.md", readme);
    std::string below;
    for (const auto& level : order.levels)
    {
        for (const auto& folder : level)
            writeText (root / folder / "layerfile.h",
                       "#pragma once\n" + (below.empty() ? std::string() : "#include \"" + below + "\"\n"));
        below = level.front() + "/layerfile.h";
    }
    EXPECT_TRUE (layercheck::checkTree (root).empty()) << describe (layercheck::checkTree (root));

    writeText (root / "framework/upward.cpp", "#include \"framework/layerfile.h\"\n#include \"engine/layerfile.h\"\n");
    const auto problems = layercheck::checkTree (root);
    ASSERT_EQ (problems.size(), 1u) << describe (problems);
    EXPECT_EQ (problems[0].file, "framework/upward.cpp");
    EXPECT_EQ (problems[0].line, 2);
}
// The program the CTest "layer_order" runs: exit 0 on a clean copy of the order, 1 with the upward include named.
TEST (layerCheck, ProgramFailsOnAnUpwardInclude)
{
    const auto program = test::cliBinary().getSiblingFile ("tubeforge-layercheck");
    ASSERT_TRUE (program.existsAsFile()) << program.getFullPathName();
    test::temporaryFolder tmp;
    const fs::path root = tmp.path().getFullPathName().toStdString();
    writeText (root / "README.md", smallOrder);
    writeText (root / "base/a.h", "#pragma once\n");
    writeText (root / "top/a.cpp", "#include \"base/a.h\"\n");

    auto run = [&] (juce::String& output) {
        juce::ChildProcess process;
        if (! process.start (juce::StringArray { program.getFullPathName(), tmp.path().getFullPathName() }))
            return -1;
        output = process.readAllProcessOutput();
        process.waitForProcessToFinish (30000);
        return (int) process.getExitCode();
    };
    juce::String output;
    EXPECT_EQ (run (output), 0) << output;
    writeText (root / "base/up.cpp", "#include \"top/a.cpp\"\n");
    EXPECT_EQ (run (output), 1) << output;
    EXPECT_TRUE (output.contains ("base/up.cpp:1: includes \"top/a.cpp\"")) << output;
}
} // namespace
} // namespace tubeforge
