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


//======================================================================================================================
template <typename T>
spicecircuit<T>::spicecircuit (const juce::String& typeName, int suid, juce::ValueTree parameters,
                               jSimpleArchive* archive, II_module* module)
    : jcCircuit<T> (typeName, suid, std::move (parameters), archive, module),
      spiceRunner (&spice_runner::standard()),
      jitterSeed (static_cast<std::uint32_t> (typeName.hashCode()))
{
    static_assert (kernelState<T>::pinCount == jcCircuitCommon::numPins);
    this->inputPins = this->inputs.data();
    this->outputPins = this->outputs.data();
    this->kernelModelA = &modelA;
    this->kernelModelB = &modelB;
    outputImpedanceCache.fill (-1.0);
    buildSpiceModelLibrary();
}

template <typename T>
spicecircuit<T>::~spicecircuit() = default;

template <typename T>
void spicecircuit<T>::reportOnce (const juce::String& text)
{
    {
        const juce::ScopedLock sl (reportLock);
        if (! reportedTexts.insert (text).second || quietTrial)
            return;
    }
    jNotifier::showAlert (text, jNotifier::programTitle);
}

template <typename T>
void spicecircuit<T>::reportAnalysisFailure (std::int64_t hash, const juce::String& what)
{
    {
        const juce::ScopedLock sl (reportLock);
        if (! reportedFailures.insert (hash).second)
            return;
        if (quietTrial)
        {
            trialReports.add ("In circuit " + this->getTypeName() + ", " + what);
            return;
        }
    }
    jNotifier::showAlert ("In circuit " + this->getTypeName() + ", " + what, jNotifier::programTitle);
}

//======================================================================================================================
// Definition and parameters

template <typename T>
void spicecircuit<T>::loadDefinition()
{
    modelA.definition = circuit_definition();
    defineCircuit (modelA.definition);
    modelA.definition.splitNetlists();
    modelB = modelA;
    const auto& d = modelA.definition;
    for (int i = 0; i < d.inputPins.size() && i < jcCircuitCommon::numPins; ++i)
        this->inputs[(size_t) i].name = d.inputPins[i];
    for (int i = 0; i < d.outputPins.size() && i < jcCircuitCommon::numPins; ++i)
        this->outputs[(size_t) i].name = d.outputPins[i];
    if (isKind (d, circuitKind::allPassSweep))
        allPassSweepState = std::make_unique<allpass_sweep<T>>();
    else
        allPassSweepState.reset();
}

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
        if (c.name.startsWithIgnoreCase ("META_OUTZ_R"))
            usesSourceImpedance = true;
        if (c.name.containsIgnoreCase ("_POS_") || c.name.containsChar ('<') || c.name.containsChar ('>'))
            continue;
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

template <typename T>
double spicecircuit<T>::getHeldInconsistencyError()
{
    const double held = heldInconsistencyError.load (std::memory_order_relaxed);
    const double updated = 0.9 * held + 0.1 * inconsistencyError.load (std::memory_order_relaxed);
    heldInconsistencyError.store (updated < 100.0 || std::isnan (updated) ? updated : 100.0, std::memory_order_relaxed);
    return held;
}

//======================================================================================================================
// Expressions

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

template <typename T>
double spicecircuit<T>::evaluateMeasure (const juce::String& measureName, bool& found)
{
    found = false;
    const circuit_component* c = modelA.definition.findComponent (measureName);
    if (c == nullptr)
        return 0.0;
    found = true;
    const juce::String expression = c->text.substring (1, std::max (1, c->text.length() - 1));
    return evaluateExpression (expression, modelA.definition.components, &modelA.operatingPointResults,
                               &modelA.dcResults);
}


//======================================================================================================================
// Rebuild

