// Compiled circuits: loading a circuit with a program (compile in its own process, initProgram, parameters,
// preparation), replacing a source-code circuit's running program (the tweak page's APPLY), and the cost per sample
// of a program (the data folder's template, or Code Tremolo's): in its own process as the circuit runs it, against
// the same compiled code called inside the host (as programs ran before they had a process of their own: the
// compiler library loaded here), at 64- to 512-sample host blocks. Both variants run through the module's own loop
// (runStepTable), behind a step that sets the circuit's input per sample as a module's input does: in process the
// program is a step of the table; out of process the circuit runs whole blocks, the loop copying its input into
// the block and its output out of it. Blocks start on a steady schedule at 48 kHz (the waits are not timed), so the
// program's process sleeps between blocks as it does under a real host, or back to back; both variants alike. The
// timing thread runs at real-time priority when it may, as a host's audio thread does ("realtime" 1), so that other
// work on the machine barely moves the figures. "helper_cpu" is the share of one core the program's process used
// meanwhile (waiting included).

#include "circuits/compiled/sourcecode_circuit.h"
#include "circuits/compiled/tcc_circuit.h"
#include "framework/steptable.h"
#include "platform/datafolder.h"
#include "storage/archive.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <csignal>

#include <fstream>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
using namespace tubeforge;

juce::String templateSource()
{
    return dataFolderLocation::get().getChildFile ("templates/circuit_source.c").loadFileAsString();
}

// The example module Code Tremolo's program (an oscillator and a sine per sample), its include written in place.
juce::String tremoloSource()
{
    jSimpleArchive module;
    module.open (dataFolderLocation::get().getChildFile ("modules/code_tremolo.sa").getFullPathName());
    return module.readText ("c source code/circuitcode_0.c")
        .replace ("#include \"lfo.h\"", module.readText ("c source code/lfo.h"));
}

// A module folder holding a program (the template unless told).
struct benchModule
{
    juce::File folder = juce::File::createTempFile ("tubeforge-bench-module");
    jSimpleArchiveDirectory archive;
    juce::ValueTree parameters { "circuit" };
    explicit benchModule (const juce::String& source = templateSource())
    {
        folder.getChildFile ("c source code").createDirectory();
        folder.getChildFile ("c source code/circuitcode_0.c").replaceWithText (source, false, false, "\n");
        archive.open (folder.getFullPathName());
        parameters.setProperty ("m_cProgramName", "c source code/circuitcode_0.c", nullptr);
    }
    ~benchModule() { folder.deleteRecursively(); }
};

void loadCircuitWithProgram (benchmark::State& state)
{
    benchModule module;
    for (auto _ : state)
    {
        sourcecode_circuit<float> circuit ("sourcecode_circuit", 2, module.parameters, &module.archive, nullptr);
        circuit.declareParameters();
        circuit.sampleRate = 48000.0;
        circuit.prepare();
        circuit.pinsConnected();
        if (! circuit.getProgram().isRunning())
        {
            state.SkipWithError ("the template does not run");
            break;
        }
    }
}
BENCHMARK (loadCircuitWithProgram)->Unit (benchmark::kMillisecond);

void replaceRunningProgram (benchmark::State& state)
{
    benchModule module;
    sourcecode_circuit<float> circuit ("sourcecode_circuit", 2, module.parameters, &module.archive, nullptr);
    circuit.declareParameters();
    circuit.sampleRate = 48000.0;
    juce::String report;
    const auto source = templateSource();
    for (auto _ : state)
        if (! circuit.replaceProgram (source, report))
        {
            state.SkipWithError ("the template does not compile");
            break;
        }
}
BENCHMARK (replaceRunningProgram)->Unit (benchmark::kMillisecond);

// A program (the template unless told) compiled inside this process through the compiler library's own functions.
struct inProcessProgram
{
    void* library = nullptr;
    void* compilerState = nullptr;
    void (*processMono)() = nullptr;

