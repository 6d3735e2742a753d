// The global negative feedback of the factory amplifiers (power stage "Feedback" -> gain -> splitter InB) at its full
// depth, with the master and the tone control of the loop at their ends: the splitter, the power stage and the
// feedback gain run oversampled as one group, so the loop closes within one sub-sample. The loop lowers the gain (it
// is negative), and after a loud tone the amplifier falls silent (it does not ring or oscillate).
// Full depth: the 8808's splitter holds its feedback network (the resonance pot, C3 into the tail), so the speaker
// voltage goes to InB as it is (gain 1). The AC30's splitter takes InB straight onto its second grid, with no divider
// (the amplifier it models has no global loop): its module plays 0.025, and the test holds twice that. From about
// 0.1 the loop rings with the cut at its end (the tone network's phase inside the loop): the circuit's limit, not the
// delay.
#include "tests/engine/amplifierrig.h"

#include <gtest/gtest.h>

#include <string>

namespace tubeforge
{
namespace
{
struct loopCase
{
    const char* amplifier;
    const char* control;  // the tone control inside the loop (presence, cut), 0 to 1
    double setting;
    double depth;         // the feedback gain
    const char* caseName;
};

class feedbackLoop : public ::testing::TestWithParam<loopCase>
{
};

struct loopRun
{
    double toneRms = 0.0, tailPeak = 0.0;
    bool finite = true;
};

// Plays 0.3 s of a 1 kHz sine at -18 dBFS, then 0.5 s of silence, with the feedback gain at `depth`.
loopRun play (const loopCase& c, double depth, double master)
{
    test::amplifierDataFolder();
    std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
    auto* engine = processor->getEngine();
    processor->setPlayConfigDetails (2, 2, test::rate, test::block);
    processor->prepareToPlay (test::rate, test::block);
    // The output well below the engine's limiter, which would hold the loud tone whatever the loop does.
    engine->paramToCore ("outputadjustdb", -18.0, true, true);
    auto* module = engine->insertModule (nullptr, getModuleUuidByName (c.amplifier), 0, 0, {}, {}, -1, false);
    loopRun r;
    if (module == nullptr)
    {
        r.finite = false;
        return r;
    }
    module->paramToCoreInternal ("fMaster", master, false);
    module->paramToCoreInternal (c.control, c.setting, false);
    engine->getParamThread().deliverQueued();
    int found = 0;
    for (auto* circuit : module->getCircuits())
        for (int i = 0; i < jcCircuitCommon::numPins; ++i)
        {
            II_circuit* source = nullptr;
            juce::String output;
            if (circuit->getTypeName() == "simplegain" && circuit->getInputSource (i, source, output) && output == "Feedback")
            {
                circuit->setParameter ("m_fGainCoeff", depth, false);
                ++found;
            }
        }
    EXPECT_EQ (1, found) << c.amplifier << ": one gain on the power stage's Feedback";
    juce::AudioBuffer<float> buffer (2, test::block);
    juce::MidiBuffer midi;
    double sum = 0.0;
    int counted = 0;
    long sample = 0;
    const long toneEnd = (long) (0.3 * test::rate), end = (long) (0.8 * test::rate), tailStart = (long) (0.6 * test::rate);
    while (sample < end)
    {
        const long first = sample;
        for (int i = 0; i < test::block; ++i, ++sample)
        {
            const auto x = sample < toneEnd ? (float) (0.127 * std::sin (2.0 * test::pi * 1000.0 * (double) sample / test::rate)) : 0.0f;
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        processor->processBlock (buffer, midi);
        for (int i = 0; i < test::block; ++i)
        {
            const double y = buffer.getSample (0, i);
            r.finite = r.finite && std::isfinite (y);
            const long at = first + i;
            if (at > toneEnd / 2 && at < toneEnd)
            {
                sum += y * y;
                ++counted;
            }
            if (at >= tailStart)
                r.tailPeak = std::max (r.tailPeak, std::abs (y));
        }
    }
    processor->releaseResources();
    r.toneRms = std::sqrt (sum / std::max (1, counted));
    return r;
}

TEST_P (feedbackLoop, atFullDepthLowersTheGainAndFallsSilentAfterALoudTone)
{
    const auto& c = GetParam();
    for (const double master : { 10.0, 100.0 })
    {
        const auto open = play (c, 0.0, master), closed = play (c, c.depth, master);
        std::cout << c.amplifier << ", " << c.control << " " << c.setting << ", master " << master << ": tone rms " << open.toneRms
                  << " without feedback, " << closed.toneRms << " at depth " << c.depth << "; peak 0.3 s after the tone "
                  << open.tailPeak << " and " << closed.tailPeak << "\n";
        ASSERT_TRUE (open.finite && closed.finite);
        EXPECT_GT (closed.toneRms, 0.0);
        // Below clipping the loop takes gain away; a power stage clipped hard (master 100) keeps its level.
        const double mostKept = master < 50.0 ? 0.9 : 1.01;
        EXPECT_LT (closed.toneRms, mostKept * open.toneRms) << "master " << master;
        // What is left 0.3 s after the tone (the last of the decay, the supply's ripple) is 40 dB below the tone; a loop
        // that rings or oscillates keeps tens of per cent of it.
        EXPECT_LT (closed.tailPeak, 0.01 * closed.toneRms) << "master " << master;
    }
}

const loopCase loopCases[] = {
    { "Korvane 8808", "fPresence", 0.0, 1.0, "korvane8808PresenceAt0" },
    { "Korvane 8808", "fPresence", 1.0, 1.0, "korvane8808PresenceAt1" },
    { "Quill AC30", "fCut", 0.0, 0.05, "quillAc30CutAt0" },
    { "Quill AC30", "fCut", 1.0, 0.05, "quillAc30CutAt1" },
    // The Ashgrove's loop runs at the module rate (one sample late), its splitter reading its tables through their
    // antiderivatives (half a sample more): its own depth of 0.1.
    { "Ashgrove Dual", "fPresence", 0.0, 0.1, "ashgroveDualPresenceAt0" },
    { "Ashgrove Dual", "fPresence", 1.0, 0.1, "ashgroveDualPresenceAt1" },
    // The M36's splitter takes the speaker voltage through its own feedback resistor (gain 1); its loop has no tone
    // control, the treble pot stands in as the control played.
    { "Kelmar M36", "fTreble", 0.0, 1.0, "kelmarM36TrebleAt0" },
    { "Kelmar M36", "fTreble", 1.0, 1.0, "kelmarM36TrebleAt1" },
};

INSTANTIATE_TEST_SUITE_P (factoryAmplifiers, feedbackLoop, ::testing::ValuesIn (loopCases),
                          [] (const ::testing::TestParamInfo<loopCase>& info) { return std::string (info.param.caseName); });
} // namespace
} // namespace tubeforge
