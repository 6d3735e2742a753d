// spicecircuit<T>: the pole-zero pass that designs and installs the path filters.
#include "circuits/spice/netlist/spicecircuit.h"
#include "circuits/spice/netlist/plateload.h"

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
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <exception>
#include <utility>
#include <vector>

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

// OutE as the sum of two plate branches (OutA's and OutB's, each through its table): the kernel adds the two
// paths, so each must be the share of its own plate with the other plate held, not the ratio of OutE to OutA while
// the other plate moves with it (a shared cathode or plate network moves it). The pole-zero deck of the path runs
// with a 0 V source on the other plate; the stage's other paths keep the free deck.
juce::StringArray withPlateHeld (const juce::StringArray& deck, const juce::String& plateNode)
{
    juce::StringArray lines (deck);
    lines.insert (lines.isEmpty() ? 0 : 1, "VHOLD_OUTE " + plateNode + " 0 0");
    return lines;
}

// An output that mixes its plate with another node the input drives (a cathode, a divider from it): the kernel
// reaches it only through the plate's table, so its path from the plate is the ratio of the input's transfer to the
// output over the input's transfer to the plate, not the transfer of the plate alone driving the network. The
// deck is solved with the output renamed to the second plate pin ("OutB") and any node of that name set aside, so
// that the input's two standard paths give both transfers in one run.
juce::StringArray withOutputAsSecondPlate (const juce::StringArray& deck, const juce::String& plate,
                                           const juce::String& output)
{
    juce::StringArray lines;
    for (const auto& line : deck)
    {
        auto tokens = splitAtBlanks (line);
        for (int i = 1; i < tokens.size(); ++i)
        {
            if (tokens[i].equalsIgnoreCase (output))
                tokens.set (i, "OutB");
            else if (tokens[i].equalsIgnoreCase ("OutB"))
                tokens.set (i, plate.equalsIgnoreCase ("OutB") ? juce::String ("OutA") : juce::String ("OutB_aside"));
            else if (tokens[i].equalsIgnoreCase (plate))
                tokens.set (i, "OutA");
        }
        lines.add (tokens.joinIntoString (" "));
    }
    return lines;
}

// An output behind the plate that input B reaches beside the plate too (a feedback input into the divider the
// coupling capacitor feeds): with the plate held the output depends on nothing but input B, and that share, added
// to the plate's own path, gives the output. The deck is solved with the output renamed to the second plate pin and
// the plate held at 0 V, so that input B's second standard path is the share.
juce::StringArray withPlateHeldAndOutputAsSecondPlate (const juce::StringArray& deck, const juce::String& plate,
                                                       const juce::String& output)
{
    return withPlateHeld (withOutputAsSecondPlate (deck, plate, output), "OutA");
}

// A share of input B beside the plate below this (volts per volt at every frequency) is rounding: the path stays
// silent.
constexpr double negligibleShare = 1e-9;

// One design made beside while the caller designs others, or by the caller when no thread was idle to take it.
// finish() waits for it, passes on what it threw, and tells whether one was started.
class designAside
{
public:
    template <typename Work>
    void start (Work work)
    {
        started = true;
        if (! beside.start ([this, work]() mutable {
                try
                {
                    work();
                }
                catch (...)
                {
                    failure = std::current_exception();
                }
            }))
            work();
    }

    bool finish()
    {
        beside.join();
        if (failure != nullptr)
            std::rethrow_exception (std::exchange (failure, nullptr));
        return started;
    }

private:
    std::exception_ptr failure;
    besideWork beside;  // last: joined before the failure it may write goes
    bool started = false;
};

// The roots of numerator / denominator: the denominator's zeros become poles (a right-half-plane zero mirrored,
// which keeps the magnitude), its poles zeros, and a pole and a zero that coincide cancel.
pz_result rootRatio (const pz_result& numerator, const pz_result& denominator)
{
    pz_result r;
    r.poles = numerator.poles;
    r.zeros = numerator.zeros;
    for (const auto& z : denominator.zeros)
        r.poles.push_back (z.real() > 0.0 ? -std::conj (z) : z);
    for (const auto& p : denominator.poles)
        r.zeros.push_back (p);
    auto close = [] (spice_root a, spice_root b) {
        return std::abs (a - b) <= 1e-6 * std::max (std::abs (a), std::abs (b)) + 1e-9;
    };
    for (size_t i = 0; i < r.poles.size();)
    {
        auto z = std::find_if (r.zeros.begin(), r.zeros.end(), [&] (spice_root x) { return close (x, r.poles[i]); });
        if (z == r.zeros.end())
        {
            ++i;
            continue;
        }
        r.zeros.erase (z);
        r.poles.erase (r.poles.begin() + (std::ptrdiff_t) i);
    }
    return r;
}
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
bool spicecircuit<T>::readsNothingOnInputB()
{
    if (this->module == nullptr)
        return false;
    const int a = inputPinNamed ("InA", false), b = inputPinNamed ("InB", false);
    return a >= 0 && b >= 0 && ! this->isPinUnconnected (a, false) && this->isPinUnconnected (b, false);
}

