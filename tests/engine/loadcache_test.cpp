// A factory amplifier loaded from a preset with its analyses taken from the run cache plays and saves exactly as one
// analysed afresh: the same preset loaded with the cache off, into an empty cache and again (every run then kept)
// renders the same samples to the bit and saves the same state; the second load runs the simulator not once, and a
// pot turned afterwards analyses again and still plays as without the cache. Likewise a load whose stages analyse
// side by side (their supply's voltage and their sources' impedances settled) plays and saves as a serial one.

#include "circuits/spice/netlist/runcache.h"
#include "circuits/spice/simulator/simulator.h"
#include "tests/engine/amplifierrig.h"
#include "tests/engine/loudsine.h"

namespace tubeforge::test
{
namespace
{
struct loaded
{
    std::vector<float> rendered;
    juce::MemoryBlock saved;
    spice_run_cache::statistics afterLoad, afterTurn;  // the cache's counts
};

// Loads the preset into a fresh processor, renders a loud sine, turns its treble pot to a quarter and renders
// again; what came out, the state saved after the load and the cache's counts after the load and after the turn.
loaded loadAndPlay (const juce::MemoryBlock& preset)
{
    loaded result;
    std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
    processor->prepareToPlay (rate, 512);
    auto* engine = processor->getEngine();
    EXPECT_TRUE (engine->setPresetToEngine (preset, false));
    engine->getParamThread().drainQueue();
    result.afterLoad = spice_run_cache::shared().getStatistics();
    processor->getStateInformation (result.saved);
    auto render = [&] { renderLoudSine (*processor, rate, result.rendered); };
    render();
    auto* module = engine->getModuleAt (0, 0, 0);
    EXPECT_NE (module, nullptr);
    if (module != nullptr)
        module->setParameterByAlias ("fTreble", 0.25, false);
    engine->getParamThread().drainQueue();
    result.afterTurn = spice_run_cache::shared().getStatistics();
    render();
    return result;
}

class LoadFromCache : public ::testing::TestWithParam<const char*>
{
};

TEST_P (LoadFromCache, playsAndSavesAsAFreshAnalysis)
{
    auto& cache = spice_run_cache::shared();
    juce::MemoryBlock preset;
    {
        amplifierRun source (GetParam());
        ASSERT_NE (source.module, nullptr);
        source.processor->getStateInformation (preset);
    }
    cache.setEnabled (false);
    const auto fresh = loadAndPlay (preset);
    cache.setEnabled (true);
    cache.clear();
    const auto filling = loadAndPlay (preset);
    EXPECT_GT (filling.afterLoad.misses, 0u);
    EXPECT_GT (filling.afterTurn.misses, filling.afterLoad.misses) << "the pot turned after the load analyses again";
    const auto kept = loadAndPlay (preset);
    EXPECT_EQ (filling.afterTurn.misses, kept.afterLoad.misses) << "the second load finds every run in the cache";
    EXPECT_GT (kept.afterLoad.hits, filling.afterTurn.hits);

    expectPlayedTheSine (fresh.rendered);
    EXPECT_EQ (0u, differingSamples (fresh.rendered, filling.rendered));
    EXPECT_EQ (0u, differingSamples (fresh.rendered, kept.rendered));
    EXPECT_TRUE (fresh.saved == filling.saved);
    EXPECT_TRUE (fresh.saved == kept.saved);
}

TEST_P (LoadFromCache, analysedSideBySidePlaysAndSavesAsSerially)
{
    juce::MemoryBlock preset;
    {
        amplifierRun source (GetParam());
        ASSERT_NE (source.module, nullptr);
        source.processor->getStateInformation (preset);
    }
    // Every analysis on the simulator, so that the parallel load runs them on several copies.
    spice_run_cache::shared().setEnabled (false);
    jcModule::setParallelAnalyses (false);
    const auto serial = loadAndPlay (preset);
    jcModule::setParallelAnalyses (true);
    ASSERT_EQ (serial.rendered.size(), (size_t) 24 * 512);
    // On a busy machine one thread may finish its stage before another starts, and both then take the same copy;
    // the load is repeated (each one compared) until its stages have run side by side.
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const auto parallel = loadAndPlay (preset);
        EXPECT_EQ (0u, differingSamples (serial.rendered, parallel.rendered)) << "load " << attempt + 1;
        EXPECT_TRUE (serial.saved == parallel.saved) << "load " << attempt + 1;
        if (spiceLoadedInstances() >= 2)
            break;
    }
    spice_run_cache::shared().setEnabled (true);
    EXPECT_GE (spiceLoadedInstances(), 2) << "the stages ran on more than one simulator copy";
}

INSTANTIATE_TEST_SUITE_P (factoryAmplifiers, LoadFromCache,
                          ::testing::Values ("Korvane 8808", "Quill AC30", "Ashgrove Dual", "Kelmar M36",
                                            "Ember TC30", "Utility 80",
                                            "Sundowner",
                                            "Korvane Parlour 40",
                                            "Korvane Ironhill II"),
                          [] (const auto& info) { return juce::String (info.param).removeCharacters (" ").toStdString(); });
} // namespace
} // namespace tubeforge::test
