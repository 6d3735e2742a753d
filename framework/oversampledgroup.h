#pragma once
// Oversampled circuits joined to each other (a chain of gain stages; a phase splitter, the power stage it drives and
// the power stage's negative feedback back into the splitter) step as one group; all members run the same number of
// sub-samples. Each sub-sample of a module sample runs through every member before the next one starts, so signals
// pass between members at the oversampled rate without anti-aliasing filters, and a loop closes with one sub-sample
// of delay. Inputs that come from outside the group are up-sampled as a lone oversampled circuit's are, outputs read
// only outside it are filtered. An output read both inside and outside stays unfiltered (its outside readers get the
// last sub-sample, not band-limited); the amplifiers' splitter and power stage have none. The module forms the groups
// when it orders its circuits; forming one re-points the members' inputs fed from inside the group at their sources'
// raw values. Nothing here allocates.

#include "framework/circuit.h"
#include "framework/runkernels.h"

#include <array>

namespace tubeforge
{
class oversampledGroup
{
public:
    static constexpr int maxMembers = 16;

    void clear() noexcept
    {
        count = 0;
        orderedFor = 0;
        blockInput = nullptr;
    }
    // Adds a circuit in the order the group steps them (the module's order); false when the group is full or the
    // circuit runs another number of sub-samples than the first member.
    bool add (jcCircuitCommon* circuit) noexcept;
    // Works out, once every member is in, which inputs to up-sample and which outputs to filter, and re-points the
    // inputs fed from inside the group.
    void finish() noexcept;

    int size() const noexcept { return count; }
    jcCircuitCommon* member (int index) const noexcept { return members[(size_t) index].circuit; }
    bool contains (const II_circuit* circuit) const noexcept;
    // Whether the value is an output of a member.
    bool isInside (const pinValue* value) const noexcept;

    // The group's step functions (object: the group).
    static void stepMono (void* group);
    static void stepStereo (void* group);

    // How the groups formed from now on order their turns (process-wide, read by finish). Interleaved: along
    // diagonals or sub-sample by sub-sample (see finish). In runs: each member runs as many of its sub-samples one
    // after the other as the members it reads allow (a chain member by member, the members of a loop in turn), its
    // outputs read inside the group kept per sub-sample, so every kernel reads what it read interleaved and the
    // numbers are the same to the bit. Block chains (the default): in runs where the group may run whole blocks
    // (see runsBlocks), interleaved elsewhere, the runs within one module sample being too short to pay.
    enum class groupOrder
    {
        interleaved,
        blockChains,
        runs
    };
    static void setTurnOrder (groupOrder order) noexcept;
    static groupOrder turnOrder() noexcept;
    // Orders the turns interleaved (the module's choice for a block chain its network does not let run blocks).
    void orderInterleaved() noexcept;
    // Whether this group's turns are ordered in runs.
    bool ordersRuns() const noexcept { return inRuns; }

    // Ordered in runs, a chain (each member fed by the one before through pin 0, the first from outside through its
    // up-sampler, the last read outside through its down-sampler alone) whose members all have run kernels that read
    // pin 0 alone may run whole blocks: each member over every sub-sample of a stretch of module samples before the
    // next, as a block runner of the module's step table (see runStepTable), which decides whether the module's
    // network allows it. The same numbers to the bit.
    bool runsBlocks() const noexcept { return chain && orderedIn == this; }
    blockRunner blockRunnerOf() noexcept { return { this, &runBlock, &openBlock }; }
    // Where the block reads its input per sample: the first member's source (null, as formed) or a value the
    // module's table collects for it (see keptValues).
    void readBlockInputFrom (const pinValue* value) noexcept { blockInput = value; }
    static bool isGroupRunner (const blockRunner& runner) noexcept { return runner.function == &runBlock; }

private:
    using path = jcCircuitCommon::antiAliasPath;
    struct entry
    {
        jcCircuitCommon* circuit = nullptr;
        bool upsampleMain = false;  // the first anti-aliased input's source lies outside the group
        bool filterMain = false;    // output 0 is read outside the group
        jcCircuitCommon::subSampleArray main {};
        std::array<path*, jcCircuitCommon::numPins> upsampled {};
        int upsampledCount = 0;
        std::array<path*, jcCircuitCommon::numPins> filtered {};
        int filteredCount = 0;
        // Whether the member has anything to take before or keep after its kernel at each sub-sample: most members
        // of a chain read and write inside the group only, and run their kernel alone.
        bool movesSubSamples = false;

