// Host automation lands at the sample it is stamped with. The factory default preset plays a guitar phrase offline
// in a host's blocks while the host hands over changes stamped with a sample inside a block (as the VST3 wrapper
// hands over each point's offset and the LV2 one each event's frame): until the first stamped sample the output is,
// sample for sample, the render without automation; from it on it is the render in which the host's blocks were
// cut at every stamped sample and each change set just before its sample's block, and it differs audibly from the
// render without automation at once. Cases: knobs and a switch of the rig, alone and several in one block, at small
// and large blocks.

#include "hosts/plugin/processor.h"
#include "platform/datafolder.h"
#include "tests/engine/datafolderuse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace tubeforge
{
namespace
{
constexpr double rate = 48000.0;

struct step
{
    int index; // host parameter (0 "Amp gain", 1 "Bass", 3 "Treble", 4 "Volume", ...)
    int sample;
    float value;
};

struct stampedCase
{
    const char* name;
    int block;
    std::vector<step> steps;
};

// Plucked notes with decaying harmonics, loud enough to drive the amplifier.
std::vector<float> guitarPhrase()
{
    std::vector<float> x ((size_t) (rate * 0.8), 0.0f);
    const double notes[] = { 82.41, 110.0, 146.83, 196.0 };
    for (int n = 0; n < 4; ++n)
        for (size_t i = (size_t) (n * 0.18 * rate); i < x.size(); ++i)
        {
            const double t = ((double) i - n * 0.18 * rate) / rate;
            double v = 0.0;
            for (int h = 1; h <= 6; ++h)
                v += std::sin (2.0 * 3.14159265358979323846 * notes[n] * h * t) / h;
            x[i] += (float) (0.25 * v * std::exp (-4.0 * t));
        }
    return x;
}

std::unique_ptr<jAudioProcessor> preparedProcessor (int block)
{
    std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
    EXPECT_TRUE (processor->loadDefaultPreset());
    processor->setPlayConfigDetails (2, 2, rate, block);
    processor->setNonRealtime (true);
    processor->prepareToPlay (rate, block);
    return processor;
}

// The phrase through a fresh processor in blocks of `block`: with `stamped`, each step handed over stamped with its
// sample in the block that holds it; with `cut`, the blocks cut at every step's sample and each step set before
// the block it starts. The left channel.
std::vector<float> render (const std::vector<float>& input, int block, const std::vector<step>& steps, bool stamped,
                           bool cut)
{
    auto processor = preparedProcessor (block);
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    const int length = (int) input.size();
    for (int offset = 0; offset < length;)
    {
        int n = std::min (block, length - offset);
        if (cut)
        {
            for (const auto& s : steps)
                if (s.sample == offset)
                    processor->setAutomationParameter (s.index, s.value);
            for (const auto& s : steps)
                if (s.sample > offset && s.sample < offset + n)
                    n = s.sample - offset;
        }
        if (stamped)
            for (const auto& s : steps)
                if (s.sample >= offset && s.sample < offset + n)
                    EXPECT_TRUE (processor->addStampedChange (s.index, s.sample - offset, s.value));
        buffer.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input.data() + offset, n);
        processor->processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        offset += n;
    }
    processor->releaseResources();
    return out;
}

double differenceDb (const std::vector<float>& a, const std::vector<float>& b, size_t from, size_t to)
{
    double d = 0.0, s = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        d += ((double) a[i] - b[i]) * ((double) a[i] - b[i]);
        s += (double) b[i] * b[i];
    }
    return s > 0.0 ? 10.0 * std::log10 (std::max (d, 1e-30) / s) : -300.0;
}

class stampedAutomation : public ::testing::TestWithParam<stampedCase>
{
};

TEST_P (stampedAutomation, takesEffectAtTheStampedSample)
{
    test::useDataFolder (dataFolderLocation::factory());
    const auto& c = GetParam();
    const auto input = guitarPhrase();
    const auto plain = render (input, c.block, {}, false, false);
    const auto played = render (input, c.block, c.steps, true, false);
    const auto cut = render (input, c.block, c.steps, false, true);
    ASSERT_EQ (played.size(), input.size());
    ASSERT_EQ (cut.size(), input.size());

    int first = (int) input.size();
    for (const auto& s : c.steps)
        first = std::min (first, s.sample);
    int firstChange = -1;
    for (size_t i = 0; i < played.size() && firstChange < 0; ++i)
        if (played[i] != plain[i])
            firstChange = (int) i;
    int firstOff = -1;
    for (size_t i = 0; i < played.size() && firstOff < 0; ++i)
        if (played[i] != cut[i])
            firstOff = (int) i;
    const auto afterDb = differenceDb (played, plain, (size_t) first, std::min (played.size(), (size_t) first + 4800));
    std::cout << c.name << ": first step at " << first << ", the sound first changes at " << firstChange
              << ", first sample unlike the cut render " << firstOff << "; the 0.1 s after the step "
              << afterDb << " dB from the render without automation\n";
    EXPECT_GE (firstChange, first) << "the sound changed before the stamped sample";
    EXPECT_EQ (firstOff, -1) << "the render differs from the one cut at the stamped samples";
    EXPECT_GT (afterDb, -40.0) << "the change is hardly heard after its sample";
}

INSTANTIATE_TEST_SUITE_P (
    factoryDefaultPreset, stampedAutomation,
    ::testing::Values (stampedCase { "bassInsideA512Block", 512, { { 1, 12345, 1.0f } } },
                       stampedCase { "gainAndTrebleInOne64Block", 64, { { 0, 20001, 0.95f }, { 3, 20040, 0.0f } } },
                       stampedCase { "volumeInsideAn8192Block", 8192, { { 4, 15000, 1.0f } } },
                       stampedCase { "bassThereAndBackInOne4096Block", 4096, { { 1, 9000, 1.0f }, { 1, 10500, 0.0f } } },
                       stampedCase { "gainOnTheLastSampleOfA1024Block", 1024, { { 0, 1024 * 14 - 1, 0.0f } } }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace tubeforge
