// The profiler's guitar test signal: the stock signal, or its variant filtered to a named guitar's input profile.

#include "platform/datafolder.h"
#include "tests/support/testsupport.h"
#include "tonematch/profiler/guitartestsignal.h"
#include "tonematch/profiler/profilerfiles.h"
#include "tonematch/matching/tmxprofilefile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace tubeforge::tonematch
{
namespace
{
// A data folder with a stock signal (white noise, 3 s at 48 kHz) and a guitar profile rising toward the treble.
struct guitarFolder
{
    // Builds the data folder the signal code reads: the override points there first, then the
    // stock signal and the profile "bright" are written into it.
    guitarFolder()
    {
        dataFolderLocation::setOverride (folder.path());
        // A fixed seed gives the same noise in each run, so the treble comparison doesn't vary.
        std::mt19937 g (3);
        std::uniform_real_distribution<float> u (-0.5f, 0.5f);
        clip x (48000 * 3);
        for (auto& v : x)
            v = u (g);
        stock = folder.file ("profiles/tmx2_templates/test.opus");
        // The noise is written as a WAV file and then renamed, so test.opus holds WAV data. Tests
        // that load it rely on the reader accepting that.
        EXPECT_TRUE (writeMonoWav (stock.withFileExtension ("wav"), x, 48000.0, 24).wasOk());
        EXPECT_TRUE (stock.withFileExtension ("wav").moveFileTo (stock));
        std::vector<double> spectrum (8192);
        // Rises in a straight line from 0.01 at bin 0 through 0.02 at bin 400 to about 0.215 at
        // the last bin, some 21 times the first.
        for (size_t k = 0; k < spectrum.size(); ++k)
            spectrum[k] = 0.01 * (1.0 + (double) k / 400.0);
        const auto bytes = writeTmxProfile (96000.0, spectrum);
        const auto profile = folder.file ("profiles/input_options/bright.tmxprofile");
        profile.getParentDirectory().createDirectory();
        EXPECT_TRUE (profile.replaceWithData (bytes.getData(), bytes.getSize()));
    }
    // The body runs before the members are destroyed, so the override is lifted while the
    // temporary folder still exists.
    ~guitarFolder() { dataFolderLocation::setOverride ({}); }

    test::temporaryFolder folder;
    juce::File stock;
};

// The share of a signal's energy above 10 kHz (a first difference weighs the treble).
double trebleShare (const clip& x)
{
    // The result is a ratio of energies, not a fraction of 1: near 0 for a slow signal, about 2
    // for white noise and near 4 for one that flips sign at each sample. The first sample has no
    // predecessor and counts in neither sum. An all-zero clip would divide 0 by 0.
    double all = 0.0, diff = 0.0;
    for (size_t i = 1; i < x.size(); ++i)
        all += (double) x[i] * x[i], diff += (double) (x[i] - x[i - 1]) * (x[i] - x[i - 1]);
    return diff / all;
}

TEST (guitarSignal, aNamedGuitarGetsItsOwnRenderedVariant)
{
    guitarFolder data;
    guitarChoice choice { true, "bright" };
    const auto file = testSignalFile (choice, false);
    // The variant's name is added to the stock file's full name, extension included:
    // test.opus.bright.wav beside test.opus.
    EXPECT_EQ (file.getFullPathName(), data.stock.getFullPathName() + ".bright.wav");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_TRUE (choice.usesProfile);
    // Both files are loaded at the same rate, so that their lengths and treble ratios can be
    // compared.
    const auto rendered = loadTemplate (file, guitarSignalRate, true);
    const auto stock = loadTemplate (data.stock, guitarSignalRate, true);
    EXPECT_NEAR ((double) rendered.size(), (double) stock.size(), 2.0);
    EXPECT_GT (trebleShare (rendered), 1.3 * trebleShare (stock));

    // Cached without forcing, rendered again with it.
    const auto old = juce::Time (2001, 1, 1, 0, 0);
    // A date far in the past makes a new rendering visible at once as a changed time, without
    // waiting for the file system's clock to move on.
    ASSERT_TRUE (file.setLastModificationTime (old));
    testSignalFile (choice, false);
    EXPECT_EQ (file.getLastModificationTime(), old);
    testSignalFile (choice, true);
    EXPECT_NE (file.getLastModificationTime(), old);
}

// The choice passed in and what testSignalFile leaves in it, since the call may change the
// caller's choice.
struct choiceCase
{
    const char* name;
    guitarChoice given, left;
};

class guitarChoices : public testing::TestWithParam<choiceCase>
{
};

TEST_P (guitarChoices, withoutAUsableProfileGiveTheStockSignal)
{
    guitarFolder data;
    // A copy, because the call writes to it and the test parameter is const.
    auto choice = GetParam().given;
    EXPECT_EQ (testSignalFile (choice, false), data.stock);
    EXPECT_EQ (choice.usesProfile, GetParam().left.usesProfile);
    EXPECT_EQ (choice.name, GetParam().left.name);
}

INSTANTIATE_TEST_SUITE_P (guitarSignal, guitarChoices,
                          testing::Values (choiceCase { "notUsed", { false, "bright" }, { false, "bright" } },
                                           choiceCase { "noneChosen", { true, "<none>" }, { true, "" } },
                                           choiceCase { "empty", { true, "" }, { true, "" } },
                                           choiceCase { "profileGone", { true, "missing" }, { false, "" } },
                                           choiceCase { "nameLeavingTheFolder", { true, "../bright" }, { false, "" } }),
                          [] (const auto& info) { return test::readableName (info.param.name); });

TEST (guitarSignal, renderingReportsWhatIsMissing)
{
    guitarFolder data;
    const auto out = data.folder.file ("out.wav");
    // The signal exists here, so the missing profile alone causes the error, and the message names
    // its full path.
    EXPECT_EQ (renderGuitarTestSignal (data.stock, out, data.folder.file ("none.tmxprofile")).getErrorMessage(),
               "Could not load file: " + data.folder.file ("none.tmxprofile").getFullPathName());
    EXPECT_TRUE (renderGuitarTestSignal (data.folder.file ("none.opus"), out,
                                         data.folder.file ("profiles/input_options/bright.tmxprofile"))
                     .failed());
    // Checked after both failures: neither may leave an output file behind.
    EXPECT_FALSE (out.existsAsFile());
}
} // namespace
} // namespace tubeforge::tonematch
