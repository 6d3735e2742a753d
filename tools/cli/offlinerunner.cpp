/*
 * Hosts one circuit between a module input and one module output per named output pin, and runs
 * them sample by sample without an audio device. The constructor creates and wires the parts,
 * setParameter() changes stored values, and prepare() rebuilds everything and fetches the step
 * functions that process() calls. process() therefore needs a prepare() before it, and parameters
 * belong before that. measure() does both itself, and derives gain and phase from a sine run.
 */
#include "tools/cli/offlinerunner.h"

#include "framework/moduleio.h"

#include <cmath>
#include <complex>

namespace tubeforge
{
namespace
{
template <class C>
std::unique_ptr<II_circuit> makeIo (const char* typeName)
{
    std::unique_ptr<II_circuit> c (new C (typeName, 0, juce::ValueTree ("circuit"), nullptr, nullptr));
    c->declareParameters();
    return c;
}
} // namespace

offlineRunner::offlineRunner (const circuitRegistry& registry, const juce::String& typeName, bool doublePrecision,
                              double sampleRate)
    : rate (sampleRate)
{
    // With an unknown name the constructor stops here: source stays null and there are no outputs,
    // so the other methods may be used only if isValid() is true.
    circuit.reset (createCircuitFrom (registry, doublePrecision, typeName, 1, juce::ValueTree ("circuit"), nullptr,
                                      nullptr));
    if (circuit == nullptr)
        return;
    // The input and output modules use the same sample type as the circuit they are wired to.
    source = doublePrecision ? makeIo<moduleinput<double>> ("moduleinput") : makeIo<moduleinput<float>> ("moduleinput");
    source->setPinNode ("MODULEINPUT", "offline_in");
    const auto inputName = circuit->getInputPinName (0);
    // A circuit without a first input pin is left unconnected and still runs.
    if (inputName.isNotEmpty())
    {
        circuit->setPinNode (inputName, "offline_in");
        circuit->connectNode (source->getOutputPin (0), "offline_in");
    }
    // Unnamed pins are skipped, so an output's index can differ from its pin number. With pins 0
    // and 3 named, output 1 is pin 3 on node "offline_out3"; tap.pin keeps the 3 for
    // getOutputName().
    for (int k = 0; k < jcCircuitCommon::numPins; ++k)
    {
        const auto name = circuit->getOutputPinName (k);
        if (name.isEmpty())
            continue;
        const auto node = "offline_out" + juce::String (k);
        outputTap tap { k, doublePrecision ? makeIo<moduleoutput<double>> ("moduleoutput")
                                           : makeIo<moduleoutput<float>> ("moduleoutput"), {} };
        circuit->setPinNode (name, node);
        tap.sink->setPinNode ("MODULEOUTPUT", node);
        tap.sink->connectNode (circuit->getOutputPin (k), node);
        outputs.push_back (std::move (tap));
    }
}

offlineRunner::~offlineRunner() = default;

juce::String offlineRunner::getOutputName (int k) const
{
    return circuit->getOutputPinName (outputs[(size_t) k].pin);
}

// The kind of the value already stored decides how the text is read. On a mismatch error is filled
// and the stored value stays as it was.
bool offlineRunner::setParameter (const juce::String& name, const juce::String& text, juce::String& error)
{
    const auto current = circuit->getParameter (name);
    const auto trimmed = text.trim();
    const bool numeric = trimmed.isNotEmpty() && trimmed.containsOnly ("0123456789+-.eE");
    juce::var value;
    // Text is stored untrimmed. An undeclared name given "abc" becomes text, while "5" falls
    // through to the last branch and is stored as a double.
    if (current.isString() || (current.isVoid() && ! numeric))
        value = text;
    else if (current.isBool())
    {
        if (! (trimmed.equalsIgnoreCase ("true") || trimmed.equalsIgnoreCase ("false") || trimmed == "1" || trimmed == "0"))
        {
            error = "\"" + name + "\" takes true or false, not \"" + text + "\"";
            return false;
        }
        value = trimmed.equalsIgnoreCase ("true") || trimmed == "1";
    }
    else if (! numeric)
    {
        error = "\"" + name + "\" takes a number, not \"" + text + "\"";
        return false;
    }
    else if (current.isInt() || current.isInt64())
    {
        // "2.5" and "1e3" are refused for an integer rather than cut short.
        if (! trimmed.containsOnly ("0123456789+-"))
        {
            error = "\"" + name + "\" takes a whole number, not \"" + text + "\"";
            return false;
        }
        // A 64-bit value (a resistor code with its taper byte) keeps all of its bytes.
        value = current.isInt64() ? juce::var (trimmed.getLargeIntValue()) : juce::var (trimmed.getIntValue());
    }
    else
        value = trimmed.getDoubleValue();
    circuit->storeParameter (name, value, true);
    return true;
}

void offlineRunner::prepare()
{
    std::vector<II_circuit*> all { source.get(), circuit.get() };
    for (auto& tap : outputs)
        all.push_back (tap.sink.get());
    // Every circuit has its rate and is rebuilt before the first prepare() runs, hence two loops.
    for (auto* c : all)
    {
        c->sampleRate = rate;
        c->rebuild();
        c->prepareAntiAliasing();
    }
    for (auto* c : all)
        c->prepare();
    sourceStep = source->fetchStepFunction (false);
    circuitStep = circuit->fetchStepFunction (false);
    for (auto& tap : outputs)
        tap.step = tap.sink->fetchStepFunction (false);
}

void offlineRunner::process (const float* left, const float* right, int count,
                             std::vector<std::vector<float>>& outLeft, std::vector<std::vector<float>>& outRight)
{
    // The caller's samples are const, so the source is given copies held in members.
    scratchLeft.assign (left, left + count);
    scratchRight.assign (right, right + count);
    outLeft.resize (outputs.size());
    outRight.resize (outputs.size());
    source->setBlockBuffers (scratchLeft.data(), scratchRight.data());
    for (size_t k = 0; k < outputs.size(); ++k)
    {
        // Sized before data() is taken, since assign() may move the storage.
        outLeft[k].assign ((size_t) count, 0.0f);
        outRight[k].assign ((size_t) count, 0.0f);
        outputs[k].sink->setBlockBuffers (outLeft[k].data(), outRight[k].data());
    }
    // Source, circuit, sinks: in this order an input sample can reach the output at the same
    // index. Nothing is reset here, so consecutive calls continue one signal.
    for (int i = 0; i < count; ++i)
    {
        sourceStep();
        circuitStep();
        for (auto& tap : outputs)
            tap.step();
    }
}

offlineRunner::response offlineRunner::measure (double hz, double amplitude, int output)
{
    prepare();
    const double period = rate / std::max (hz, 1e-3);
    // Half a second or 20 periods, whichever is longer. At 48000 Hz, a 1000 Hz sine settles for
    // 24000 samples (20 periods are only 960), a 10 Hz sine for 96000. The measuring window is as
    // long again.
    const int settle = (int) std::ceil (std::max (0.5 * rate, 20.0 * period));
    const int window = (int) std::ceil (std::max (0.5 * rate, 20.0 * period));
    const int total = settle + window;
    std::vector<float> x ((size_t) total);
    const double w = 2.0 * juce::MathConstants<double>::pi * hz / rate;
    for (int i = 0; i < total; ++i)
        x[(size_t) i] = (float) (amplitude * std::sin (w * i));
    std::vector<std::vector<float>> l, r;
    process (x.data(), x.data(), total, l, r);
    // An output that does not exist reads as silence: minus infinity dB, phase 0.
    if (output < 0 || output >= (int) outputs.size())
        return { -std::numeric_limits<double>::infinity(), 0.0 };
    // Correlates input and output with the test frequency over the settled part. The Hann
    // weighting limits the error when the window does not hold whole periods, and harmonics added
    // by the circuit hardly count.
    std::complex<double> X, Y;
    for (int i = 0; i < window; ++i)
    {
        const int n = settle + i;
        const double hann = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / window);
        const auto e = std::polar (hann, -w * n);
        X += (double) x[(size_t) n] * e;
        Y += (double) l[(size_t) output][(size_t) n] * e;
    }
    // Both sums share the same weights and phase reference, so these cancel in the quotient. An
    // output at half the input's amplitude gives about -6.02 dB.
    const auto H = Y / X;
    return { 20.0 * std::log10 (std::abs (H)), std::arg (H) * 180.0 / juce::MathConstants<double>::pi };
}
} // namespace tubeforge
