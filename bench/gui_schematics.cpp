// The tweak page's costs on the factory data folder: reading and laying out a stage's schematic, building a circuit
// panel on a live stage (symbols from the work area's shared cache), and the trial analysis a component dialog runs
// on the message thread before the live circuit takes a new value.

#include "circuits/registry/registerall.h"
#include "circuits/spice/netlist/componentvalues.h"
#include "gui/tweak/circuitpanel.h"
#include "gui/tweak/valuetrial.h"
#include "platform/datafolder.h"
#include "storage/settings.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace
{
using namespace tubeforge;

// One stage type names both the schematic file that is parsed and the circuit that is created. The
// layout benchmark needs just the schematic text, while the other two build a factoryStage and
// work on its circuit. Setup stays outside the timed loops, and a missing schematic or circuit
// ends a benchmark with an error instead of a time.
const char* const stageType = "amp_8808_v1a";

struct factoryStage
{
    factoryStage()
    {
        // The order matters: the override comes before the data folder is initialised, and the
        // circuits are registered before one is created by its type name.
        dataFolderLocation::setOverride (dataFolderLocation::factory());
        resetDataFolderForTesting();
        initDataFolder();
        registerAllCircuits();
        circuit.reset (createFloatCircuit (stageType, 1, juce::ValueTree ("parameters"), nullptr, nullptr));
    }
    // The circuit member is destroyed after this body, so it is still alive while the override is
    // cleared.
    ~factoryStage()
    {
        dataFolderLocation::setOverride ({});
        resetDataFolderForTesting();
    }
    std::unique_ptr<II_circuit> circuit;
};

void readAndLayOutASchematic (benchmark::State& state)
{
    const auto text = dataFolderLocation::factory().getChildFile (juce::String ("gui/circuits/") + stageType + ".asc")
                          .loadFileAsString();
    // A file that can't be read also gives an empty string.
    if (text.isEmpty())
    {
        state.SkipWithError ("the factory data folder has no schematics (build factory_data first)");
        return;
    }
    for (auto _ : state)
    {
        auto read = readSchematic (text);
        // Every part gets the same 32 x 96 bounds, so no symbol has to be loaded for its size.
        benchmark::DoNotOptimize (layoutSchematic (read.parts, [] (const schematicpart&) { return juce::Rectangle<float> (0, 0, 32, 96); }));
    }
}
BENCHMARK (readAndLayOutASchematic)->Unit (benchmark::kMicrosecond);

void buildACircuitPanelOnALiveStage (benchmark::State& state)
{
    factoryStage stage;
    if (stage.circuit == nullptr)
    {
        state.SkipWithError ("no stage");
        return;
    }
    // Kept outside the loop, so only the first panel can meet an empty cache.
    symbolCache symbols;
    designatorCounters counters {};
    circuitPanelArguments arguments;
    arguments.symbols = &symbols;
    arguments.counters = &counters;
    for (auto _ : state)
    {
        // The panel dies at the end of each iteration, so its destruction is timed too.
        circuitpanel panel (stageType, stage.circuit.get(), arguments);
        benchmark::DoNotOptimize (panel.getParts().size());
    }
}
BENCHMARK (buildACircuitPanelOnALiveStage)->Unit (benchmark::kMicrosecond);

void trialAnalysisOfANewCathodeResistor (benchmark::State& state)
{
    factoryStage stage;
    if (stage.circuit == nullptr)
    {
        state.SkipWithError ("no stage");
        return;
    }
    // Decoded once; the loop changes only the index and keeps the other fields.
    auto fields = decodeResistorValue (stage.circuit->getParameter ("R3"));
    int step = 0;
    for (auto _ : state)
    {
        // Steps 0 to 9 give 10 to 19 and step 10 gives 10 again, so consecutive trials never ask
        // for the same index.
        fields.index = 10 + (step++ % 10);
        benchmark::DoNotOptimize (tryComponentValue (*stage.circuit, "R3", resistorParameterValue (fields)));
    }
}
BENCHMARK (trialAnalysisOfANewCathodeResistor)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
