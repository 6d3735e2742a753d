#pragma once
// A circuit whose per-sample processing is a C program kept in the module's archive ("c source code/
// circuitcode_N.c"). The program is compiled when the circuit is created; a module folder without a program gets a
// copy of the data folder's template. The module calls the compiled processMono/processStereo once per sample; the
// circuit hooks the program's ports to its pins "In" and "Out" and forwards its parameters to the program.
//
// When a program fails to compile, the user is told once (with the compiler's line and message) and the last
// version of the same program that compiled in this process keeps running; without one the circuit is silent.

#include "circuits/compiled/tcc_circuit.h"
#include "framework/pinnames.h"
#include "framework/registry.h"
#include "framework/standarddigital.h"

#include <memory>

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
    void declareParameters() override;

    static void getCircuitInfo (juce::String& keywords, juce::String& categories, juce::String& description,
                                juce::String& version);

    const juce::String& getProgramName() const noexcept { return m_cProgramName; }
    const tcc_circuit<T>& getProgram() const noexcept { return program; }

    // The data folder's template of new programs, relative to the data folder.
    static constexpr const char* templatePath = "templates/circuit_source.c";
    // The folder of the module archive that holds its programs.
    static constexpr const char* programFolder = "c source code";

private:
    void makeProgramFile();
    void compileProgram();

    tcc_circuit<T> program;
    juce::String m_cProgramName;
    pinNames pins { *this, { "In" }, { "Out" } };
};

extern template class sourcecode_circuit<float>;
extern template class sourcecode_circuit<double>;

// Registers "sourcecode_circuit".
void registerSourcecodeCircuit (circuitRegistry& registry);
} // namespace tubeforge
