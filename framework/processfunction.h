#pragma once
// One sample of a circuit's kernel as a plain pair {object, function taking that object}, and the hook that resets
// the kernel's non-finite state.

// Marks the code every block of audio passes through, which the linker keeps together (with the other "hot"
// functions): after a pause (a host's audio thread between its callbacks) a block meets cold caches and page tables,
// and every further page of code on its way costs it.
#define TF_BLOCK_PATH __attribute__ ((hot))

namespace tubeforge
{
struct processFunction
{
    using function_type = void (*) (void*);

    void* object = nullptr;
    function_type function = nullptr;

    bool isNull() const noexcept { return function == nullptr; }
    void operator()() const { function (object); }

    bool operator== (const processFunction& other) const noexcept
    {
        return object == other.object && function == other.function;
    }
    bool operator!= (const processFunction& other) const noexcept { return ! (*this == other); }
};

// A circuit's hook {object, function} that clears the processing state holding values that are not finite; true when
// something was cleared. Handed out by a circuit together with its kernel; null for circuits that need none.
struct resetFunction
{
    using function_type = bool (*) (void*);

    void* object = nullptr;
    function_type function = nullptr;

    bool isNull() const noexcept { return function == nullptr; }
    bool operator()() const { return function != nullptr && function (object); }
};

struct pinValue;

// A block of a circuit that runs whole blocks, as the module moves its samples itself (the circuit steps nothing):
// per sample the module copies the value `source` points at into `input` (publishing how many pairs it has written
// through `published` after the first `first` samples and then every `group`, when that is not null), then runs the
// block, then per sample copies
// `output`'s pairs into `sink`. Filled by the runner's open (the input side) and by the runner itself (the output).
struct blockPairs
{
    float (*input)[2] = nullptr;
    const pinValue* source = nullptr;
    unsigned* published = nullptr;
    int first = 0;
    int group = 0;
    const float (*output)[2] = nullptr;
    int outputCount = 0;  // how many of the output pairs reach the sink (0: the sink is left as it is)
    pinValue* sink = nullptr;
    // Whether the output pairs are held within the levels a signal keeps to on their way into the sink (a program
    // run in a process of its own); false for a runner of the module's own circuits, whose pairs are theirs.
    bool bounded = true;
};

// A circuit's hooks {object, open, function} that run its kernel over a block: open starts a block of numSamples
// (mono or stereo) and says where its pairs go; function runs the kernel over them (see II_circuit::getBlockRunner).
// Null for circuits that run sample by sample. A block is never longer than maxSamples (the module cuts longer
// spans).
struct blockRunner
{
    using function_type = void (*) (void*, int, bool);
    using open_type = blockPairs& (*) (void*, int, bool);
    static constexpr int maxSamples = 4096;

    void* object = nullptr;
    function_type function = nullptr;
    open_type opener = nullptr;

    bool isNull() const noexcept { return function == nullptr; }
    blockPairs& open (int numSamples, bool mono) const { return opener (object, numSamples, mono); }
    void operator() (int numSamples, bool mono) const { function (object, numSamples, mono); }
};

// A step that does nothing: the table entry of a group member that the group's step runs, the kernel of a circuit
// with nothing to do per sample. The module's loop leaves such steps out.
void stepNothing (void* object);

// The thunk of a pair whose object is itself a function without arguments (compiled kernels): it calls it.
void callPlainFunction (void* plainFunction);

// The pair {function, callPlainFunction}.
processFunction makePlainProcessFunction (void (*plainFunction)());
} // namespace tubeforge
