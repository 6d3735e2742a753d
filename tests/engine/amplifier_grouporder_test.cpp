// Every factory amplifier plays the DI to the bit as it does with its oversampled groups' turns interleaved when
// each member runs its sub-samples in runs (a chain member by member, a loop's members in turn), and when the chains
// its network allows run whole blocks member by member, at its own quality and at the highest, whatever the host's
// block size. Three chains run whole blocks: the 8808's preamp, the Ironhill II's lead stages (whose unread cathode
// output and undriven feedback input leave them one-input, one-output stages) and the Parlour 40's gain pair (it
// reads the clean path's splitter a sample late, and the mixer reads that splitter's other output beside the pair:
// the clean path runs ahead of the pair over the block and hands the mixer each sample's value). A copy of the 8808
// whose first two preamp stages run at twice the rate ahead of the two at four times runs both chains whole blocks,
// the second's block taking the first's output sample by sample.
#include "engine/module.h"
#include "framework/guitardi.h"
#include "framework/oversampledgroup.h"
#include "hosts/plugin/processor.h"
#include "platform/datafolder.h"
#include "tests/engine/amplifierrig.h"
#include "tests/engine/datafolderuse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace tubeforge
{
namespace
{
constexpr double rate = 48000.0;
const char* const splitPreamp = "Korvane 8808 first stages at twice the rate";

struct orderCase
{
    const char* amplifier;
    bool highest;
    int block;
    bool grouped;  // whether its oversampled stages step in groups (the Ashgrove Dual's step alone)
    int blockChains; // how many of its groups run whole blocks
};

void PrintTo (const orderCase& c, std::ostream* os)
{
    *os << c.amplifier << (c.highest ? " at the highest quality" : "") << ", blocks of " << c.block;
}

struct played
{
    std::vector<float> left, right;
    int groupsInRuns = 0;
    int groups = 0;
};

// The amplifier alone in a fresh engine, its groups formed in runs or interleaved, the DI in blocks of the case's.
// The factory data folder with the 8808 copy beside its amplifiers; made once per program.
const juce::File& splitPreampFolder()
{
    static test::temporaryFolder holder;
    static test::temporaryFolder scratch;
    static const juce::File folder = [] {
        const auto f = holder.path();
        dataFolderLocation::factory().copyDirectoryTo (f);
        test::packVariant (f, scratch.path(), "korvane_8808", splitPreamp, "5a9000000000000000000000000000d1", [] (const juce::String& t) {
            auto text = t;
            for (const char* stage : { "amp_8808_v2a", "amp_8808_v2b" })
                text = text.replace (juce::String ("iOversampleFactor=\"4\" iOversampleFactorUpsampled=\"2\" stockname=\"") + stage,
                                     juce::String ("iOversampleFactor=\"2\" iOversampleFactorUpsampled=\"1\" stockname=\"") + stage);
            return text;
        });
        return f;
    }();
    return folder;
}

played render (const orderCase& c, const std::vector<float>& input, oversampledGroup::groupOrder order)
{
    oversampledGroup::setTurnOrder (order);
    test::useDataFolder (std::strcmp (c.amplifier, splitPreamp) == 0 ? splitPreampFolder() : dataFolderLocation::factory());
    std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
    processor->prepareToPlay (rate, c.block);
    auto* engine = processor->getEngine();
    auto* module = engine->insertModule (nullptr, getModuleUuidByName (c.amplifier), 0, 0, {}, {}, -1, false);
    played out;
    EXPECT_NE (nullptr, module) << c.amplifier << " is not in the factory data folder";
    if (module == nullptr)
        return out;
    if (c.highest)
        module->setPreferedResampling (1);
    engine->getParamThread().drainQueue();
    juce::AudioBuffer<float> buffer (2, c.block);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < input.size(); start += (size_t) c.block)
    {
        const int n = (int) std::min ((size_t) c.block, input.size() - start);
        buffer.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input.data() + start, n);
        processor->processBlock (buffer, midi);
        out.left.insert (out.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        out.right.insert (out.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + n);
    }
    out.groups = module->getOversampledGroupCount();
    for (int g = 0; g < out.groups; ++g)
        out.groupsInRuns += module->getOversampledGroup (g).ordersRuns() ? 1 : 0;
    return out;
}

size_t differing (const std::vector<float>& a, const std::vector<float>& b, size_t& first)
{
    size_t count = 0;
    first = a.size();
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
        {
            first = std::min (first, i);
            ++count;
        }
    return count;
}

class AmplifierGroupOrder : public ::testing::TestWithParam<orderCase>
{
};

TEST_P (AmplifierGroupOrder, runsOfSubSamplesSoundToTheBitAsInterleavedTurns)
{
    const auto& c = GetParam();
    // Half a second of the DI at twice its level: the stages clip, their look-ups move over the whole curve.
    auto input = syntheticGuitarDi (rate, (int) (0.5 * rate));
    for (auto& v : input)
        v *= 2.0f;
    using order = oversampledGroup::groupOrder;
    const auto was = oversampledGroup::turnOrder();
    const auto interleaved = render (c, input, order::interleaved);
    const auto inRuns = render (c, input, order::runs);
    const auto chains = render (c, input, order::blockChains);
    oversampledGroup::setTurnOrder (was);
    ASSERT_EQ (interleaved.left.size(), input.size());
    ASSERT_EQ (inRuns.left.size(), input.size());
    ASSERT_EQ (chains.left.size(), input.size());
    EXPECT_EQ (c.grouped, interleaved.groups > 0) << interleaved.groups << " oversampled groups";
    EXPECT_EQ (0, interleaved.groupsInRuns);
    EXPECT_EQ (inRuns.groups, inRuns.groupsInRuns) << "a group was not ordered in runs";
    EXPECT_EQ (c.blockChains, chains.groupsInRuns) << "groups running whole blocks";
    for (const auto* other : { &inRuns, &chains })
    {
        size_t first = 0;
        const char* name = other == &inRuns ? "in runs" : "in block chains";
        EXPECT_EQ (0u, differing (interleaved.left, other->left, first)) << name << ", left differs, first at " << first / rate << " s";
        EXPECT_EQ (0u, differing (interleaved.right, other->right, first)) << name << ", right differs, first at " << first / rate << " s";
    }
    double energy = 0.0;
    for (const float v : interleaved.left)
        energy += (double) v * v;
    EXPECT_GT (energy, 0.0) << "silent";
}

std::vector<orderCase> orderCases()
{
    std::vector<orderCase> cases;
    for (const char* amplifier : { "Ashgrove Dual", "Ember TC30", "Korvane Ironhill II", "Kelmar M36", "Korvane 8808",
                                   "Korvane Parlour 40", "Quill AC30", "Quill Profiler 30", "Sundowner", "Utility 80" })
        for (const bool highest : { false, true })
            for (const int block : { 1, 7, 64, 4096 })
            {
                const std::string name (amplifier);
                const bool oneChain = name == "Korvane 8808" || name == "Korvane Ironhill II" || name == "Korvane Parlour 40";
                cases.push_back ({ amplifier, highest, block, name != "Ashgrove Dual", oneChain ? 1 : 0 });
            }
    for (const int block : { 1, 7, 64, 4096 })
        cases.push_back ({ splitPreamp, false, block, true, 2 });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (FactoryAmplifiers, AmplifierGroupOrder, ::testing::ValuesIn (orderCases()),
                          [] (const ::testing::TestParamInfo<orderCase>& info) {
                              std::string name;
                              for (const char ch : std::string (info.param.amplifier))
                                  if (std::isalnum ((unsigned char) ch))
                                      name += ch;
                              return name + (info.param.highest ? "Highest" : "Default") + "Block"
                                     + std::to_string (info.param.block);
                          });
} // namespace
} // namespace tubeforge
