// The rack editor: the time to open it on a processor with the factory default preset (construction, the module
// panels built from their panel files, and the first paint), and the time to switch between two presets while it is
// open (each state applied, the rack laid out again and painted). Runs under an X server (xvfb-run -a).

#include "bench/silentnotifier.h"
#include "engine/engine.h"
#include "gui/editor/enginegui.h"
#include "hosts/plugin/processor.h"
#include "storage/catalogue.h"

#include "bench/guibenchmain.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
using namespace tubeforge;

std::unique_ptr<jAudioProcessor> preparedWithDefaultPreset()
{
    std::unique_ptr<jAudioProcessor> processor (tubeforge::createPluginFilter());
    processor->startWithDefaultPreset();
    processor->prepareToPlay (48000.0, 512);
    return processor;
}

void editorOpenWithDefaultPreset (benchmark::State& state)
{
    bench::silentNotifier quiet;
    auto processor = preparedWithDefaultPreset();
    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        auto* previous = jNotifier::install (&quiet);
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
        benchmark::DoNotOptimize (image.getWidth());
        editor.reset();
        jNotifier::install (previous);
    }
    state.counters["modules"] = processor->getEngine()->getNumModules (0, 1);
}
BENCHMARK (editorOpenWithDefaultPreset)->Unit (benchmark::kMillisecond);

void presetSwitchWithEditorOpen (benchmark::State& state)
{
    bench::silentNotifier quiet;
    auto processor = preparedWithDefaultPreset();
    juce::MemoryBlock first, second;
    processor->getStateInformation (first);
    {
        // The second preset: the default rig with a pedal in front and without its first rack unit.
        auto* engine = processor->getEngine();
        engine->insertModule (getModuleUuidByName ("Tallow Overdrive"), 0, 0, {}, {}, -1, false);
        engine->deleteModule (engine->getModuleAt (0, 1, 0), false);
        processor->getStateInformation (second);
        processor->setStateInformation (first.getData(), (int) first.getSize());
    }
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
    auto* previous = jNotifier::install (&quiet);
    bool flip = false;
    for (auto _ : state)
    {
        const auto& next = flip ? first : second;
        flip = ! flip;
        processor->setStateInformation (next.getData(), (int) next.getSize());
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
        benchmark::DoNotOptimize (image.getWidth());
    }
    editor.reset();
    jNotifier::install (previous);
}
BENCHMARK (presetSwitchWithEditorOpen)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    return tubeforge::bench::runGuiBenchmarks (argc, argv);
}
