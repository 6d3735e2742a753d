// Independent netlist stages of a module are analysed side by side during its update passes, and the result is the
// serial one to the bit: a module with four tube stages on one input, loaded and re-prepared with the passes run
// serially and in parallel, renders identical output. Run under ThreadSanitizer by scripts/tsan.

#include "circuits/spice/netlist/runcache.h"
#include "circuits/spice/simulator/simulator.h"
#include "tests/engine/enginefixture.h"

#include <cmath>
#include <cstring>

namespace tubeforge::test
{
namespace
{
inline const char* const tubeBranchesUuid = "7e57000000000000000000000000000d"; // in -> four tube stages -> sum -> out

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
} // namespace
} // namespace tubeforge::test
