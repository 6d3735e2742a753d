// A netlist circuit's parameters: declared from its definition, read, changed, and the speaker text they hold.

#include "circuits/spice/netlist/spicecircuit.h"

#include "circuits/digital/digitalcommon.h"

#include "circuits/spice/kernels/netlistkernels_select.h"
#include "circuits/spice/netlist/netlisttext.h"
#include "circuits/spice/netlist/valuecodes.h"
#include "circuits/spice/netlist/variablescope.h"
#include "circuits/spice/simulator/modellibrary.h"
#include "framework/besidework.h"
#include "framework/moduleinterface.h"
#include "platform/notifier.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <thread>

namespace tubeforge
{
namespace
{
bool isKind (const circuit_definition& d, circuitKind k) { return d.isKind (k); }

// The text after a key ("db=") up to the end of its number, read as a number; false when the key is missing or
// followed by nothing.
bool speakerNumber (const juce::String& spec, const char* key, double& value)
{
    // The first occurrence of the key decides, in either letter case. `value` is written only when
    // text follows the key, so the caller's default otherwise stays. For "db=6 q=0.7" and the key
    // "db=", the rest is "6 q=0.7" and the number read from it is 6.
    const int at = spec.indexOfIgnoreCase (key);
    if (at < 0)
        return false;
    const juce::String rest = spec.substring (at + (int) std::strlen (key));
    if (rest.isEmpty())
        return false;
    value = rest.trimStart().getDoubleValue();
    return true;
}
} // namespace

template <typename T>
void spicecircuit<T>::declareParameters()
{
    const auto& d = modelA.definition;
    auto declare = [this] (const juce::String& name, const juce::var& value) { this->storeParameter (name, value, false); };
    if (isKind (d, circuitKind::powerStage))
    {
        declare ("fTransformerSaturation", 1.0);
        declare ("fTransformerLeakage", 1.0);
        declare ("fFeedbackGain", 1.0);
        declare ("fSpeakerInteraction", 1.0);
        declare ("iImpedanceAlgorithm", 2);
    }
    else if (isKind (d, circuitKind::allPassSweep))
    {
        const allpass_parameters p;
        declare ("fSweepFromHz", p.sweepFromHz);
        declare ("fSweepToHz", p.sweepToHz);
        declare ("fHz", p.hz);
        declare ("iOscillatorType", p.oscillatorType);
        declare ("iAllPassStages", p.stages);
        declare ("iFeedbackToStage", p.feedbackToStage);
        declare ("fFeedback", p.feedback);
    }
    for (const auto& c : d.components)
    {
        // Tested before the skip below, so such a component counts even when its name keeps it
        // from becoming a parameter. parameterChanged uses the flag to decide whether an outz
        // message concerns this circuit.
        if (c.name.startsWithIgnoreCase ("META_OUTZ_R"))
            usesSourceImpedance = true;
        // Names in angle brackets, such as <idleCurrent>, stay out of the parameter tree;
        // evaluateMeasure finds them in the definition instead.
        if (c.name.containsIgnoreCase ("_POS_") || c.name.containsChar ('<') || c.name.containsChar ('>'))
            continue;
        // A text wins over the name's first letter: R1 with a text is stored as that text, and
        // only without one are its value and taper packed into a resistor code.
        if (c.text.isNotEmpty())
            declare (c.name, c.text);
        else if (c.name.startsWithIgnoreCase ("R"))
            declare (c.name, (juce::int64) encodeResistorCode (c.value, static_cast<int> (static_cast<juce::int64> (c.taper))));
        else if (c.name.startsWithIgnoreCase ("C"))
            declare (c.name, (int) encodeCapacitorCode (c.value));
        else
            declare (c.name, c.value);
    }
}

template <typename T>
int spicecircuit<T>::getParameterCount()
{
    return this->parameterTree.isValid() ? this->parameterTree.getNumProperties() : 0;
}

// Evaluates a netlist expression and turns what went wrong into messages. A value comes back even
// after an error, so a caller that must know whether every name resolved passes `unresolvedOut`,
// to which the missing names are appended without clearing it first.
template <typename T>
double spicecircuit<T>::evaluateExpression (const juce::String& text, const std::vector<circuit_component>& components,
                                            const named_value_list* operatingPoint, const named_value_list* dcResults,
                                            juce::StringArray* unresolvedOut)
{
    juce::String error;
    juce::StringArray unresolved;
    const double value = evaluateNetlistExpression (text, components, operatingPoint, dcResults, *this, error, unresolved);
    if (error.isNotEmpty())
        this->reportMessage (error);
    for (const auto& name : unresolved)
        reportOnce ("In circuit " + this->getTypeName() + ", the variable " + name
                    + " could not be resolved. This is probably due to an error is the spice netlist.");
    if (unresolvedOut != nullptr)
        unresolvedOut->addArray (unresolved);
    return value;
}

// Evaluates the text of a component as an expression over modelA's operating point and DC results.
// `found` says only that the component exists, not that its expression resolved.
template <typename T>
double spicecircuit<T>::evaluateMeasure (const juce::String& measureName, bool& found)
{
    found = false;
    const circuit_component* c = modelA.definition.findComponent (measureName);
    if (c == nullptr)
        return 0.0;
    found = true;
    // Drops the first and last characters: "{V(a)}" becomes "V(a)". The max keeps the end index at
    // 1 or above, so a text of zero or one character gives an empty expression.
    const juce::String expression = c->text.substring (1, std::max (1, c->text.length() - 1));
    return evaluateExpression (expression, modelA.definition.components, &modelA.operatingPointResults,
                               &modelA.dcResults);
}


//======================================================================================================================
// Rebuild

template <typename T>
void spicecircuit<T>::removeParameter (const juce::String& path)
{
    juce::String property;
    auto node = this->resolveParameterPath (path, property);
    if (node.isValid())
        node.removeProperty (property, nullptr);
}

template <typename T>
juce::var spicecircuit<T>::getParameterVar (const juce::String& path)
{
    // Reads the tree itself, so a computed name such as textStats, which getParameter answers, is
    // not served here. An unresolved path gives a void value.
    juce::String property;
    auto node = this->resolveParameterPath (path, property);
    return node.isValid() ? node.getProperty (property) : juce::var();
}


//======================================================================================================================
// Parameter changes and supply voltages

template <typename T>
void spicecircuit<T>::readSweepParameters()
{
    if (allPassSweepState == nullptr)
        return;
    allPassSweepState->setSweepRange (static_cast<double> (this->getParameterValue ("fSweepFromHz")),
                                      static_cast<double> (this->getParameterValue ("fSweepToHz")));
}

// Designs four filters from a comma-separated specification, one part to a filter, and returns
// whether more than two parts were given. Three parts already give true, with the fourth filter
// set to "none". The results go to the caller's array; the filters in service are only read.
template <typename T>
bool spicecircuit<T>::designSpeakerFilters (const juce::String& text, std::array<genfilter<double>, 4>& designed)
{
    const double interaction = static_cast<double> (this->getParameterValue ("fSpeakerInteraction"));
    // An infinite or NaN factor would spread into the filter gains, so it falls back to 1.
    const double k = std::isfinite (interaction) ? interaction : 1.0;
    juce::StringArray specs;
    if (text.isNotEmpty())
        specs.addTokens (text, ",", "");
    const double fs = this->sampleRate;
    for (int i = 0; i < 4; ++i)
    {
        auto& f = designed[(size_t) i];
        f.copyDesign (speakerFilters[(size_t) i]);
        if (i < specs.size())
        {
            const juce::String& spec = specs[i];
            // Defaults for the keys a part leaves out. With "f=100 db=6" and an interaction of
            // 0.5, the filter gets 100 Hz, a gain of 6 * 0.5 = 3 dB and a q of 0.5.
            double db = 0.0, q = 0.5, hz = 1000.0;
            speakerNumber (spec, "db=", db);
            speakerNumber (spec, "q=", q);
            speakerNumber (spec, "f=", hz);
            juce::String type;
            const int at = spec.indexOfIgnoreCase ("t=");
            if (at >= 0)
                type = spec.substring (at + 2).upToFirstOccurrenceOf (" ", false, false);
            f.setup (fs, type, static_cast<T> (hz), static_cast<T> (db) * static_cast<T> (k), static_cast<T> (q), 0.0);
        }
        else
            f.setup (44100.0, "none", 1000.0, 0.0, 0.5, 0.0);
        f.update();
    }
    return specs.size() > 2;
}

template <typename T>
void spicecircuit<T>::applySpeakerText (const juce::String& text)
{
    // Designed on copies outside the install lock; the lock is held only to put them into service.
    std::array<genfilter<double>, 4> designed;
    const bool four = designSpeakerFilters (text, designed);
    const bool wasFour = fourSpeakerFilters;
    {
        // Filters and flag change in one locked section, so code holding the same lock does not
        // meet new filters with the old flag.
        optionalScopedLock l (this->circuitLock);
        for (size_t i = 0; i < designed.size(); ++i)
            speakerFilters[i].copyDesign (designed[i]);
        fourSpeakerFilters = four;
    }
    // The two- and four-filter kernels differ: a changed count needs the module to fetch the kernel again, or the
    // filters beyond the second would not run until its next update.
    if (wasFour != fourSpeakerFilters && this->module != nullptr)
        this->module->refreshCircuitStepFunctions (this);
}

// Routes a changed parameter by circuit kind and name: some changes only set a value under the
// circuit lock, others rebuild a model. The branches run in sequence, and early returns keep a
// change from being handled again further down. Several branches read the parameter store instead
// of `valueIn`, so the new value has to be stored before this call. Every path returns 0.
template <typename T>
int spicecircuit<T>::parameterChanged (const juce::String& name, const juce::var& valueIn)
{
    const juce::var value = valueIn;
    const auto& d = modelA.definition;
    const juce::String text = value.toString();

    if (isKind (d, circuitKind::allPassSweep) && allPassSweepState != nullptr)
    {
        optionalScopedLock l (this->circuitLock);
        auto& sweep = *allPassSweepState;
        if (name.equalsIgnoreCase ("iFeedbackToStage") || name.equalsIgnoreCase ("fFeedback"))
            sweep.setFeedback (static_cast<int> (this->getParameterValue ("iFeedbackToStage")),
                               static_cast<double> (this->getParameterValue ("fFeedback")));
        if (name.equalsIgnoreCase ("fSweepFromHz") || name.equalsIgnoreCase ("fSweepToHz"))
            readSweepParameters();
        if (name.equalsIgnoreCase ("fHz"))
            sweep.setRate (static_cast<double> (this->getParameterValue ("fHz")), this->sampleRate);
    }

    // Without a META_OUTZ_R component an outz message has nothing to act on, so it ends here
    // before any rebuild.
    if (! usesSourceImpedance && name.containsIgnoreCase ("<meta>") && text.equalsIgnoreCase ("outz"))
        return 0;

    if (isKind (d, circuitKind::diodeSwitch))
    {
        if (name.equalsIgnoreCase ("SWITCH_BYPASSED"))
        {
            optionalScopedLock l (this->circuitLock);
            bypassed = static_cast<bool> (this->getParameterValue ("SWITCH_BYPASSED"));
        }
        else if (name.equalsIgnoreCase ("SWITCH_USE_PRE_DIODE_RESISTOR") || name.equalsIgnoreCase ("POSITION_RPOT_AMOUNT"))
        {
            // modelA is built with this parameter at 0 and modelB with it at 1, so each store must
            // come before its build. The parameter is then removed and does not outlive the two
            // builds. The SWITCH and POSITION branch further down returns for this kind without
            // building again.
            this->storeParameter ("SWITCH_DIODE_OPENED_CLOSED", 0, true);
            buildLinearModel (modelA, false, {});
            this->storeParameter ("SWITCH_DIODE_OPENED_CLOSED", 1, true);
            buildLinearModel (modelB, false, {});
            removeParameter ("SWITCH_DIODE_OPENED_CLOSED");
        }
    }

    if (isKind (d, circuitKind::powerStage))
    {
        if (name.equalsIgnoreCase ("SpeakerImpedanceGen2"))
        {
            // Remembered because a later change of fSpeakerInteraction applies the same text
            // again. The flag tells an empty specification from none received so far.
            lastSpeakerText = text;
            hasSpeakerText = true;
            applySpeakerText (text);
            return 0;
        }
        if (name.equalsIgnoreCase ("fSpeakerInteraction"))
        {
            // A new interaction factor re-applies the last speaker specification; the number is no specification.
            if (hasSpeakerText)
                applySpeakerText (lastSpeakerText);
            return 0;
        }
    }

    if (name.equalsIgnoreCase ("fFeedbackGain"))
    {
        const double gain = static_cast<double> (value);
        optionalScopedLock l (this->circuitLock);
        feedbackGain = static_cast<T> (std::isfinite (gain) ? gain : 1.0);
        return 0;
    }

    if (name.containsIgnoreCase ("POSITION") || name.containsIgnoreCase ("SWITCH") || name.containsIgnoreCase ("<meta>"))
    {
        if (isKind (d, circuitKind::diodeSwitch))
        {
            // Any rebuild for this kind has already happened above; what remains is to overwrite
            // the cached impedances of the earlier state.
            outputImpedanceCache.fill (-1.0);
            return 0;
        }
        // A name without a selection gives an empty path list. A name containing SWITCH is built
        // without smoothing, even if it also contains POSITION.
        const juce::String* selection = d.liveUpdateSelection (name);
        const bool smooth = ! name.containsIgnoreCase ("SWITCH");
        const juce::String paths = selection != nullptr ? *selection : juce::String();
        // A linear circuit announces every change except one under a <meta> name; another kind
        // does so only if its definition asks for it and the text is not outz. An outz message
        // under a <meta> name is therefore not answered with another one.
        const bool announce = isKind (d, circuitKind::linear) ? ! name.containsIgnoreCase ("<meta>")
                                                              : (d.broadcastsOutputImpedance && ! text.equalsIgnoreCase ("outz"));
        if (announce && isKind (d, circuitKind::linear) && rebuildBesideListeners (smooth, paths))
            return 0;
        buildLinearModel (modelA, smooth, paths);
        if (announce)
        {
            // Overwritten after the build and before the broadcast, so that nothing reading the
            // cache during the broadcast finds an impedance of the earlier model.
            outputImpedanceCache.fill (-1.0);
            broadcastOutputImpedance ("outz");
        }
    }
    return 0;
}

template <typename T>
juce::var spicecircuit<T>::getParameter (const juce::String& path)
{
    // Computed on each request, not stored. A measure missing from the definition leaves out its
    // line, and without all three the text is empty. evaluateMeasure sets `found` anew each time,
    // so one variable serves them all.
    if (path.equalsIgnoreCase ("textStats"))
    {
        juce::StringArray lines;
        bool found = false;
        // The measure is in amperes: 0.0012 * 1000 is printed as "1.2mA".
        double v = evaluateMeasure ("<idleCurrent>", found);
        if (found)
            lines.add ("Idle current: " + juce::String (v * 1000.0, 1) + "mA per tube through the plate.");
        v = evaluateMeasure ("<idleHT>", found);
        if (found)
            lines.add ("HT voltage: " + juce::String (v, 1) + "V");
        v = evaluateMeasure ("<idleBias>", found);
        if (found)
            lines.add ("Grid - Cathode (effective bias): " + juce::String (v, 1) + "V");
        return lines.joinIntoString ("\n");
    }
    return jcCircuit<T>::getParameter (path);
}

//======================================================================================================================
// Preparation and kernels

template void spicecircuit<float>::declareParameters();
// The bodies are in this source file, so both number types are instantiated here; a member added
// above and called from elsewhere needs its own pair of lines, or its callers fail to link.
template void spicecircuit<double>::declareParameters();
template int spicecircuit<float>::getParameterCount();
template int spicecircuit<double>::getParameterCount();
template double spicecircuit<float>::evaluateExpression (const juce::String& text, const std::vector<circuit_component>& components, const named_value_list* operatingPoint, const named_value_list* dcResults, juce::StringArray* unresolvedOut);
template double spicecircuit<double>::evaluateExpression (const juce::String& text, const std::vector<circuit_component>& components, const named_value_list* operatingPoint, const named_value_list* dcResults, juce::StringArray* unresolvedOut);
template double spicecircuit<float>::evaluateMeasure (const juce::String& measureName, bool& found);
template double spicecircuit<double>::evaluateMeasure (const juce::String& measureName, bool& found);
template void spicecircuit<float>::removeParameter (const juce::String& path);
template void spicecircuit<double>::removeParameter (const juce::String& path);
template juce::var spicecircuit<float>::getParameterVar (const juce::String& path);
template juce::var spicecircuit<double>::getParameterVar (const juce::String& path);
template void spicecircuit<float>::readSweepParameters();
template void spicecircuit<double>::readSweepParameters();
template bool spicecircuit<float>::designSpeakerFilters (const juce::String& text, std::array<genfilter<double>, 4>& designed);
template bool spicecircuit<double>::designSpeakerFilters (const juce::String& text, std::array<genfilter<double>, 4>& designed);
template void spicecircuit<float>::applySpeakerText (const juce::String& text);
template void spicecircuit<double>::applySpeakerText (const juce::String& text);
template int spicecircuit<float>::parameterChanged (const juce::String& name, const juce::var& valueIn);
template int spicecircuit<double>::parameterChanged (const juce::String& name, const juce::var& valueIn);
template juce::var spicecircuit<float>::getParameter (const juce::String& path);
template juce::var spicecircuit<double>::getParameter (const juce::String& path);
} // namespace tubeforge
