#include "circuits/compiled/sourcecode_circuit.h"

#include "circuits/digital/digitalcommon.h"
#include "framework/registry.h"
#include "platform/datafolder.h"
#include "platform/notifier.h"
#include "storage/archive.h"

#include <cstring>
#include <map>
#include <mutex>

namespace tubeforge
{
namespace
{
// The last source text of each program (by module folder or archive and program name) that compiled and bound in
// this process: what runs when a later version of the same program fails to compile.
std::mutex lastGoodLock;
std::map<juce::String, juce::String>& lastGoodSources()
{
    static std::map<juce::String, juce::String> sources;
    return sources;
}

juce::String programKey (jSimpleArchive* archive, const juce::String& name)
{
    return (archive != nullptr ? archive->getPath() : juce::String()) + "|" + name;
}

constexpr int maxProgramFiles = 100;

// Asks for the cache lines of `count` sample pairs ahead of use (Write: to be written, owned by this core; every
// x86-64 processor this runs on either has the instruction or takes it for a no-op).
template <int Write>
void prefetchLines (const float (*pairs)[2], int count) noexcept
{
    constexpr int pairsPerLine = 64 / sizeof (float[2]);
    for (int i = 0; i < count; i += pairsPerLine)
        if constexpr (Write != 0)
            asm volatile ("prefetchw %0" : : "m" (pairs[i][0]));
        else
            __builtin_prefetch (pairs + i, 0);
}
} // namespace

template <typename T>
sourcecode_circuit<T>::sourcecode_circuit (const juce::String& typeName, int suid, juce::ValueTree parameters,
                                           jSimpleArchive* archive, II_module* module)
    : standard_digital<T> (typeName, suid, std::move (parameters), archive, module)
{
    m_cProgramName = this->getParameter ("m_cProgramName").toString();
    if (archive == nullptr)
        return;
    if (m_cProgramName.isEmpty())
    {
        if (archive->isFolder())
            makeProgramFile();
    }
    else if (! archive->contains (m_cProgramName) && archive->isFolder())
        makeProgramFile();
    if (m_cProgramName.isNotEmpty() && archive->contains (m_cProgramName))
        compileProgram();
    else if (m_cProgramName.isNotEmpty())
        // A module whose program is not there stays silent; the user hears why.
        this->reportMessage ("The circuit's program \"" + m_cProgramName.substring (0, 200) + "\" is not in the module \""
                             + juce::File (archive->getPath()).getFileName() + "\": the circuit stays silent.");
}

template <typename T>
sourcecode_circuit<T>::~sourcecode_circuit() = default;

template <typename T>
void sourcecode_circuit<T>::makeProgramFile()
{
    const juce::File folder (this->archive->getPath());
    const auto dir = folder.getChildFile (programFolder);
    dir.createDirectory();
    const auto source = dataFolderLocation::get().getChildFile (templatePath);
    for (int i = 0; i < maxProgramFiles; ++i)
    {
        const auto candidate = dir.getChildFile ("circuitcode_" + juce::String (i) + ".c");
        if (candidate.exists())
            continue;
        source.copyFileTo (candidate);
        if (candidate.existsAsFile())
        {
            m_cProgramName = candidate.getRelativePathFrom (folder).replaceCharacter ('\\', '/');
            this->storeParameter ("m_cProgramName", m_cProgramName, true);
        }
        return;
    }
}

template <typename T>
juce::String sourcecode_circuit<T>::compilerText (const juce::String& body, tcc_circuit<T>& target) const
{
    // The compiler takes the program for its file, so its messages name the file; its own includes are found
    // beside it ("c source code/lfo.h" for an include of "lfo.h").
    const auto slash = m_cProgramName.lastIndexOfChar ('/');
    target.setLabel (m_cProgramName);
    target.setIncludeFolder (slash >= 0 ? m_cProgramName.substring (0, slash + 1) : juce::String());
    return body.isEmpty() ? body
                          : "#line 1 \"" + m_cProgramName.replace ("\\", "/").replace ("\"", "") + "\"\n" + body;
}

template <typename T>
void sourcecode_circuit<T>::compileProgram()
{
    const auto text = compilerText (this->archive->readText (m_cProgramName), *program);
    const auto key = programKey (this->archive, m_cProgramName);
    if (program->compile (text, this->archive))
    {
        std::lock_guard<std::mutex> lock (lastGoodLock);
        lastGoodSources()[key] = text;
        return;
    }
    // A program that did not compile (a missing required symbol has told the user already; a program the load's
    // compile budget left out is named by the load, and no earlier version is compiled in its place either).
    if (program->holdsState() || text.isEmpty() || tcc_if::libraryMissing() || program->wasLeftOut())
        return;
    jNotifier::showAlert ("The C program \"" + m_cProgramName + "\" could not be compiled.\n\n"
                          + program->getCompileReport());
    juce::String previous;
    {
        std::lock_guard<std::mutex> lock (lastGoodLock);
        const auto found = lastGoodSources().find (key);
        if (found != lastGoodSources().end())
            previous = found->second;
    }
    if (previous.isNotEmpty())
        program->compile (previous, this->archive);
}

template <typename T>
bool sourcecode_circuit<T>::replaceProgram (const juce::String& body, juce::String& report)
{
    auto fresh = std::make_unique<tcc_circuit<T>>();
    const auto text = compilerText (body, *fresh);
    const bool compiled = fresh->compile (text, this->archive);
    report = fresh->getCompileReport();
    if (! compiled)
        return false;
    {
        std::lock_guard<std::mutex> lock (lastGoodLock);
        lastGoodSources()[programKey (this->archive, m_cProgramName)] = text;
    }
    // The old program stays alive until the step functions no longer name it.
    std::unique_ptr<tcc_circuit<T>> old;
    {
        const optionalScopedLock guard (this->circuitLock);
        old = std::move (program);
        program = std::move (fresh);
        declareParameters();
        prepare();
        pinsConnected();
        refreshStepFunctions (*this);
    }
    old.reset();
    return true;
}

template <typename T>
juce::var sourcecode_circuit<T>::ask (const juce::String& key, const juce::var& arg1, const juce::var& arg2,
                                      const juce::var& arg3)
{
    if (key == "parameter internal")
    {
        const auto& names = program->getParameterNames();
        if (! (arg1.isInt() || arg1.isInt64() || arg1.isDouble()))
            return {};
        const int index = static_cast<int> (arg1);
        if (index < 0 || index >= names.size())
            return {};
        return names[index];
    }
    return standard_digital<T>::ask (key, arg1, arg2, arg3);
}

template <typename T>
int sourcecode_circuit<T>::parameterChanged (const juce::String& name, const juce::var& value)
{
    juce::CriticalSection unshared;
    const juce::ScopedLock lock (this->circuitLock != nullptr ? *this->circuitLock : unshared);
    if (! program->isEnabled())
        return 0;
    if (value.isDouble())
    {
        double copy = static_cast<double> (value);
        program->setParameterDouble (name.toRawUTF8(), &copy);
    }
    else if (value.isInt() || value.isInt64())
    {
        int copy = static_cast<int> (value);
        program->setParameterInt (name.toRawUTF8(), &copy);
    }
    return 0;
}

template <typename T>
void sourcecode_circuit<T>::pinsConnected()
{
    if (! program->isEnabled())
        return;
    program->hookUpInport (0, reinterpret_cast<float*> (this->inputs[0].value));
    program->hookUpOutport (0, reinterpret_cast<float*> (&this->outputs[0].value));
}

template <typename T>
void sourcecode_circuit<T>::prepare()
{
    if (! program->isEnabled())
        return;
    for (const auto& name : program->getParameterNames())
    {
        const auto stored = this->getParameter (name);
        if (! stored.isVoid())
            parameterChanged (name, stored);
    }
    double rate = this->sampleRate;
    program->start (&rate);
}

template <typename T>
processFunction sourcecode_circuit<T>::getProcessFunction (bool mono)
{
    return { this, mono ? &step<true> : &step<false> };
}

template <typename T>
blockRunner sourcecode_circuit<T>::getBlockRunner()
{
    // An oversampling or post-filter thunk calls the step several times per module sample: sample by sample then.
    const bool wholeBlocks = ! this->bIsOversampled && this->iPostLp_kHz <= 0;
    collected = 0;
    streaming = false;
    pairs = {};
    return wholeBlocks ? blockRunner { this, &runBlock, &openBlock } : blockRunner {};
}

template <typename T>
template <bool Mono>
void sourcecode_circuit<T>::step (void* object) noexcept
{
    // Sample by sample (a circuit the module runs a block at a time is never stepped). In real time a sample may
    // take tcc_circuit::sampleDeadline, and a program whose answers take more than a share of the samples' time
    // window after window is stopped; rendered offline a sample may take a quarter of a second of the program's
    // processor time, as a block may: a busy machine never stops an honest program there.
    auto& c = *static_cast<sourcecode_circuit<T>*> (object);
    auto* engine = c.module != nullptr ? c.module->getEngine() : nullptr;
    const bool offline = engine != nullptr && engine->rendersOffline();
    c.program->holdToProcessorTime (offline);
    c.program->processSample (Mono, offline ? 0.25 : tcc_circuit<T>::sampleDeadline,
                              offline || c.sampleRate <= 0.0 ? 0.0 : 1.0 / c.sampleRate);
}

template <typename T>
blockPairs& sourcecode_circuit<T>::openBlock (void* object, int numSamples, bool mono) noexcept
{
    auto& c = *static_cast<sourcecode_circuit<T>*> (object);
    const int n = std::clamp (numSamples, 0, blockRunner::maxSamples);
    // The block streams to the program's process; when the program does not run, it is collected here.
    auto* stream = c.program->openBlock (mono);
    c.streaming = stream != nullptr;
    c.collected = n;
    auto& p = c.pairs;
    p.input = c.streaming ? stream : reinterpret_cast<samplePair*> (c.blockInput.data());
    p.source = c.inputs[0].value;
    p.published = c.streaming ? c.program->fedCount() : nullptr;
    p.first = feedFirst;
    p.group = feedGroup;
    p.output = nullptr;
    p.outputCount = 0;
    p.sink = &c.outputs[0].value;
    // The pairs' cache lines were last read by the program's process: fetch them all at once, not one store at a
    // time.
    if (c.streaming)
        prefetchLines<1> (stream, n);
    return p;
}

template <typename T>
void sourcecode_circuit<T>::runBlock (void* object, int, bool mono) noexcept
{
    auto& c = *static_cast<sourcecode_circuit<T>*> (object);
    const int n = c.collected;
    c.collected = 0;
    c.pairs.outputCount = 0;
    if (n == 0)
        return;
    // A block may take twice as long as it lasts (a busy machine may be slow to run the program's process), and
    // never less than ten milliseconds. Rendered offline it is processor time the program's process may use for the
    // block, at least a quarter of a second (a program's first blocks fault its memory in, which takes longer on a
    // busy machine): a busy machine never stops an honest program there.
    auto* engine = c.module != nullptr ? c.module->getEngine() : nullptr;
    const bool offline = engine != nullptr && engine->rendersOffline();
    const double lasts = c.sampleRate > 0.0 ? n / c.sampleRate : 0.0;
    const double seconds = std::max (offline ? 0.25 : 0.01, 2.0 * lasts);
    c.program->holdToProcessorTime (offline);
    auto* output = reinterpret_cast<samplePair*> (c.blockOutput.data());
    c.pairs.output = output;
    if (c.streaming)
    {
        // In real time a program that answers late block after block is stopped after a few blocks.
        if (const auto* out = c.program->sealBlock (n, seconds, offline ? 0.0 : lasts))
        {
            c.pairs.output = out;  // straight from the program's process, whose cache holds the lines: fetch them now
            prefetchLines<0> (out, n);
        }
        else
            std::memset (output, 0, sizeof (samplePair) * (size_t) n);
    }
    else
        c.program->processBlock (mono, reinterpret_cast<const samplePair*> (c.blockInput.data()), output, n, seconds);
    c.streaming = false;
    c.pairs.outputCount = c.program->isEnabled() ? n : 0;  // a program that never compiled leaves the pins be
}

template <typename T>
void sourcecode_circuit<T>::declareParameters()
{
    if (! program->isEnabled())
        return;
    for (const auto& name : tcc_circuit<T>::splitParameterNames (program->g_pcAllDoubleParameters))
    {
        double value = 0.0;
        if (program->getParameterDouble (name.toRawUTF8(), &value) == 0)
            this->storeParameter (name, value, false);
    }
    for (const auto& name : tcc_circuit<T>::splitParameterNames (program->g_pcAllIntParameters))
    {
        int value = 0;
        if (program->getParameterInt (name.toRawUTF8(), &value) == 0)
            this->storeParameter (name, value, false);
    }
}

template <typename T>
void sourcecode_circuit<T>::getCircuitInfo (juce::String& k, juce::String& c, juce::String& d, juce::String& v)
{
    describeCircuit (k, c, d, v, "source code compile c", "Source code", "JIT compiled C source code", "140618");
}

template class sourcecode_circuit<float>;
template class sourcecode_circuit<double>;

void registerSourcecodeCircuit (circuitRegistry& registry)
{
    registerDigital<sourcecode_circuit> (registry, "sourcecode_circuit", &sourcecode_circuit<float>::getCircuitInfo);
}
} // namespace tubeforge