    explicit inProcessProgram (const juce::String& source = templateSource())
    {
        library = dlopen (dataFolderLocation::get().getChildFile ("libtcc64.so").getFullPathName().toRawUTF8(),
                          RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        auto create = reinterpret_cast<void* (*) (void*, void*, void*, void*)> (dlsym (library, "tcc_new"));
        auto define = reinterpret_cast<void (*) (void*, const char*, const char*)> (dlsym (library, "tcc_define_symbol"));
        auto compile = reinterpret_cast<int (*) (void*, const char*)> (dlsym (library, "tcc_compile_string"));
        auto add = reinterpret_cast<int (*) (void*, const char*, const void*)> (dlsym (library, "tcc_add_symbol"));
        auto relocate = reinterpret_cast<int (*) (void*)> (dlsym (library, "tcc_relocate"));
        auto symbol = reinterpret_cast<void* (*) (void*, const char*)> (dlsym (library, "tcc_get_symbol"));
        compilerState = create (nullptr, nullptr, nullptr, nullptr);
        define (compilerState, "tFLOAT", "float_huh");
        if (compile (compilerState, source.toRawUTF8()) != 0)
            return;
        add (compilerState, "strcmp", reinterpret_cast<const void*> (&strcmp));
        add (compilerState, "sin", reinterpret_cast<const void*> (static_cast<double (*) (double)> (&std::sin)));
        add (compilerState, "cos", reinterpret_cast<const void*> (static_cast<double (*) (double)> (&std::cos)));
        add (compilerState, "logline", reinterpret_cast<const void*> (&noLog));
        if (relocate (compilerState) != 0)
            return;
        auto hookIn = reinterpret_cast<void (*) (int, float*)> (symbol (compilerState, "hookUpInport"));
        auto hookOut = reinterpret_cast<void (*) (int, float*)> (symbol (compilerState, "hookUpOutport"));
        auto setDouble = reinterpret_cast<void (*) (const char*, double*)> (symbol (compilerState, "setParameterDouble"));
        processMono = reinterpret_cast<void (*)()> (symbol (compilerState, "processMono"));
        hookIn (0, in);
        hookOut (0, out);
        double gain = 0.5;
        setDouble ("gain", &gain);
        double rate = 48000.0;
        reinterpret_cast<void (*) (double*)> (symbol (compilerState, "start")) (&rate);
    }
    ~inProcessProgram()
    {
        if (compilerState != nullptr)
            reinterpret_cast<void (*) (void*)> (dlsym (library, "tcc_delete")) (compilerState);
    }
    static void noLog (const char*) {}
    float in[2] {}, out[2] {};
};

// Compiling the template inside this process, for comparison with loading a circuit whose program compiles in a
// process of its own.
void compileInProcess (benchmark::State& state)
{
    for (auto _ : state)
    {
        inProcessProgram program;
        if (program.processMono == nullptr)
        {
            state.SkipWithError ("the template does not compile in process");
            break;
        }
    }
}
BENCHMARK (compileInProcess)->Unit (benchmark::kMillisecond);

// A whole block there and back (state.range(0) samples, the process spinning for it, blocks sent back to back, so no
// wake-up through the scheduler): the program's own work in its process plus one round trip, for comparison with
// the same calls inside this process (programInProcessPerSample). One sample: the least a block can cost, the floor
// under the per-sample figures.
void programBlockRoundTrip (benchmark::State& state)
{
    const int block = (int) state.range (0);
    tcc_circuit<float> program;
    if (! program.compile (templateSource(), nullptr))
    {
        state.SkipWithError ("the template does not compile");
        return;
    }
    float in[2] = { 0.5f, 0.5f }, out[2] = {};
    program.hookUpInport (0, in);
    program.hookUpOutport (0, out);
    std::vector<float> input ((size_t) block * 2, 0.5f), output ((size_t) block * 2);
    for (auto _ : state)
    {
        program.processBlock (true, reinterpret_cast<const float (*)[2]> (input.data()),
                              reinterpret_cast<float (*)[2]> (output.data()), block, 0.1);
        benchmark::DoNotOptimize (output.data());
    }
    state.SetItemsProcessed (state.iterations() * block);
    if (! program.isRunning())
        state.SkipWithError ("the program stopped");
}
BENCHMARK (programBlockRoundTrip)->Arg (1)->Arg (64)->Arg (512);

// Nanoseconds a process has run on a processor so far (0 when unknown).
double processorNanoseconds (int process)
{
    std::ifstream stats ("/proc/" + std::to_string (process) + "/schedstat");
    double ns = 0.0;
    stats >> ns;
    return ns;
}

// Real-time scheduling for the calling thread while it lives, when the system grants it.
struct realtimeThread
{
    int policy = SCHED_OTHER;
    sched_param previous {};
    bool granted = false;
    realtimeThread()
    {
        pthread_getschedparam (pthread_self(), &policy, &previous);
        const sched_param wanted { 10 };
        granted = pthread_setschedparam (pthread_self(), SCHED_FIFO, &wanted) == 0;
    }
    ~realtimeThread()
    {
        if (granted)
            pthread_setschedparam (pthread_self(), policy, &previous);
    }
};

// The step ahead of the circuit: the input ramp of the block, one sample per step.
struct rampStep
{
    float* target = nullptr;
    int sample = 0;
    static void step (void* object)
    {
        auto& r = *static_cast<rampStep*> (object);
        *r.target = static_cast<float> (r.sample++) * 1e-3f;
    }
};

// The circuit's block runner, the moments around its run noted (when the loop has collected the block, and when
// the block is back).
struct timedRunner
{
    blockRunner inner;
    std::chrono::steady_clock::time_point opened, sent, back;
    static blockPairs& open (void* object, int n, bool mono)
    {
        auto& t = *static_cast<timedRunner*> (object);
        auto& p = t.inner.open (n, mono);
        t.opened = std::chrono::steady_clock::now();
        return p;
    }
    static void run (void* object, int n, bool mono)
    {
        auto& t = *static_cast<timedRunner*> (object);
        t.sent = std::chrono::steady_clock::now();
        t.inner (n, mono);
        t.back = std::chrono::steady_clock::now();
    }
};

// The program's cost per sample at a host block size (state.range(0)), in or out of process. `stepsOnly`: the
// circuit as the module runs it out of process, its program stopped (silence): what collecting the block and
// handing it out cost without any crossing, the floor under the out-of-process figures.
// `tremolo`: Code Tremolo's program in place of the template (a program with work of its own per sample).
template <bool sandboxed, bool stepsOnly = false, bool tremolo = false>
void templatePerSample (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const bool scheduled = state.range (1) != 0;
    const realtimeThread realtime;
    const auto gap = std::chrono::microseconds ((long) (1e6 * block / 48000.0));
    const auto source = tremolo ? tremoloSource() : templateSource();
    benchModule module (source);
    std::unique_ptr<sourcecode_circuit<float>> circuit;
    std::unique_ptr<inProcessProgram> native;
    // The module's table: the ramp (index 1, runs first), then the program.
    stepEntry table[2];
    rampStep ramp;
    table[1].mono = table[1].stereo = { &ramp, &rampStep::step };
    timedRunner timed;
    const blockRunner runner { &timed, &timedRunner::run, &timedRunner::open };
    const int runnerStep = 0;
    int runners = 0;
    if (sandboxed)
    {
        circuit = std::make_unique<sourcecode_circuit<float>> ("sourcecode_circuit", 2, module.parameters,
                                                                &module.archive, nullptr);
        circuit->declareParameters();
        circuit->sampleRate = 48000.0;
        circuit->prepare();
        circuit->pinsConnected();
        circuit->parameterChanged ("gain", 0.5);
        table[0].mono = circuit->getProcessFunction (true);
        timed.inner = circuit->getBlockRunner();
        runners = timed.inner.isNull() ? 0 : 1;
        ramp.target = &circuit->inputs[0].zero.left;
        if (! circuit->getProgram().isRunning() || runners == 0)
        {
            state.SkipWithError ("the template does not run");
            return;
        }
    }
    else
    {
        native = std::make_unique<inProcessProgram> (source);
        if (native->processMono == nullptr)
        {
            state.SkipWithError ("the template does not compile in process");
            return;
        }
        table[0].mono = makePlainProcessFunction (native->processMono);
        ramp.target = native->in;
    }
    std::vector<double> times, crossings, collects, handouts, opens;
    crossings.reserve (1024);
    times.reserve (1024);
    // Blocks start on a steady schedule, as a sound card's interrupts give them (sleep, then spin to the moment).
    int helper = sandboxed ? circuit->getProgram().programProcess() : -1;
    if (helper > 0 && stepsOnly)
    {
        kill (helper, SIGKILL);
        while (circuit->getProgram().isRunning())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        helper = -1;
    }
    const double helperBefore = helper > 0 ? processorNanoseconds (helper) : 0.0;
    const auto started = std::chrono::steady_clock::now();
    auto due = started;
    for (auto _ : state)
    {
        if (scheduled)
        {
            due += gap;
            std::this_thread::sleep_until (due - std::chrono::microseconds (1500));
            while (std::chrono::steady_clock::now() < due)
            {
            }
        }
        const auto from = std::chrono::steady_clock::now();
        ramp.sample = 0;
        runStepTable (table, 2, &runnerStep, &runner, runners, block, true);
        const auto to = std::chrono::steady_clock::now();
        if (runners != 0)
        {
            collects.push_back (std::chrono::duration<double> (timed.sent - from).count());
            opens.push_back (std::chrono::duration<double> (timed.opened - from).count());
            crossings.push_back (std::chrono::duration<double> (timed.back - timed.sent).count());
            handouts.push_back (std::chrono::duration<double> (to - timed.back).count());
        }
        benchmark::DoNotOptimize (table);
        const auto took = to - from;
        state.SetIterationTime (std::chrono::duration<double> (took).count());
        times.push_back (std::chrono::duration<double> (took).count());
    }
    state.SetItemsProcessed (state.iterations() * block);
    state.counters["realtime"] = realtime.granted ? 1.0 : 0.0;
    if (helper > 0)
        state.counters["helper_cpu"] = (processorNanoseconds (helper) - helperBefore) * 1e-9
                                       / std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    // The typical block, the one in a hundred and the slowest one (a host cares about all), per sample.
    std::sort (times.begin(), times.end());
    // The block's way to the program's process and back, the program's own work included (seconds).
    std::sort (crossings.begin(), crossings.end());
    if (! crossings.empty())
        state.counters["crossing_median"] = crossings[crossings.size() / 2];
    std::sort (collects.begin(), collects.end());
    std::sort (handouts.begin(), handouts.end());
    std::sort (opens.begin(), opens.end());
    // Collecting the block's input sample by sample before it crosses (opening the block included: "open_median"
    // alone), and handing its output out after (seconds).
    if (! collects.empty())
    {
        state.counters["open_median"] = opens[opens.size() / 2];
        state.counters["collect_median"] = collects[collects.size() / 2];
        state.counters["handout_median"] = handouts[handouts.size() / 2];
    }
    if (! times.empty())
    {
        state.counters["median_per_sample"] = times[times.size() / 2] / block;
        state.counters["p99_per_sample"] = times[times.size() * 99 / 100] / block;
        state.counters["worst_per_sample"] = times.back() / block;
    }
    // Seconds per sample (printed with an SI prefix: "1.2n" is 1.2 ns).
    state.counters["per_sample"] = benchmark::Counter (static_cast<double> (state.iterations() * block),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Both variants measured alike: blocks on the host's schedule (1) and back to back (0, both sides kept busy).
void perSampleCases (benchmark::internal::Benchmark* b)
{
    for (const int scheduled : { 1, 0 })
        for (const int block : { 64, 128, 256, 512 })
            b->Args ({ block, scheduled });
    b->ArgNames ({ "block", "scheduled" })->UseManualTime()->Iterations (300);
}
BENCHMARK_TEMPLATE (templatePerSample, true)->Name ("programOutOfProcessPerSample")->Apply (perSampleCases);
BENCHMARK_TEMPLATE (templatePerSample, false)->Name ("programInProcessPerSample")->Apply (perSampleCases);
BENCHMARK_TEMPLATE (templatePerSample, true, true)->Name ("programStepsOnlyPerSample")->Apply (perSampleCases);
BENCHMARK_TEMPLATE (templatePerSample, true, false, true)->Name ("tremoloOutOfProcessPerSample")->Apply (perSampleCases);
BENCHMARK_TEMPLATE (templatePerSample, false, false, true)->Name ("tremoloInProcessPerSample")->Apply (perSampleCases);
} // namespace

BENCHMARK_MAIN();
