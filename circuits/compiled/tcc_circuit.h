#pragma once
// The contract between a circuit program and the host: the twelve symbols a program must define, the optional
// initProgram/wrapupProgram, the macro tFLOAT ("float_huh" / "double_huh") and the parameter-name lists. A program
// that lacks a required symbol is disabled: its process functions do nothing.
//
// The program runs in a process of its own (tcc_if): the functions below carry each call across and wait for it
// with a deadline. Every port value is a pair of 32-bit floats (left, right) in both precisions; the host keeps the
// pairs the ports are hooked to and copies them across per call.

#include "circuits/compiled/tcc_if.h"
#include "framework/processfunction.h"

namespace tubeforge
{
template <typename T>
class tcc_circuit : public tcc_if
{
public:
    tcc_circuit() = default;
    ~tcc_circuit() override = default;

    // The names of the program's two parameter lists, double names first.
    const juce::StringArray& getParameterNames() const noexcept { return parameterNames; }

    // The program's functions (while it is enabled; the process functions are always callable and do nothing for a
    // disabled program, and give silence once it was stopped).
    void processMono() noexcept { processOne (true, sampleDeadline, 0.0); }
    void processStereo() noexcept { processOne (false, sampleDeadline, 0.0); }
    // One sample through processMono or processStereo, which may take `seconds`; `period`: how long the sample lasts
    // in real time (0 offline), see circuitSandbox::processSamples.
    void processSample (bool mono, double seconds, double period) noexcept { processOne (mono, seconds, period); }
    void hookUpInport (int port, float* pair);
    void hookUpOutport (int port, float* pair);
    int getParameterDouble (const char* name, double* value);
    int getParameterInt (const char* name, int* value);
    void setParameterDouble (const char* name, double* value);
    void setParameterInt (const char* name, int* value);
    void start (double* rate);
    // The texts of the program's parameter lists, copied from it after compiling.
    juce::String g_pcAllDoubleParameters, g_pcAllIntParameters;

    // count samples (any number) through processMono or processStereo in one go: input pairs in, output pairs out;
    // each stretch of up to TF_CIRCUITHOST_MAX_BLOCK samples may take `seconds`. Nothing happens for a disabled
    // program; a stopped one gives silence. Audio thread: allocates nothing.
    void processBlock (bool mono, const float (*input)[2], float (*output)[2], int count, double seconds) noexcept;

    // A block streamed to the program's process as the module collects it (see circuitSandbox::openBlock): where its
    // input pairs go (at most TF_CIRCUITHOST_MAX_BLOCK), null when the program does not run; how many are written;
    // the output pairs once the block is complete, null for silence. Audio thread: allocates nothing.
    using samplePair = circuitSandbox::samplePair;
    TF_BLOCK_PATH samplePair* openBlock (bool mono) noexcept;
    void feedBlock (int count) noexcept { getSandbox()->feedBlock (count); }
    uint32_t* fedCount() noexcept { return getSandbox()->fedCount(); }
    TF_BLOCK_PATH const samplePair* sealBlock (int count, double seconds, double period = 0.0) noexcept;

    // Splits a list text into names: blank, new line, carriage return and tab each end one name.
    static juce::StringArray splitParameterNames (const juce::String& text);

    // How long one sample may take before the program is stopped (seconds); other calls get longer.
    static constexpr double sampleDeadline = 0.005;
    static constexpr double callDeadline = 0.1;

protected:
    std::vector<const char*> symbolsToFind() const override;
    void bindEntryPoints() override;
    void defineSymbols() override;
    void programReleased() override;

private:
    void processOne (bool mono, double seconds, double period) noexcept;

    juce::StringArray parameterNames;
    float* inputPair = nullptr;
    float* outputPair = nullptr;
};

extern template class tcc_circuit<float>;
extern template class tcc_circuit<double>;
} // namespace tubeforge
