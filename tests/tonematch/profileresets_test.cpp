// The resets of a tone-matching unit's profile slots: each slot gets a fresh, empty profile with the settings, record
// length and gate asked for; the other slots stay as they were.

#include "platform/datafolder.h"
#include "tests/support/testsupport.h"
#include "tonematch/matching/frequencymatcher.h"
#include "tonematch/circuits/masterfilter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tubeforge::tonematch
{
namespace
{
// Checks that resetting one of a matcher's three profile slots replaces that slot alone. A test
// names a slot, a dispatcher calls the matching reset, and the profile then found in the slot is
// compared with what was asked for. Table cases cover length and gate on a new matcher; later
// tests cover the choice of settings element, a slot that already holds captured samples, and the
// master filter's capture modes. Slots hold shared pointers, so a changed pointer shows a
// replacement and an equal one an untouched slot.
enum class slot
{
    source,
    target,
    reference
};

// Returns the matcher's own pointer by reference, so a call after a reset sees whatever the slot
// holds then.
std::shared_ptr<frequencyprofile>& slotOf (frequencymatcher& m, slot s)
{
    return s == slot::source ? m.source : s == slot::target ? m.target : m.reference;
}

// The reference reset takes no silence level, so silenceDb is dropped for that slot; its table
// case passes -25 dB and still expects a gate of 0.
void reset (frequencymatcher& m, slot s, double rate, double seconds, double silenceDb, const juce::String& settings)
{
    if (s == slot::source)
        m.resetSourceProfile (rate, seconds, silenceDb, settings);
    else if (s == slot::target)
        m.resetTargetProfile (rate, seconds, silenceDb, settings);
    else
        m.resetReferenceProfile (rate, seconds, settings);
}

struct resetCase
{
    const char* label;
    slot which;
    double silenceDb;
    double gate;  // the chunk gate the reset gives: exp(dB / 8.656)
};

// GoogleTest finds this by its name and prints the label in failure messages instead of the raw
// bytes of the struct.
void PrintTo (const resetCase& c, std::ostream* os) { *os << c.label; }

// At -36 dB the formula gives exp(-4.159), about 0.0156. At -192 dB it would still give about
// 2.3e-10, but from there down the expected gate is exactly 0.
const resetCase cases[] = {
    { "source at -120 dB", slot::source, -120.0, 9.5341432780470e-7 },
    { "source at -36 dB", slot::source, -36.0, 0.015623721982074816 },
    { "target at -25 dB", slot::target, -25.0, 0.0556780071094385 },
    { "target at -192 dB counts every chunk", slot::target, -192.0, 0.0 },
    { "source below -192 dB counts every chunk", slot::source, -300.0, 0.0 },
    { "reference has no gate", slot::reference, -25.0, 0.0 },
};

class profileReset : public ::testing::TestWithParam<resetCase>
{
};

TEST_P (profileReset, installsAnEmptyProfileWithItsLengthAndGate)
{
    frequencymatcher m ("amp_profiler");
    const auto& c = GetParam();
    reset (m, c.which, 44100.0, 3.0, c.silenceDb, "prerecorded_profile");
    const auto p = slotOf (m, c.which);
    ASSERT_NE (p, nullptr);
    // The tolerance is relative, because the gates span several orders of magnitude; for an
    // expected gate of 0 it becomes 0 and demands an exact match.
    EXPECT_NEAR (p->chunkGate, c.gate, c.gate * 1e-9);
    EXPECT_EQ (p->recordSeconds, 3.0);
    EXPECT_EQ (p->sampleRate, 44100.0);
    EXPECT_EQ (p->settingsName, "prerecorded_profile");
    EXPECT_FALSE (p->analysed);
    EXPECT_TRUE (p->chunks.empty());
    EXPECT_EQ (p->chunkCount, 0);
    EXPECT_EQ (p->writePosition, 0);
    EXPECT_FALSE (p->lastChunkQuiet);
    EXPECT_EQ (p->levelSum, 0.0);
    for (double v : p->spectrum)
        ASSERT_EQ (v, 0.0);
    // Only the slot asked for is filled.
    for (slot other : { slot::source, slot::target, slot::reference })
        if (other != c.which)
            EXPECT_EQ (slotOf (m, other), nullptr);
}

INSTANTIATE_TEST_SUITE_P (table, profileReset, ::testing::ValuesIn (cases),
                          [] (const auto& info) { return test::readableName (info.param.label); });

TEST (profileResets, withoutASettingsNameReadTheElementNamedAfterTheUnit)
{
    // Two unit names are tried, so a fixed default name could not pass for both.
    for (const char* unit : { "amp_profiler", "tmx2_rack" })
    {
        frequencymatcher m (unit);
        m.resetSourceProfile (48000.0, 10.0, -120.0, {});
        m.resetTargetProfile (48000.0, 10.0, -36.0, {});
        m.resetReferenceProfile (48000.0, 3.0, {});
        EXPECT_EQ (m.source->settingsName, unit);
        EXPECT_EQ (m.target->settingsName, unit);
        EXPECT_EQ (m.reference->settingsName, unit);
    }
}

// The analysis settings come from that element of "tmx.xml".
TEST (profileResets, takeTheAnalysisSettingsOfTheirElement)
{
    test::temporaryFolder data;
    dataFolderLocation::setOverride (data.path());
    // The two elements differ in chunk size, so the number read back tells which one a reset used:
    // 4096 for the unit's own, 8192 for the one named in the call.
    data.file ("tmx.xml").replaceWithText ("<tmx><amp_profiler AnalyzisChunkSize=\"4096\"/><prerecorded_profile "
                                           "AnalyzisChunkSize=\"8192\"/></tmx>");
    frequencymatcher m ("amp_profiler");
    m.resetSourceProfile (48000.0, 10.0, -120.0, {});
    m.resetTargetProfile (48000.0, 10.0, -25.0, "prerecorded_profile");
    const int source = m.source->chunkSize, target = m.target->chunkSize;
    // The override is global and its folder is deleted when this test ends, so it is cleared
    // before later tests look for their data.
    dataFolderLocation::setOverride ({});
    EXPECT_EQ (source, 4096);
    EXPECT_EQ (target, 8192);
}

TEST (profileResets, aFilledSlotGetsANewProfileAndTheOthersStay)
{
    frequencymatcher m ("amp_profiler");
    m.resetSourceProfile (48000.0, 10.0, -120.0, {});
    m.resetTargetProfile (48000.0, 10.0, -36.0, {});
    m.resetReferenceProfile (48000.0, 3.0, {});
    // One second at 48 kHz, peaking at 0.3, which is far above the -120 dB gate.
    for (int i = 0; i < 48000; ++i)
        m.addSourceSample (0.3 * std::sin (0.05 * i));
    // Samples may sit in finished chunks or in the one being filled, so the sum shows that
    // something was captured either way.
    ASSERT_GT (m.source->chunkCount + m.source->writePosition, 0);
    // Holding the old profile keeps its memory in use; otherwise the new one could land at the
    // same address and the pointer comparison below would prove nothing.
    const auto oldSource = m.source;
    const auto target = m.target, reference = m.reference;
    m.resetSourceProfile (96000.0, 5.0, -36.0, {});
    ASSERT_NE (m.source, oldSource);
    EXPECT_NE (m.source->id, oldSource->id);
    EXPECT_EQ (m.source->chunkCount, 0);
    EXPECT_EQ (m.source->writePosition, 0);
    EXPECT_EQ (m.source->sampleRate, 96000.0);
    EXPECT_EQ (m.target, target);
    EXPECT_EQ (m.reference, reference);
    // A capture into the fresh profile does not allocate chunks of its own: they were made ready by the reset.
    EXPECT_FALSE (m.source->spareChunks.empty());
}

// The master filter's capture modes start on such a fresh profile: the unit's settings, 10 s, -36 dB.
TEST (profileResets, theMasterFiltersCaptureModesStartOnFreshProfiles)
{
    auto circuit = std::make_unique<tmx_profiler_v2<float>> ("tmx_profiler_v2", 1, juce::ValueTree ("parameters"),
                                                              nullptr, nullptr);
    circuit->declareParameters();
    // Set before the modes are switched, since the fresh profiles are expected to carry this rate.
    circuit->sampleRate = 48000.0;
    // Mode 0 captures into the source slot and mode 2 into the target slot; both are expected to
    // have the same gate, length and settings.
    for (const int mode : { 0, 2 })
    {
        circuit->setMode (mode, true, false);
        const auto& p = mode == 0 ? circuit->matcher->source : circuit->matcher->target;
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->settingsName, "tmx2_rack");
        EXPECT_EQ (p->recordSeconds, 10.0);
        EXPECT_NEAR (p->chunkGate, 0.015623721982074816, 1e-15);
        EXPECT_EQ (p->sampleRate, 48000.0);
        EXPECT_TRUE (p->chunks.empty());
    }
}
} // namespace
} // namespace tubeforge::tonematch
