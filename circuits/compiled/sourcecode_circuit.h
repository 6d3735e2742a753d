#pragma once
// A circuit whose per-sample processing is a C program kept in the module's archive ("c source code/
// circuitcode_N.c"). The program is compiled when the circuit is created; a module folder without a program gets a
// copy of the data folder's template. The program's processMono/processStereo run once per sample, a block at a time
// (the module copies the block's input and output pairs itself) or, for an oversampled circuit, sample by sample; the
// circuit hooks the program's ports to its pins "In" and "Out" and forwards its parameters to the program.
//
// When a program fails to compile, the user is told once (with the compiler's line and message) and the last
// version of the same program that compiled in this process keeps running; without one the circuit is silent.
//
// replaceProgram compiles a new text of the program while the old one keeps playing; only a text that compiles and
// binds replaces it (under the module's chain lock, with the stored parameter values and the sample rate handed to
// the new program before it runs). A text that fails changes nothing and hands back the compiler's report.

#include "circuits/compiled/tcc_circuit.h"
#include "framework/pinnames.h"
#include "framework/registry.h"
#include "framework/standarddigital.h"

#include <array>
#include <memory>
#include <vector>

namespace tubeforge
{
template <typename T>
class sourcecode_circuit : public standard_digital<T>
{
public:
    sourcecode_circuit (const juce::String& typeName, int suid, juce::ValueTree parameters, jSimpleArchive* archive,
                        II_module* module);
    ~sourcecode_circuit() override;

    juce::var ask (const juce::String& key, const juce::var& arg1 = {}, const juce::var& arg2 = {},
                   const juce::var& arg3 = {}) override;
    int parameterChanged (const juce::String& name, const juce::var& value) override;
    void pinsConnected() override;
    void prepare() override;
    processFunction getProcessFunction (bool mono) override;
    blockRunner getBlockRunner() override;
    void declareParameters() override;

    static void getCircuitInfo (juce::String& keywords, juce::String& categories, juce::String& description,
                                juce::String& version);

    const juce::String& getProgramName() const noexcept { return m_cProgramName; }
    const tcc_circuit<T>& getProgram() const noexcept { return *program; }

    // Compiles the program text (the contents of the program's file) and, when it compiles and binds, runs it in
    // place of the current program. report: the compiler's report either way. Message thread.
    bool replaceProgram (const juce::String& text, juce::String& report);

    // The data folder's template of new programs, relative to the data folder.
    static constexpr const char* templatePath = "templates/circuit_source.c";
    // The folder of the module archive that holds its programs.
    static constexpr const char* programFolder = "c source code";

private:
    void makeProgramFile();
    void compileProgram();
    // The text handed to the compiler: the file's text headed by a line directive naming the file, so that the
    // messages name it; the program's own includes are looked for beside it.
    juce::String compilerText (const juce::String& body, tcc_circuit<T>& target) const;

    // Whole blocks: the module copies the input pairs into the block and hands out the output pairs itself (see
    // runStepTable); the block streams to the program's process while the module collects it (the program runs over
    // the pairs meanwhile). A block of a program that does not run is collected here and run when the block ends.
    template <bool Mono>
    static void step (void* circuit) noexcept;
    TF_BLOCK_PATH static blockPairs& openBlock (void* circuit, int numSamples, bool mono) noexcept;
    TF_BLOCK_PATH static void runBlock (void* circuit, int numSamples, bool mono) noexcept;

    std::unique_ptr<tcc_circuit<T>> program = std::make_unique<tcc_circuit<T>>();
    juce::String m_cProgramName;
    // Collected pairs are published to the program's process after the first feedFirst, then in groups of feedGroup:
    // every publication hands the cache line the program's process watches back to the module, and its reading of
    // the pairs right behind the module takes their lines from under the module's stores; the first comes early, so
    // that a program with work of its own starts early in a block.
    static constexpr int feedFirst = 32;
    static constexpr int feedGroup = 128;
    static_assert (blockRunner::maxSamples <= TF_CIRCUITHOST_MAX_BLOCK, "a block streams whole");
    int collected = 0;         // the open block's length
    bool streaming = false;    // the open block streams to the program's process
    using samplePair = typename tcc_circuit<T>::samplePair;
    blockPairs pairs;
    std::vector<std::array<float, 2>> blockInput = std::vector<std::array<float, 2>> (blockRunner::maxSamples);
    std::vector<std::array<float, 2>> blockOutput = std::vector<std::array<float, 2>> (blockRunner::maxSamples);
    pinNames pins { *this, { "In" }, { "Out" } };
};

extern template class sourcecode_circuit<float>;
extern template class sourcecode_circuit<double>;

// Registers "sourcecode_circuit".
void registerSourcecodeCircuit (circuitRegistry& registry);
} // namespace tubeforge