template <typename T>
void spicecircuit<T>::rebuild()
{
    const auto& d = modelA.definition;
    const double fs = this->sampleRate;
    // The module sets a new rate just before this pass and prepares afterwards: designs made for the old rate must
    // not survive it because their deck text is unchanged.
    for (auto* model : { &modelA, &modelB })
        if (! (model->designedSampleRate == fs))
        {
            model->poleZeroHashA = model->poleZeroHashB = 0;
            model->designedSampleRate = fs;
        }
    if (isKind (d, circuitKind::allPassSweep) && allPassSweepState != nullptr)
    {
        allpass_sweep_request request;
        request.pointCount = 40;
        request.taperAmount = 1.0;
        bool ran = false;
        if (buildDeck (modelA, deckPoleZero, modelA.poleZeroHashA, T (1)) && modelA.builtDeckComplete)
        {
            spiceRunner->allPassSweep (modelA.poleZeroDeckA.lines, request, d.outputNodePairs);
            ran = true;
        }
        allpass_parameters p;
        p.sweepFromHz = static_cast<double> (this->getParameterValue ("fSweepFromHz"));
        p.sweepToHz = static_cast<double> (this->getParameterValue ("fSweepToHz"));
        p.hz = static_cast<double> (this->getParameterValue ("fHz"));
        p.feedbackToStage = static_cast<int> (this->getParameterValue ("iFeedbackToStage"));
        p.feedback = static_cast<double> (this->getParameterValue ("fFeedback"));
        optionalScopedLock l (this->circuitLock);
        auto& sweep = *allPassSweepState;
        if (ran)
            sweep.applySweepPoints (request.points, fs);
        sweep.startOscillators (p.hz, fs);
        sweep.setFeedback (p.feedbackToStage, p.feedback);
        sweep.setSweepRange (p.sweepFromHz, p.sweepToHz);
        return;
    }
    if (isKind (d, circuitKind::powerStage))
    {
        // A void or non-finite value counts as the default 1.
        auto parameterOr1 = [this] (const char* name) {
            const juce::var v = this->getParameterValue (name);
            const double x = v.isVoid() ? 1.0 : static_cast<double> (v);
            return std::isfinite (x) ? x : 1.0;
        };
        bool found = false;
        const double gain = evaluateMeasure ("<TransformerGain>", found);
        const double saturation = parameterOr1 ("fTransformerSaturation");
        // A negative leakage would make the flux integrator grow without bound: no leak is the least there is.
        const double leakage = std::max (0.0, parameterOr1 ("fTransformerLeakage"));
        const double feedback = parameterOr1 ("fFeedbackGain");
        {
            // The curve and the filters are made on copies outside the install lock; the lock is held only to put
            // them into service.
            auto curve = std::make_unique<decltype (transformer.curve)> (transformer.curve);
            curve->clear();
            double y = 0.0;
            for (int x = 0; x < 400;)
            {
                curve->addPoint (x, y, true);
                y += 100.0 * std::exp (-0.02 * (x - 5.0) * (x - 5.0)) + 100.0 / (x / 20.0 + 5.0);
                x += x <= 40 ? 1 : (x <= 80 ? 2 : (x <= 200 ? 4 : 16));
            }
            curve->build (alutFlag::extendEnds | alutFlag::akima | alutFlag::normaliseSlope, 0.0f);
            // The speaker the stage was told of stays (designed again at the rate), so that a stage analysed again
            // plays as one built afresh and told of it; none until it is told.
            std::array<genfilter<double>, 4> filters;
            const bool four = designSpeakerFilters (hasSpeakerText ? lastSpeakerText : juce::String(), filters);
            optionalScopedLock l (this->circuitLock);
            fourSpeakerFilters = four;
            transformerGain = static_cast<T> (found && std::isfinite (gain) ? gain : 1.0);
            feedbackGain = static_cast<T> (feedback);
            // A saturation of 0 would make the transformer's output scale infinite: a tiny drive stands in for it
            // (negative values keep working, the curve is odd).
            transformer.configure (std::abs (saturation) < 1e-6 ? 1e-6 : saturation, leakage, fs > 0.0 ? fs : 44100.0);
            transformer.curve = std::move (*curve);
            for (size_t i = 0; i < filters.size(); ++i)
                speakerFilters[i].copyDesign (filters[i]);
        }
        if (this->module != nullptr)
        {
            this->module->subscribeMeta ("SpeakerImpedanceGen2");
            this->module->requestMeta();
        }
        buildLinearModel (modelA, this->bAnalysingWhilePlaying, {});
        const double v = evaluateMeasure ("<postlphz>", found);
        genfilter<T> lowPass;
        lowPass.copyDesign (postLowPass);
        if (found && v > 1.0 && v < 20000.0)
            lowPass.setup (fs, "lp", v, 0.0, 0.5, 0.0);
        else
            lowPass.setup (44100.0, "none", 1000.0, 0.0, 0.5, 0.0);
        lowPass.update();
        optionalScopedLock l (this->circuitLock);
        postLowPass.copyDesign (lowPass);
        return;
    }
    if (isKind (d, circuitKind::diodeSwitch))
    {
        this->storeParameter ("SWITCH_DIODE_OPENED_CLOSED", 0, true);
        buildLinearModel (modelA, false, {});
        this->storeParameter ("SWITCH_DIODE_OPENED_CLOSED", 1, true);
        buildLinearModel (modelB, false, {});
        removeParameter ("SWITCH_DIODE_OPENED_CLOSED");
        genfilter<T> smoother;
        smoother.copyDesign (diodeSwitchSmoother);
        smoother.setup (fs, "lp", 100.0, 0.0, 0.7, 0.0);
        smoother.update();
        optionalScopedLock l (this->circuitLock);
        diodeSwitchMix = T (0);
        diodeSwitchSmoother.copyDesign (smoother);
        return;
    }
    buildLinearModel (modelA, this->bAnalysingWhilePlaying, {});
}

