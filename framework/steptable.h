#pragma once
// A module's step table (its circuits' kernels in running order) and the loop that runs it over a stretch of
// samples. The module runs it; so do the measurements and tests of circuits that run whole blocks, through exactly
// this loop.

#include "framework/pins.h"
#include "framework/processfunction.h"

#include <array>

namespace tubeforge
{
class II_circuit;

// One entry of a module's step table.
struct stepEntry
{
    processFunction mono;
    processFunction stereo;
    II_circuit* circuit = nullptr;
    resetFunction resetNonFinite;  // handed out with the circuit's kernel; null for circuits that need none
};

// What a table whose block runners do not cut it in one place hands across them. A table may run a step that a
// runner does not depend on ahead of it though the step comes after the runner within a sample, and a step that
// depends on a runner after it: each stretch then holds its steps in their order within a sample, and the values a
// stretch writes and a later one reads pass between them per sample, through steps of their own in the table:
// - a kept value: a step right after its writer keeps each sample's value (slot 0 holds the value from before the
//   span, slot s + 1 sample s's);
// - a restored value: at its writer's place in a later stretch a step puts the sample's value back into the pin,
//   so that the readers before that place read the sample before's, those after it this sample's, as sample by
//   sample (the stretch starts with the value from before the span in the pin);
// - a collected value: a runner whose input is written after the runner's place within a sample reads it a sample
//   late: at that place in the stretch ahead of it a step copies the input, which the runner's block reads.
// A table with kept values runs its spans `span` samples at a time. Made with the table; nothing here allocates.
struct keptValues
{
    static constexpr int most = 8;
    static constexpr int span = 256;

    struct kept
    {
        pinValue* pin = nullptr;
        int cursor = 0;
        std::array<pinValue, span + 1> slots {};
    };
    struct restored
    {
        kept* value = nullptr;
        int stretch = 0;  // 0 ahead of the first runner, k between runner k - 1 and runner k
        int cursor = 0;
    };
    struct collected
    {
        const pinValue* from = nullptr;
        pinValue value {};
    };
    std::array<kept, most> keptOnes {};
    int keptCount = 0;
    std::array<restored, 2 * most> restoredOnes {};
    int restoredCount = 0;
    std::array<collected, most> collectedOnes {};
    int collectedCount = 0;

    void clear() noexcept { keptCount = restoredCount = collectedCount = 0; }
    // The steps of the table that keep, restore and collect a value.
    static processFunction keepStep (kept& value) noexcept;
    static processFunction restoreStep (restored& value) noexcept;
    static processFunction collectStep (collected& value) noexcept;
};

// Runs the table's `count` steps over `samples` samples, sample by sample, the highest index first. A circuit that
// runs whole blocks (runnerSteps: its index, highest first; runners: its runner; runnerCount of them) splits the
// table: the steps above it run over the block with its input value copied into the block after each sample, then
// its block runs, then the steps below it run with its output pair copied into its output before each sample. Its
// own step never runs. Spans longer than a block runner takes are run a block at a time. values: what the table's
// steps keep and restore across its runners (see keptValues; null: nothing).
void runStepTable (const stepEntry* table, int count, const int* runnerSteps, const blockRunner* runners,
                   int runnerCount, int samples, bool mono, keptValues* values = nullptr) noexcept;
} // namespace tubeforge
