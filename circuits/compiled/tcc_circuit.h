#pragma once
// The contract between a circuit program and the host: the twelve symbols a program must define, the optional
// initProgram/wrapupProgram, the macro tFLOAT ("float_huh" / "double_huh") and the parameter-name lists. A program
// that lacks a required symbol is disabled: its process functions are the host's empty function.
//
// Every port value is a pair of 32-bit floats (left, right) in both precisions.

#include "circuits/compiled/tcc_if.h"

namespace tubeforge
{
template <typename T>
class tcc_circuit : public tcc_if
{
public:
    using plainFunction = void (*)();

    tcc_circuit();
    ~tcc_circuit() override = default;

    // The names of the program's two parameter lists, double names first.
    const juce::StringArray& getParameterNames() const noexcept { return parameterNames; }

    // The entry points (valid while the program is enabled; both process functions always callable).
    plainFunction processMono;
    plainFunction processStereo;
    void (*hookUpInport) (int, float*) = nullptr;
    void (*hookUpOutport) (int, float*) = nullptr;
    int (*getParameterDouble) (const char*, double*) = nullptr;
    int (*getParameterInt) (const char*, int*) = nullptr;
    void (*setParameterDouble) (const char*, double*) = nullptr;
    void (*setParameterInt) (const char*, int*) = nullptr;
    void (*start) (double*) = nullptr;
    plainFunction stop = nullptr;
    const char* g_pcAllDoubleParameters = nullptr;
    const char* g_pcAllIntParameters = nullptr;

    // Splits a list text into names: blank, new line, carriage return and tab each end one name.
    static juce::StringArray splitParameterNames (const char* text);

    // The function that does nothing (a disabled program's process functions).
    static void emptyFunction() {}

protected:
    void bindEntryPoints() override;
    void defineSymbols() override;
    void programReleased() override;

private:
    juce::StringArray parameterNames;
};

extern template class tcc_circuit<float>;
extern template class tcc_circuit<double>;
} // namespace tubeforge