template <typename T>
bool spicecircuit<T>::analysesAlone()
{
    const auto& d = modelA.definition;
    if (isKind (d, circuitKind::powerStage))
        return this->updatePass == 3 || this->updatePass == 1;
    return ! isKind (d, circuitKind::diodeSwitch);
}

template <typename T>
void spicecircuit<T>::settleOutputMeta()
{
    // A power stage builds its curves on the impedance between the outputs that drive its grids (or the one output's).
    // Measured in order before the pass, on the supply voltages and operating point the pass starts from (what this
    // stage's own curves add changes none of it), the answer is settled: the power stage reads it beside this stage.
    const auto& d = modelA.definition;
    if (! isKind (d, circuitKind::tubeStage) && ! isKind (d, circuitKind::linearTubeBias))
        return;
    auto drivesPowerStage = [this] (int output) {
        for (auto* pin : this->outputs[(size_t) output].listeners)
            if (auto* stage = pin != nullptr ? dynamic_cast<spicecircuit<T>*> (pin->owner) : nullptr)
                if (isKind (stage->modelA.definition, circuitKind::powerStage))
                    return true;
        return false;
    };
    bool any = false;
    for (int o = 0; o < spicemodel<T>::outputCount && o < jcCircuitCommon::numPins; ++o)
        any = any || drivesPowerStage (o);
    if (! any)
        return;
    storeSupplyVoltages();
    runOperatingPoint (modelA, T (1));
    for (int o = 0; o < spicemodel<T>::outputCount && o < jcCircuitCommon::numPins; ++o)
        if (drivesPowerStage (o))
            getOutputMeta (o, "outzpair");
}

