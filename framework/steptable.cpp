/*
 * Runs a module's steps sample by sample, highest index first, and cuts the table into stretches
 * at the circuits that work on whole blocks. runStepTable opens a runner, runs the stretch ahead
 * of it while that stretch fills the runner's input, calls the runner, then lets the next stretch
 * play the output back one pair per sample. Pins carry values between steps, while the slots in
 * keptValues carry them from one stretch to a later one. The cursors into those slots are right
 * only because runStepTable resets them before the steps that advance them.
 */
#include "framework/steptable.h"

#include "framework/pins.h"
#include "framework/signallevels.h"

#include <algorithm>

namespace tubeforge
{
namespace
{
// Index `from` is excluded and `to` included, so equal bounds run nothing. Mono is a template
// argument so that the choice is not made again at each step.
template <bool Mono>
void runSteps (const stepEntry* table, int from, int to, int samples) noexcept
{
    for (int s = 0; s < samples; ++s)
        for (int i = from; --i >= to;)
        {
            if constexpr (Mono)
                table[i].mono();
            else
                table[i].stereo();
        }
}

// Steps from-1 down to `to`, per sample: first the pair the block circuit above produced into its output (Out),
// last the input value of the block circuit below into its block (In), published every group.
template <bool Mono, bool Out, bool In>
void runStretch (const stepEntry* table, int from, int to, int samples, const blockPairs* above,
                 const blockPairs* below) noexcept
{
    const float (*produced)[2] = Out ? above->output : nullptr;
    pinValue* sink = Out ? above->sink : nullptr;
    const bool bounded = Out && above->bounded;
    float (*block)[2] = In ? below->input : nullptr;
    const pinValue* source = In ? below->source : nullptr;
    unsigned* published = In ? below->published : nullptr;
    // With first 4 and group 8 the counter is set at 4, 12, 20 and so on. When nothing is to be
    // published the mark is samples + 1, which s + 1 never reaches, so a null counter is never
    // written.
    const bool publishes = In && published != nullptr && below->first > 0 && below->group > 0;
    const int group = publishes ? below->group : samples + 1;
    int nextPublished = publishes ? below->first : samples + 1;
    for (int s = 0; s < samples; ++s)
    {
        if constexpr (Out)
        {
            // A block circuit runs a program of the module's own in a process of its own: what it hands back is
            // held within the levels a signal keeps to.
            sink->left = bounded ? boundedSignal (produced[s][0]) : produced[s][0];
            sink->right = bounded ? boundedSignal (produced[s][1]) : produced[s][1];
        }
        for (int i = from; --i >= to;)
        {
            if constexpr (Mono)
                table[i].mono();
            else
                table[i].stereo();
        }
        if constexpr (In)
        {
            block[s][0] = source->left;
            block[s][1] = source->right;
            if (s + 1 == nextPublished)
            {
                // Release order makes the pairs written so far visible to a reader that loads this
                // count with acquire. A tail shorter than a group gets no store here.
                __atomic_store_n (published, (unsigned) (s + 1), __ATOMIC_RELEASE);
                nextPublished += group;
            }
        }
    }
}

// Turns the run-time flags into template arguments ahead of the sample loop. above may be null
// when out is false, and below when in is false, since those variants do not read them.
template <bool Mono>
void runStretch (bool out, bool in, const stepEntry* table, int from, int to, int samples, const blockPairs* above,
                 const blockPairs* below) noexcept
{
    if (out && in)
        runStretch<Mono, true, true> (table, from, to, samples, above, below);
    else if (out)
        runStretch<Mono, true, false> (table, from, to, samples, above, below);
    else if (in)
        runStretch<Mono, false, true> (table, from, to, samples, above, below);
    else
        runSteps<Mono> (table, from, to, samples);
}
void keepValue (void* object)
{
    auto& k = *static_cast<keptValues::kept*> (object);
    // The increment comes first, so a full span of 256 samples ends in slot 256, the last of the
    // array.
    k.slots[(size_t) ++k.cursor] = *k.pin;
}

// Each restore has its own cursor, so several can replay one kept value. The writer's stretch must
// have filled the slots earlier in the same span.
void restoreValue (void* object)
{
    auto& r = *static_cast<keptValues::restored*> (object);
    *r.value->pin = r.value->slots[(size_t) ++r.cursor];
}

void collectValue (void* object)
{
    auto& c = *static_cast<keptValues::collected*> (object);
    c.value = *c.from;
}
} // namespace

// The step holds the address of value, which must therefore stay in place for as long as the table
// uses the step.
processFunction keptValues::keepStep (kept& value) noexcept
{
    return { &value, &keepValue };
}

processFunction keptValues::restoreStep (restored& value) noexcept
{
    return { &value, &restoreValue };
}

processFunction keptValues::collectStep (collected& value) noexcept
{
    return { &value, &collectValue };
}

TF_BLOCK_PATH void runStepTable (const stepEntry* table, int count, const int* runnerSteps,
                                 const blockRunner* runners, int runnerCount, int samples, bool mono,
                                 keptValues* values) noexcept
{
    if (runnerCount <= 0)
    {
        if (mono)
            runSteps<true> (table, count, 0, samples);
        else
            runSteps<false> (table, count, 0, samples);
        return;
    }
    const int kept = values != nullptr ? values->keptCount : 0;
    const int restored = values != nullptr ? values->restoredCount : 0;
    // The slots hold one span, so with kept values 600 samples run as 256, 256 and 88.
    const int most = kept > 0 ? keptValues::span : blockRunner::maxSamples;
    for (int offset = 0; offset < samples; offset += most)
    {
        const int n = std::min (most, samples - offset);
        for (int v = 0; v < kept; ++v)
        {
            auto& k = values->keptOnes[(size_t) v];
            k.slots[0] = *k.pin;
            k.cursor = 0;
        }
        int from = count;
        const blockPairs* above = nullptr;
        for (int k = 0; k <= runnerCount; ++k)
        {
            const bool last = k == runnerCount;
            // The runner's own index falls between two stretches: with count 10 and runnerSteps 6
            // and 2, the stretches run 9 to 7, 5 to 3 and 1 to 0.
            const int to = last ? 0 : runnerSteps[k] + 1;
            const blockPairs* below = last ? nullptr : &runners[k].open (n, mono);
            // A block that holds fewer than n output pairs is not read at all, and its sink pin is
            // then not written from it.
            const bool out = above != nullptr && above->outputCount >= n;
            for (int v = 0; v < restored; ++v)
                if (auto& r = values->restoredOnes[(size_t) v]; r.stretch == k)
                {
                    *r.value->pin = r.value->slots[0];
                    r.cursor = 0;
                }
            if (mono)
                runStretch<true> (out, below != nullptr, table, from, to, n, above, below);
            else
                runStretch<false> (out, below != nullptr, table, from, to, n, above, below);
            if (last)
                break;
            // The stretch above has filled all n inputs by now, and the next stretch reads the
            // outputs, so the call has to sit between them.
            runners[k] (n, mono);
            above = below;
            from = runnerSteps[k];
        }
    }
}
} // namespace tubeforge
