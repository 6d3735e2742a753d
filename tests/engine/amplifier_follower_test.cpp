// An amplifier plays the same whatever follows it in the chain: its output on soft to loud sines, taken before the
// following module processes it, equals its output alone, with each catalogue module after it, switched on or off.
// A cabinet loads the power stage with its speaker's impedance, which may shape the tone a little (a speaker's
// resonance), but never makes the amplifier distort or change its level.
#include "engine/buffers.h"
#include "engine/module.h"
#include "hosts/plugin/processor.h"
#include "platform/datafolder.h"
#include "storage/catalogue.h"
#include "tests/engine/datafolderuse.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace tubeforge
{
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;
constexpr double pi = 3.14159265358979323846;
constexpr double hz = 220.0;
constexpr double stepSeconds = 0.3;
const double levels[] = { -40.0, -30.0, -20.0, -12.0 };

// 220 Hz at each level in turn.
std::vector<float> steppedSine()
{
    const auto n = (size_t) (stepSeconds * rate);
    std::vector<float> x;
    for (double level : levels)
        for (size_t i = 0; i < n; ++i)
            x.push_back ((float) (std::pow (10.0, level / 20.0) * std::sin (2.0 * pi * hz * (double) (x.size()) / rate)));
    return x;
}

struct measure
{
    double fundamental = 0.0, thd = 0.0;
};

// Fundamental and THD (harmonics 2 to 9) of the last 100 ms of one level's step (22 whole periods).
measure measureStep (const std::vector<float>& y, int step)
{
    const auto end = (size_t) ((step + 1) * stepSeconds * rate), n = (size_t) (0.1 * rate), from = end - n;
    const auto amplitude = [&] (double f) {
        double re = 0.0, im = 0.0;
        for (size_t i = from; i < end; ++i)
        {
            re += y[i] * std::cos (2.0 * pi * f * (double) i / rate);
            im += y[i] * std::sin (2.0 * pi * f * (double) i / rate);
        }
        return 2.0 * std::hypot (re, im) / (double) n;
    };
    measure m;
    m.fundamental = amplitude (hz);
    double h = 0.0;
    for (int k = 2; k <= 9; ++k)
        h += std::pow (amplitude (hz * k), 2.0);
    m.thd = 100.0 * std::sqrt (h) / std::max (m.fundamental, 1e-20);
    return m;
}

juce::StringArray catalogueNames (bool amplifiers)
{
    juce::StringArray names;
    for (int i = 0; i < getModuleCount(); ++i)
        if (const auto* e = getModuleAt (i))
            if (moduleHasCategory (e->uuid, "Amplifiers") == amplifiers)
                names.add (getModuleNameByUuid (e->uuid));
    names.sort (true);
    return names;
}

struct ampCase
{
    std::string amplifier;
};

std::ostream& operator<< (std::ostream& s, const ampCase& c) { return s << c.amplifier; }

class amplifierFollowed : public ::testing::TestWithParam<ampCase>
{
};

TEST_P (amplifierFollowed, playsAsAloneWhateverFollows)
{
    test::useDataFolder (dataFolderLocation::factory());
    std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
    processor->prepareToPlay (rate, block);
    auto* engine = processor->getEngine();
    auto* amp = engine->insertModule (nullptr, getModuleUuidByName (GetParam().amplifier), 0, 0, {}, {}, -1, false);
    ASSERT_NE (amp, nullptr);
    engine->getParamThread().drainQueue();
    const auto x = steppedSine();
    const auto play = [&] {
        amp->clearSignalState();
        std::vector<float> y (x.size(), 0.0f);
        stereobuffer buffer;
        buffer.grow (block);
        for (size_t at = 0; at + block <= x.size(); at += block)
        {
            std::copy (x.begin() + (long) at, x.begin() + (long) at + block, buffer.left.data);
            amp->process (&buffer, nullptr, nullptr, nullptr, nullptr, block, 1, false);
            std::copy (buffer.left.data, buffer.left.data + block, y.begin() + (long) at);
        }
        return y;
    };
    const auto alone = play();
    std::vector<measure> aloneSteps;
    for (int s = 0; s < (int) std::size (levels); ++s)
        aloneSteps.push_back (measureStep (alone, s));

    int followers = 0;
    for (const auto& name : catalogueNames (false))
        for (bool on : { true, false })
        {
            auto* follower = engine->insertModule (nullptr, getModuleUuidByName (name), 0, 0, {}, {}, 1, false);
            if (follower == nullptr)
                continue;
            ++followers;
            follower->paramToCoreInternal ("MODULE_ENABLE", on ? 1 : 0, false);
            engine->getParamThread().drainQueue();
            const bool speaker = ! follower->findMetaValue ("SpeakerImpedanceGen2").isVoid();
            const auto y = play();
            const std::string label = GetParam().amplifier + " into " + name.toStdString() + (on ? "" : " (off)");
            for (int s = 0; s < (int) std::size (levels); ++s)
            {
                const auto m = measureStep (y, s), a = aloneSteps[(size_t) s];
                const double apart = 20.0 * std::log10 (std::max (m.fundamental, 1e-20) / std::max (a.fundamental, 1e-20));
                if (speaker)
                {
                    std::cout << label << " at " << levels[s] << " dBFS: THD " << m.thd << " % (alone " << a.thd
                              << " %), level " << apart << " dB\n";
                    EXPECT_LE (m.thd, a.thd * 1.25 + 0.3) << label << " at " << levels[s] << " dBFS";
                    EXPECT_LT (std::abs (apart), 1.5) << label << " at " << levels[s] << " dBFS";
                }
                else
                {
                    // As alone, but for what a state set up again leaves (a sagging supply's slow charge): far
                    // below anything audible.
                    EXPECT_NEAR (m.thd, a.thd, 0.02 + 0.05 * a.thd) << label << " at " << levels[s] << " dBFS";
                    EXPECT_LT (std::abs (apart), 0.1) << label << " at " << levels[s] << " dBFS";
                }
            }
            engine->deleteModule (follower, false);
            engine->getParamThread().drainQueue();
        }
    EXPECT_GT (followers, 20);
}

// The factory amplifiers, from their sources (the catalogue is read only once a test runs).
std::vector<ampCase> amplifiers()
{
    std::vector<ampCase> cases;
    auto folders = test::sourceTree().getChildFile ("content/modules").findChildFiles (juce::File::findDirectories, false);
    folders.sort();
    for (const auto& folder : folders)
        if (auto meta = juce::parseXML (folder.getChildFile ("meta.xml")))
            if (meta->getStringAttribute ("categories").startsWith ("Amplifiers"))
                cases.push_back ({ meta->getStringAttribute ("name").toStdString() });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (catalogue, amplifierFollowed, ::testing::ValuesIn (amplifiers()),
                          [] (const ::testing::TestParamInfo<ampCase>& info) {
                              auto s = juce::String (info.param.amplifier).retainCharacters (
                                  "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
                              return s.toStdString();
                          });
} // namespace
} // namespace tubeforge
