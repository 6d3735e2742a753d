// The example module's program (Code Tremolo) plays the same in its own process, a host block at a time, as the same
// compiled code called sample by sample inside this process (the compiler library loaded here, as programs ran
// before they had a process of their own).

#include "circuits/compiled/sourcecode_circuit.h"
#include "tests/compiled/blockloop.h"
#include "platform/datafolder.h"
#include "storage/archive.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace tubeforge
{
namespace
{
const juce::File tremoloFolder()
{
    return test::sourceTree().getChildFile ("content/modules/code_tremolo");
}

// The program's text with its one include written in place.
juce::String tremoloSource()
{
    const auto folder = tremoloFolder().getChildFile ("c source code");
    return folder.getChildFile ("circuitcode_0.c")
        .loadFileAsString()
        .replace ("#include \"lfo.h\"", folder.getChildFile ("lfo.h").loadFileAsString());
}

// The tremolo compiled and called inside this process.
struct inProcessTremolo
{
    void* library = dlopen (dataFolderLocation::factory().getChildFile ("libtcc64.so").getFullPathName().toRawUTF8(),
                            RTLD_NOW | RTLD_LOCAL);
    void* state = nullptr;
    void (*processStereo)() = nullptr;
    float in[2] {}, out[2] {};

    template <typename F>
    F function (const char* name) const
    {
        return reinterpret_cast<F> (dlsym (library, name));
    }
    template <typename F>
    F symbol (const char* name) const
    {
        return reinterpret_cast<F> (function<void* (*) (void*, const char*)> ("tcc_get_symbol") (state, name));
    }

    bool build (double rate, double depth, double sampleRate)
    {
        if (library == nullptr)
            return false;
        state = function<void* (*) (void*, void*, void*, void*)> ("tcc_new") (nullptr, nullptr, nullptr, nullptr);
        function<void (*) (void*, const char*, const char*)> ("tcc_define_symbol") (state, "tFLOAT", "float_huh");
        if (function<int (*) (void*, const char*)> ("tcc_compile_string") (state, tremoloSource().toRawUTF8()) != 0)
            return false;
        auto add = function<int (*) (void*, const char*, const void*)> ("tcc_add_symbol");
        add (state, "strcmp", reinterpret_cast<const void*> (&std::strcmp));
        add (state, "sin", reinterpret_cast<const void*> (static_cast<double (*) (double)> (&std::sin)));
        if (function<int (*) (void*)> ("tcc_relocate") (state) != 0)
            return false;
        symbol<void (*) (int, float*)> ("hookUpInport") (0, in);
        symbol<void (*) (int, float*)> ("hookUpOutport") (0, out);
        auto set = symbol<void (*) (const char*, double*)> ("setParameterDouble");
        set ("rate", &rate);
        set ("depth", &depth);
        symbol<void (*) (double*)> ("start") (&sampleRate);
        processStereo = symbol<void (*)()> ("processStereo");
        return processStereo != nullptr;
    }
    ~inProcessTremolo()
    {
        if (state != nullptr)
            function<void (*) (void*)> ("tcc_delete") (state);
    }
};

TEST (codeTremolo, playsInItsOwnProcessAsItDidInsideTheHost)
{
    constexpr double rate = 7.0, depth = 0.8, sampleRate = 48000.0;
    inProcessTremolo reference;
    ASSERT_TRUE (reference.build (rate, depth, sampleRate));

    jSimpleArchiveDirectory archive;
    archive.open (tremoloFolder().getFullPathName());
    juce::ValueTree parameters ("circuit");
    parameters.setProperty ("m_cProgramName", "c source code/circuitcode_0.c", nullptr);
    parameters.setProperty ("rate", rate, nullptr);
    parameters.setProperty ("depth", depth, nullptr);
    sourcecode_circuit<float> circuit ("sourcecode_circuit", 2, parameters, &archive, nullptr);
    circuit.declareParameters();
    circuit.sampleRate = sampleRate;
    circuit.prepare();
    circuit.pinsConnected();
    ASSERT_TRUE (circuit.getProgram().isRunning()) << circuit.getProgram().getCompileReport();

    // Blocks as the module runs them (its loop collects the inputs, runs the block and hands out the outputs).
    // Lengths: short, typical, longer than the program's process takes in one go, and not a whole number of the
    // groups the collected samples cross in.
    test::blockLoop loop (circuit);
    ASSERT_FALSE (loop.runner.isNull());
    const int lengths[] = { 64, 512, 5000, 37 };
    for (int block = 0; block < 20; ++block)
    {
        const int n = lengths[block % 4];
        std::vector<float> inputs ((size_t) n * 2), outputs ((size_t) n * 2);
        for (int i = 0; i < n; ++i)
        {
            const float x = 0.5f * std::sin (0.01f * (float) (block * 512 + i));
            inputs[(size_t) i * 2] = x;
            inputs[(size_t) i * 2 + 1] = -x;
        }
        loop.run (reinterpret_cast<const float (*)[2]> (inputs.data()), reinterpret_cast<float (*)[2]> (outputs.data()),
                  n, false);
        for (int i = 0; i < n; ++i)
        {
            reference.in[0] = inputs[(size_t) i * 2];
            reference.in[1] = inputs[(size_t) i * 2 + 1];
            reference.processStereo();
            ASSERT_NEAR (outputs[(size_t) i * 2], reference.out[0], 1e-7f) << "block " << block << " sample " << i;
            ASSERT_NEAR (outputs[(size_t) i * 2 + 1], reference.out[1], 1e-7f) << "block " << block << " sample " << i;
        }
    }
}
} // namespace
} // namespace tubeforge