template <typename T>
bool spicecircuit<T>::readsSettledThrough (int input)
{
    const auto* source = input >= 0 && input < jcCircuitCommon::numPins ? this->inputs[(size_t) input].source : nullptr;
    if (source == nullptr || source->owner == nullptr)
        return true;
    // Pass 1 runs side by side only its second half, the operating point on the deck the first half built: it reads
    // nothing through the inputs any more.
    if (this->updatePass == 1)
        return true;
    const auto& d = modelA.definition;
    // The supply inputs as storeSupplyVoltages and buildSaggedCurves find them; only the transfer curves read them.
    if (this->updatePass != 4)
    {
        const int supply = isKind (d, circuitKind::powerStage) ? -1 : inputPinNamed ("V", true);
        const bool readsSupply = input == supply
                              || (isKind (d, circuitKind::powerStage)
                                  && (input == inputPinNamed ("HT", false) || input == inputPinNamed ("HT2", false)));
        if (readsSupply
            && ! (source->owner->isOutputMetaSettled (source->index, "V")
                  && source->owner->isOutputMetaSettled (source->index, "Vdrop")))
            return false;
    }
    // A source whose impedance is settled answers alike whether it is read or not: the texts need no search. A power
    // stage's first grid input may read the impedance between its splitter's two outputs.
    const bool pairInput = isKind (d, circuitKind::powerStage) && this->getInputPinName (input).equalsIgnoreCase ("InA");
    if (source->owner->isOutputMetaSettled (source->index, pairInput ? "outzpair" : "outz"))
        return true;
    // A brace names the source impedance of an input as META_OUTZ_R and the pin's name, in a netlist or in a
    // component (the symbol followed by more letters counts too: what is read is then settled or kept apart).
    const juce::String symbol = "META_OUTZ_R" + this->getInputPinName (input);
    auto namesSourceImpedance = [&symbol] (const juce::String& text) { return containsIgnoringCase (text, symbol); };
    bool readsImpedance = namesSourceImpedance (d.acNetlist.text) || namesSourceImpedance (d.dcNetlist.text)
                       || namesSourceImpedance (d.reducedNetlist.text);
    for (const auto& c : d.components)
        readsImpedance = readsImpedance || namesSourceImpedance (c.name);
    for (const auto& c : d.components)
        readsImpedance = readsImpedance || namesSourceImpedance (c.text);
    return ! readsImpedance;
}

template <typename T>
bool spicecircuit<T>::isOutputMetaSettled (int output, const juce::String& key)
{
    const bool pair = key.equalsIgnoreCase ("outzpair");
    if ((! pair && ! key.equalsIgnoreCase ("outz")) || output < 0 || output >= spicemodel<T>::outputCount)
        return false;
    const auto& d = modelA.definition;
    if (isKind (d, circuitKind::powerStage) || (output == 0 && ! pair && carriesPlateLoad()))
        return true;
    if (outputImpedanceCache[(size_t) output] < 0.0)
        return false;
    // The pair's answer (pairOutputImpedance) is settled once its own run has been kept for the present decks.
    if (! pair || (output != 0 && output != 1) || ! d.hasOutA || ! d.hasOutB)
        return true;
    return outputImpedanceCache[0] >= 0.0 && pairImpedance > 0.0 && pairImpedanceHash == modelA.outputImpedanceHash[0];
}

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

