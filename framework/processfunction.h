#pragma once
// One sample of a circuit's kernel as a plain pair {object, function taking that object}, and the hook that resets
// the kernel's non-finite state.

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

// A circuit's hook {object, function} that runs its kernel over the samples it collected this block (numSamples
// module samples, mono or stereo); see II_circuit::getBlockRunner. Null for circuits that run sample by sample.
struct blockRunner
{
    using function_type = void (*) (void*, int, bool);

    void* object = nullptr;
    function_type function = nullptr;

    bool isNull() const noexcept { return function == nullptr; }
    void operator() (int numSamples, bool mono) const { function (object, numSamples, mono); }
};

// The thunk of a pair whose object is itself a function without arguments (compiled kernels): it calls it.
void callPlainFunction (void* plainFunction);

// The pair {function, callPlainFunction}.
processFunction makePlainProcessFunction (void (*plainFunction)());
} // namespace tubeforge
