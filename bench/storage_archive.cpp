// Packed archives: opening, the digest check over the whole body, and reading entries, plain and enciphered.

#include "storage/archive.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace tubeforge;

// A module-sized archive: `megabytes` of plain image data in 64 entries plus one enciphered 1 MB panel file.
juce::File makeArchive (int megabytes)
{
    auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("tubeforge-bench-" + juce::String (megabytes) + ".sa");
    if (file.existsAsFile())
        return file;
    jSimpleArchiveCreate writer (file.getFullPathName());
    juce::Random random (1);
    for (int i = 0; i < 64; ++i)
    {
        juce::MemoryBlock block ((size_t) megabytes * 1024 * 1024 / 64);
        random.fillBitsRandomly (block.getData(), block.getSize());
        writer.add ("images/image" + juce::String (i) + ".png", std::move (block));
    }
    juce::MemoryBlock panel (1024 * 1024);
    random.fillBitsRandomly (panel.getData(), panel.getSize());
    writer.add ("gui_rack.xml", std::move (panel));
    writer.write();
    return file;
}

void openArchive (benchmark::State& state)
{
    const auto file = makeArchive ((int) state.range (0));
    for (auto _ : state)
    {
        jSimpleArchive archive;
        archive.open (file.getFullPathName());
        benchmark::DoNotOptimize (archive.isValid());
    }
    state.SetBytesProcessed ((int64_t) state.iterations() * file.getSize());
}
BENCHMARK (openArchive)->Arg (4)->Arg (32)->Unit (benchmark::kMillisecond);

// The digest over the whole body, which the first opening of a file in a process computes (later openings of the
// unchanged file skip it, as openArchive shows).
void digestOfBody (benchmark::State& state)
{
    const auto file = makeArchive ((int) state.range (0));
    jSimpleArchive archive;
    archive.open (file.getFullPathName());
    juce::uint8 digest[16];
    for (auto _ : state)
        benchmark::DoNotOptimize (archive.computeMd5 (digest, archiveformat::headerBlockSize));
    state.SetBytesProcessed ((int64_t) state.iterations() * file.getSize());
}
BENCHMARK (digestOfBody)->Arg (4)->Arg (32)->Unit (benchmark::kMillisecond);

void readEntry (benchmark::State& state)
{
    const auto file = makeArchive (32);
    jSimpleArchive archive;
    archive.open (file.getFullPathName());
    const juce::String name = state.range (0) != 0 ? "gui_rack.xml" : "images/image3.png";
    size_t bytes = 0;
    for (auto _ : state)
    {
        juce::MemoryBlock block;
        archive.readMemoryBlock (name, block);
        bytes = block.getSize();
        benchmark::DoNotOptimize (block.getData());
    }
    state.SetBytesProcessed ((int64_t) (state.iterations() * bytes));
    state.SetLabel (state.range (0) != 0 ? "enciphered" : "plain");
}
BENCHMARK (readEntry)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