template <typename T>
bool spicecircuit<T>::designSpeakerFilters (const juce::String& text, std::array<genfilter<double>, 4>& designed)
{
    const double interaction = static_cast<double> (this->getParameterValue ("fSpeakerInteraction"));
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

template <typename T>
void spicecircuit<T>::broadcastOutputImpedance (const juce::String& key)
{
    for (int o = 0; o < jcCircuitCommon::numPins; ++o)
    {
        const auto listeners = this->outputs[(size_t) o].listeners;
        for (auto* pin : listeners)
            if (pin != nullptr && pin->owner != nullptr)
                pin->owner->parameterChanged ("<meta>", key);
    }
}

template <typename T>
bool spicecircuit<T>::rebuildBesideListeners (bool smooth, const juce::String& selection)
{
    // What the circuits on the outputs redo after a change here reads only this circuit's output impedance, which
    // comes from the AC deck of its current values and not from the filters about to be designed: measured first, it
    // lets them analyse beside this circuit's own pole-zero pass. Only between circuits of a module that analyse
    // alone and on the parameter thread.
    if (this->module == nullptr || this->circuitLock == nullptr)
        return false;
    bool anyListener = false;
    for (const auto& output : this->outputs)
        for (auto* pin : output.listeners)
        {
            if (pin == nullptr || pin->owner == nullptr)
                continue;
            if (! pin->owner->wantsParameterThread() || ! pin->owner->analysesAlone())
                return false;
            anyListener = true;
        }
    if (! anyListener)
        return false;
    outputImpedanceCache.fill (-1.0);
    for (int o = 0; o < jcCircuitCommon::numPins; ++o)
        if (! this->outputs[(size_t) o].listeners.empty() && getOutputMeta (o, "outz").isVoid())
        {
            // Left for the listeners to ask (and to report) after the pass, as ever.
            outputImpedanceCache.fill (-1.0);
            return false;
        }
    // The listeners' installs take the install lock, as this circuit's do. The caller of this change may hold that
    // lock itself (then the listeners must wait for this thread to return): the helper first makes sure the lock is
    // free now and then, which it never is while the caller holds it, and otherwise leaves the listeners to this
    // thread, after the pass, as without it.
    std::atomic<bool> listenersDone { false };
    std::exception_ptr listenersFailed;
    auto* lock = this->circuitLock;
    besideWork helper;
    if (! helper.start ([this, lock, &listenersDone, &listenersFailed] {
            bool free = false;
            for (int attempt = 0; attempt < 250 && ! free; ++attempt)
            {
                if (lock->tryEnter())
                {
                    lock->exit();
                    free = true;
                }
                else
                    std::this_thread::sleep_for (std::chrono::microseconds (20));
            }
            if (! free)
                return;
            try
            {
                broadcastOutputImpedance ("outz");
            }
            catch (...)
            {
                listenersFailed = std::current_exception();
            }
            listenersDone.store (true);
        }))
    {
        outputImpedanceCache.fill (-1.0);
        return false;
    }
    try
    {
        buildLinearModel (modelA, smooth, selection);
    }
    catch (...)
    {
        helper.join();
        throw;
    }
    helper.join();
    if (listenersFailed != nullptr)
        std::rethrow_exception (listenersFailed);
    if (! listenersDone.load())
    {
        outputImpedanceCache.fill (-1.0);
        broadcastOutputImpedance ("outz");
    }
    return true;
}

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
            outputImpedanceCache.fill (-1.0);
            return 0;
        }
        const juce::String* selection = d.liveUpdateSelection (name);
        const bool smooth = ! name.containsIgnoreCase ("SWITCH");
        const juce::String paths = selection != nullptr ? *selection : juce::String();
        const bool announce = isKind (d, circuitKind::linear) ? ! name.containsIgnoreCase ("<meta>")
                                                              : (d.broadcastsOutputImpedance && ! text.equalsIgnoreCase ("outz"));
        if (announce && isKind (d, circuitKind::linear) && rebuildBesideListeners (smooth, paths))
            return 0;
        buildLinearModel (modelA, smooth, paths);
        if (announce)
        {
            outputImpedanceCache.fill (-1.0);
            broadcastOutputImpedance ("outz");
        }
    }
    return 0;
}

template <typename T>
void spicecircuit<T>::readSupplyVoltages()
{
    takeSupplyVoltages();
    solveOperatingPoint();
}

template <typename T>
void spicecircuit<T>::takeSupplyVoltages()
{
    operatingPointDue = false;
    // A new round of the supply passes may move operating points here and upstream: the output impedances are
    // measured again when next asked (a deck that did not change gives its stored answer without a run). Answers
    // kept from an earlier round would make a module built through several rounds differ from one built at the
    // final voltages straight away, as a stored state is.
    outputImpedanceCache.fill (-1.0);
    switch (static_cast<circuitKind> (modelA.definition.kind))
    {
        case circuitKind::linear:
        case circuitKind::softClip:
        case circuitKind::diode:
        case circuitKind::opAmp:
        case circuitKind::unusedDiodeLike:
        case circuitKind::diodeSwitch:
        case circuitKind::allPassSweep:
        case circuitKind::transistorStage: return;
        default: break;
    }
    storeSupplyVoltages();
    // Building the deck reads the sources' output impedances now, in circuit order, on the supply voltages the
    // sources have just stored (what the operating points find changes none of them): the run can wait.
    operatingPointDue = buildDeck (modelA, deckOperatingPoint, modelA.operatingPointHash, T (1));
    dueOperatingPointHash = modelA.builtDeckHash;
    dueOperatingPointComplete = modelA.builtDeckComplete;
}

