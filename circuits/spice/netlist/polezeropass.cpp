// spicecircuit<T>: the pole-zero pass that designs and installs the path filters.
#include "circuits/spice/netlist/spicecircuit.h"

#include "circuits/digital/digitalcommon.h"
#include "circuits/spice/kernels/netlistkernels_select.h"
#include "circuits/spice/netlist/netlisttext.h"
#include "circuits/spice/netlist/valuecodes.h"
#include "circuits/spice/netlist/variablescope.h"
#include "circuits/spice/simulator/modellibrary.h"
#include "framework/moduleinterface.h"
#include "platform/notifier.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tubeforge
{
namespace
{
// Paths of each input in the order the pass designs them, and in the order it installs them.
const int designOrderA[] = { pathFilterInA_OutA, pathFilterInA_OutB,  pathFilterOutA_OutC, pathFilterOutB_OutD,
                             pathFilterInA_DcIn, pathFilterDcIn_DcOut, pathFilterOutA_OutE };
const int installOrderA[] = { pathFilterInA_OutA, pathFilterInA_OutB, pathFilterOutA_OutC, pathFilterOutB_OutD,
                              pathFilterOutA_OutE };
const int pathsB[] = { pathFilterInB_OutA, pathFilterInB_OutB, pathFilterOutB_OutE };

bool isDcPair (int p) { return p == pathFilterInA_DcIn || p == pathFilterDcIn_DcOut; }
} // namespace

template <typename T>
void spicecircuit<T>::jitterComponents (juce::StringArray& deckLines, int attempt)
{
    const int extra = modelA.definition.jitterFromFirstAttempt ? 1 : 0;
    for (int i = 0; i < deckLines.size(); ++i)
    {
        const juce::String& line = deckLines[i];
        if (! (line.startsWithIgnoreCase ("R") || line.startsWithIgnoreCase ("C")))
            continue;
        auto tokens = splitAtBlanks (line);
        const double u = static_cast<double> (jitterRandom() % 10000u) / 10000.0;
        double value = 0.0;
        if (tokens.size() < 2 || ! parseSpiceValue (tokens[tokens.size() - 1], value))
            continue;
        const double factor = 1.0 + (attempt + extra) * 0.01 * (u - 0.5);
        tokens.set (tokens.size() - 1, formatDeckNumber (factor * value));
        const juce::String joined = tokens.joinIntoString (" ");
        if (joined != line)
            deckLines.set (i, joined);
    }
}

template <typename T>
void spicecircuit<T>::buildLinearModel (model_type& model, bool smooth, const juce::String& selection)
{
    auto& d = model.definition;
    bool crossfadeStarted = false;
    lineariseTriodes (model);
    for (int input = 0; input < 2; ++input)
    {
        const bool isB = input == 1;
        ac_reference_set reference;
        reference.selectPaths (selection);
        pz_result_set results;
        results.selectPaths (selection);
        if (! d.analysisOptions.isEmpty())
            results.jobNames = d.analysisOptions;
        auto wanted = [&] (int p) { return results.paths[(size_t) simulatorPathOf (p)].wanted; };
        auto gainsOf = [&] (int p) -> const std::vector<std::complex<double>>& {
            return reference.paths[(size_t) simulatorPathOf (p)].gains;
        };

        const int* designOrder = isB ? pathsB : designOrderA;
        const int designCount = isB ? 3 : 7;
        bool anyWanted = false;
        for (int k = 0; k < designCount; ++k)
            anyWanted = anyWanted || wanted (designOrder[k]);
        if (! anyWanted || ! (isB ? d.hasInB : d.hasInA))
            continue;
        std::int64_t& recorded = isB ? model.poleZeroHashB : model.poleZeroHashA;
        if (! buildDeck (model, deckPoleZero | deckAc | (isB ? deckInputB : 0), recorded, T (1)))
            continue;
        netlist_deck& deck = isB ? model.poleZeroDeckB : model.poleZeroDeckA;
        const std::int64_t built = model.builtDeckHash;
        const juce::String inputName = isB ? "InB" : "InA";

        bool anyRun = false;
        bool fitted = false;
        juce::String failure;
        if (! model.builtDeckComplete)
            failure = "names in the netlist could not be resolved";
        else
        {
            jitterRandom.seed (jitterSeed);
            for (int attempt = 0; attempt < 10 && ! fitted; ++attempt)
            {
                bool allGood = true;
                jitterComponents (deck.lines, attempt);
                if (spiceRunner->poleZero (deck.lines, inputName, reference, results, d.outputNodePairs) != 0)
                {
                    failure = spiceRunner->lastError();
                    continue;
                }
                anyRun = true;
                for (int k = 0; k < designCount; ++k)
                {
                    const int p = designOrder[k];
                    auto& filter = model.pathFilters[(size_t) p];
                    if (gainsOf (p).empty() || ! wanted (p) || (attempt != 0 && filter.valid))
                        continue;
                    if (isDcPair (p))
                    {
                        const int other = p == pathFilterInA_DcIn ? pathFilterDcIn_DcOut : pathFilterInA_DcIn;
                        if (! wanted (other) || gainsOf (other).empty())
                            continue;
                    }
                    auto& pz = results.paths[(size_t) simulatorPathOf (p)].result;
                    filter.setFromPoleZero (this->sampleRate, pz.poles, pz.zeros, reference.frequencies, gainsOf (p),
                                            attempt);
                    checkPoleZeroFit (filter, pz, allGood);
                }
                if (allGood)
                {
                    recorded = built;
                    fitted = true;
                }
            }
        }

        if (! anyRun)
        {
            // Nothing could be analysed: the previous filters stay and the deck is tried again next time. A path
            // that never had a design is silenced rather than passing the raw input on as if it were modelled.
            reportAnalysisFailure (built, "the analysis of input " + juce::String (isB ? "B" : "A")
                                              + " failed; the previous filters stay in place. " + failure);
            optionalScopedLock l (this->circuitLock);
            for (int k = 0; k < designCount; ++k)
            {
                const int p = designOrder[k];
                if (wanted (p) && ! model.pathInstalled[(size_t) p])
                    model.pathFilters[(size_t) p].setSilent();
            }
            continue;
        }
        if (! fitted)
            reportAnalysisFailure (built, "some filters of input " + juce::String (isB ? "B" : "A")
                                              + " do not match the circuit; they keep their previous design.");

        optionalScopedLock l (this->circuitLock);
        auto install = [&] (int p, bool silence) {
            auto& filter = model.pathFilters[(size_t) p];
            if (silence)
                filter.setSilent();
            else
            {
                const bool wasValid = filter.valid;
                crossfadeStarted = installPoleFilter (filter, smooth, gainsOf (p)) || crossfadeStarted;
                if (wasValid)
                    model.pathInstalled[(size_t) p] = true;
            }
        };
        const int* order = isB ? pathsB : installOrderA;
        const int count = isB ? 3 : 5;
        for (int k = 0; k < count; ++k)
            if (wanted (order[k]))
                install (order[k], gainsOf (order[k]).empty());
        if (! isB && wanted (pathFilterInA_DcIn) && wanted (pathFilterDcIn_DcOut))
        {
            const bool both = ! gainsOf (pathFilterInA_DcIn).empty() && ! gainsOf (pathFilterDcIn_DcOut).empty();
            install (pathFilterInA_DcIn, ! both);
            install (pathFilterDcIn_DcOut, ! both);
        }
    }

    double worst = -1.0;
    for (const auto& f : modelA.pathFilters)
        if (! f.acMagnitudes.empty())
            worst = std::max (worst, f.fitError);
    inconsistencyError = worst > 0.0 ? worst : 0.0;
    heldInconsistencyError = std::max (heldInconsistencyError, inconsistencyError);

    if (crossfadeStarted)
    {
        optionalScopedLock l (this->circuitLock);
        if (this->module != nullptr)
            this->module->refreshCircuitStepFunctions (this);
    }
}

template void spicecircuit<float>::jitterComponents (juce::StringArray&, int);
template void spicecircuit<float>::buildLinearModel (spicemodel<float>&, bool, const juce::String&);
template void spicecircuit<double>::jitterComponents (juce::StringArray&, int);
template void spicecircuit<double>::buildLinearModel (spicemodel<double>&, bool, const juce::String&);
} // namespace tubeforge
