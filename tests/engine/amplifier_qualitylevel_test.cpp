// A module whose meta file asks for resamplinglevel="flat" plays a quiet tone (its stages all but linear) as loud at
// its highest quality (the whole module at twice the rate, through the resampling low-passes) as it loads: a user
// who switches the quality hears no change of level. No factory module asks for it yet (the Utility 80's comparisons
// with its circuit at the highest quality hold the low-passes' ripple foot against its tone stacks' 1 kHz source
// impedance; see its supply's class file): the case plays a copy of the Utility 80 that does. The tones: 110 to
// 1760 Hz (above, the stages' own kernels at the doubled rate part by more: 3 kHz 0.06 dB). Measured: within 0.016
// dB (as the factory Utility 80 plays, 0.34 to 0.37 dB low: the 4th-order low-pass's ripple foot up and the steep
// one's down).
#include "hosts/plugin/processor.h"
#include "platform/datafolder.h"
#include "storage/catalogue.h"
#include "tests/engine/amplifierrig.h"
#include "tests/engine/datafolderuse.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>

namespace tubeforge
{
namespace
{
constexpr double rate = 48000.0;
constexpr int played = 14400, window = 4800;  // 0.3 s, the last 0.1 s read (whole periods of every tone)

struct flatCase
{
    const char* module;
    double hz;
    double most;  // dB the two qualities may differ
};

std::ostream& operator<< (std::ostream& s, const flatCase& c) { return s << c.module << " " << c.hz << " Hz"; }

// The factory data folder and a copy of each case's module that asks for flat resampling ("NAME flat").
const juce::File& flatDataFolder()
{
    static test::temporaryFolder holder, scratch;
    static const juce::File folder = [] {
        const auto f = holder.path();
        dataFolderLocation::factory().copyDirectoryTo (f);
        juce::StringPairArray flat;
        flat.set ("resamplinglevel", "flat");
        test::packVariant (f, scratch.path(), "utility_80", "Utility 80 flat", "5a9000000000000000000000000000a8",
                           [] (const juce::String& t) { return t; }, flat);
        // Its first stage's post low-pass at 10 kHz, left out at the highest quality as the factory module's is, and
        // kept at every quality.
        test::packVariant (f, scratch.path(), "utility_80", "Utility 80 post 10k", "5a9000000000000000000000000000b1",
                           [] (const juce::String& t) { return t.replace ("iPostLp_kHz=\"23\"", "iPostLp_kHz=\"10\""); });
        test::packVariant (f, scratch.path(), "utility_80", "Utility 80 post 10k throughout", "5a9000000000000000000000000000b2",
                           [] (const juce::String& t) {
                               return t.replace ("iPostLp_kHz=\"23\" iPostLpUpsampled_kHz=\"0\"", "iPostLp_kHz=\"10\"");
                           });
        return f;
    }();
    test::useDataFolder (folder);
    return folder;
}

// The level (dB) of the tone at the module's output over the read window, at the quality (-1 as it loads, 1 upsample).
double levelAt (const char* name, const flatCase& c, int quality, juce::String& error)
{
    flatDataFolder();
    std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
    auto* engine = processor->getEngine();
    processor->prepareToPlay (rate, 64);
    auto* module = engine->insertModule (nullptr, getModuleUuidByName (name), 0, 0, {}, {}, -1, false);
    if (module == nullptr)
        return error = juce::String ("no module ") + name, 0.0;
    if (quality != -1)
        module->setPreferedResampling (quality);
    engine->getParamThread().deliverQueued();
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    const double amplitude = std::pow (10.0, -40.0 / 20.0), pi = juce::MathConstants<double>::pi;
    std::complex<double> sum;
    for (int start = 0; start < played; start += 64)
    {
        for (int i = 0; i < 64; ++i)
        {
            const auto x = (float) (amplitude * std::sin (2.0 * pi * c.hz * (start + i) / rate));
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        processor->processBlock (buffer, midi);
        for (int i = 0; i < 64; ++i)
            if (start + i >= played - window)
                sum += (double) buffer.getSample (0, i) * std::polar (1.0, -2.0 * pi * c.hz * (start + i) / rate);
    }
    return 20.0 * std::log10 (2.0 * std::abs (sum) / window + 1e-30);
}

class flatResamplingLevel : public ::testing::TestWithParam<flatCase>
{
};

TEST_P (flatResamplingLevel, playsAQuietToneAsLoudAtItsHighestQualityAsItLoads)
{
    const auto& c = GetParam();
    juce::String error;
    const auto flat = juce::String (c.module) + " flat";
    const double asItLoads = levelAt (c.module, c, -1, error);
    ASSERT_TRUE (error.isEmpty()) << error;
    const double highest = levelAt (flat.toRawUTF8(), c, 1, error);
    ASSERT_TRUE (error.isEmpty()) << error;
    std::cout << c.module << ", " << c.hz << " Hz at -40 dBFS: " << asItLoads << " dB as it loads, " << highest
              << " dB at its highest quality (flat)\n";
    EXPECT_NEAR (highest, asItLoads, c.most);
}

// A stage's post low-pass the network sets for the module's own rate only (iPostLpUpsampled_kHz="0") is left out
// at its highest quality: a 15 kHz tone that a 10 kHz post low-pass on the Utility 80's first stage takes far down as
// it loads plays at the highest quality as loud as through the factory module there, and far down again when the
// low-pass is kept at every quality. Measured: -86.2 dB as it loads, -40.9 dB at the highest quality (as the
// factory module's), -72.7 dB with the low-pass kept.
TEST (postLowPassAtTheUpsampledQuality, isLeftOutWhereTheNetworkSetsItForTheModulesOwnRateOnly)
{
    juce::String error;
    const flatCase tone { "Utility 80 post 10k", 15000.0, 0.0 };
    const double asItLoads = levelAt ("Utility 80 post 10k", tone, -1, error);
    ASSERT_TRUE (error.isEmpty()) << error;
    const double highest = levelAt ("Utility 80 post 10k", tone, 1, error);
    ASSERT_TRUE (error.isEmpty()) << error;
    const double factory = levelAt ("Utility 80", tone, 1, error);
    ASSERT_TRUE (error.isEmpty()) << error;
    const double kept = levelAt ("Utility 80 post 10k throughout", tone, 1, error);
    ASSERT_TRUE (error.isEmpty()) << error;
    std::cout << "15 kHz at -40 dBFS: " << asItLoads << " dB as it loads, " << highest << " dB at the highest quality (the factory module "
              << factory << " dB), " << kept << " dB with the low-pass kept\n";
    EXPECT_LT (asItLoads, highest - 20.0);
    EXPECT_NEAR (highest, factory, 1e-3);
    EXPECT_LT (kept, highest - 20.0);
}

const flatCase cases[] = {
    { "Utility 80", 110.0, 0.03 },
    { "Utility 80", 440.0, 0.03 },
    { "Utility 80", 1000.0, 0.03 },
    { "Utility 80", 1760.0, 0.03 },
};

INSTANTIATE_TEST_SUITE_P (factoryModules, flatResamplingLevel, ::testing::ValuesIn (cases),
                          [] (const ::testing::TestParamInfo<flatCase>& info) {
                              return test::readableName (info.param.module) + "_" + std::to_string ((int) info.param.hz) + "Hz";
                          });
} // namespace
} // namespace tubeforge