template <typename T>
void spicecircuit<T>::solveOperatingPoint()
{
    if (! operatingPointDue)
        return;
    operatingPointDue = false;
    solveBuiltOperatingPoint (modelA, dueOperatingPointHash, dueOperatingPointComplete);
}

//======================================================================================================================
// Meta queries

template <typename T>
juce::var spicecircuit<T>::getOutputMeta (int output, const juce::String& key)
{
    if (key.equalsIgnoreCase ("outzpair"))
        return pairOutputImpedance (output);
    if (! key.equalsIgnoreCase ("outz") || output < 0 || output >= spicemodel<T>::outputCount)
        return {};
    if (isKind (modelA.definition, circuitKind::powerStage))
        return 8.0;
    // A plate that drives the network its class carries hands on its voltage under that load: the network sees it
    // as from a source of no impedance of its own.
    if (output == 0 && carriesPlateLoad())
        return 1.0;
    const auto index = static_cast<size_t> (output);
    if (outputImpedanceCache[index] >= 0.0)
        return outputImpedanceCache[index];
    const bool changed = buildDeck (modelA, deckOutputImpedance | deckAc | (output != 0 ? deckInputB : 0),
                                    modelA.outputImpedanceHash[index], T (1));
    double value = modelA.outputImpedance[index];
    if (changed)
    {
        // A run that fails, or gives no usable impedance, leaves the output unmeasured: the circuits reading it fall
        // back to their own default instead of taking 0 ohm.
        if (! modelA.builtDeckComplete)
            return {};
        const std::int64_t built = modelA.builtDeckHash;
        impedance_result result;
        result.value = 0.0;
        result.frequency = 1000.0;
        const int rc = spiceRunner->acImpedance (modelA.outputImpedanceDeck.lines, result, modelA.definition.outputNodePairs);
        if (rc != 0 || ! std::isfinite (result.value) || result.value <= 0.0)
        {
            reportAnalysisFailure (built, "the output impedance could not be measured. " + spiceRunner->lastError());
            return {};
        }
        modelA.outputImpedanceHash[index] = built;
        modelA.outputImpedance[index] = value = result.value;
    }
    else if (modelA.outputImpedanceHash[index] == 0)
        return {};
    outputImpedanceCache[index] = value;
    return value;
}

// What a push-pull pair driven from OutA and OutB sees on each of its grids: half the impedance between the two
// outputs (its two grids are driven in opposite phase, so what the outputs share, a common cathode or tail, carries
// none of it), measured like an output's own and settled with OutA's. A stage without both outputs answers its
// output's own impedance.
template <typename T>
juce::var spicecircuit<T>::pairOutputImpedance (int output)
{
    const juce::var own = getOutputMeta (output, "outz");
    const auto& d = modelA.definition;
    if ((output != 0 && output != 1) || ! d.hasOutA || ! d.hasOutB || isKind (d, circuitKind::powerStage) || ! own.isDouble())
        return own;
    const juce::var first = output == 0 ? own : getOutputMeta (0, "outz");
    if (! first.isDouble())
        return own;
    if (pairImpedance > 0.0 && pairImpedanceHash == modelA.outputImpedanceHash[0])
        return 0.5 * pairImpedance;
    buildDeck (modelA, deckOutputImpedance | deckAc | deckOutputPair, 0, T (1));
    if (! modelA.builtDeckComplete)
        return own;
    impedance_result result;
    result.value = 0.0;
    result.frequency = 1000.0;
    const int rc = spiceRunner->acImpedance (modelA.outputImpedanceDeck.lines, result, modelA.definition.outputNodePairs);
    if (rc != 0 || ! std::isfinite (result.value) || result.value <= 0.0)
        return own;
    pairImpedance = result.value;
    pairImpedanceHash = modelA.outputImpedanceHash[0];
    return 0.5 * pairImpedance;
}

