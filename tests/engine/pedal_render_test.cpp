// Every factory pedal renders the example DI from the command line: `tubeforge-cli render --module NAME` gives a
// finite, audible output at its default state, and its main control, turned from one end to the other, audibly
// changes what comes out.
#include "platform/datafolder.h"
#include "tests/engine/clitool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace tubeforge
{
namespace
{
struct pedalCase
{
    const char* module;     // the module's name
    const char* folder;     // its source folder in content/modules
    const char* control;    // its main control (a module parameter)
    const char* low;        // the control at one end
    const char* high;       // and at the other
};

std::ostream& operator<< (std::ostream& s, const pedalCase& c) { return s << c.module; }

const pedalCase factoryPedals[] = {
    { "Tallow Overdrive", "tallow_overdrive", "fDrive", "0", "1" },
    { "Ratchet Distortion", "ratchet_distortion", "fDistortion", "0", "1" },
    { "Brightwater Chorus", "brightwater_chorus", "fDepth", "0", "1" },
    { "Kelsweep Wah", "kelsweep_wah", "fPedal", "0", "1" },
    { "Phase Shifter", "phase_shifter", "fRate", "0.05", "4" },
    { "Diode Noise Gate", "diode_noise_gate", "fThreshold", "-90", "-20" },
};

struct rendered
{
    std::vector<float> dry, wet;
};

// Renders the example DI through the pedal, with the settings given ("NAME:PARAM=VALUE" each).
rendered render (const pedalCase& c, const juce::StringArray& settings = {})
{
    rendered r;
    const auto data = dataFolderLocation::factory();
    test::temporaryFolder tmp;
    const auto in = tmp.file ("di.wav"), out = tmp.file ("out.wav");
    int code = -1;
    test::runTool ({ "di", in.getFullPathName() }, code);
    EXPECT_EQ (0, code);
    juce::StringArray args { "render", "--data", data.getFullPathName(), "--module", c.module };
    for (const auto& s : settings)
        args.addArray ({ "--set", s });
    args.addArray ({ in.getFullPathName(), out.getFullPathName() });
    const auto report = test::runTool (args, code);
    EXPECT_EQ (0, code) << report;
    r.dry = test::readWav (in);
    r.wet = test::readWav (out);
    return r;
}

double rms (const std::vector<float>& x, size_t from = 0)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += (double) x[i] * x[i];
    return x.size() > from ? std::sqrt (sum / (double) (x.size() - from)) : 0.0;
}

class FactoryPedal : public ::testing::TestWithParam<pedalCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (test::cliBinary().existsAsFile()) << "tubeforge-cli not built at " << test::cliBinary().getFullPathName();
        ASSERT_TRUE (dataFolderLocation::factory().getChildFile ("modules").getChildFile (juce::String (GetParam().folder) + ".sa").existsAsFile())
            << GetParam().folder;
    }
};

TEST_P (FactoryPedal, rendersTheExampleDiFiniteAndAudibleAtItsDefaultState)
{
    const auto r = render (GetParam());
    ASSERT_FALSE (r.wet.empty());
    ASSERT_EQ (r.dry.size(), r.wet.size());
    double peak = 0.0;
    for (size_t i = 0; i < r.wet.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (r.wet[i])) << i;
        peak = std::max (peak, (double) std::abs (r.wet[i]));
    }
    const double level = rms (r.wet), tail = rms (r.wet, r.wet.size() - r.wet.size() / 4);
    std::cout << GetParam().module << ": rms " << level << " (DI " << rms (r.dry) << "), peak " << peak << "\n";
    EXPECT_GT (level, 3e-3);
    EXPECT_GT (tail, 1e-3);  // audible all along, not only at the start
    EXPECT_LT (peak, 4.5);   // within the rails of a 9 V pedal
}

TEST_P (FactoryPedal, itsMainControlAudiblyChangesTheOutput)
{
    const auto& c = GetParam();
    const auto low = render (c, { juce::String (c.module) + ":" + c.control + "=" + c.low });
    const auto high = render (c, { juce::String (c.module) + ":" + c.control + "=" + c.high });
    ASSERT_FALSE (low.wet.empty());
    ASSERT_EQ (low.wet.size(), high.wet.size());
    std::vector<float> difference (low.wet.size());
    for (size_t i = 0; i < difference.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (low.wet[i]) && std::isfinite (high.wet[i])) << i;
        difference[i] = high.wet[i] - low.wet[i];
    }
    const double a = rms (low.wet), b = rms (high.wet), d = rms (difference);
    std::cout << c.module << ": " << c.control << " " << c.low << " rms " << a << ", " << c.high << " rms " << b
              << ", difference " << d << "\n";
    EXPECT_GT (std::max (a, b), 3e-3);
    // At least -20 dB of the louder setting differs.
    EXPECT_GT (d, 0.1 * std::max (a, b));
}

// Switched off ("iOn" 0), the pedal's bypass hands the DI on as it came: the output is the DI times the engine's
// own input level (its pickup setting), with nothing of the pedal in it once the switch's 50 ms crossfade (which
// starts when the setting arrives, as the rendering starts) has run.
TEST_P (FactoryPedal, switchedOffPassesTheDiUnchanged)
{
    const auto& c = GetParam();
    const auto r = render (c, { juce::String (c.module) + ":iOn=0" });
    ASSERT_FALSE (r.wet.empty());
    ASSERT_EQ (r.dry.size(), r.wet.size());
    const size_t from = 4800;  // 100 ms at 48 kHz
    ASSERT_GT (r.wet.size(), from);
    double dryWet = 0.0, dryDry = 0.0;
    for (size_t i = from; i < r.wet.size(); ++i)
        dryWet += (double) r.dry[i] * r.wet[i], dryDry += (double) r.dry[i] * r.dry[i];
    ASSERT_GT (dryDry, 0.0);
    const double level = dryWet / dryDry;
    std::vector<float> residual (r.wet.size() - from);
    for (size_t i = from; i < r.wet.size(); ++i)
        residual[i - from] = (float) (r.wet[i] - level * r.dry[i]);
    std::cout << c.module << " switched off: level " << level << ", residual rms " << rms (residual) << "\n";
    EXPECT_GT (level, 0.1);
    EXPECT_LT (rms (residual), 1e-5 * rms (r.wet, from));
}

TEST (FactoryPedals, everyPedalModuleOfTheContentIsInTheTable)
{
    for (const auto& entry : juce::RangedDirectoryIterator (test::sourceTree().getChildFile ("content/modules"), false, "*",
                                                            juce::File::findDirectories))
    {
        const auto meta = juce::parseXML (entry.getFile().getChildFile ("meta.xml"));
        ASSERT_NE (nullptr, meta) << entry.getFile().getFullPathName();
        if (! meta->getStringAttribute ("categories").startsWith ("Pedals"))
            continue;
        const auto name = meta->getStringAttribute ("name");
        const bool listed = std::any_of (std::begin (factoryPedals), std::end (factoryPedals), [&] (const pedalCase& c) {
            return name == c.module && entry.getFile().getFileName() == c.folder;
        });
        EXPECT_TRUE (listed) << name << " (" << entry.getFile().getFileName() << ")";
    }
}

INSTANTIATE_TEST_SUITE_P (Content, FactoryPedal, ::testing::ValuesIn (factoryPedals),
                          [] (const ::testing::TestParamInfo<pedalCase>& info) {
                              return juce::String (info.param.folder).removeCharacters ("_").toStdString();
                          });
} // namespace
} // namespace tubeforge
