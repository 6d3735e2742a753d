// The factory amplifiers whose tables' look-ups miss their remembered segment most on a guitar play a DI that turns
// from quiet picking to hard strumming and back, so that the look-ups switch between the plain way and the window
// way of finding a segment (see segmentHint) back and forth: the output equals, to the bit, that of the same render
// with the window way never taken.
#include "framework/guitardi.h"
#include "hosts/plugin/processor.h"
#include "platform/datafolder.h"
#include "circuits/spice/tables/segmenthint.h"
#include "tests/engine/datafolderuse.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace tubeforge
{
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

// Four seconds of the DI in sections of half a second, quiet (a twentieth of its level) and hard (three times it).
std::vector<float> quietAndHard()
{
    auto di = syntheticGuitarDi (rate, (int) (4.0 * rate));
    const int section = (int) (0.5 * rate);
    for (size_t i = 0; i < di.size(); ++i)
        di[i] *= (i / (size_t) section) % 2 == 0 ? 0.05f : 3.0f;
    return di;
}

// The amplifier alone in a fresh engine, played in blocks; the left channel.
std::vector<float> render (const char* amplifier, const std::vector<float>& input)
{
    test::useDataFolder (dataFolderLocation::factory());
    std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
    processor->prepareToPlay (rate, block);
    auto* engine = processor->getEngine();
    EXPECT_NE (nullptr, engine->insertModule (nullptr, getModuleUuidByName (amplifier), 0, 0, {}, {}, -1, false))
        << amplifier << " is not in the factory data folder";
    engine->getParamThread().drainQueue();
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::vector<float> played;
    for (size_t start = 0; start + block <= input.size(); start += block)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input.data() + start, block);
        processor->processBlock (buffer, midi);
        played.insert (played.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }
    return played;
}

class AmplifierSegmentWindow : public ::testing::TestWithParam<const char*>
{
};

TEST_P (AmplifierSegmentWindow, quietAndHardPlayingSoundsAsWithThePlainWayAlone)
{
    const auto input = quietAndHard();
    segmentHint::allowWindowWay (false);
    const auto plain = render (GetParam(), input);
    segmentHint::allowWindowWay (true);
    const auto switching = render (GetParam(), input);
    ASSERT_EQ (plain.size(), switching.size());
    size_t differing = 0, first = plain.size();
    for (size_t i = 0; i < plain.size(); ++i)
        if (std::memcmp (&plain[i], &switching[i], sizeof (float)) != 0)
        {
            first = std::min (first, i);
            ++differing;
        }
    EXPECT_EQ (0u, differing) << "samples differ, the first at " << first / rate << " s";
    double energy = 0.0;
    for (const float v : plain)
        energy += (double) v * v;
    EXPECT_GT (energy, 0.0) << "silent";
}

INSTANTIATE_TEST_SUITE_P (FactoryAmplifiers, AmplifierSegmentWindow,
                          ::testing::Values ("Korvane 8808", "Korvane Ironhill II", "Utility 80", "Ember TC30", "Quill AC30"),
                          [] (const auto& info) {
                              std::string name;
                              for (const char c : std::string (info.param))
                                  if (std::isalnum ((unsigned char) c))
                                      name += c;
                              return name;
                          });
} // namespace
} // namespace tubeforge
