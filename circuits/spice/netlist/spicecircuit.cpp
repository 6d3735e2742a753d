#include "circuits/spice/netlist/spicecircuit.h"

#include "circuits/digital/digitalcommon.h"

#include "circuits/spice/kernels/netlistkernels_select.h"
#include "circuits/spice/netlist/netlisttext.h"
#include "circuits/spice/netlist/paircathode.h"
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
            const auto cathodeParts = pairCathodePartsOf (d, [this, &d] (const juce::String& t) {
                return evaluateExpression (t, d.components, nullptr, nullptr);
            });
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
            modelA.cathodeStep = static_cast<T> (pairCathodeStep (cathodeParts, fs));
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
        std::unique_ptr<halfBandResampler> up;
        if (fs > 0.0)
        {
            up = std::make_unique<halfBandResampler>();
            up->design (kernelState<T>::diodeSwitchSubSamples, fs, 0.46 * fs, halfBandResampler::direction::up);
        }
        optionalScopedLock l (this->circuitLock);
        diodeSwitchMix = T (0);
        diodeSwitchSmoother.copyDesign (smoother);
        std::swap (this->diodeSwitchUp, up); // the one it replaces goes after the lock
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
void spicecircuit<T>::readSupplyVoltages()
{
    buildOperatingPointDeck (false);
    solveOperatingPoint();
}

template <typename T>
void spicecircuit<T>::takeSupplyVoltages()
{
    buildOperatingPointDeck (true);
}

template <typename T>
void spicecircuit<T>::buildOperatingPointDeck (bool runAhead)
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
    // The run goes on beside the decks built after this one; solveOperatingPoint takes up what it left. Only the
    // simulator adapter's runner is known to take runs from two threads at once.
    if (runAhead && operatingPointDue && dueOperatingPointComplete && spiceRunner == &spice_runner::standard())
        operatingPointAhead.start (*spiceRunner, modelA.operatingPointDeck.lines, modelA.operatingPointResults,
                                   modelA.definition.outputNodePairs);
}

template <typename T>
void spicecircuit<T>::solveOperatingPoint()
{
    if (! operatingPointDue)
        return;
    operatingPointDue = false;
    solveBuiltOperatingPoint (modelA, dueOperatingPointHash, dueOperatingPointComplete, &operatingPointAhead);
}

//======================================================================================================================
// Meta queries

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
        model->clearCathode();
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
    if (this->diodeSwitchUp != nullptr)
        this->diodeSwitchUp->reset();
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
