// Every factory amplifier renders the example DI from the command line: `tubeforge-cli render --module NAME` gives a
// finite, audible output held by the engine's output limiter (0.75), which differs from the input.
#include "platform/datafolder.h"
#include "tests/engine/clitool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tubeforge
{
namespace
{
struct amplifierCase
{
    const char* module;   // the module's name
    const char* folder;   // its source folder in content/modules
};

const amplifierCase factoryAmplifiers[] = {
    { "Korvane 8808", "korvane_8808" },
    { "Quill AC30", "quill_ac30" },
    { "Ashgrove Dual", "ashgrove_dual" },
    { "Quill Profiler 30", "quill_profiler" },
    { "Kelmar M36", "kelmar_m36" },
    { "Ember TC30", "ember_tc30" },
    { "Utility 80", "utility_80" },
    { "Sundowner", "sundowner" },
    { "Korvane Parlour 40", "parlour_40" },
    { "Korvane Ironhill II", "ironhill_2" },
};

class FactoryAmplifier : public ::testing::TestWithParam<amplifierCase>
{
};

TEST_P (FactoryAmplifier, rendersTheExampleDiAudibleFiniteAndBelowTheLimiter)
{
    ASSERT_TRUE (test::cliBinary().existsAsFile()) << "tubeforge-cli not built at " << test::cliBinary().getFullPathName();
    const auto data = dataFolderLocation::factory();
    ASSERT_TRUE (data.getChildFile ("modules").getChildFile (juce::String (GetParam().folder) + ".sa").existsAsFile());

    test::temporaryFolder tmp;
    const auto in = tmp.file ("di.wav"), out = tmp.file ("out.wav");
    int code = -1;
    test::runTool ({ "di", in.getFullPathName() }, code);
    ASSERT_EQ (0, code);
    const auto report = test::runTool ({ "render", "--data", data.getFullPathName(), "--module", GetParam().module,
                                         in.getFullPathName(), out.getFullPathName() },
                                       code);
    ASSERT_EQ (0, code) << report;

    const auto dry = test::readWav (in), wet = test::readWav (out);
    ASSERT_EQ (dry.size(), wet.size());
    double sum = 0.0, difference = 0.0, peak = 0.0;
    for (size_t i = 0; i < wet.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (wet[i])) << i;
        sum += (double) wet[i] * wet[i];
        difference += ((double) wet[i] - dry[i]) * ((double) wet[i] - dry[i]);
        peak = std::max (peak, (double) std::abs (wet[i]));
    }
    const double rms = std::sqrt (sum / (double) wet.size());
    std::cout << GetParam().module << ": rms " << rms << ", peak " << peak << "\n";
    EXPECT_GT (rms, 3e-3);
    // The engine's limiter holds the output at 0.75: a clean, bright amplifier at its playing level reaches it on
    // the DI's pick transients (white noise as each string is plucked), never more.
    EXPECT_LE (peak, 0.7501);
    EXPECT_GT (difference, 0.1 * sum);
    // Audible all along, not only at the start: the last second carries signal too.
    double tail = 0.0;
    for (size_t i = wet.size() - wet.size() / 4; i < wet.size(); ++i)
        tail += (double) wet[i] * wet[i];
    EXPECT_GT (std::sqrt (tail / (double) (wet.size() / 4)), 1e-3);
}

TEST (FactoryAmplifiers, everyFullAmplifierModuleOfTheContentIsInTheTable)
{
    for (const auto& entry : juce::RangedDirectoryIterator (test::sourceTree().getChildFile ("content/modules"), false, "*",
                                                            juce::File::findDirectories))
    {
        const auto meta = juce::parseXML (entry.getFile().getChildFile ("meta.xml"));
        ASSERT_NE (nullptr, meta) << entry.getFile().getFullPathName();
        if (! meta->getStringAttribute ("categories").startsWith ("Amplifiers|Full amps"))
            continue;
        const auto name = meta->getStringAttribute ("name");
        const bool listed = std::any_of (std::begin (factoryAmplifiers), std::end (factoryAmplifiers),
                                         [&] (const amplifierCase& c) { return name == c.module && entry.getFile().getFileName() == c.folder; });
        EXPECT_TRUE (listed) << name << " (" << entry.getFile().getFileName() << ")";
    }
}

INSTANTIATE_TEST_SUITE_P (Content, FactoryAmplifier, ::testing::ValuesIn (factoryAmplifiers),
                          [] (const ::testing::TestParamInfo<amplifierCase>& info) {
                              return juce::String (info.param.folder).removeCharacters ("_").toStdString();
                          });
} // namespace
} // namespace tubeforge
