// Independent netlist stages of a module are analysed side by side during its update passes, and the result is the
// serial one to the bit: a module with four tube stages on one input, loaded and re-prepared with the passes run
// serially and in parallel, renders identical output; and so do factory amplifiers whose phase splitter and power
// stage build their transfer curves side by side (the power stage reading the splitter's output impedance, the
// splitter its feedback through the power stage; the splitter reading the tone stack through a gain, beside the
// preamp's stages), and factory amplifiers whose stages sweep their curves on the
// supply's sag beside their nominal ones; and a factory amplifier whose phase splitter is slow to solve from scratch,
// so that its sweeps send the commands they will or may send later to free copies of the simulator and take their
// results when they come to them, and starts its later commands from solutions it found already. Run under
// ThreadSanitizer by scripts/tsan.

#include "circuits/spice/netlist/runcache.h"
#include "circuits/spice/simulator/simulator.h"
#include "tests/engine/amplifierrig.h"
#include "tests/engine/enginefixture.h"
#include "tests/engine/everythingafresh.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace tubeforge::test
{
namespace
{
inline const char* const tubeBranchesUuid = "7e57000000000000000000000000000d"; // in -> four tube stages -> sum -> out
// in -> tube stage -> tube stage -> gain -> tube stage -> gain -> out
inline const char* const tubeChainUuid = "7e57000000000000000000000000000f";

// Loads the module, renders a loud and a quiet sine, re-prepares at another rate and a pot change and renders again.
std::vector<float> renderTubeBranches (bool parallel)
{
    jcModule::setParallelAnalyses (parallel);
    std::vector<float> rendered;
    {
        engineWorld w;
        auto* module = w.insert (tubeBranchesUuid);
        EXPECT_NE (module, nullptr);
        if (module == nullptr)
            return rendered;
        auto render = [&] (float level) {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            for (int block = 0; block < 4; ++block)
            {
                for (int i = 0; i < 512; ++i)
                    for (int c = 0; c < 2; ++c)
                        buffer.setSample (c, i, level * (float) std::sin (0.0654 * (block * 512 + i)));
                w.processor->processBlock (buffer, midi);
                rendered.insert (rendered.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
            }
        };
        render (0.5f);
        render (0.01f);
        w.processor->prepareToPlay (44100.0, 512);
        module = w.engine->getModuleAt (0, 0, 0);
        EXPECT_NE (module, nullptr);
        if (module == nullptr)
            return rendered;
        module->setParameterByAlias ("Drive", 0.8, false);
        module->reset();
        render (0.5f);
    }
    jcModule::setParallelAnalyses (true);
    return rendered;
}

TEST (parallelAnalyses, independentStagesGiveTheSerialOutputToTheBit)
{
    // Both renders run every analysis on the simulator: the second would otherwise take the first one's runs.
    spice_run_cache::shared().setEnabled (false);
    const auto serial = renderTubeBranches (false);
    ASSERT_EQ (serial.size(), (size_t) 12 * 512);
    double energy = 0.0;
    for (float v : serial)
    {
        ASSERT_TRUE (std::isfinite (v));
        energy += (double) v * v;
    }
    EXPECT_GT (energy, 1e-6) << "the stages pass the signal";
    // On a busy machine one thread may finish its stage before another starts, and both then take the same copy;
    // the render is repeated (each one compared) until the stages have run side by side.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const auto parallel = renderTubeBranches (true);
        ASSERT_EQ (parallel.size(), serial.size());
        size_t differing = 0;
        for (size_t i = 0; i < serial.size(); ++i)
            differing += std::memcmp (&serial[i], &parallel[i], sizeof (float)) != 0 ? 1 : 0;
        EXPECT_EQ (differing, 0u) << "render " << attempt + 1;
        if (spiceLoadedInstances() >= 2)
            break;
    }
    spice_run_cache::shared().setEnabled (true);
    EXPECT_GE (spiceLoadedInstances(), 2) << "the four stages ran on more than one simulator copy";
}

// A circuit whose analyses read, through an input, answers its source's own analyses of the pass may still change
// (a digital stage with passes of its own reads whatever its source stored last) never analyses beside that source
// or anything before it: it would read what they are writing (a data race), however the passes settle afterwards.
// Stages that read only settled answers (each other's output impedances once they are stored, the module input) do
// analyse side by side, in a row as on one input.
struct batchCase
{
    const char* name;
    const char* uuid;
    bool factory;     // a factory module, else a test module
    int widestBatch;  // the most circuits that analyse side by side in one batch of the curves' and rebuilding passes
};

class analysisBatches : public ::testing::TestWithParam<batchCase>
{
};

TEST_P (analysisBatches, keepACircuitFromTheSourcesItReadsUnsettled)
{
    everythingAfresh afresh;
    besideWork::setThreadLimit (0);  // no sweeps beside: only the passes' own threads
    // The passes that read through the inputs: the transfer curves' (3) and the rebuilding one (4). (The operating
    // points' pass reads nothing through them.)
    constexpr int passes[] = { 3, 4 };
    for (const int pass : passes)
        jcModule::takeWidestAnalysisBatch (pass);
    if (GetParam().factory)
    {
        amplifierRun run (GetParam().uuid);
        EXPECT_NE (run.module, nullptr);
    }
    else
    {
        engineWorld w;
        EXPECT_NE (w.insert (GetParam().uuid), nullptr);
    }
    for (const int pass : passes)
        EXPECT_EQ (jcModule::takeWidestAnalysisBatch (pass), GetParam().widestBatch) << "pass " << pass;
}

const batchCase batchCases[] = {
    { "fourStagesOnOneInput", tubeBranchesUuid, false, 4 },
    { "threeStagesInARow", tubeChainUuid, false, 3 },
    // Its op-amp stage, then the diode clipper and the volume, digital stages that read their sources' stored
    // state: each analyses alone.
    { "ratchetDistortion", "c5904c62cc2340399c987f1d587c9917", true, 1 },
};

INSTANTIATE_TEST_SUITE_P (modules, analysisBatches, ::testing::ValuesIn (batchCases),
                          [] (const ::testing::TestParamInfo<batchCase>& info) { return info.param.name; });

// A factory amplifier loaded, a loud and a quiet sine played through it, re-prepared at another rate and played again.
std::vector<float> renderAmplifier (const char* uuid, bool parallel)
{
    jcModule::setParallelAnalyses (parallel);
    std::vector<float> rendered;
    {
        amplifierRun run (uuid);
        EXPECT_NE (run.module, nullptr);
        auto render = [&] (float level) {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            for (int n = 0; n < 4; ++n)
            {
                for (int i = 0; i < 512; ++i)
                    for (int c = 0; c < 2; ++c)
                        buffer.setSample (c, i, level * (float) std::sin (0.0654 * (n * 512 + i)));
                run.processor->processBlock (buffer, midi);
                rendered.insert (rendered.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 512);
            }
        };
        render (0.3f);
        render (0.01f);
        run.processor->prepareToPlay (44100.0, 512);
        render (0.3f);
    }
    jcModule::setParallelAnalyses (true);
    return rendered;
}

// The other render plays the serial one to the bit (and the amplifier passes the signal).
void expectTheSerialRender (const std::vector<float>& serial, const std::vector<float>& other, const char* what)
{
    ASSERT_EQ (serial.size(), (size_t) 12 * 512);
    ASSERT_EQ (other.size(), serial.size());
    double energy = 0.0;
    size_t differing = 0;
    for (size_t i = 0; i < serial.size(); ++i)
    {
        energy += (double) serial[i] * serial[i];
        differing += std::memcmp (&serial[i], &other[i], sizeof (float)) != 0 ? 1 : 0;
    }
    EXPECT_GT (energy, 1e-6) << "the amplifier passes the signal";
    EXPECT_EQ (differing, 0u) << "samples of " << what << " that differ from the serial one";
}

// The module uuids of the amplifiers the tests below load more than once.
constexpr const char* utility80 = "271e2fcd817d4f79a840928110ef7bf2";
constexpr const char* quillAc30 = "a95a9bbf3008438eae72276462a3bed5";

struct amplifierCase
{
    const char* name;
    const char* uuid;
};

class parallelAmplifierAnalyses : public ::testing::TestWithParam<amplifierCase>
{
};

TEST_P (parallelAmplifierAnalyses, splitterBesidePowerStageGivesTheSerialOutputToTheBit)
{
    spice_run_cache::shared().setEnabled (false);
    const auto serial = renderAmplifier (GetParam().uuid, false);
    const auto parallel = renderAmplifier (GetParam().uuid, true);
    spice_run_cache::shared().setEnabled (true);
    expectTheSerialRender (serial, parallel, "the parallel render");
}

const amplifierCase amplifierCases[] = {
    { "Utility80", utility80 },  // the feedback into the splitter's tail
    { "QuillAC30", quillAc30 },  // the feedback into the splitter's second grid
    { "KelmarM36", "6b3e0c1d9a5f4e27b8c4d2a1f0e9c836" },
    // Gains between its stages (a digital circuit's empty passes join the batch): its splitter reads the tone stack
    // through one and builds its curves beside the preamp's stages, with the power stage and the supply.
    { "AshgroveDual", "13aed5eb3a05447aab83d9cd4ce7094d" },
};

INSTANTIATE_TEST_SUITE_P (factoryAmplifiers, parallelAmplifierAnalyses, ::testing::ValuesIn (amplifierCases),
                          [] (const ::testing::TestParamInfo<amplifierCase>& info) { return info.param.name; });

// Renders the amplifier afresh with no thread beside (every analysis in turn), then `attempts` times with the threads
// beside (which of them find a copy free depends on the machine's load), and up to ten times more while `moreWanted`
// says so, each render compared to the bit with the first.
void expectTheInTurnRenderWithThreadsBeside (const char* uuid, int attempts, const char* what,
                                             const std::function<bool()>& moreWanted = {})
{
    everythingAfresh afresh;
    besideWork::setThreadLimit (0);
    const auto inTurn = renderAmplifier (uuid, true);
    besideWork::setThreadLimit (afresh.defaultThreads);
    for (int attempt = 0; attempt < attempts || (attempt < attempts + 10 && moreWanted && moreWanted()); ++attempt)
        expectTheSerialRender (inTurn, renderAmplifier (uuid, true), what);
}

// The amplifier's stages sweep their sagged curves beside their nominal ones (threads beside free),
// or each after the other (no thread beside): the same output to the bit.
class saggedSweepsBeside : public ::testing::TestWithParam<amplifierCase>
{
};

TEST_P (saggedSweepsBeside, giveTheSerialOutputToTheBit)
{
    expectTheInTurnRenderWithThreadsBeside (GetParam().uuid, 1, "the render with the sagged sweeps beside");
}

const amplifierCase saggingCases[] = {
    { "QuillAC30", quillAc30 },     // gain stages, splitter and push-pull power stage sag
    { "KelmarM36", "6b3e0c1d9a5f4e27b8c4d2a1f0e9c836" },
    { "Sundowner", "5262f89484c3486d92252039d5dc0ee5" },
    // push-pull power stages whose even sweeps are one command each: the sagged one beside the nominal one
    { "AshgroveDual", "13aed5eb3a05447aab83d9cd4ce7094d" },
    { "EmberTC30", "3337d7dda2694a6396563ee349eeee84" },
};

INSTANTIATE_TEST_SUITE_P (factoryAmplifiers, saggedSweepsBeside, ::testing::ValuesIn (saggingCases),
                          [] (const ::testing::TestParamInfo<amplifierCase>& info) { return info.param.name; });

// The Utility 80's splitter sweeps its curve with commands that each solve their first point from scratch, slowly:
// with threads beside, its sweeps send commands they will (or may) send later to free copies of the simulator, and
// take a copy's result when they send the same command. With no thread beside (nothing sent ahead) and with them,
// the amplifier plays the same output to the bit, and results were taken from the copies.
TEST (commandsSentAhead, giveTheSerialOutputToTheBit)
{
    everythingAfresh afresh;
    besideWork::setThreadLimit (0);
    const long takenBefore = spiceCommandsTakenAhead();
    const auto serial = renderAmplifier (utility80, true);
    EXPECT_EQ (spiceCommandsTakenAhead(), takenBefore) << "nothing is sent ahead without a thread beside";
    besideWork::setThreadLimit (afresh.defaultThreads);
    // Which commands find a copy free depends on the machine's load: the render is repeated, each one compared, until
    // a copy's result was taken (on a busy machine the copies may all be taken by the stages beside for a while).
    for (int attempt = 0; attempt < 4 || (attempt < 12 && spiceCommandsTakenAhead() == takenBefore); ++attempt)
    {
        const auto ahead = renderAmplifier (utility80, true);
        expectTheSerialRender (serial, ahead, "the render with commands sent ahead");
    }
    EXPECT_GT (spiceCommandsTakenAhead(), takenBefore) << "the splitter's sweeps took results from copies";
}

// The Utility 80's splitter is slow to solve from scratch, so its sweeps start their later commands from solutions
// they found already. Which solution a command starts from follows from the points the run solved, wherever they
// were solved: the amplifier plays the same output to the bit loaded with everything in turn on one thread, with
// threads beside (commands sent ahead to copies, sweeps beside each other), and loaded again straight after another
// amplifier and after itself (so that the hints a thread keeps from its last runs differ).
struct loadOrder
{
    const char* name;
    const char* loadedBefore;  // the amplifier loaded first, on the same settings; null: none
    bool beside;               // threads beside the load's own
};

class startsFromSolutions : public ::testing::TestWithParam<loadOrder>
{
};

TEST_P (startsFromSolutions, giveTheOutputOfTheLoadInTurn)
{
    everythingAfresh afresh;
    besideWork::setThreadLimit (0);
    const long startedBefore = spiceCommandsStartedFromSolution();
    const auto inTurn = renderAmplifier (utility80, false);
    EXPECT_GT (spiceCommandsStartedFromSolution(), startedBefore) << "the splitter's commands started from solutions";
    besideWork::setThreadLimit (GetParam().beside ? afresh.defaultThreads : 0);
    // Which commands find a copy free depends on the machine's load: the render is repeated, each one compared.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        if (GetParam().loadedBefore != nullptr)
            renderAmplifier (GetParam().loadedBefore, true);
        const auto again = renderAmplifier (utility80, true);
        expectTheSerialRender (inTurn, again, GetParam().name);
    }
}

const loadOrder loadOrders[] = {
    { "withThreadsBeside", nullptr, true },
    { "afterAnotherAmplifier", quillAc30, true },
    { "afterItself", utility80, true },
    { "afterItselfInTurn", utility80, false },
};

INSTANTIATE_TEST_SUITE_P (utility80, startsFromSolutions, ::testing::ValuesIn (loadOrders),
                          [] (const ::testing::TestParamInfo<loadOrder>& info) { return info.param.name; });
} // namespace
} // namespace tubeforge::test
