#include "framework/oversampledgroup.h"

#include "framework/antialiassteps.h"
#include "framework/vectorclones.h"

#include <algorithm>

namespace tubeforge
{
namespace
{
// An output is filtered when it is read outside the group and not inside it: a member reading it must get the raw
// sub-sample (a loop through a filter rings), and the pin holds one value for both.
bool filteredInGroup (const outputPin& pin, const oversampledGroup& group)
{
    bool outside = false;
    for (auto* listener : pin.listeners)
        if (listener != nullptr)
        {
            if (group.contains (listener->owner))
                return false;
            outside = true;
        }
    return outside;
}

int orderChosen = (int) oversampledGroup::groupOrder::blockChains;
} // namespace

void oversampledGroup::setTurnOrder (groupOrder order) noexcept
{
    __atomic_store_n (&orderChosen, (int) order, __ATOMIC_RELAXED);
}

oversampledGroup::groupOrder oversampledGroup::turnOrder() noexcept
{
    return (groupOrder) __atomic_load_n (&orderChosen, __ATOMIC_RELAXED);
}

bool oversampledGroup::add (jcCircuitCommon* circuit) noexcept
{
    if (count >= maxMembers || circuit == nullptr
        || (count > 0 && circuit->subSampleCount() != members[0].circuit->subSampleCount()))
        return false;
    members[(size_t) count++] = entry { circuit };
    orderedFor = 0;  // until finish orders the turns again
    return true;
}

bool oversampledGroup::contains (const II_circuit* circuit) const noexcept
{
    for (int i = 0; i < count; ++i)
        if (static_cast<const II_circuit*> (members[(size_t) i].circuit) == circuit)
            return true;
    return false;
}

bool oversampledGroup::isInside (const pinValue* value) const noexcept
{
    return ownerOf (value) >= 0;
}

int oversampledGroup::ownerOf (const pinValue* value) const noexcept
{
    for (int i = 0; i < count; ++i)
        for (auto& out : members[(size_t) i].circuit->outputs)
            if (&out.value == value)
                return i;
    return -1;
}

void oversampledGroup::finish() noexcept
{
    for (int i = 0; i < count; ++i)
    {
        auto& e = members[(size_t) i];
        auto& c = *e.circuit;
        // Inputs fed from a member read its raw value at the doubled rate.
        for (auto& pin : c.inputs)
            if (pin.source != nullptr && isInside (&pin.source->value))
                pin.value = &pin.source->value;
        e.upsampleMain = c.antiAliasSource != nullptr && ! isInside (c.antiAliasSource);
        e.upsampledCount = 0;
        for (auto& p : c.extraInputPaths)
            if (! isInside (p->value))
                e.upsampled[(size_t) e.upsampledCount++] = p.get();
        e.filterMain = c.filteredOutput != nullptr && filteredInGroup (c.outputs[0], *this);
        e.filteredCount = 0;
        for (auto& p : c.extraOutputPaths)
            for (auto& out : c.outputs)
                if (&out.value == p->value && filteredInGroup (out, *this))
                    e.filtered[(size_t) e.filteredCount++] = p.get();
        e.movesSubSamples = e.upsampleMain || e.upsampledCount > 0 || e.filterMain || e.filteredCount > 0;
    }
    const int n = count > 0 ? members[0].circuit->subSampleCount() : 0;
    turnCount = 0;
    inRuns = false;
    chain = false;
    orderedFor = n >= 1 && n <= maxSubSamples ? n : 0;
    if (orderedFor == 0)
        return;
    orderedIn = this;
    const auto order = turnOrder();
    if (order != groupOrder::interleaved && count > 1 && orderRuns (n))
    {
        chain = findChain();
        // Runs pay only where the group runs whole blocks: elsewhere the interleaved turns overlap the members'
        // kernels better.
        if (chain || order == groupOrder::runs)
            return;
    }
    orderInterleaved();
}

void oversampledGroup::orderInterleaved() noexcept
{
    // The turns of a step. Diagonal d holds member i's sub-sample d - i, taken from the last member to the first:
    // each member then finds its forward neighbour's pin at the same sub-sample and its backward neighbour's at the
    // one before, as sub-sample by sub-sample, so both orders give the same numbers. The neighbours along a diagonal
    // do not wait for each other, so the processor works on two members' kernels at once instead of waiting for
    // every stage's result before the next stage starts. A member that reads one further away than its neighbours
    // would meet a sub-sample of it from another diagonal: such a group steps sub-sample by sub-sample.
    bool diagonal = count > 1;
    for (int i = 0; i < count && diagonal; ++i)
        for (auto& pin : members[(size_t) i].circuit->inputs)
            if (pin.source != nullptr)
                if (const int j = ownerOf (&pin.source->value); j >= 0 && (j < i - 1 || j > i + 1))
                    diagonal = false;
    const int n = orderedFor;
    turnCount = 0;
    inRuns = false;
    chain = false;
    if (n == 0)
        return;
    const auto add = [this] (int i, int k) { turns[(size_t) turnCount++] = { &members[(size_t) i], k }; };
    if (diagonal)
    {
        for (int d = 0; d < n + count - 1; ++d)
            for (int i = std::min (count - 1, d); i >= 0 && d - i < n; --i)
                add (i, d - i);
    }
    else
    {
        for (int k = 0; k < n; ++k)
            for (int i = 0; i < count; ++i)
                add (i, k);
    }
}

bool oversampledGroup::orderRuns (int n) noexcept
{
    // What each member reads from the others, and which of its outputs they read.
    for (int i = 0; i < count; ++i)
        members[(size_t) i].groupInputCount = members[(size_t) i].keptInGroupCount = 0;
    for (int i = 0; i < count; ++i)
    {
        auto& e = members[(size_t) i];
        for (auto& pin : e.circuit->inputs)
        {
            const int j = pin.source != nullptr ? ownerOf (&pin.source->value) : -1;
            if (j < 0)
                continue;
            auto& source = members[(size_t) j];
            const int o = (int) (pin.source - source.circuit->outputs.data());
            int kept = 0;
            while (kept < source.keptInGroupCount && source.keptInGroup[(size_t) kept].from != &pin.source->value)
                ++kept;
            if (kept == source.keptInGroupCount)
                source.keptInGroup[(size_t) source.keptInGroupCount++] = { &pin.source->value, source.slots[(size_t) o].data() };
            // Interleaved, a member that steps after the reader (or the reader itself) holds the sub-sample before.
            e.groupInputs[(size_t) e.groupInputCount++] = { &pin.value, source.slots[(size_t) o].data(),
                                                           &pin.source->value, j >= i ? 1 : 0 };
        }
    }
    for (int i = 0; i < count; ++i)
    {
        auto& e = members[(size_t) i];
        auto& c = *e.circuit;
        const bool throughPinZero = ! e.movesSubSamples && e.groupInputCount == 1
                                    && e.groupInputs[0].pin == &c.inputs[0].value && e.keptInGroupCount == 1
                                    && e.keptInGroup[0].from == &c.outputs[0].value;
        e.runFor = c.innerMonoFunction.function;
        e.run = throughPinZero ? findRunKernel (e.runFor) : nullptr;
    }
    // Each pass gives every member, in the group's order, as many sub-samples as its sources have kept: member i's
    // sub-sample k needs sub-sample k - delay of every member it reads.
    std::array<int, maxMembers> done {};
    for (int placed = 0; placed < n * count;)
    {
        const int before = placed;
        for (int i = 0; i < count; ++i)
        {
            const int start = turnCount;
            for (;;)
            {
                const int k = done[(size_t) i];
                if (k >= n)
                    break;
                bool runs = true;
                for (auto& pin : members[(size_t) i].circuit->inputs)
                {
                    const int j = pin.source != nullptr ? ownerOf (&pin.source->value) : -1;
                    if (j >= 0 && done[(size_t) j] < k + 1 - (j >= i ? 1 : 0))
                        runs = false;
                }
                if (! runs)
                    break;
                turns[(size_t) turnCount++] = { &members[(size_t) i], k };
                ++done[(size_t) i];
                ++placed;
            }
            if (members[(size_t) i].run != nullptr && turnCount - start > 1)
                turns[(size_t) start].length = turnCount - start;
        }
        if (placed == before)
        {
            turnCount = 0;
            return false;
        }
    }
    inRuns = true;
    return true;
}

bool oversampledGroup::findChain() noexcept
{
    const int last = count - 1;
    for (int i = 0; i < count; ++i)
    {
        auto& e = members[(size_t) i];
        auto& c = *e.circuit;
        const auto kernel = c.innerMonoFunction.function;
        chainRuns[(size_t) i] = readsOnlyPinZero (kernel) ? findRunKernel (kernel) : nullptr;
        if (chainRuns[(size_t) i] == nullptr || e.upsampledCount > 0 || e.filteredCount > 0
            || e.upsampleMain != (i == 0) || e.filterMain != (i == last) || e.keptInGroupCount != (i == last ? 0 : 1))
            return false;
        if (i == 0 ? (e.groupInputCount != 0 || c.inputs[0].value != &c.antiAliasSlot)
                   : (e.groupInputCount != 1 || e.groupInputs[0].pin != &c.inputs[0].value || e.groupInputs[0].delay != 0
                      || e.groupInputs[0].raw != &members[(size_t) i - 1].circuit->outputs[0].value))
            return false;
        // Outside the group only the last member's output 0 is read (through its down-sampler).
        for (auto& out : c.outputs)
            for (auto* listener : out.listeners)
                if (listener != nullptr && ! contains (listener->owner) && ! (i == last && &out == &c.outputs[0]))
                    return false;
    }
    return true;
}

blockPairs& oversampledGroup::openBlock (void* group, int samples, bool)
{
    auto& g = *static_cast<oversampledGroup*> (group);
    g.pairs.input = g.pairValues;
    g.pairs.source = g.blockInput != nullptr ? g.blockInput : g.members[0].circuit->antiAliasSource;
    g.pairs.published = nullptr;
    g.pairs.output = g.pairValues;
    g.pairs.outputCount = samples;
    g.pairs.sink = g.members[(size_t) g.count - 1].circuit->filteredOutput;
    g.pairs.bounded = false;
    return g.pairs;
}

void oversampledGroup::runBlock (void* group, int samples, bool mono)
{
    auto& g = *static_cast<oversampledGroup*> (group);
    for (int from = 0; from < samples; from += stretch)
    {
        const int n = std::min (stretch, samples - from);
        if (mono)
            g.runStretch<true> (from, n);
        else
            g.runStretch<false> (from, n);
    }
}

// Module samples from..from + samples - 1 of the block through the chain, member by member: the first member's
// sub-samples up-sampled from the block's input, each member's kernel over all of the stretch's sub-samples (a mono
// run kernel in one call), the last member's down-sampled into the block's output.
template <bool Mono>
void oversampledGroup::runStretch (int from, int samples) noexcept
{
    const int n = members[0].circuit->subSampleCount();
    const int total = samples * n;
    pinValue* in = stretchA.data();
    pinValue* out = stretchB.data();
    {
        auto& e = members[0];
        for (int s = 0; s < samples; ++s)
        {
            const pinValue v { pairValues[from + s][0], pairValues[from + s][1] };
            upsampleInto<Mono> (e.circuit->inputResampler, v, e.main);
            for (int k = 0; k < n; ++k)
                in[s * n + k] = { e.main.left[(size_t) k], Mono ? e.circuit->antiAliasSlot.right : e.main.right[(size_t) k] };
        }
        e.circuit->antiAliasSlot = in[total - 1];
    }
    for (int i = 0; i < count; ++i)
    {
        auto& c = *members[(size_t) i].circuit;
        // (A kernel chosen again since the group formed runs sub-sample by sub-sample.)
        if (Mono && c.innerMonoFunction.function == members[(size_t) i].runFor)
            chainRuns[(size_t) i] (c.innerMonoFunction.object, in, out, total);
        else
        {
            pinValue* const held = c.inputs[0].value;
            for (int q = 0; q < total; ++q)
            {
                c.inputs[0].value = &in[q];
                (Mono ? c.innerMonoFunction : c.innerStereoFunction)();
                out[q] = c.outputs[0].value;
            }
            c.inputs[0].value = held;
        }
        std::swap (in, out);
    }
    auto& c = *members[(size_t) count - 1].circuit;
    for (int s = 0; s < samples; ++s)
    {
        for (int k = 0; k < n; ++k)
        {
            c.rawOutput.left[(size_t) k] = in[s * n + k].left;
            if (! Mono)
                c.rawOutput.right[(size_t) k] = in[s * n + k].right;
        }
        // The pin holds the last sub-sample's value where the down-sampler writes nothing (a mono step's right).
        *c.filteredOutput = in[s * n + n - 1];
        downsampleFirstOutput<Mono> (c);
        pairValues[from + s][0] = c.filteredOutput->left;
        pairValues[from + s][1] = c.filteredOutput->right;
    }
}

// Sub-sample k of one member's outputs read outside, kept.
template <bool Mono>
[[gnu::always_inline]] inline void oversampledGroup::keepOutputs (entry& e, int k) noexcept
{
    auto& c = *e.circuit;
    if (e.filterMain)
        keepSubSample<Mono> (*c.filteredOutput, k, c.rawOutput);
    for (int j = 0; j < e.filteredCount; ++j)
        keepSubSample<Mono> (*e.filtered[(size_t) j]->value, k, e.filtered[(size_t) j]->subSamples);
}

// Sub-sample k of one member: its inputs from outside taken, its kernel. Its outputs of sub-sample k - 1 are kept
// first (they stay in its pins until its kernel runs again; the last ones are kept after the last turn): keeping
// them right after the kernel would wait there for its results, while other members' turns could be on their way.
template <bool Mono>
[[gnu::always_inline]] inline void oversampledGroup::runSubSample (entry& e, int k) noexcept
{
    auto& c = *e.circuit;
    if (! e.movesSubSamples)
    {
        (Mono ? c.innerMonoFunction : c.innerStereoFunction)();
        return;
    }
    if (k > 0)
        keepOutputs<Mono> (e, k - 1);
    if (e.upsampleMain)
        takeSubSample<Mono> (e.main, k, c.antiAliasSlot);
    for (int j = 0; j < e.upsampledCount; ++j)
        takeSubSample<Mono> (e.upsampled[(size_t) j]->subSamples, k, e.upsampled[(size_t) j]->slot);
    (Mono ? c.innerMonoFunction : c.innerStereoFunction)();
}

// A turn of a group ordered in runs: the member's inputs from members pointed at the sub-samples they read, its
// sub-sample, and its outputs read by members kept.
template <bool Mono>
[[gnu::always_inline]] inline void oversampledGroup::runTurnInRuns (entry& e, int k) noexcept
{
    const int inputs = e.groupInputCount;
    for (int p = 0; p < inputs; ++p)
    {
        auto& in = e.groupInputs[(size_t) p];
        *in.pin = in.slots + (k + 1 - in.delay);
    }
    runSubSample<Mono> (e, k);
    const int kept = e.keptInGroupCount;
    for (int o = 0; o < kept; ++o)
        e.keptInGroup[(size_t) o].slots[k + 1] = *e.keptInGroup[(size_t) o].from;
}

// A run of a member with a run kernel, in one call: its input's kept sub-samples in, its output's kept ones out.
[[gnu::always_inline]] inline void oversampledGroup::runWholeRun (entry& e, int k, int length) noexcept
{
    const auto& in = e.groupInputs[0];
    e.run (e.circuit->innerMonoFunction.object, in.slots + (k + 1 - in.delay), e.keptInGroup[0].slots + (k + 1), length);
}

template <bool Mono>
[[gnu::always_inline]] inline void oversampledGroup::step (oversampledGroup& g) noexcept
{
    // The counts are read once: a kernel stores through pointers the compiler cannot tell from the group's own.
    const int count = g.count;
    if (count == 0)
        return;
    const int n = g.members[0].circuit->subSampleCount();
    // Up-sampling of what enters the group.
    for (int i = 0; i < count; ++i)
    {
        auto& e = g.members[(size_t) i];
        if (e.upsampleMain)
            upsampleFirstInput<Mono> (*e.circuit, e.main);
        for (int j = 0; j < e.upsampledCount; ++j)
            upsamplePath<Mono> (*e.upsampled[(size_t) j]);
    }
    if (n == g.orderedFor && g.orderedIn == &g && g.inRuns)
    {
        // Slot 0: what each output read inside holds from the step before (its last sub-sample, or what a reset
        // left in it).
        for (int i = 0; i < count; ++i)
        {
            auto& e = g.members[(size_t) i];
            for (int o = 0; o < e.keptInGroupCount; ++o)
                e.keptInGroup[(size_t) o].slots[0] = *e.keptInGroup[(size_t) o].from;
        }
        const int turnCount = g.turnCount;
        for (int t = 0; t < turnCount;)
        {
            const auto& turn = g.turns[(size_t) t];
            // (A kernel chosen again since the group formed runs turn by turn.)
            if (Mono && turn.length > 1 && turn.member->circuit->innerMonoFunction.function == turn.member->runFor)
            {
                runWholeRun (*turn.member, turn.subSample, turn.length);
                t += turn.length;
            }
            else
            {
                runTurnInRuns<Mono> (*turn.member, turn.subSample);
                ++t;
            }
        }
        // Between steps the inputs read their sources' pins, as interleaved.
        for (int i = 0; i < count; ++i)
        {
            auto& e = g.members[(size_t) i];
            for (int p = 0; p < e.groupInputCount; ++p)
                *e.groupInputs[(size_t) p].pin = e.groupInputs[(size_t) p].raw;
        }
    }
    else if (n == g.orderedFor && g.orderedIn == &g)
    {
        const int turnCount = g.turnCount;
        for (int t = 0; t < turnCount; ++t)
            runSubSample<Mono> (*g.turns[(size_t) t].member, g.turns[(size_t) t].subSample);
    }
    else
    {
        // Not ordered for this many sub-samples (the group is formed again before it next steps).
        for (int k = 0; k < n; ++k)
            for (int i = 0; i < count; ++i)
                runSubSample<Mono> (g.members[(size_t) i], k);
    }
    // Down-sampling of what leaves it, once every sub-sample has run and the last one is kept.
    for (int i = 0; i < count; ++i)
    {
        auto& e = g.members[(size_t) i];
        keepOutputs<Mono> (e, n - 1);
        if (e.filterMain)
            downsampleFirstOutput<Mono> (*e.circuit);
        for (int j = 0; j < e.filteredCount; ++j)
            downsamplePath<Mono> (*e.circuit, *e.filtered[(size_t) j]);
    }
}

TUBEFORGE_VECTOR_CLONES void oversampledGroup::stepMono (void* group)
{
    step<true> (*static_cast<oversampledGroup*> (group));
}

TUBEFORGE_VECTOR_CLONES void oversampledGroup::stepStereo (void* group)
{
    step<false> (*static_cast<oversampledGroup*> (group));
}
} // namespace tubeforge