        // Ordered in runs: the inputs read from members, pointed at the sub-sample they read before each turn (the
        // source's kept sub-sample k, or k - 1 from a member that steps after the reader in the interleaved order),
        // and the outputs members read, kept per sub-sample: slot 0 holds the last sub-sample of the step before,
        // slot k + 1 sub-sample k.
        struct groupInput
        {
            pinValue** pin = nullptr;
            pinValue* slots = nullptr;
            pinValue* raw = nullptr;
            int delay = 0;
        };
        struct keptOutput
        {
            const pinValue* from = nullptr;
            pinValue* slots = nullptr;
        };
        std::array<groupInput, jcCircuitCommon::numPins> groupInputs {};
        int groupInputCount = 0;
        std::array<keptOutput, jcCircuitCommon::numPins> keptInGroup {};
        int keptInGroupCount = 0;
        std::array<std::array<pinValue, jcCircuitCommon::maxOversampleFactor + 1>, jcCircuitCommon::numPins> slots {};
        // The member's run kernel (see runkernels.h) when it has one and reads and writes the group through pin 0
        // alone, taking nothing from outside it per sub-sample: a mono step runs each of its runs in one call.
        runKernel run = nullptr;
        processFunction::function_type runFor = nullptr;  // the per-sample kernel it stands for
    };
    template <bool Mono>
    static void step (oversampledGroup& g) noexcept;
    template <bool Mono>
    static void runSubSample (entry& e, int k) noexcept;
    template <bool Mono>
    static void keepOutputs (entry& e, int k) noexcept;
    template <bool Mono>
    static void runTurnInRuns (entry& e, int k) noexcept;
    static void runWholeRun (entry& e, int k, int length) noexcept;
    // The turns in runs for n sub-samples (see setTurnOrder); false when no order in runs was found.
    bool orderRuns (int n) noexcept;
    // The member holding the value among its outputs, -1 for none.
    int ownerOf (const pinValue* value) const noexcept;

    // One turn of a step: a member's sub-sample.
    struct turn
    {
        entry* member = nullptr;
        int subSample = 0;
        int length = 1;  // in runs, at a run's first turn when its member has a run kernel: the run's turns
    };
    static constexpr int maxSubSamples = jcCircuitCommon::maxOversampleFactor;

    std::array<entry, maxMembers> members {};
    int count = 0;
    // The order of the turns of a step, made by finish for orderedFor sub-samples: along diagonals when every member
    // reads the group only from its neighbours in the group's order (see finish), else sub-sample by sub-sample.
    std::array<turn, maxMembers * maxSubSamples> turns {};
    int turnCount = 0;
    int orderedFor = 0;
    const oversampledGroup* orderedIn = nullptr;  // the turns point at this group's members (a copy steps plainly)
    bool inRuns = false;  // the turns are ordered in runs (their inputs from members read the kept sub-samples)

    // Running whole blocks (runsBlocks): the members' run kernels, the block's pairs in and out, and a stretch's
    // sub-samples between two members.
    bool chain = false;
    std::array<runKernel, maxMembers> chainRuns {};
    bool findChain() noexcept;
    static blockPairs& openBlock (void* group, int samples, bool mono);
    static void runBlock (void* group, int samples, bool mono);
    template <bool Mono>
    void runStretch (int from, int samples) noexcept;
    static constexpr int stretch = 32;
    blockPairs pairs;
    const pinValue* blockInput = nullptr;
    // The block's pairs, in and then out: a stretch's output takes the place of its input once that is read.
    float pairValues[blockRunner::maxSamples][2] {};
    std::array<pinValue, stretch * maxSubSamples> stretchA {}, stretchB {};
};

} // namespace tubeforge
