// The preset manager's list on a data folder of 20 banks of 25 presets: building the whole list (opening the
// manager, every bank folded), unfolding one bank (25 rows rebuilt), and a search that unfolds every bank with its
// hits.

#include "gui/presets/bankpanel.h"
#include "gui/presets/banklist.h"
#include "gui/presets/bankstrip.h"
#include "platform/datafolder.h"
#include "storage/bankstore.h"
#include "bench/silentnotifier.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
using namespace tubeforge;

// The benchmarks here share one temporary data folder, filled on first use, so writing its 20 x 25
// = 500 presets stays outside the timed loops. Each benchmark calls folder() before it makes a
// list, then works on the real list component without a window. The main function starts JUCE and
// installs a silent notifier before a benchmark can run.
constexpr int bankCount = 20, presetsPerBank = 25;

struct presetFolder
{
    juce::TemporaryFile holder;
    // Initialised from holder, so holder must stay declared above it.
    juce::File data = holder.getFile();
    juce::StringArray banks;

    presetFolder()
    {
        data.getChildFile ("presets").createDirectory();
        // The override must be in place before the first bank is created.
        dataFolderLocation::setOverride (data);
        juce::MemoryBlock state ("preset", 6);
        for (int b = 0; b < bankCount; ++b)
        {
            const auto bank = createBank ("Bank " + juce::String (b));
            banks.add (bank);
            for (int p = 0; p < presetsPerBank; ++p)
                savePresetFolder (bank, juce::Uuid().toString(), "Preset " + juce::String (b) + "." + juce::String (p), state, {});
        }
    }
    ~presetFolder()
    {
        // Cleared first, so the override never points at a deleted folder.
        dataFolderLocation::setOverride ({});
        data.deleteRecursively();
    }
};

presetFolder& folder()
{
    static presetFolder f;
    return f;
}

std::unique_ptr<bankbackgroundpanelPRESETS> makeList()
{
    return std::make_unique<bankbackgroundpanelPRESETS> (nullptr, nullptr, nullptr, 548, 600, false, juce::String(),
                                                         juce::String(), false);
}

void openList (benchmark::State& state)
{
    folder();
    for (auto _ : state)
    {
        // Made afresh each time, so construction and destruction count too.
        auto list = makeList();
        list->rebuildBanks ({});
        benchmark::DoNotOptimize (list->getHeight());
    }
}
BENCHMARK (openList)->Unit (benchmark::kMillisecond);

void unfoldBank (benchmark::State& state)
{
    folder();
    auto list = makeList();
    list->rebuildBanks ({});
    auto* panel = list->findBankPanel (folder().banks[0]);
    // Alternates 1, 0, 1 and so on, so the reported time is the mean over both messages.
    int value = 1;
    for (auto _ : state)
    {
        panel->getBankStrip()->say ("jControl", "unfold", value);
        value = 1 - value;
        benchmark::DoNotOptimize (panel->getHeight());
    }
}
BENCHMARK (unfoldBank)->Unit (benchmark::kMillisecond);

void searchAllBanks (benchmark::State& state)
{
    folder();
    auto list = makeList();
    list->rebuildBanks ({});
    int round = 0;
    for (auto _ : state)
    {
        // Runs from "1" to "9" and round again, so no search repeats the one before it; "7" occurs
        // in "Preset 3.7" and "Preset 3.17".
        list->say ("searchfilter", juce::String ((round++ % 9) + 1)); // hits in every bank
        benchmark::DoNotOptimize (list->getHeight());
    }
}
BENCHMARK (searchAllBanks)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    tubeforge::bench::silentNotifier quiet;
    // Declared after quiet, so it is destroyed while quiet still exists.
    tubeforge::scopedNotifier scope (quiet);
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
