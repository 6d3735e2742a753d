/*
 * Links a circuit's pins and parameters to a C program that is reached through a sandbox object.
 * Binding looks up the program's symbols and builds the parameter name list; after that, samples
 * and parameter calls are passed on to the sandbox. Without a sandbox the audio calls leave their
 * output untouched, the block calls return null and the parameter getters return 1.
 */
#include "circuits/compiled/tcc_circuit.h"

#include "framework/signallevels.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace tubeforge
{
namespace
{
const char* const requiredSymbols[] = { "processMono",        "processStereo",         "hookUpInport",
                                        "hookUpOutport",      "getParameterDouble",    "getParameterInt",
                                        "setParameterDouble", "setParameterInt",       "start",
                                        "stop",               "g_pcAllDoubleParameters", "g_pcAllIntParameters" };

} // namespace

// Splits at each single blank or line break. "gain mix" gives "gain" and "mix", while two blanks
// in a row give an empty name between them.
template <typename T>
juce::StringArray tcc_circuit<T>::splitParameterNames (const juce::String& text)
{
    juce::StringArray names;
    if (text.isEmpty())
        return names;
    int from = 0;
    const int length = text.length();
    // Runs one step past the last character, so the end of the text closes the final name.
    for (int i = 0; i <= length; ++i)
    {
        const auto c = i < length ? text[i] : 0;
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || i == length)
        {
            names.add (text.substring (from, i));
            from = i + 1;
        }
    }
    return names;
}

template <typename T>
std::vector<const char*> tcc_circuit<T>::symbolsToFind() const
{
    return { std::begin (requiredSymbols), std::end (requiredSymbols) };
}

template <typename T>
void tcc_circuit<T>::defineSymbols()
{
    defineSymbol ("tFLOAT", std::is_same_v<T, float> ? "float_huh" : "double_huh");
}

template <typename T>
void tcc_circuit<T>::bindEntryPoints()
{
    bool lists[2] = { false, false };
    for (const auto* name : requiredSymbols)
    {
        const bool found = getSymbol (name, true);
        if (std::strcmp (name, "g_pcAllDoubleParameters") == 0)
            lists[0] = found;
        if (std::strcmp (name, "g_pcAllIntParameters") == 0)
            lists[1] = found;
    }
    // A list whose symbol was not found becomes an empty text, which splits into no names.
    g_pcAllDoubleParameters = lists[0] ? programList (true) : juce::String();
    g_pcAllIntParameters = lists[1] ? programList (false) : juce::String();
    // Cleared first, so that binding again does not add names twice. Doubles come before ints:
    // with two doubles and one int, the int has index 2.
    parameterNames.clear();
    parameterNames.addArray (splitParameterNames (g_pcAllDoubleParameters));
    parameterNames.addArray (splitParameterNames (g_pcAllIntParameters));
}

// Once the pairs are dropped, processOne returns early until an output is hooked up again.
template <typename T>
void tcc_circuit<T>::programReleased()
{
    inputPair = outputPair = nullptr;
}

template <typename T>
void tcc_circuit<T>::processOne (bool mono, double seconds, double period) noexcept
{
    auto* sandbox = getSandbox();
    if (sandbox == nullptr || outputPair == nullptr)
        return;
    float in[1][2] = { { 0.0f, 0.0f } };
    // An input that is not hooked up is fed as silence, whereas a missing output skips the program
    // altogether.
    if (inputPair != nullptr)
    {
        in[0][0] = inputPair[0];
        in[0][1] = inputPair[1];
    }
    float out[1][2];
    sandbox->processSamples (mono, in, out, 1, seconds, period);
    // Held within the levels a signal keeps to, as a block's samples are when they are handed out.
    outputPair[0] = boundedSignal (out[0][0]);
    outputPair[1] = boundedSignal (out[0][1]);
}

template <typename T>
void tcc_circuit<T>::processBlock (bool mono, const float (*input)[2], float (*output)[2], int count,
                                   double seconds) noexcept
{
    auto* sandbox = getSandbox();
    if (sandbox == nullptr)
        return;
    // A count of twice the limit plus 10 makes three calls, the last with 10 pairs. Each call gets
    // the full time allowance, not a share of it.
    for (int done = 0; done < count; done += TF_CIRCUITHOST_MAX_BLOCK)
        sandbox->processSamples (mono, input + done, output + done, std::min (count - done, TF_CIRCUITHOST_MAX_BLOCK),
                                 seconds);
}

template <typename T>
typename tcc_circuit<T>::samplePair* tcc_circuit<T>::openBlock (bool mono) noexcept
{
    auto* sandbox = getSandbox();
    return sandbox != nullptr ? sandbox->openBlock (mono) : nullptr;
}

// On null, sourcecode_circuit::runBlock fills the block with silence.
template <typename T>
const typename tcc_circuit<T>::samplePair* tcc_circuit<T>::sealBlock (int count, double seconds, double period) noexcept
{
    auto* sandbox = getSandbox();
    return sandbox != nullptr ? sandbox->sealBlock (count, seconds, period) : nullptr;
}

// Keeps the pointer for processOne to read at each sample, so the pair must outlive its use here.
template <typename T>
void tcc_circuit<T>::hookUpInport (int port, float* pair)
{
    if (port == 0)
        inputPair = pair;
}

template <typename T>
void tcc_circuit<T>::hookUpOutport (int port, float* pair)
{
    if (port != 0)
        return;
    // The host's address stays on this side; the command below carries none.
    outputPair = pair;
    // The program hooks its ports to the pairs its process copies each sample through.
    if (auto* sandbox = getSandbox())
        sandbox->run (tfCommandHook, nullptr, 0.0, 0, callDeadline);
}

// Zero means success to declareParameters, which then stores the value. When the command fails,
// the caller's value stays as it was.
template <typename T>
int tcc_circuit<T>::getParameterDouble (const char* name, double* value)
{
    auto* sandbox = getSandbox();
    if (sandbox == nullptr || ! sandbox->run (tfCommandGetDouble, name, *value, 0, callDeadline))
        return 1;
    *value = sandbox->lastNumber();
    return sandbox->lastResult();
}

template <typename T>
int tcc_circuit<T>::getParameterInt (const char* name, int* value)
{
    auto* sandbox = getSandbox();
    if (sandbox == nullptr || ! sandbox->run (tfCommandGetInt, name, 0.0, *value, callDeadline))
        return 1;
    *value = sandbox->lastInteger();
    return sandbox->lastResult();
}

// The outcome of the command is dropped, so the caller does not learn whether the value arrived.
template <typename T>
void tcc_circuit<T>::setParameterDouble (const char* name, double* value)
{
    if (auto* sandbox = getSandbox())
        sandbox->run (tfCommandSetDouble, name, *value, 0, callDeadline);
}

template <typename T>
void tcc_circuit<T>::setParameterInt (const char* name, int* value)
{
    if (auto* sandbox = getSandbox())
        sandbox->run (tfCommandSetInt, name, 0.0, *value, callDeadline);
}

// sourcecode_circuit::prepare sends the stored parameters before this call, so they reach the
// program ahead of the sample rate.
template <typename T>
void tcc_circuit<T>::start (double* rate)
{
    if (auto* sandbox = getSandbox())
        sandbox->run (tfCommandStart, nullptr, *rate, 0, callDeadline);
}

// The member templates are defined in this source file, so other files can link against these two
// types.
template class tcc_circuit<float>;
template class tcc_circuit<double>;
} // namespace tubeforge
