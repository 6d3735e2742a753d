// Every control of every factory module turned from one end to the other, the rest of the module at its defaults:
// the example DI comes out audibly different (the difference at least -30 dB against the louder render, about a
// 0.3 dB change of level), or the panel shows why it cannot be heard there: it fades the control at the defaults
// (its enablement names another control, or a status, whose default disables it: a channel's tone controls while
// the channel's volume is at 0, or the other channel is chosen).
#include "tests/engine/moduleplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace tubeforge
{
namespace
{
using namespace test;
using namespace test::play;

struct sweptControl
{
    std::string module;   // the module's name, as render --module takes it
    std::string control;  // the MapName
    std::string low, high;
    std::string enablement;      // the value the panel's enablement of it asks, if any
    int enablingValue = 1;       // the answer that enables it
    double enablementDefault = 0.0;  // that value at the defaults (a status the panel only shows: 0)
};

std::ostream& operator<< (std::ostream& s, const sweptControl& c) { return s << c.module << " " << c.control; }

// The controls of the factory modules' panels that set a value (knobs and switches; not the power switch).
std::vector<sweptControl> factoryControls()
{
    std::vector<sweptControl> controls;
    auto folders = sourceTree().getChildFile ("content/modules").findChildFiles (juce::File::findDirectories, false);
    folders.sort();
    for (const auto& folder : folders)
    {
        const auto meta = juce::parseXML (folder.getChildFile ("meta.xml"));
        if (meta == nullptr)
            continue;
        const auto module = meta->getStringAttribute ("name").toStdString();
        for (const auto& panelFile : folder.findChildFiles (juce::File::findFiles, false, "gui_*.xml"))
        {
            const auto panel = juce::parseXML (panelFile);
            if (panel == nullptr)
                continue;
            std::map<juce::String, juce::String> defaults;
            for (auto* e : panel->getChildIterator())
                if (e->hasAttribute ("MapName"))
                    defaults[e->getStringAttribute ("MapName")] = e->hasAttribute ("fInitialValue") ? e->getStringAttribute ("fInitialValue")
                                                                                                  : e->getStringAttribute ("iInitialValue");
            for (auto* e : panel->getChildIterator())
            {
                const auto name = e->getStringAttribute ("MapName");
                if (name.isEmpty() || name == "MODULE_ENABLE")
                    continue;
                sweptControl c { module, name.toStdString(), {}, {}, {}, 1, 0.0 };
                if (e->hasTagName ("jControlFilmstrip") && e->hasAttribute ("fMin") && e->hasAttribute ("fMax"))
                    c.low = e->getStringAttribute ("fMin").toStdString(), c.high = e->getStringAttribute ("fMax").toStdString();
                else if (e->hasTagName ("jControlButton") && e->hasAttribute ("iMin") && e->hasAttribute ("iMax"))
                    c.low = e->getStringAttribute ("iMin").toStdString(), c.high = e->getStringAttribute ("iMax").toStdString();
                else
                    continue;
                c.enablement = e->getStringAttribute ("cEnablementMapName").toStdString();
                c.enablingValue = e->getIntAttribute ("iEnablementRequiredValue", 1);
                if (! c.enablement.empty())
                    c.enablementDefault = defaults[c.enablement].getDoubleValue();
                controls.push_back (c);
            }
        }
    }
    return controls;
}

// The first 1.5 s of the example DI with a second of silence after it (tails).
const std::vector<float>& sweepSignal()
{
    static const std::vector<float> x = [] {
        const auto& di = exampleDi();
        std::vector<float> v (di.begin(), di.begin() + (std::ptrdiff_t) std::min (di.size(), (size_t) (1.5 * rate)));
        v.resize (v.size() + (size_t) rate, 0.0f);
        return v;
    }();
    return x;
}

class factoryControlSweep : public ::testing::TestWithParam<sweptControl>
{
};

TEST_P (factoryControlSweep, isHeardAtTheModulesDefaultsOrShownInactive)
{
    ASSERT_TRUE (cliBinary().existsAsFile()) << "tubeforge-cli not built at " << cliBinary().getFullPathName();
    const auto& c = GetParam();
    temporaryFolder tmp;
    const auto low = readStereo (renderThrough (tmp, c.module.c_str(), sweepSignal(), { juce::String (c.control + "=" + c.low) }));
    const auto high = readStereo (renderThrough (tmp, c.module.c_str(), sweepSignal(), { juce::String (c.control + "=" + c.high) }));
    ASSERT_FALSE (low[0].empty());
    ASSERT_EQ (low[0].size(), high[0].size());
    double difference = 0.0, energyLow = 0.0, energyHigh = 0.0;
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < low[ch].size(); ++i)
        {
            const double d = (double) low[ch][i] - high[ch][i];
            difference += d * d;
            energyLow += (double) low[ch][i] * low[ch][i];
            energyHigh += (double) high[ch][i] * high[ch][i];
        }
    const double apart = 10.0 * std::log10 (std::max (difference, 1e-30) / std::max ({ energyLow, energyHigh, 1e-30 }));
    std::cout << c << " " << c.low << " to " << c.high << ": " << apart << " dB apart\n";
    if (apart >= -30.0)
        return;
    // Not heard: the panel must fade it at the defaults (as the control base takes the answer: an integer as it
    // is, a knob's position as 1 above its bottom).
    ASSERT_FALSE (c.enablement.empty()) << c << " makes no audible difference and its panel does not say why";
    const double v = c.enablementDefault;
    const int answer = v == std::round (v) ? (int) v : (v > 0.0 ? 1 : 0);
    EXPECT_NE (answer, c.enablingValue) << c << " is silent although its panel shows it live (" << c.enablement << " " << v << ")";
}

INSTANTIATE_TEST_SUITE_P (Content, factoryControlSweep, ::testing::ValuesIn (factoryControls()),
                          [] (const ::testing::TestParamInfo<sweptControl>& info) {
                              return juce::String (info.param.module + "_" + info.param.control)
                                  .retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_")
                                  .toStdString()
                                     + "_" + std::to_string (info.index);
                          });
} // namespace
} // namespace tubeforge
