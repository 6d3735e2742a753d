#include "circuits/compiled/tcc_circuit.h"

#include <cstring>
#include <type_traits>

namespace tubeforge
{
namespace
{
// A list text longer than this is read only this far (the program's own data; a missing terminator must not run
// the host past it).
constexpr size_t maxListText = 65536;
} // namespace

template <typename T>
tcc_circuit<T>::tcc_circuit() : processMono (&emptyFunction), processStereo (&emptyFunction)
{
}

template <typename T>
juce::StringArray tcc_circuit<T>::splitParameterNames (const char* text)
{
    juce::StringArray names;
    if (text == nullptr)
        return names;
    const size_t length = strnlen (text, maxListText);
    if (length == 0)
        return names;
    size_t from = 0;
    for (size_t i = 0; i <= length; ++i)
    {
        const char c = i < length ? text[i] : '\0';
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || i == length)
        {
            names.add (juce::String::fromUTF8 (text + from, static_cast<int> (i - from)));
            from = i + 1;
        }
    }
    return names;
}

template <typename T>
void tcc_circuit<T>::defineSymbols()
{
    defineSymbol ("tFLOAT", std::is_same_v<T, float> ? "float_huh" : "double_huh");
}

template <typename T>
void tcc_circuit<T>::bindEntryPoints()
{
    auto bind = [this] (auto& target, const char* name) {
        target = reinterpret_cast<std::remove_reference_t<decltype (target)>> (getSymbol (name, true));
    };
    plainFunction mono = nullptr, stereo = nullptr;
    bind (mono, "processMono");
    bind (stereo, "processStereo");
    bind (hookUpInport, "hookUpInport");
    bind (hookUpOutport, "hookUpOutport");
    bind (getParameterDouble, "getParameterDouble");
    bind (getParameterInt, "getParameterInt");
    bind (setParameterDouble, "setParameterDouble");
    bind (setParameterInt, "setParameterInt");
    bind (start, "start");
    bind (stop, "stop");
    bind (g_pcAllDoubleParameters, "g_pcAllDoubleParameters");
    bind (g_pcAllIntParameters, "g_pcAllIntParameters");
    if (isEnabled())
    {
        processMono = mono;
        processStereo = stereo;
    }
    else
    {
        processMono = &emptyFunction;
        processStereo = &emptyFunction;
    }
    parameterNames.clear();
    if (g_pcAllDoubleParameters != nullptr)
        parameterNames.addArray (splitParameterNames (g_pcAllDoubleParameters));
    if (g_pcAllIntParameters != nullptr)
        parameterNames.addArray (splitParameterNames (g_pcAllIntParameters));
}

template <typename T>
void tcc_circuit<T>::programReleased()
{
    processMono = &emptyFunction;
    processStereo = &emptyFunction;
}

template class tcc_circuit<float>;
template class tcc_circuit<double>;
} // namespace tubeforge
