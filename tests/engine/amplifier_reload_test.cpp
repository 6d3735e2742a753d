// Saving and loading an amplifier is idempotent: its stages store the supply voltages ("VPP", "VHT", "VHT2") and
// its supply the loads ("RLOAD...") that the update passes work out from each other, and loading a state the
// passes worked out gives them back as they were, so a preset does not drift with every save and load.
#include "tests/engine/amplifierrig.h"

#include <gtest/gtest.h>

#include <string>

namespace tubeforge
{
namespace
{
struct reloadCase
{
    const char* amplifier;
    const char* caseName;
};

class amplifierReload : public ::testing::TestWithParam<reloadCase>
{
};

// Where two states first differ, with some of their text around it.
std::string firstDifference (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    size_t i = 0;
    while (i < a.getSize() && i < b.getSize() && a[i] == b[i])
        ++i;
    auto around = [i] (const juce::MemoryBlock& m) {
        const size_t from = i > 80 ? i - 80 : 0;
        const size_t to = std::min (m.getSize(), i + 40);
        std::string text;
        for (size_t k = from; k < to; ++k)
            text += (m[k] >= 32 && m[k] < 127) ? (char) m[k] : '.';
        return text;
    };
    return "at byte " + std::to_string (i) + " of " + std::to_string (a.getSize()) + " and " + std::to_string (b.getSize())
         + ":\n  " + around (a) + "\n  " + around (b);
}

TEST_P (amplifierReload, theStateTakenAfterLoadingAStateEqualsIt)
{
    test::amplifierDataFolder();
    const auto amplifier = getModuleUuidByName (GetParam().amplifier), cabinet = getModuleUuidByName ("Cabinet");
    ASSERT_TRUE (amplifier.isNotEmpty()) << GetParam().amplifier;
    ASSERT_TRUE (cabinet.isNotEmpty());
    std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
    auto* engine = processor->getEngine();
    processor->setPlayConfigDetails (2, 2, test::rate, test::block);
    processor->prepareToPlay (test::rate, test::block);
    ASSERT_NE (nullptr, engine->insertModule (nullptr, amplifier, 0, 0, {}, {}, -1, false));
    ASSERT_NE (nullptr, engine->insertModule (nullptr, cabinet, 0, 0, {}, {}, -1, false));
    engine->getParamThread().deliverQueued();

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 0u);
    juce::MemoryBlock previous = saved;
    for (int cycle = 1; cycle <= 3; ++cycle)
    {
        processor->setStateInformation (previous.getData(), (int) previous.getSize());
        engine->getParamThread().deliverQueued();
        juce::MemoryBlock again;
        processor->getStateInformation (again);
        EXPECT_TRUE (again == previous) << "cycle " << cycle << ", " << firstDifference (previous, again);
        previous = again;
    }
    EXPECT_TRUE (previous == saved) << firstDifference (saved, previous);
    processor->releaseResources();
}

const reloadCase reloadCases[] = {
    { "Korvane 8808", "korvane8808" },
    { "Quill AC30", "quillAc30" },
    { "Ashgrove Dual", "ashgroveDual" },
};

INSTANTIATE_TEST_SUITE_P (factoryAmplifiers, amplifierReload, ::testing::ValuesIn (reloadCases),
                          [] (const ::testing::TestParamInfo<reloadCase>& info) { return std::string (info.param.caseName); });
} // namespace
} // namespace tubeforge
