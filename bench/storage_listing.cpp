// The preset manager's listings: every bank of a data folder of 52 banks (one of them of 1511 presets, the others of
// 10), their presets and each preset's name, alone and while another program on the data folder holds the
// preset-storage lock (a process of the benchmark's own that takes it and keeps it). Reads never wait for the other
// program: the two figures stay close.

#include "platform/datafolder.h"
#include "storage/bankstore.h"
#include "storage/safefiles.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using namespace tubeforge;

const juce::File& benchFolder()
{
    static const juce::File folder = [] {
        const auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("tubeforge-bench-listing-" + juce::String ((int) getpid()));
        f.deleteRecursively();
        dataFolderLocation::setOverride (f);
        userBankFolder().createDirectory();
        for (int b = 0; b < 52; ++b)
        {
            const auto bank = userBankFolder().getChildFile ("e" + juce::String::toHexString (b).paddedLeft ('0', 31));
            bank.createDirectory();
            writeTreeFile (bank.getChildFile ("meta.vt"),
                           juce::ValueTree ("bank").setProperty ("name", "Bank " + juce::String (b), nullptr));
            const int presets = b == 0 ? 1511 : 10;
            for (int p = 0; p < presets; ++p)
            {
                const auto preset = bank.getChildFile ("p" + juce::String (p));
                preset.createDirectory();
                writeTreeFile (preset.getChildFile ("meta.vt"),
                               juce::ValueTree ("preset").setProperty ("name", "Preset " + juce::String (p), nullptr));
                preset.getChildFile ("preset.dat").replaceWithText ("stream " + juce::String (p));
            }
        }
        std::vector<bankentry> banks;
        listBanks (banks); // the order files are made by the first listing
        for (auto& bank : banks)
        {
            std::vector<presetentry> presets;
            bank.listPresets (presets);
        }
        std::atexit ([] { benchFolder().deleteRecursively(); });
        return f;
    }();
    return folder;
}

size_t listEverything()
{
    size_t seen = 0;
    std::vector<bankentry> banks;
    listBanks (banks);
    for (auto& bank : banks)
    {
        std::vector<presetentry> presets;
        bank.listPresets (presets);
        for (auto& preset : presets)
            seen += (size_t) preset.meta["name"].toString().length();
    }
    return seen;
}

// Another program on the data folder, at work for as long as the benchmark runs.
struct otherProgram
{
    otherProgram()
    {
        int ready[2];
        if (pipe (ready) != 0)
            return;
        pid = fork();
        if (pid == 0)
        {
            const storageScope sl (presetStorageLock());
            const char one = 1;
            (void) ! write (ready[1], &one, 1);
            for (;;)
                pause();
        }
        char got = 0;
        (void) ! read (ready[0], &got, 1);
        close (ready[0]);
        close (ready[1]);
    }
    ~otherProgram()
    {
        if (pid > 0)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }
    pid_t pid = -1;
};

void listingAlone (benchmark::State& state)
{
    benchFolder();
    for (auto _ : state)
        benchmark::DoNotOptimize (listEverything());
}
BENCHMARK (listingAlone)->Unit (benchmark::kMillisecond);

void listingWhileAnotherProgramHoldsTheLock (benchmark::State& state)
{
    benchFolder();
    otherProgram other;
    for (auto _ : state)
        benchmark::DoNotOptimize (listEverything());
}
BENCHMARK (listingWhileAnotherProgramHoldsTheLock)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
