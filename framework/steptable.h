#pragma once
// A module's step table (its circuits' kernels in running order) and the loop that runs it over a stretch of
// samples. The module runs it; so do the measurements and tests of circuits that run whole blocks, through exactly
// this loop.

#include "framework/processfunction.h"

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

// Runs the table's `count` steps over `samples` samples, sample by sample, the highest index first. A circuit that
// runs whole blocks (runnerSteps: its index, highest first; runners: its runner; runnerCount of them) splits the
// table: the steps above it run over the block with its input value copied into the block after each sample, then
// its block runs, then the steps below it run with its output pair copied into its output before each sample. Its
// own step never runs. Spans longer than a block runner takes are run a block at a time.
void runStepTable (const stepEntry* table, int count, const int* runnerSteps, const blockRunner* runners,
                   int runnerCount, int samples, bool mono) noexcept;
} // namespace tubeforge
