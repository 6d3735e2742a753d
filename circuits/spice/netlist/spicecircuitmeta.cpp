// A netlist circuit's output and input meta: the impedances and levels it tells the stages beside it.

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

// The instance's META_OUTPUTLOAD where the class carries one (0 where the instance has none); 1 where it does not.
double outputLoadSetting (const circuit_definition& d, const juce::var& stored)
{
    const bool carried = std::any_of (d.components.begin(), d.components.end(),
                                      [] (const circuit_component& c) { return c.name.equalsIgnoreCase ("META_OUTPUTLOAD"); });
    return ! carried ? 1.0 : (stored.isVoid() ? 0.0 : static_cast<double> (stored));
}
} // namespace

template <typename T>
bool spicecircuit<T>::shiftsItsCathode()
{
    const auto& d = modelA.definition;
    const bool switched = std::any_of (d.components.begin(), d.components.end(), [] (const circuit_component& c) {
        return c.name.equalsIgnoreCase ("META_CATHODESHIFT");
    });
    const juce::var stored = this->getParameterVar ("META_CATHODESHIFT");
    return d.hasAnalysisOption ("cathodeshift") && (! switched || (! stored.isVoid() && static_cast<double> (stored) > 0.5));
}

template <typename T>
bool spicecircuit<T>::carriesOutputLoad()
{
    const auto& d = modelA.definition;
    return d.isKind (circuitKind::tubeStage) && d.hasAnalysisOption ("outputload")
        && outputLoadSetting (d, this->getParameterVar ("META_OUTPUTLOAD")) > 0.5;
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
    if ((! pair && ! key.equalsIgnoreCase ("outz") && ! key.equalsIgnoreCase ("outzshelf") && ! key.equalsIgnoreCase ("outzcoupled"))
        || output < 0
        || output >= spicemodel<T>::outputCount)
        return false;
    const auto& d = modelA.definition;
    if (isKind (d, circuitKind::powerStage) || (output == 0 && ! pair && carriesPlateLoad()) || carriesOutputLoad())
        return true;
    if (outputImpedanceCache[(size_t) output] < 0.0)
        return false;
    // The pair's answer (pairOutputImpedance) is settled once its own run has been kept for the present decks.
    if (! pair || (output != 0 && output != 1) || ! d.hasOutA || ! d.hasOutB)
        return true;
    return outputImpedanceCache[0] >= 0.0 && pairImpedance > 0.0 && pairImpedanceHash == modelA.outputImpedanceHash[0];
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
juce::var spicecircuit<T>::getOutputMeta (int output, const juce::String& key)
{
    if (key.equalsIgnoreCase ("outzpair"))
        return pairOutputImpedance (output);
    // A splitter that says so (the option "holdspaircathode") drives a push-pull pair in opposite phase.
    if (key.equalsIgnoreCase ("holdspaircathode"))
        return isKind (modelA.definition, circuitKind::tubeStage) && modelA.definition.hasAnalysisOption ("holdspaircathode");
    // "outzshelf": a shelf with no coupling capacitor; "outzcoupled" (asked by a reader that takes a source coupled
    // out over the band too) any, its coupling capacitor last.
    const bool coupledAsked = key.equalsIgnoreCase ("outzcoupled");
    if (key.equalsIgnoreCase ("outzshelf") || coupledAsked)
    {
        if (output < 0 || output >= spicemodel<T>::outputCount || isKind (modelA.definition, circuitKind::powerStage)
            || ! getOutputMeta (output, "outz").isDouble())
            return {};
        const auto& shelf = outputShelfCache[(size_t) output];
        if (! shelf.isValid() || (shelf.coupling > 0.0 && ! coupledAsked))
            return {};
        juce::Array<juce::var> numbers { shelf.series };
        for (const auto& section : shelf.sections)
            numbers.add (section.shunt), numbers.add (section.capacitance);
        numbers.add (shelf.across);
        if (coupledAsked)
            numbers.add (shelf.coupling);
        return numbers;
    }
    if (! key.equalsIgnoreCase ("outz") || output < 0 || output >= spicemodel<T>::outputCount)
        return {};
    if (isKind (modelA.definition, circuitKind::powerStage))
        return 8.0;
    // A plate that drives the network its class carries hands on its voltage under that load: the network sees it
    // as from a source of no impedance of its own.
    if ((output == 0 && carriesPlateLoad()) || carriesOutputLoad())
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
        // The stage may hold its shelf to a tolerance of its own (its component META_SHELFTOLERANCE).
        const juce::var toleranceHere = this->getParameterVar ("META_SHELFTOLERANCE");
        const double tolerance = toleranceHere.isDouble() && static_cast<double> (toleranceHere) > 0.0
                                     ? static_cast<double> (toleranceHere)
                                     : sourceShelfTolerance;
        // A source whose impedance falls in two steps (the option "twoshelves") may hand on two shelves.
        modelA.outputShelf[index] = modelA.definition.hasAnalysisOption ("twoshelves") ? fitTwoSourceShelves (result, tolerance)
                                                                                       : fitSourceShelf (result, tolerance);
        if (! modelA.outputShelf[index].isValid())
            modelA.outputShelf[index] = fitCoupledSource (result);
    }
    else if (modelA.outputImpedanceHash[index] == 0)
        return {};
    outputShelfCache[index] = modelA.outputShelf[index];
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
    if ((output != 0 && output != 1) || ! d.hasOutA || ! d.hasOutB || isKind (d, circuitKind::powerStage) || ! own.isDouble()
        || carriesOutputLoad())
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
double spicecircuit<T>::stiffSupplyRatio (int supplyInput)
{
    // A supply says from which ratio it holds its taps; one that does not (or answers what is no ratio), from 0.97 (a
    // drop under 3 % at full load).
    const juce::var from = supplyInput >= 0 ? this->getSourceMeta (supplyInput, "Vstiff") : juce::var();
    const double ratio = from.isDouble() ? static_cast<double> (from) : 0.0;
    return ratio > 0.0 && ratio <= 1.0 ? ratio : 0.97;
}

template double spicecircuit<float>::stiffSupplyRatio (int);
template double spicecircuit<double>::stiffSupplyRatio (int);
template void spicecircuit<float>::settleOutputMeta();
template void spicecircuit<double>::settleOutputMeta();
template bool spicecircuit<float>::readsSettledThrough (int input);
template bool spicecircuit<double>::readsSettledThrough (int input);
template bool spicecircuit<float>::isOutputMetaSettled (int output, const juce::String& key);
template bool spicecircuit<double>::isOutputMetaSettled (int output, const juce::String& key);
template void spicecircuit<float>::broadcastOutputImpedance (const juce::String& key);
template void spicecircuit<double>::broadcastOutputImpedance (const juce::String& key);
template juce::var spicecircuit<float>::getOutputMeta (int output, const juce::String& key);
template juce::var spicecircuit<double>::getOutputMeta (int output, const juce::String& key);
template juce::var spicecircuit<float>::pairOutputImpedance (int output);
template juce::var spicecircuit<double>::pairOutputImpedance (int output);
template juce::var spicecircuit<float>::getInputMeta (int input, const juce::String& key);
template juce::var spicecircuit<double>::getInputMeta (int input, const juce::String& key);
template bool spicecircuit<float>::carriesOutputLoad();
template bool spicecircuit<double>::carriesOutputLoad();
template bool spicecircuit<float>::shiftsItsCathode();
template bool spicecircuit<double>::shiftsItsCathode();
} // namespace tubeforge
