#include "circuits/digital/standardcircuits.h"

#include "circuits/digital/irdenoiser.h"
#include "circuits/digital/jcompensator.h"
#include "circuits/digital/solidstate.h"

#include <cstdlib>

namespace tubeforge
{
#define TF_DIGITAL_CONSTRUCTOR_BODY(cls)                                                                        \
    cls (const juce::String& typeName, int suid, juce::ValueTree parameters, jSimpleArchive* archive,          \
         II_module* module)                                                                                     \
        : standard_digital<T> (typeName, suid, std::move (parameters), archive, module)

namespace
{
inline void writeBoth (outputPin& out, double y)
{
    out.value.left = out.value.right = static_cast<float> (y);
}
} // namespace

//==============================================================================================================
// Ready-made sections
template <typename T, int Kind>
readyMadeSection<T, Kind>::TF_DIGITAL_CONSTRUCTOR_BODY (readyMadeSection)
{
    if (Kind == 0)
        pinNames (*this, { "In", "Tonestack_Return" }, { "Out", "Tonestack_Send" });
    else if (Kind == 1)
        pinNames (*this, { "Tonestack_Send" }, { "Tonestack_Return" });
    else
        pinNames (*this, { "In" }, { "Out" });
}

template <typename T, int Kind>
void readyMadeSection<T, Kind>::getCircuitInfo (juce::String& k, juce::String& c, juce::String& d, juce::String& v)
{
    static const char* const keywords[] = { "preamp", "tonestack", "poweramp" };
    static const char* const descriptions[] = { "Ready-made preamp", "Ready-made tonestack", "Ready-made poweramp" };
    describeCircuit (k, c, d, v, keywords[Kind], "Sections", descriptions[Kind], "140618");
}

//==============================================================================================================
// Gains
template <typename T, int Kind>
void gainStage<T, Kind>::getCircuitInfo (juce::String& k, juce::String& c, juce::String& d, juce::String& v)
{
    static const char* const keywords[] = { "gain coeff weight", "gain coeff weight switch", "gain coeff weight db",
                                            "gain coeff weight db switch" };
    static const char* const descriptions[] = { "A simple gain factor.", "A gain factor with switchable.",
                                                "A simple (dB) gain factor.", "A switchable (dB) gain factor." };
    describeCircuit (k, c, d, v, keywords[Kind], "Misc", descriptions[Kind], "140618");
}

template <typename T, int Kind>
T gainStage<T, Kind>::factorOf (const juce::var& value) const
{
    const double v = static_cast<double> (value);
    return static_cast<T> (inDecibels ? decibelWeight (v) : v);
}

template <typename T, int Kind>
void gainStage<T, Kind>::declareParameters()
{
    this->storeParameter (inDecibels ? "m_fGainDb" : "m_fGainCoeff", inDecibels ? 0.0 : 1.0, false);
    if (switchable)
        this->storeParameter ("m_iGainIsSelected", 1, false);
}

template <typename T, int Kind>
double gainStage<T, Kind>::passGain()
{
    if (switchable && paramInt (*this, "m_iGainIsSelected") != 1)
        return 1.0;
    return std::abs (static_cast<double> (factorOf (this->getParameterValue (inDecibels ? "m_fGainDb" : "m_fGainCoeff"))));
}

template <typename T, int Kind>
void gainStage<T, Kind>::prepare()
{
    coefficient = factorOf (this->getParameterValue (inDecibels ? "m_fGainDb" : "m_fGainCoeff"));
    if (switchable)
        selected = paramInt (*this, "m_iGainIsSelected") == 1 ? 1 : 0;
    updateEffective();
}

template <typename T, int Kind>
int gainStage<T, Kind>::parameterChanged (const juce::String& name, const juce::var& value)
{
    // The plain linear gain takes no lock (one value); the others change several values together.
    const optionalScopedLock guard (Kind == 0 ? nullptr : this->circuitLock);
    if (name == (inDecibels ? "m_fGainDb" : "m_fGainCoeff"))
        coefficient = factorOf (value);
    else if (switchable && name == "m_iGainIsSelected")
        selected = static_cast<int> (value) == 1 ? 1 : 0;
    else if (! switchable)
        return 0;
    updateEffective();
    return 0;
}

template <typename T, int Kind>
void gainStage<T, Kind>::processMono()
{
    writeBoth (this->outputs[0], static_cast<T> (this->inputs[0].value->left) * effectiveGain);
}

template <typename T, int Kind>
void gainStage<T, Kind>::processStereo()
{
    const pinValue in = *this->inputs[0].value;
    this->outputs[0].value.left = static_cast<float> (static_cast<T> (in.left) * effectiveGain);
    this->outputs[0].value.right = static_cast<float> (static_cast<T> (in.right) * effectiveGain);
}

//==============================================================================================================
// Splitter
template <typename T>
void splitter<T>::getCircuitInfo (juce::String& k, juce::String& c, juce::String& d, juce::String& v)
{
    describeCircuit (k, c, d, v, "splitter", "Misc", "Splits one stream into two.", "140618");
}

template <typename T>
void splitter<T>::declareParameters()
{
    this->storeParameter ("iSelect", 0, false);
}

template <typename T>
void splitter<T>::prepare()
{
    const int s = paramInt (*this, "iSelect");
    const optionalScopedLock guard (this->circuitLock);
    gainA = (s == 0 || s == 1) ? T (1) : T (0);
    gainB = (s == 1 || s == 2) ? T (1) : T (0);
}

template <typename T>
int splitter<T>::parameterChanged (const juce::String&, const juce::var&)
{
    prepare();
    return 0;
}

template <typename T>
void splitter<T>::processMono()
{
    const T x = static_cast<T> (this->inputs[0].value->left);
    writeBoth (this->outputs[0], gainA * x);
    writeBoth (this->outputs[1], gainB * x);
}

template <typename T>
void splitter<T>::processStereo()
{
    const pinValue in = *this->inputs[0].value;
    const T l = static_cast<T> (in.left), r = static_cast<T> (in.right);
    this->outputs[0].value = { static_cast<float> (gainA * l), static_cast<float> (gainA * r) };
    this->outputs[1].value = { static_cast<float> (gainB * l), static_cast<float> (gainB * r) };
}

//==============================================================================================================
// Splitter-merger
template <typename T>
void splittermerger<T>::getCircuitInfo (juce::String& k, juce::String& c, juce::String& d, juce::String& v)
{
    describeCircuit (k, c, d, v, "splitter merger sum add slide", "Misc", "Merges two streams.", "140618");
}

template <typename T>
void splittermerger<T>::declareParameters()
{
    this->storeParameter ("fPanLeftPercent", 50.0, false);
    this->storeParameter ("fPanRightPercent", 50.0, false);
    this->storeParameter ("m_fBlend", 0.5, false);
    this->storeParameter ("m_isBInverted", 0, false);
}

template <typename T>
void splittermerger<T>::updateGains()
{
    gainA = T (1) - blend;
    gainB = bInverted == 1 ? -blend : blend;
}

template <typename T>
void splittermerger<T>::updatePans()
{
    auto position = [this] (const char* name) {
        return static_cast<T> (juce::jlimit (0.0, 1.0, paramDouble (*this, name) * 0.01));
    };
    const T pA = position ("fPanLeftPercent");
    aRight = pA + pA;
    aLeft = (T (1) - pA) * T (2);
    const T pB = position ("fPanRightPercent");
    bRight = pB + pB;
    bLeft = (T (1) - pB) * T (2);
}

template <typename T>
double splittermerger<T>::passGain()
{
    // The larger of the two inputs' shares, panned to the louder side.
    const double b = std::abs (paramDouble (*this, "m_fBlend"));
    const auto pan = [this] (const char* name) {
        const double p = juce::jlimit (0.0, 1.0, paramDouble (*this, name) * 0.01);
        return 2.0 * std::max (p, 1.0 - p);
    };
    return std::max (std::abs (1.0 - b) * pan ("fPanLeftPercent"), b * pan ("fPanRightPercent"));
}

template <typename T>
void splittermerger<T>::prepare()
{
    blend = static_cast<T> (paramDouble (*this, "m_fBlend"));
    bInverted = paramInt (*this, "m_isBInverted");
    updateGains();
    updatePans();
}

template <typename T>
int splittermerger<T>::parameterChanged (const juce::String& name, const juce::var& value)
{
    const optionalScopedLock guard (this->circuitLock);
    if (name.equalsIgnoreCase ("fPanLeftPercent") || name.equalsIgnoreCase ("fPanRightPercent"))
    {
        updatePans();
        return 0;
    }
    if (name == "m_fBlend")
        blend = static_cast<T> (static_cast<double> (value));
    else if (name == "m_isBInverted")
        bInverted = static_cast<int> (value);
    updateGains();
    return 0;
}

template <typename T>
juce::var splittermerger<T>::getParameter (const juce::String& path)
{
    const int k = juce::jlimit (0, 100, static_cast<int> (gainA * T (100)));
    if (path.equalsIgnoreCase ("textLeftPercent"))
        return juce::String (k);
    if (path.equalsIgnoreCase ("textRightPercent"))
        return juce::String (100 - k);
    return standard_digital<T>::getParameter (path);
}

template <typename T>
void splittermerger<T>::processMono()
{
    writeBoth (this->outputs[0], static_cast<T> (this->inputs[0].value->left) * gainA
                                     + static_cast<T> (this->inputs[1].value->left) * gainB);
}

template <typename T>
void splittermerger<T>::processStereo()
{
    const pinValue a = *this->inputs[0].value, b = *this->inputs[1].value;
    this->outputs[0].value.left = static_cast<float> (static_cast<T> (a.left) * aLeft * gainA
                                                      + static_cast<T> (b.left) * bLeft * gainB);
    this->outputs[0].value.right = static_cast<float> (static_cast<T> (a.right) * aRight * gainA
                                                       + static_cast<T> (b.right) * bRight * gainB);
}

//==============================================================================================================
// Switches
template <typename T, int N>
switch_N<T, N>::TF_DIGITAL_CONSTRUCTOR_BODY (switch_N)
{
    for (int i = 0; i < N; ++i)
        this->inputs[(size_t) i].name = "In_" + juce::String (i);
    this->outputs[0].name = "Out";
}

template <typename T, int N>
void switch_N<T, N>::getCircuitInfo (juce::String& k, juce::String& c, juce::String& d, juce::String& v)
{
    describeCircuit (k, c, d, v, "switch relay select", "Misc", "A " + juce::String (N) + " input switch.", "140618");
}

template <typename T, int N>
void switch_N<T, N>::declareParameters()
{
    this->storeParameter ("iSwitchIndex", 0, false);
}

template <typename T, int N>
void switch_N<T, N>::prepare()
{
    index = paramInt (*this, "iSwitchIndex");
}

template <typename T, int N>
int switch_N<T, N>::getActiveInput()
{
    // An index beyond the pins selects silence: follow input 7, which a switch never names or connects.
    return (unsigned) index < 8u ? index : 7;
}

template <typename T, int N>
int switch_N<T, N>::parameterChanged (const juce::String& name, const juce::var& value)
{
    if (name == "iSwitchIndex")
    {
        index = static_cast<int> (value);
        digital::forwardMetaNotification (*this, "<meta>", "outz");
        return 1;
    }
    if (name.startsWith ("<meta>") && value.toString().equalsIgnoreCase ("outz"))
        digital::forwardMetaNotification (*this, "<meta>", "outz");
    return 0;
}

template <typename T, int N>
void switch_N<T, N>::processMono()
{
    const float x = selectedInput().left;
    this->outputs[0].value = { x, x };
}

template <typename T, int N>
void switch_N<T, N>::processStereo()
{
    this->outputs[0].value = selectedInput();
}

//==============================================================================================================
// Test stage: a 700 Hz low pass limited to +-0.5
template <typename T>
void test_5<T>::getCircuitInfo (juce::String& k, juce::String& c, juce::String& d, juce::String& v)
{
    describeCircuit (k, c, d, v, "test", "Test", "test.", "140618");
}

template <typename T>
void test_5<T>::prepare()
{
    filter.gainDb = 0.0;
    filter.frequencyHz = 700.0;
    filter.outputGainDb = 0.0;
    filter.q = 0.7;
    filter.type = "lp";
    filter.sampleRate = this->sampleRate;
    filter.update();
}

namespace
{
// Limits to -0.5..0.5; NaN gives 0 so it never settles in the history.
template <typename T>
T limitHalf (T y) noexcept
{
    return y >= T (-0.5) ? (y <= T (0.5) ? y : T (0.5)) : (y < T (-0.5) ? T (-0.5) : T (0));
}

// b0 m + b1 x1 + b2 x2 - a1 y1 - a2 y2 on channel ch, without flush.
template <typename T>
T test5Step (const genfilter<T>& f, T m, int ch) noexcept
{
    const T* c = f.coefficients;
    return c[3] * m + c[4] * f.inputHistory[1][ch] + c[5] * f.inputHistory[0][ch] - c[6] * f.outputHistory[1][ch]
           - c[7] * f.outputHistory[0][ch];
}

template <typename T>
void shiftHistory (genfilter<T>& f, T x, T y, int ch) noexcept
{
    f.inputHistory[0][ch] = f.inputHistory[1][ch];
    f.inputHistory[1][ch] = x;
    f.outputHistory[0][ch] = f.outputHistory[1][ch];
    f.outputHistory[1][ch] = y;
}
} // namespace

template <typename T>
void test_5<T>::processMono()
{
    const T x = static_cast<T> (this->inputs[0].value->left);
    const T out = limitHalf (test5Step (filter, x, 0));
    shiftHistory (filter, x, out, 0);
    writeBoth (this->outputs[0], out);
}

template <typename T>
void test_5<T>::processStereo()
{
    const pinValue in = *this->inputs[0].value;
    const T m = (static_cast<T> (in.left) + static_cast<T> (in.right)) * T (0.5);
    const T outL = limitHalf (test5Step (filter, m, 0));
    const T yR = flushResult (test5Step (filter, m, 1));
    const T outR = limitHalf (yR);
    shiftHistory (filter, m, outL, 0);
    shiftHistory (filter, m, yR, 1);
    this->outputs[0].value = { static_cast<float> (outL), static_cast<float> (outR) };
}

//==============================================================================================================
// Sine generator
template <typename T>
void sine_generator<T>::getCircuitInfo (juce::String& k, juce::String& c, juce::String& d, juce::String& v)
{
    describeCircuit (k, c, d, v, "sine generator", "Misc", "Sine generator", "140618");
}

template <typename T>
void sine_generator<T>::declareParameters()
{
    this->storeParameter ("m_fAmplitude", 1.0, false);
    this->storeParameter ("m_fChannelPhaseDiff", 0.0, false);
    this->storeParameter ("m_fFrequency", 10.0, false);
    this->storeParameter ("m_fOffset", 0.0, false);
}

template <typename T>
void sine_generator<T>::prepare()
{
    targetAmplitude = currentAmplitude = static_cast<float> (paramDouble (*this, "m_fAmplitude"));
    amplitudeStep = 0.0f;
    phase = 0.0;
    phaseDifference = paramDouble (*this, "m_fChannelPhaseDiff");
    updateIncrement();
}

template <typename T>
int sine_generator<T>::parameterChanged (const juce::String& name, const juce::var& value)
{
    const optionalScopedLock guard (this->circuitLock);
    if (name == "m_fAmplitude")
    {
        targetAmplitude = static_cast<float> (static_cast<double> (value));
        if (! (static_cast<float> (this->sampleRate) > 0.0f))
        {
            currentAmplitude = targetAmplitude;
            amplitudeStep = 0.0f;
        }
        else
        {
            amplitudeStep = (targetAmplitude - currentAmplitude) / static_cast<float> (0.05 * this->sampleRate);
        }
    }
    else if (name == "m_fChannelPhaseDiff")
    {
        phaseDifference = static_cast<double> (value);
    }
    else if (name == "m_fFrequency")
    {
        updateIncrement();
    }
    return 0;
}

template <typename T>
void sine_generator<T>::updateIncrement()
{
    // Without a sample rate the phase stands still rather than running to infinity.
    increment = this->sampleRate > 0.0 ? 6.283 * paramDouble (*this, "m_fFrequency") / this->sampleRate : 0.0;
}

template <typename T>
float sine_generator<T>::advanceGlide() noexcept
{
    if (amplitudeStep == 0.0f)
        return currentAmplitude;
    float a = currentAmplitude + amplitudeStep;
    if ((amplitudeStep > 0.0f && a >= targetAmplitude) || (amplitudeStep < 0.0f && a <= targetAmplitude))
    {
        currentAmplitude = a = targetAmplitude;
        amplitudeStep = 0.0f;
    }
    else
    {
        currentAmplitude = a;
    }
    return a;
}

template <typename T>
void sine_generator<T>::processMono()
{
    const double a = advanceGlide();
    writeBoth (this->outputs[0], a * std::sin (phase));
    phase += increment;
}

template <typename T>
void sine_generator<T>::processStereo()
{
    const double a = advanceGlide();
    this->outputs[0].value.left = static_cast<float> (a * std::sin (phase));
    this->outputs[0].value.right = static_cast<float> (a * std::sin (phase + phaseDifference));
    phase += increment;
}

//==============================================================================================================
// Waveshaping compensators
template <typename T, int Kind>
void waveshaper<T, Kind>::getCircuitInfo (juce::String& k, juce::String& c, juce::String& d, juce::String& v)
{
    static const char* const keywords[] = { "math atan driver compensator", "math log driver compensator",
                                            "vpp driver compensator" };
    static const char* const descriptions[] = { "atan compensator", "log compensator", "vpp compensator" };
    static const char* const versions[] = { "140618", "140813", "141219" };
    describeCircuit (k, c, d, v, keywords[Kind], "Misc", descriptions[Kind], versions[Kind]);
}

template <typename T, int Kind>
void waveshaper<T, Kind>::declareParameters()
{
    if (Kind == 2)
        this->storeParameter ("fVPP", 9.0, false);
    else
        this->storeParameter ("m_fAmount", 1.0, false);
}

template <typename T, int Kind>
void waveshaper<T, Kind>::prepare()
{
    if (Kind == 2)
    {
        upper = static_cast<T> (std::abs (juce::jlimit (0.0, 1000.0, paramDouble (*this, "fVPP")) * 0.5));
        lower = -upper;
    }
    else
    {
        amount = static_cast<T> (juce::jlimit (0.001, 1000.0, paramDouble (*this, "m_fAmount")));
        reciprocal = T (1) / amount;
    }
}

template <typename T, int Kind>
int waveshaper<T, Kind>::parameterChanged (const juce::String& name, const juce::var&)
{
    const optionalScopedLock guard (this->circuitLock);
    if (name == (Kind == 2 ? "fVPP" : "m_fAmount"))
        prepare();
    return 0;
}

template <typename T, int Kind>
float waveshaper<T, Kind>::shape (float in) const noexcept
{
    const T x = static_cast<T> (in);
    if (Kind == 0)
        return static_cast<float> (std::atan (x * amount) * reciprocal);
    if (Kind == 1)
    {
        const double s = x >= T (0) ? 1.0 : -1.0;
        return static_cast<float> (s * std::log (1.0 + static_cast<double> (std::abs (x) * amount))
                                   * static_cast<double> (reciprocal));
    }
    return static_cast<float> (x < lower ? lower : std::min (upper, x));
}

template <typename T, int Kind>
void waveshaper<T, Kind>::processMono()
{
    const float y = shape (this->inputs[0].value->left);
    this->outputs[0].value = { y, y };
}

template <typename T, int Kind>
void waveshaper<T, Kind>::processStereo()
{
    const pinValue in = *this->inputs[0].value;
    this->outputs[0].value = { shape (in.left), shape (in.right) };
}

//==============================================================================================================
// Pickup compensator: a resonant low pass
template <typename T>
void pickup_compensator<T>::getCircuitInfo (juce::String& k, juce::String& c, juce::String& d, juce::String& v)
{
    describeCircuit (k, c, d, v, "pickup sucker compensator", "Misc", "Pickup compensator", "141221");
}

template <typename T>
void pickup_compensator<T>::declareParameters()
{
    const int r1 = std::rand();
    this->storeParameter ("up", 5500.0 + static_cast<double> (r1 % 3000), false);
    const int r2 = std::rand();
    this->storeParameter ("bnd", static_cast<double> (r2 % 10) * 0.01 + 0.65, false);
    this->storeParameter ("db", 0.0, false);
}

template <typename T>
void pickup_compensator<T>::prepare()
{
    filter.gainDb = 0.0;
    filter.frequencyHz = paramDouble (*this, "up");
    filter.outputGainDb = 0.0;
    filter.q = paramDouble (*this, "bnd");
    filter.type = "lp";
    filter.sampleRate = this->sampleRate;
    filter.update();
    filter.setOutputGainDb (paramDouble (*this, "db"));
}

template <typename T>
int pickup_compensator<T>::parameterChanged (const juce::String& name, const juce::var&)
{
    const optionalScopedLock guard (this->circuitLock);
    if (name == "up")
        filter.setFrequency (paramDouble (*this, "up"));
    else if (name == "bnd")
        filter.setQ (paramDouble (*this, "bnd"));
    else if (name == "db")
        filter.setOutputGainDb (paramDouble (*this, "db"));
    return 0;
}

template <typename T>
void pickup_compensator<T>::processMono()
{
    writeBoth (this->outputs[0], filter.processBiquadDirect (static_cast<T> (this->inputs[0].value->left), 0));
}

template <typename T>
void pickup_compensator<T>::processStereo()
{
    const pinValue in = *this->inputs[0].value;
    const T l = filter.processBiquadDirect (static_cast<T> (in.left), 0);
    const T r = filter.processBiquadDirect (static_cast<T> (in.right), 1);
    this->outputs[0].value = { static_cast<float> (l), static_cast<float> (r) };
}

//==============================================================================================================
void registerStandardCircuits (circuitRegistry& registry)
{
    registerDigital<splitter> (registry, "splitter", &splitter<float>::getCircuitInfo);
    registerDigital<section_preamp> (registry, "section_preamp", &section_preamp<float>::getCircuitInfo);
    registerDigital<section_tonestack> (registry, "section_tonestack", &section_tonestack<float>::getCircuitInfo);
    registerDigital<section_poweramp> (registry, "section_poweramp", &section_poweramp<float>::getCircuitInfo);
    registerDigital<simplegain> (registry, "simplegain", &simplegain<float>::getCircuitInfo);
    registerDigital<switchablegain> (registry, "switchablegain", &switchablegain<float>::getCircuitInfo);
    registerDigital<simplegainDb> (registry, "simplegainDb", &simplegainDb<float>::getCircuitInfo);
    registerDigital<switchablegainDb> (registry, "switchablegainDb", &switchablegainDb<float>::getCircuitInfo);
    registerDigital<splittermerger> (registry, "splittermerger", &splittermerger<float>::getCircuitInfo);
    registerDigital<switch_2> (registry, "switch_2", &switch_2<float>::getCircuitInfo);
    registerDigital<switch_3> (registry, "switch_3", &switch_3<float>::getCircuitInfo);
    registerDigital<switch_4> (registry, "switch_4", &switch_4<float>::getCircuitInfo);
    registerDigital<test_5> (registry, "test_5", &test_5<float>::getCircuitInfo);
    registerDigital<sine_generator> (registry, "sine_generator", &sine_generator<float>::getCircuitInfo);
    registerDigital<atan_compensator> (registry, "atan_compensator", &atan_compensator<float>::getCircuitInfo);
    registerDigital<log_compensator> (registry, "log_compensator", &log_compensator<float>::getCircuitInfo);
    registerDigital<vpp_compensator> (registry, "vpp_compensator", &vpp_compensator<float>::getCircuitInfo);
    registerDigital<pickup_compensator> (registry, "pickup_compensator", &pickup_compensator<float>::getCircuitInfo);
    registerDigital<j_compensator> (registry, "j_compensator", &j_compensator<float>::getCircuitInfo);
    registerDigital<solidstate_poweramp> (registry, "solidstate_poweramp", &solidstate_poweramp<float>::getCircuitInfo);
    registerDigital<ir_denoiser> (registry, "ir_denoiser", &ir_denoiser<float>::getCircuitInfo);
}
} // namespace tubeforge
