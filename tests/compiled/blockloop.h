#pragma once
// A circuit that runs whole blocks, run as its module runs it: through the module's loop (runStepTable), a step
// ahead of it setting its input and a step after it taking its output, sample by sample.

#include "framework/circuit.h"
#include "framework/steptable.h"

namespace tubeforge::test
{
struct blockLoop
{
    II_circuit& circuit;
    blockRunner runner;
    const float (*input)[2] = nullptr;
    float (*output)[2] = nullptr;
    int fed = 0, taken = 0;

    explicit blockLoop (II_circuit& c) : circuit (c), runner (c.getBlockRunner()) {}

    // n samples (input pairs in, output pairs out) through the circuit.
    void run (const float (*in)[2], float (*out)[2], int n, bool mono)
    {
        input = in;
        output = out;
        stepEntry table[3];
        table[2].mono = table[2].stereo = { this, &feed };
        table[1].mono = circuit.getProcessFunction (true);
        table[1].stereo = circuit.getProcessFunction (false);
        table[0].mono = table[0].stereo = { this, &take };
        const int runnerStep = 1;
        fed = taken = 0;
        runStepTable (table, 3, &runnerStep, &runner, runner.isNull() ? 0 : 1, n, mono);
    }

    static void feed (void* object)
    {
        auto& l = *static_cast<blockLoop*> (object);
        l.circuit.getInputPin (0)->zero = { l.input[l.fed][0], l.input[l.fed][1] };
        ++l.fed;
    }
    static void take (void* object)
    {
        auto& l = *static_cast<blockLoop*> (object);
        const auto& value = l.circuit.getOutputPin (0)->value;
        l.output[l.taken][0] = value.left;
        l.output[l.taken][1] = value.right;
        ++l.taken;
    }
};
} // namespace tubeforge::test