template <typename T>
juce::var spicecircuit<T>::getInputMeta (int input, const juce::String& key)
{
    juce::String measure;
    if (key.equalsIgnoreCase ("InZ"))
        measure = "<" + this->getInputPinName (input) + "InZ>";
    else if (key.equalsIgnoreCase ("InZmin"))
        measure = "<" + this->getInputPinName (input) + "InZmin>";
    else
        return {};
    bool found = false;
    const double value = evaluateMeasure (measure, found);
    return found ? value : 1.0;
}

template <typename T>
juce::var spicecircuit<T>::getParameter (const juce::String& path)
{
    if (path.equalsIgnoreCase ("textStats"))
    {
        juce::StringArray lines;
        bool found = false;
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

template <typename T>
void spicecircuit<T>::prepare()
{
    const double fs = this->sampleRate;
    for (auto* model : { &modelA, &modelB })
    {
        if (! (model->preparedSampleRate == fs))
        {
            // Designs the rebuild of this pass already made at this rate stay recorded.
            const auto a = model->poleZeroHashA, b = model->poleZeroHashB;
            model->forgetRuns();
            if (model->designedSampleRate == fs)
                model->poleZeroHashA = a, model->poleZeroHashB = b;
            model->preparedSampleRate = fs;
        }
        for (int p = 0; p < pathFilterInA_DcIn; ++p)
            clearPathHistory (model->pathFilters[(size_t) p]);
        for (auto& memory : model->antiderivativeA)
            memory.reset();
        model->antiderivativeB.reset();
        model->clearFeedbackClip();
        model->clearLoop();
        model->plateLoad.clear();
    }
    const auto& d = modelA.definition;
    if (isKind (d, circuitKind::diodeSwitch))
        bypassed = static_cast<bool> (this->getParameterValue ("SWITCH_BYPASSED"));
    if (isKind (d, circuitKind::allPassSweep) && allPassSweepState != nullptr)
        allPassSweepState->setStageCount (static_cast<int> (this->getParameterValue ("iAllPassStages")));
}

template <typename T>
void spicecircuit<T>::clearSignalState()
{
    // The pins hold the last sample's outputs (what a feedback loop reads first); prepare may set its own.
    for (int k = 0; k < kernelState<T>::pinCount; ++k)
        this->outputPins[k].value = {};
    jcCircuit<T>::clearSignalState();
    for (auto* model : { this->kernelModelA, this->kernelModelB })
    {
        if (model == nullptr)
            continue;
        for (auto& f : model->pathFilters)
            f.settle();
        for (auto* slew : { &model->slewA, &model->slewB })
        {
            slew->state[0] = slew->state[1] = T (0);
            slew->couplingFilter.reset();
            slew->lowPass.reset();
        }
    }
    for (auto& f : this->speakerFilters)
        f.reset();
    this->postLowPass.reset();
    this->diodeSwitchSmoother.reset();
    this->diodeSwitchMix = T (0);
    this->transformer.flux = this->transformer.previousValue = T (0);
    if (auto* sweep = this->allPassSweepState.get())
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < allpass_sweep<T>::maxStages; ++i)
                sweep->stageX[ch][i] = sweep->stageY[ch][i] = sweep->feedback[ch][i] = T (0);
}

template <typename T>
processFunction spicecircuit<T>::getProcessFunction (bool mono)
{
    if (isKind (modelA.definition, circuitKind::powerStage))
    {
        // A placement the kernels do not have is taken as the nearest one they have (kernelChoiceInputsOf), and said.
        const juce::var v = this->getParameterValue ("iImpedanceAlgorithm");
        const double wanted = v.isVoid() ? 0.0 : static_cast<double> (v);
        const int used = kernelChoiceInputsOf (*this).impedanceAlgorithm;
        if (! (wanted == static_cast<double> (used)))
            reportOnce ("In circuit " + this->getTypeName() + ", iImpedanceAlgorithm has no placement "
                        + v.toString() + "; placement " + juce::String (used) + " is used.");
    }
    return netlistProcessFunction (*this, mono);
}

template <typename T>
resetFunction spicecircuit<T>::getNonFiniteReset()
{
    return netlistResetFunction<T> (*this);
}

template class spicecircuit<float>;
template class spicecircuit<double>;
} // namespace tubeforge
