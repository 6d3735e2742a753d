// jcModule: which of its circuits run whole blocks and the table its loop runs (the step table in the order its
// stretches run, with the block runners' places and the steps that hand values across them).

#include "engine/module.h"

#include "framework/oversampledgroup.h"
#include "framework/runkernels.h"

#include <algorithm>

namespace tubeforge
{
namespace
{
bool doesNothing (const stepEntry& entry) noexcept
{
    return entry.mono.function == &stepNothing && entry.stereo.function == &stepNothing;
}

// Whether the kernel reads the pin: one known to read pin 0 alone reads no other.
bool readsPin (const jcCircuitCommon& c, const inputPin& pin, processFunction::function_type kernel) noexcept
{
    return pin.source != nullptr && (&pin == &c.inputs[0] || ! readsOnlyPinZero (kernel));
}
} // namespace

// A group that steps at step `at` may run whole blocks there when the module's network is cut there by the group
// alone: the steps before it in a sample (above it) read nothing of the group nor of the steps after it (below), the
// steps below read nothing of the steps above but the group's output, and the members read the steps below through
// no pin their kernels read. So the steps above may run over the whole block first, then the group, then the steps
// below, each reading what it read sample by sample. Pins a kernel never reads (a stage without sag on its supply)
// do not count. (The cut of a module whose circuits run blocks of their own; the others are planned, see
// planBlockRuns.)
bool jcModule::groupRunsBlocksHere (const oversampledGroup& group, int at) const noexcept
{
    const auto stepOf = [this] (const II_circuit* c) {
        for (int i = 0; i < m_iStepCount; ++i)
            if (m_stepTable[(size_t) i].circuit == c)
                return i;
        return -1;
    };
    // The group's input comes from above.
    const auto* first = group.member (0)->inputs[0].source;
    if (first == nullptr || stepOf (first->owner) <= at)
        return false;
    for (int i = 0; i < m_iStepCount; ++i)
    {
        auto* c = dynamic_cast<jcCircuitCommon*> (m_stepTable[(size_t) i].circuit);
        if (c == nullptr)
            return false;
        if (group.contains (c))
            continue;
        for (auto& pin : c->inputs)
        {
            if (! readsPin (*c, pin, c->monoStepFunction.function))
                continue;
            const bool fromGroup = group.contains (pin.source->owner);
            const int source = stepOf (pin.source->owner);
            if (i > at && (fromGroup || source < at))
                return false;
            if (i < at && ! fromGroup && source > at)
                return false;
        }
    }
    return true;
}

// The steps of a module whose chains run whole blocks, planned by what each step reads (its kernel's pins): a step
// runs in the stretch after every runner it depends on, a runner after every step it reads, so a step that comes
// after a runner within a sample but does not depend on it runs ahead of it (the Parlour 40's clean path beside its
// gain pair), and each stretch keeps the order of its steps within a sample. The plan holds when nothing depends on
// itself through a runner, the steps that read a runner's output run in the stretch right after it and after its
// place within a sample (so the runner's output, handed out per sample, is what they read), and the values handed
// across runners fit keptValues. It returns false otherwise, and the runner to leave out (the last candidate that
// took part in what failed).
bool jcModule::planBlockRuns (const int* candidates, int candidateCount, int& failed) noexcept
{
    failed = candidateCount - 1;
    // Where each circuit's step runs: its own, its group's, or nowhere (-1: a step that does nothing).
    std::array<int, maxSteps> runsAt {};
    std::array<int, maxSteps> runner {};  // the candidate's index at a runner's step, else -1
    for (int i = 0; i < m_iStepCount; ++i)
    {
        runner[(size_t) i] = -1;
        runsAt[(size_t) i] = doesNothing (m_stepTable[(size_t) i]) ? -1 : i;
        if (dynamic_cast<jcCircuitCommon*> (m_stepTable[(size_t) i].circuit) == nullptr)
            return false;
    }
    for (int i = 0; i < m_iStepCount; ++i)
        if (const auto& entry = m_stepTable[(size_t) i]; entry.mono.function == &oversampledGroup::stepMono)
        {
            const auto& group = *static_cast<const oversampledGroup*> (entry.mono.object);
            for (int j = 0; j < m_iStepCount; ++j)
                if (group.contains (m_stepTable[(size_t) j].circuit))
                    runsAt[(size_t) j] = i;
        }
    for (int r = 0; r < candidateCount; ++r)
    {
        runner[(size_t) candidates[r]] = r;
        // The block reads the value the first member up-samples.
        const auto& first = *static_cast<const oversampledGroup*> (m_stepTable[(size_t) candidates[r]].mono.object)->member (0);
        if (first.inputs[0].source == nullptr || first.antiAliasSource != &first.inputs[0].source->value)
        {
            failed = r;
            return false;
        }
    }
    const auto unitOf = [&] (const II_circuit* c) {
        for (int j = 0; j < m_iStepCount; ++j)
            if (m_stepTable[(size_t) j].circuit == c)
                return runsAt[(size_t) j];
        return -1;
    };
    // Calls visit (reader step, pin, source step) for every pin a step's kernels read from another step: a runner's
    // from its input alone (its members read nothing else outside the group), a group's from each member's kernel.
    const auto forEachRead = [&] (auto&& visit) {
        for (int i = 0; i < m_iStepCount; ++i)
        {
            const int unit = runsAt[(size_t) i];
            if (unit < 0)
                continue;
            auto& c = *static_cast<jcCircuitCommon*> (m_stepTable[(size_t) i].circuit);
            const bool member = unit != i || m_stepTable[(size_t) i].mono.function == &oversampledGroup::stepMono;
            if (runner[(size_t) unit] >= 0)
            {
                const auto& group = *static_cast<const oversampledGroup*> (m_stepTable[(size_t) unit].mono.object);
                if (&c == group.member (0))
                    if (const auto* source = c.inputs[0].source; source != nullptr)
                        visit (unit, &source->value, unitOf (source->owner));
                continue;
            }
            const auto kernel = member ? c.innerMonoFunction.function : c.monoStepFunction.function;
            for (auto& pin : c.inputs)
                if (readsPin (c, pin, kernel))
                    if (const int source = unitOf (pin.source->owner); source >= 0 && source != unit)
                        visit (unit, &pin.source->value, source);
        }
    };

    // Levels: a stretch's steps even, runners odd; a step at least at every step it reads and above every runner it
    // reads, a runner above everything it reads. Levels only rise; one past the last runner's is a loop.
    std::array<int, maxSteps> level {};
    for (int r = 0; r < candidateCount; ++r)
        level[(size_t) candidates[r]] = 1;
    const int highest = 2 * candidateCount;
    for (bool rising = true; rising;)
    {
        rising = false;
        bool loop = false;
        forEachRead ([&] (int reader, const pinValue*, int source) {
            const bool runs = runner[(size_t) reader] >= 0;
            int need = level[(size_t) source] + (runs || runner[(size_t) source] >= 0 ? 1 : 0);
            if ((need & 1) != (runs ? 1 : 0))
                ++need;
            if (need > level[(size_t) reader])
            {
                level[(size_t) reader] = need;
                rising = true;
                if (need > highest)
                {
                    loop = true;
                    failed = runs ? runner[(size_t) reader] : failed;
                }
            }
        });
        if (loop)
            return false;
    }

    // The runners in the order they run (by level, then as the table steps), and each step's stretch.
    std::array<int, maxBlockRunners> order {};
    for (int r = 0; r < candidateCount; ++r)
        order[(size_t) r] = candidates[r];
    for (int r = 1; r < candidateCount; ++r)
        for (int q = r; q > 0 && level[(size_t) order[(size_t) q]] < level[(size_t) order[(size_t) q - 1]]; --q)
            std::swap (order[(size_t) q], order[(size_t) q - 1]);
    for (int i = 0; i < m_iStepCount; ++i)
    {
        int stretch = -1;
        if (runsAt[(size_t) i] == i && runner[(size_t) i] < 0)
        {
            stretch = 0;
            for (int k = 0; k < candidateCount; ++k)
                stretch += level[(size_t) order[(size_t) k]] < level[(size_t) i] ? 1 : 0;
        }
        m_stepStretch[(size_t) i] = stretch;
    }
    for (int k = 0; k < candidateCount; ++k)
        m_stepStretch[(size_t) order[(size_t) k]] = k;  // a runner runs after stretch k

    // What crosses a runner: a runner's output is read in the stretch right after it, after its place, or by the
    // runner at that stretch's end (which takes it into its block sample by sample as the stretch hands it out); a
    // value a stretch writes and a later one reads (or the runner it feeds, in the stretch ahead of it) is kept and
    // restored.
    bool holds = true;
    m_keptValues.clear();
    forEachRead ([&] (int reader, const pinValue* pin, int source) {
        if (! holds)
            return;
        const int at = m_stepStretch[(size_t) reader];
        if (runner[(size_t) source] >= 0)
        {
            if (at != m_stepStretch[(size_t) source] + 1 || reader > source)
            {
                holds = false;
                failed = runner[(size_t) source];
            }
            return;
        }
        if (m_stepStretch[(size_t) source] >= at)
            return;
        auto& values = m_keptValues;
        int v = 0;
        while (v < values.keptCount && values.keptOnes[(size_t) v].pin != pin)
            ++v;
        if (v == values.keptCount)
        {
            if (v == keptValues::most)
            {
                holds = false;
                return;
            }
            values.keptOnes[(size_t) values.keptCount++].pin = const_cast<pinValue*> (pin);
            m_keptWriter[(size_t) v] = source;
        }
        int r = 0;
        while (r < values.restoredCount
               && ! (values.restoredOnes[(size_t) r].value == &values.keptOnes[(size_t) v]
                     && values.restoredOnes[(size_t) r].stretch == at))
            ++r;
        if (r == values.restoredCount)
        {
            if (r == (int) values.restoredOnes.size())
            {
                holds = false;
                return;
            }
            values.restoredOnes[(size_t) values.restoredCount++] = { &values.keptOnes[(size_t) v], at, 0 };
        }
    });
    if (! holds)
        return false;
    m_iBlockRunnerCount = candidateCount;
    for (int k = 0; k < candidateCount; ++k)
    {
        auto& group = *static_cast<oversampledGroup*> (m_stepTable[(size_t) order[(size_t) k]].mono.object);
        m_blockRunnerSteps[(size_t) k] = order[(size_t) k];
        m_blockRunners[(size_t) k] = group.blockRunnerOf();
        // A runner whose input is written ahead of its place within a sample reads it at the end of each sample
        // of the stretch ahead of it; one written after its place reads it where its place is (a sample late).
        auto& collected = m_keptValues.collectedOnes[(size_t) k];
        const bool late = unitOf (group.member (0)->inputs[0].source->owner) < order[(size_t) k];
        collected.from = late ? group.member (0)->antiAliasSource : nullptr;
        group.readBlockInputFrom (late ? &collected.value : nullptr);
    }
    m_keptValues.collectedCount = candidateCount;
    m_bBlockRunsPlanned = true;
    return true;
}

void jcModule::planGroupRunners (int* candidates, int count) noexcept
{
    int failed = -1;
    while (count > 0 && ! planBlockRuns (candidates, count, failed))
    {
        auto& group = *static_cast<oversampledGroup*> (m_stepTable[(size_t) candidates[failed]].mono.object);
        group.readBlockInputFrom (nullptr);
        if (group.ordersRuns() && oversampledGroup::turnOrder() == oversampledGroup::groupOrder::blockChains)
            group.orderInterleaved();
        std::copy (candidates + failed + 1, candidates + count, candidates + failed);
        --count;
    }
    if (count == 0)
    {
        m_iBlockRunnerCount = 0;
        m_keptValues.clear();
        m_bBlockRunsPlanned = false;
    }
}

void jcModule::reviewGroupRunners() noexcept
{
    if (m_bBlockRunsPlanned)
    {
        // Each runner formed again on the kernels now in place, and the plan made again with those still chains.
        std::array<int, maxBlockRunners> candidates {};
        int count = 0;
        for (int r = 0; r < m_iBlockRunnerCount; ++r)
        {
            auto& group = *static_cast<oversampledGroup*> (m_blockRunners[(size_t) r].object);
            group.readBlockInputFrom (nullptr);
            group.finish();
            if (group.runsBlocks())
                candidates[(size_t) count++] = m_blockRunnerSteps[(size_t) r];
            else if (group.ordersRuns())
                group.orderInterleaved();
        }
        for (int r = 1; r < count; ++r)
            for (int q = r; q > 0 && candidates[(size_t) q] > candidates[(size_t) q - 1]; --q)
                std::swap (candidates[(size_t) q], candidates[(size_t) q - 1]);
        m_iBlockRunnerCount = 0;
        m_bBlockRunsPlanned = false;
        planGroupRunners (candidates.data(), count);
        return;
    }
    int kept = 0;
    for (int r = 0; r < m_iBlockRunnerCount; ++r)
    {
        const auto runner = m_blockRunners[(size_t) r];
        const int step = m_blockRunnerSteps[(size_t) r];
        if (oversampledGroup::isGroupRunner (runner))
        {
            auto& group = *static_cast<oversampledGroup*> (runner.object);
            group.finish();
            if (! (group.runsBlocks() && groupRunsBlocksHere (group, step)))
            {
                if (group.ordersRuns())
                    group.orderInterleaved();
                continue;
            }
        }
        m_blockRunnerSteps[(size_t) kept] = step;
        m_blockRunners[(size_t) kept++] = runner;
    }
    m_iBlockRunnerCount = kept;
}

void jcModule::findBlockRunners()
{
    m_iBlockRunnerCount = 0;
    m_bBlockRunsPlanned = false;
    m_keptValues.clear();
    // A circuit that runs blocks of its own (a program in a process of its own) cuts the table where it steps, and
    // the groups run blocks only where the table is cut by them alone.
    bool ownBlocks = false;
    for (int i = 0; i < m_iStepCount && ! ownBlocks; ++i)
    {
        auto& entry = m_stepTable[(size_t) i];
        ownBlocks = entry.mono.function != &oversampledGroup::stepMono && entry.mono == entry.circuit->monoStepFunction
                    && ! entry.circuit->getBlockRunner().isNull();
    }
    std::array<int, maxBlockRunners> candidates {};
    int count = 0;
    for (int i = m_iStepCount; --i >= 0 && m_iBlockRunnerCount < maxBlockRunners;)
    {
        auto& entry = m_stepTable[(size_t) i];
        if (entry.mono.function == &oversampledGroup::stepMono)
        {
            auto& group = *static_cast<oversampledGroup*> (entry.mono.object);
            group.readBlockInputFrom (nullptr);
            if (group.runsBlocks() && ! ownBlocks && count < maxBlockRunners)
                candidates[(size_t) count++] = i;
            else if (group.runsBlocks() && ownBlocks && groupRunsBlocksHere (group, i))
            {
                m_blockRunnerSteps[(size_t) m_iBlockRunnerCount] = i;
                m_blockRunners[(size_t) m_iBlockRunnerCount++] = group.blockRunnerOf();
            }
            else if (group.ordersRuns() && oversampledGroup::turnOrder() == oversampledGroup::groupOrder::blockChains)
                group.orderInterleaved();
            continue;
        }
        // A member of an oversampled group keeps running in its group.
        if (entry.mono != entry.circuit->monoStepFunction)
            continue;
        if (const auto runner = entry.circuit->getBlockRunner(); ! runner.isNull())
        {
            m_blockRunnerSteps[(size_t) m_iBlockRunnerCount] = i;
            m_blockRunners[(size_t) m_iBlockRunnerCount++] = runner;
        }
    }
    if (! ownBlocks)
        planGroupRunners (candidates.data(), count);
}

void jcModule::makeRunTable() noexcept
{
    m_iRunCount = 0;
    if (m_bBlockRunsPlanned)
    {
        // The table in the order it runs, last entry first: stretch by stretch, each in the step table's order
        // with the steps that keep, restore and collect values at their places, then the stretch's runner.
        int n = 0;
        const auto add = [&] (const stepEntry& entry) { m_runTable[(size_t) n++] = entry; };
        const auto step = [] (processFunction f) { return stepEntry { f, f, nullptr, {} }; };
        auto& values = m_keptValues;
        for (int k = 0; k <= m_iBlockRunnerCount; ++k)
        {
            for (int i = m_iStepCount; --i >= 0;)
            {
                const int stretch = m_stepStretch[(size_t) i];
                if (stretch < 0)
                    continue;
                const bool runs = k < m_iBlockRunnerCount && m_blockRunnerSteps[(size_t) k] == i;
                if (runs && values.collectedOnes[(size_t) k].from != nullptr)
                    add (step (keptValues::collectStep (values.collectedOnes[(size_t) k])));
                const bool runner = std::find (m_blockRunnerSteps.begin(), m_blockRunnerSteps.begin() + m_iBlockRunnerCount, i)
                                    != m_blockRunnerSteps.begin() + m_iBlockRunnerCount;
                if (runner)
                    continue;
                for (int v = 0; v < values.keptCount; ++v)
                    if (m_keptWriter[(size_t) v] == i && stretch < k)
                        for (int r = 0; r < values.restoredCount; ++r)
                            if (values.restoredOnes[(size_t) r].value == &values.keptOnes[(size_t) v]
                                && values.restoredOnes[(size_t) r].stretch == k)
                                add (step (keptValues::restoreStep (values.restoredOnes[(size_t) r])));
                if (stretch != k)
                    continue;
                add (m_stepTable[(size_t) i]);
                for (int v = 0; v < values.keptCount; ++v)
                    if (m_keptWriter[(size_t) v] == i)
                        add (step (keptValues::keepStep (values.keptOnes[(size_t) v])));
            }
            if (k < m_iBlockRunnerCount)
            {
                m_blockRunnerRuns[(size_t) k] = n;
                add (m_stepTable[(size_t) m_blockRunnerSteps[(size_t) k]]);
            }
        }
        std::reverse (m_runTable.begin(), m_runTable.begin() + n);
        for (int k = 0; k < m_iBlockRunnerCount; ++k)
            m_blockRunnerRuns[(size_t) k] = n - 1 - m_blockRunnerRuns[(size_t) k];
        m_iRunCount = n;
        return;
    }
    int runner = m_iBlockRunnerCount;  // the runners lie highest first: the last one is met first from below
    for (int i = 0; i < m_iStepCount; ++i)
    {
        const auto& entry = m_stepTable[(size_t) i];
        const bool runsBlocks = runner > 0 && m_blockRunnerSteps[(size_t) runner - 1] == i;
        if (runsBlocks)
            m_blockRunnerRuns[(size_t) --runner] = m_iRunCount;
        else if (doesNothing (entry))
            continue;
        m_runTable[(size_t) m_iRunCount++] = entry;
    }
}
} // namespace tubeforge
