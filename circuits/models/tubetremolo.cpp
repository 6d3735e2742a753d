#include "circuits/models/tubetremolo.h"

#include "circuits/digital/digitalcommon.h"
#include "circuits/models/netlistclasses.h"
#include "circuits/spice/kernels/kernelsteps.h"

#include <cmath>

namespace tubeforge
{
// The curve's input is the stage's grid swing referred to its output (the table's slope at rest is 1; for the
// stage of the class file one unit is 16 mV of grid, a negative value drives the grid positive). The offset of -100
// sits where the plate nears its floor and the gain has fallen; the swing of 10 around it moves the gain between
// about a third and nine tenths of the input's level: an audible tremolo, not silence.
const tremoloParameter tremoloParameters[6] = {
    { "tremolo_hz", 3.0, false },
    { "tremolo_noisereduction", 1.0, true },
    { "tremolo_fixed_offset", -100.0, false },
    { "tremolo_sine_amplitude", 10.0, false },
    { "tremolo_pregain", 1.0, false },
    { "tremolo_highpass", 10.0, false },
};

namespace
{
constexpr double twoPi = 2.0 * 3.14159265358979323846;
}

template <typename T>
tube_tremolo<T>::tube_tremolo (const netlistClass& cls, const juce::String& typeName, int suid,
                               juce::ValueTree parameters, jSimpleArchive* archive, II_module* module)
    : netlist_stage<T> (cls, typeName, suid, std::move (parameters), archive, module)
{
}

template <typename T>
void tube_tremolo<T>::declareParameters()
{
    for (const auto& p : tremoloParameters)
        this->storeParameter (p.name, p.integer ? juce::var ((int) p.defaultValue) : juce::var (p.defaultValue), false);
    spicecircuit<T>::declareParameters();
}

template <typename T>
void tube_tremolo<T>::setRate (double hz)
{
    const double fs = this->sampleRate;
    m_fPhaseStep = fs > 0.0 && std::isfinite (hz) ? std::fmod (twoPi * hz / fs, twoPi) : 0.0;
}

template <typename T>
void tube_tremolo<T>::setPregain (double gain)
{
    m_fPregain = ! (gain >= 0.001) ? 0.001 : std::min (gain, 1000.0);
    m_fOutputGain = 1.0 / m_fPregain;
}

template <typename T>
bool tube_tremolo<T>::applyOwnParameter (const juce::String& name, const juce::var& value)
{
    if (name == "tremolo_hz")
        setRate (static_cast<double> (value));
    else if (name == "tremolo_noisereduction")
    {
        m_bNoiseReduction = static_cast<int> (value) == 1;
        m_highpass.reset();
    }
    else if (name == "tremolo_fixed_offset")
        m_fFixedOffset = static_cast<double> (value);
    else if (name == "tremolo_sine_amplitude")
        m_fSineAmplitude = static_cast<double> (value);
    else if (name == "tremolo_pregain")
        setPregain (static_cast<double> (value));
    else if (name == "tremolo_highpass")
    {
        const double hz = static_cast<double> (value);
        if (hz != m_highpass.frequencyHz)
            m_highpass.setFrequency (hz);  // designs when the rate is set; the history stays
    }
    else
        return false;
    return true;
}

template <typename T>
void tube_tremolo<T>::rebuild()
{
    m_fPhase = 0.0;
    m_highpass.setup (this->sampleRate, "hp", 10.0, 0.0, 0.5, 0.0);
    m_highpass.update();
    for (const auto& p : tremoloParameters)
        applyOwnParameter (p.name, this->getParameterValue (p.name));
    m_highpass.reset();
}

template <typename T>
int tube_tremolo<T>::parameterChanged (const juce::String& name, const juce::var& value)
{
    {
        optionalScopedLock l (this->circuitLock);
        if (applyOwnParameter (name, value))
            return 0;
    }
    // Everything else is the engine's: output-impedance notices, component values, models. The kernel reads
    // nothing but the stage's transfer curve, so a change that reaches the DC sweep builds the curve again (an
    // unchanged deck runs nothing).
    spicecircuit<T>::parameterChanged (name, value);
    if (this->modelA.definition.findComponent (name) != nullptr && ! name.startsWithChar ('<'))
        this->buildTransferCurves();
    return 0;
}

template <typename T>
processFunction tube_tremolo<T>::getProcessFunction (bool)
{
    return { static_cast<void*> (this), &tube_tremolo<T>::processSample };
}

template <typename T>
void tube_tremolo<T>::processSample (void* object) noexcept
{
    using namespace kernelsteps;
    auto& c = *static_cast<tube_tremolo<T>*> (object);
    const auto& table = c.modelA.transferA;
    const float in = input (c, 0).left;
    const double bias = std::sin (c.m_fPhase) * c.m_fSineAmplitude + c.m_fFixedOffset;
    c.m_fPhase += c.m_fPhaseStep;
    if (c.m_fPhase >= twoPi)
        c.m_fPhase -= twoPi;
    else if (c.m_fPhase < 0.0)  // a negative rate runs the sine backwards
        c.m_fPhase += twoPi;
    T x = static_cast<T> ((std::isfinite (in) ? static_cast<double> (in) : 0.0) * c.m_fPregain);
    x = static_cast<T> (static_cast<double> (x) + bias);
    const T y = tableNominal (table, x);
    T out;
    if (c.m_bNoiseReduction)
        out = y - tableNominal (table, static_cast<T> (bias));
    else
        out = c.m_highpass.processFirstOrder (y, 0);
    writeBoth (c, 0, static_cast<float> (static_cast<double> (out) * c.m_fOutputGain));
}

template <typename T>
II_circuit* createTubeTremolo (const juce::String& typeName, int suid, juce::ValueTree parameters,
                               jSimpleArchive* archive, II_module* module)
{
    return createNetlistFileClass<tube_tremolo<T>> (typeName, suid, std::move (parameters), archive, module);
}

template class tube_tremolo<float>;
template class tube_tremolo<double>;
template II_circuit* createTubeTremolo<float> (const juce::String&, int, juce::ValueTree, jSimpleArchive*, II_module*);
template II_circuit* createTubeTremolo<double> (const juce::String&, int, juce::ValueTree, jSimpleArchive*, II_module*);
} // namespace tubeforge