template <typename T>
bool spicecircuit<T>::heard()
{
    auto* engine = this->module != nullptr ? this->module->getEngine() : nullptr;
    return engine == nullptr || engine->isHeard();
}

template <typename T>
void spicecircuit<T>::buildLinearModel (model_type& model, bool smooth, const juce::String& selection)
{
    auto& d = model.definition;
    bool crossfadeStarted = false;
    lineariseTriodes (model);
    lineariseTetrodes (model);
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
        // In a module whose network leaves input B open (its pins are joined when the module is built, for the
        // module's life) the input reads zero: its paths carry nothing and are not designed.
        if (isB && readsNothingOnInputB())
            continue;
        std::int64_t& recorded = isB ? model.poleZeroHashB : model.poleZeroHashA;
        if (! buildDeck (model, deckPoleZero | deckAc | (isB ? deckInputB : 0), recorded, T (1)))
            continue;
        netlist_deck& deck = isB ? model.poleZeroDeckB : model.poleZeroDeckA;
        const std::int64_t built = model.builtDeckHash;
        // A plate that drives the network its class carries: the kernel solves the plate against the network, and
        // the paths give the plate unloaded.
        if (&model == &modelA && carriesPlateLoad())
        {
            if (! isB)
                installPlateLoad (deck.lines);
            deck.lines = withoutPlateLoad (deck.lines);
        }
        const juce::String inputName = isB ? "InB" : "InA";

        // Two plate branches summed into OutE: this input's OutE path is solved with the other plate held.
        const int sumPath = isB ? pathFilterOutB_OutE : pathFilterOutA_OutE;
        const bool heldBranch = d.hasOutE && d.hasOutA && d.hasOutB && wanted (sumPath);
        const juce::String otherPlate = findPairedNode (d.outputNodePairs, isB ? "OutA" : "OutB");

        // Input B's share of OutC beside the plate, from its own run.
        const bool besidePlate = isB && d.hasOutA && d.hasOutC;
        ac_reference_set beside;
        pz_result_set besideResults;
        const auto besidePath = (size_t) pathInB_OutB;
        bool besideSilent = true;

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
                designAside besideDesign;
                jitterComponents (deck.lines, attempt);
                if (spiceRunner->poleZero (deck.lines, inputName, reference, results, d.outputNodePairs) != 0)
                {
                    failure = spiceRunner->lastError();
                    continue;
                }
                if (heldBranch)
                {
                    ac_reference_set heldReference;
                    heldReference.selectPaths ("OutE");
                    pz_result_set heldResults;
                    heldResults.selectPaths ("OutE");
                    heldResults.jobNames = results.jobNames;
                    const auto e = (size_t) simulatorPathOf (sumPath);
                    if (spiceRunner->poleZero (withPlateHeld (deck.lines, otherPlate), inputName, heldReference,
                                               heldResults, d.outputNodePairs)
                            != 0
                        || heldReference.frequencies != reference.frequencies)
                    {
                        failure = spiceRunner->lastError();
                        continue;
                    }
                    reference.paths[e].gains = heldReference.paths[e].gains;
                    results.paths[e].result = heldResults.paths[e].result;
                }
                if (! isB)
                    for (const auto& mixed : { std::pair<int, const char*> { pathFilterOutA_OutC, "pz_OutA_InA_OutC_0" },
                                               std::pair<int, const char*> { pathFilterOutB_OutD, "pz_OutB_InB_OutD_0" } })
                    {
                        const auto e = (size_t) simulatorPathOf (mixed.first);
                        if (! wanted (mixed.first) || ! d.analysisOptions.contains (mixed.second, true)
                            || results.paths[e].result.poles.empty())
                            continue;
                        const bool toC = mixed.first == pathFilterOutA_OutC;
                        const auto plate = findPairedNode (d.outputNodePairs, toC ? "OutA" : "OutB");
                        const auto output = findPairedNode (d.outputNodePairs, toC ? "OutC" : "OutD");
                        ac_reference_set both;
                        both.selectPaths ("InA");
                        pz_result_set transfers;
                        transfers.selectPaths ("InA");
                        if (spiceRunner->poleZero (withOutputAsSecondPlate (deck.lines, plate, output), inputName,
                                                   both, transfers, {})
                            != 0)
                            continue;
                        const auto& toPlate = transfers.paths[(size_t) simulatorPathOf (pathFilterInA_OutA)].result;
                        const auto& toOutput = transfers.paths[(size_t) simulatorPathOf (pathFilterInA_OutB)].result;
                        if (toPlate.holdsRoots() && toOutput.holdsRoots())
                            results.paths[e].result = rootRatio (toOutput, toPlate);
                    }
                if (besidePlate && ! (attempt != 0 && model.pathFilters[pathFilterInB_OutC].valid))
                {
                    beside = {};
                    beside.selectPaths ("InB");
                    besideResults = {};
                    besideResults.selectPaths ("InB");
                    besideResults.jobNames = results.jobNames;
                    const auto plate = findPairedNode (d.outputNodePairs, "OutA");
                    const auto output = findPairedNode (d.outputNodePairs, "OutC");
                    if (spiceRunner->poleZero (withPlateHeldAndOutputAsSecondPlate (deck.lines, plate, output),
                                               inputName, beside, besideResults, {})
                        != 0)
                    {
                        failure = spiceRunner->lastError();
                        continue;
                    }
                    const auto& gains = beside.paths[besidePath].gains;
                    besideSilent = gains.size() != beside.frequencies.size()
                                || std::none_of (gains.begin(), gains.end(), [] (std::complex<double> g) {
                                       return std::abs (g) > negligibleShare;
                                   });
                    // Its design reads and writes only its own run's roots and its own filter: it runs beside the
                    // other paths' designs below and is checked after them.
                    if (! besideSilent)
                        besideDesign.start ([&, attempt] {
                            auto& pz = besideResults.paths[besidePath].result;
                            model.pathFilters[pathFilterInB_OutC].setFromPoleZero (
                                this->sampleRate, pz.poles, pz.zeros, beside.frequencies,
                                beside.paths[besidePath].gains, attempt);
                        });
                }
                anyRun = true;
                std::vector<int> designs;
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
                    designs.push_back (p);
                }
                auto design = [&] (int p) {
                    auto& pz = results.paths[(size_t) simulatorPathOf (p)].result;
                    model.pathFilters[(size_t) p].setFromPoleZero (this->sampleRate, pz.poles, pz.zeros,
                                                                   reference.frequencies, gainsOf (p), attempt);
                };
                // Each path's design reads its own roots and gains and writes its own filter: paths with roots of
                // their own are designed side by side (a fit takes milliseconds to tens of them), then checked in
                // order. Paths sharing roots keep the order, as a failed check empties the roots the next reads.
                std::vector<int> rootsOf;
                for (int p : designs)
                    rootsOf.push_back (simulatorPathOf (p));
                std::sort (rootsOf.begin(), rootsOf.end());
                const bool sideBySide = designs.size() > 1
                                     && std::adjacent_find (rootsOf.begin(), rootsOf.end()) == rootsOf.end();
                if (sideBySide)
                {
                    std::vector<std::exception_ptr> failed (designs.size());
                    auto designOne = [&] (size_t i) {
                        try
                        {
                            design (designs[i]);
                        }
                        catch (...)
                        {
                            failed[i] = std::current_exception();
                        }
                    };
                    // Those no idle thread takes are designed here after the first.
                    std::vector<besideWork> helpers (designs.size());
                    std::vector<size_t> here { 0 };
                    for (size_t i = 1; i < designs.size(); ++i)
                        if (! helpers[i].start ([&designOne, i] { designOne (i); }))
                            here.push_back (i);
                    for (size_t i : here)
                        designOne (i);
                    for (auto& h : helpers)
                        h.join();
                    for (size_t i = 0; i < designs.size(); ++i)
                        if (failed[i] != nullptr)
                            std::rethrow_exception (failed[i]);
                }
                for (int p : designs)
                {
                    auto& pz = results.paths[(size_t) simulatorPathOf (p)].result;
                    if (! sideBySide)
                        design (p);
                    checkPoleZeroFit (model.pathFilters[(size_t) p], pz, allGood);
                }
                if (besideDesign.finish())
                    checkPoleZeroFit (model.pathFilters[pathFilterInB_OutC], besideResults.paths[besidePath].result,
                                      allGood);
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
        // An engine whose blocks are not heard now takes the designs at once (see II_engine::isHeard).
        const bool glide = smooth && heard();
        auto install = [&] (int p, bool silence) {
            auto& filter = model.pathFilters[(size_t) p];
            if (silence)
                filter.setSilent();
            else
            {
                const bool wasValid = filter.valid;
                crossfadeStarted = installPoleFilter (filter, glide, gainsOf (p)) || crossfadeStarted;
                if (wasValid)
                    model.pathInstalled[(size_t) p] = true;
            }
        };
        const int* order = isB ? pathsB : installOrderA;
        const int count = isB ? 3 : 5;
        for (int k = 0; k < count; ++k)
            if (wanted (order[k]))
                install (order[k], gainsOf (order[k]).empty());
        if (besidePlate)
        {
            auto& filter = model.pathFilters[pathFilterInB_OutC];
            if (besideSilent)
                filter.setSilent();
            else
            {
                const bool wasValid = filter.valid;
                crossfadeStarted = installPoleFilter (filter, glide, beside.paths[besidePath].gains) || crossfadeStarted;
                if (wasValid)
                    model.pathInstalled[pathFilterInB_OutC] = true;
            }
        }
        if (! isB && wanted (pathFilterInA_DcIn) && wanted (pathFilterDcIn_DcOut))
        {
            const bool both = ! gainsOf (pathFilterInA_DcIn).empty() && ! gainsOf (pathFilterDcIn_DcOut).empty();
            install (pathFilterInA_DcIn, ! both);
            install (pathFilterDcIn_DcOut, ! both);
        }
    }

    // A soft-clip stage that clips across its feedback capacitor: the capacitor's pole, the highest real pole of its
    // path, for the kernel that clips before it. The kernel undoes the pole with one zero, (1 - a/z) / (1 - a), and
    // steps the capacitor's node with the pole a, so that the path's response stays as it is for any a; a sets how
    // closely the drive it clips follows the circuit's, 1 + s / p: the a whose zero keeps nearest to it (the least
    // largest relative error) from 0 to the pole's frequency (at most a quarter of the rate).
    if (d.isKind (circuitKind::softClip) && d.analysisOptions.contains ("feedbackclip", true))
    {
        const auto& path = model.pathFilters[pathFilterInA_OutA];
        double highest = 0.0;
        for (const auto& r : path.orderedPoles)
            if (r.imag() == 0.0 && r.real() < 0.0)
                highest = std::max (highest, -r.real());
        const double fs = path.sampleRate > 0.0 ? path.sampleRate : this->sampleRate;
        double best = 0.0;
        if (highest > 0.0 && fs > 0.0)
        {
            const double top = std::min (highest, 0.5 * juce::MathConstants<double>::pi * fs);
            double leastError = std::numeric_limits<double>::max();
            for (int i = 1; i < 1000; ++i)
            {
                const double a = i / 1000.0;
                double error = 0.0;
                for (int k = 1; k <= 50; ++k)
                {
                    const double w = top * k / 50.0;
                    const auto zero = (1.0 - a * std::polar (1.0, -w / fs)) / (1.0 - a);
                    error = std::max (error, std::abs (zero / std::complex<double> (1.0, w / highest) - 1.0));
                }
                if (error < leastError)
                    leastError = error, best = a;
            }
        }
        optionalScopedLock l (this->circuitLock);
        model.feedbackPole = static_cast<T> (best);
    }

    // A transistor stage that clips inside the loop its bypassed source closes: the loop's corner is the path's
    // lowest real zero above DC (the bypass capacitor's), and the loop, closed, moves the pole the capacitor would
    // have there up to the corner times 1 + its gain: the lowest real pole above the corner once each zero at DC has
    // taken the lowest pole (a coupling capacitor's high-pass). The gain is that pole over the corner, less 1.
    if (d.isKind (circuitKind::transistorStage) && d.analysisOptions.contains ("bypassloop", true))
    {
        const auto& path = model.pathFilters[pathFilterInA_OutA];
        const double fs = path.sampleRate > 0.0 ? path.sampleRate : this->sampleRate;
        std::vector<double> poles, zeros;
        int atDc = 0;
        for (const auto& r : path.orderedZeros)
            if (r.imag() == 0.0 && std::abs (r.real()) < 1e-3)
                ++atDc;
            else if (r.imag() == 0.0 && r.real() < 0.0)
                zeros.push_back (-r.real());
        for (const auto& r : path.orderedPoles)
            if (r.imag() == 0.0 && r.real() < 0.0)
                poles.push_back (-r.real());
        std::sort (poles.begin(), poles.end());
        double corner = 0.0, closed = 0.0;
        if (! zeros.empty() && (int) poles.size() > atDc)
        {
            corner = *std::min_element (zeros.begin(), zeros.end());
            for (size_t i = (size_t) atDc; i < poles.size() && closed == 0.0; ++i)
                if (poles[i] > corner)
                    closed = poles[i];
        }
        const double gain = corner > 0.0 && closed > corner && fs > 0.0 ? closed / corner - 1.0 : 0.0;
        optionalScopedLock l (this->circuitLock);
        model.loopGain = static_cast<T> (gain);
        model.loopPole = static_cast<T> (gain > 0.0 ? std::exp (-corner / fs) : 0.0);
    }

    // A tube stage whose plate feeds its grid back through a coupling capacitor (the class option "coupledloop"): the
    // loop's gain at the bias (the measure "<CoupledLoopGain>") and the capacitor's corner with what it sees (the
    // measure "<CoupledLoopHz>"), both from the circuit's values and its operating point. Kept as -L / (1 + L) (see
    // coupledLoopStep); a loop not found leaves the curve read on the drive alone.
    if (d.isKind (circuitKind::tubeStage) && d.analysisOptions.contains ("coupledloop", true))
    {
        bool gainFound = false, cornerFound = false;
        const double loop = evaluateMeasure ("<CoupledLoopGain>", gainFound);
        const double hz = evaluateMeasure ("<CoupledLoopHz>", cornerFound);
        const auto& path = model.pathFilters[pathFilterInA_OutA];
        const double fs = path.sampleRate > 0.0 ? path.sampleRate : this->sampleRate;
        const bool usable = gainFound && cornerFound && std::isfinite (loop) && std::isfinite (hz) && loop > 0.0 && hz > 0.0
                            && fs > 0.0 && hz < 0.25 * fs;
        optionalScopedLock l (this->circuitLock);
        model.loopGain = static_cast<T> (usable ? -loop / (1.0 + loop) : 0.0);
        model.loopPole = static_cast<T> (usable ? std::exp (-2.0 * juce::MathConstants<double>::pi * hz / fs) : 0.0);
    }

    // A tube stage whose bypassed cathode shifts its bias as it clips (the class option "cathodeshift"): the loop's
    // gain at DC (the measure "<CathodeLoopGain>", the stage's transconductance at the bias times its cathode
    // resistor) and the bypass capacitor's corner on that resistor (the measure "<CathodeLoopHz>"). A class that
    // also carries META_CATHODESHIFT takes the loop only where the instance sets it to 1. A loop not found leaves
    // the cathode held at its operating point, as the curve is swept.
    if (d.isKind (circuitKind::tubeStage) && d.analysisOptions.contains ("cathodeshift", true))
    {
        const bool on = shiftsItsCathode();
        bool gainFound = false, cornerFound = false;
        const double loop = evaluateMeasure ("<CathodeLoopGain>", gainFound);
        const double hz = evaluateMeasure ("<CathodeLoopHz>", cornerFound);
        const auto& path = model.pathFilters[pathFilterInA_OutA];
        const double fs = path.sampleRate > 0.0 ? path.sampleRate : this->sampleRate;
        const bool usable = on && gainFound && cornerFound && std::isfinite (loop) && std::isfinite (hz) && loop > 0.0
                            && hz > 0.0 && fs > 0.0 && hz < 0.25 * fs;
        optionalScopedLock l (this->circuitLock);
        model.cathodeShift = usable;
        model.loopGain = static_cast<T> (usable ? loop : 0.0);
        model.loopPole = static_cast<T> (usable ? std::exp (-juce::MathConstants<double>::twoPi * hz / fs) : 0.0);
    }

    double worst = -1.0;
    for (const auto& f : modelA.pathFilters)
        if (! f.acMagnitudes.empty())
            worst = std::max (worst, f.fitError);
    inconsistencyError.store (worst > 0.0 ? worst : 0.0, std::memory_order_relaxed);
    heldInconsistencyError.store (std::max (heldInconsistencyError.load (std::memory_order_relaxed),
                                            inconsistencyError.load (std::memory_order_relaxed)),
                                  std::memory_order_relaxed);

    // The module stores the new kernels under the install lock.
    if (crossfadeStarted && this->module != nullptr)
        this->module->refreshCircuitStepFunctions (this);
}

template void spicecircuit<float>::jitterComponents (juce::StringArray&, int);
template void spicecircuit<float>::buildLinearModel (spicemodel<float>&, bool, const juce::String&);
template bool spicecircuit<float>::readsNothingOnInputB();
template bool spicecircuit<double>::readsNothingOnInputB();
template bool spicecircuit<float>::heard();
template bool spicecircuit<double>::heard();
template void spicecircuit<double>::jitterComponents (juce::StringArray&, int);
template void spicecircuit<double>::buildLinearModel (spicemodel<double>&, bool, const juce::String&);
} // namespace tubeforge
