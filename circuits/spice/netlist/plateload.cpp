// spicecircuit<T>: a stage whose plate drives a passive network its class carries (the class option "plateload":
// the network's resistors and capacitors in its AC netlist, named R.../C... "SHARED..."). The stage's paths are
// designed without the network (they give the plate unloaded); the kernel solves the plate against the network
// (plateLoadNetwork), through the plate's output impedance at each drive (the impedance table, from a second sweep
// with a small current drawn from the plate).
#include "circuits/spice/netlist/plateload.h"
#include "circuits/spice/netlist/spicecircuit.h"

#include "circuits/digital/digitalcommon.h"
#include "circuits/spice/netlist/netlisttext.h"
#include "circuits/spice/simulator/simulator.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace tubeforge
{
namespace
{
// The current drawn from the plate in the impedance sweep: small against the plate resistor's current (the slope
// of the plate's fall at no current), large enough that the two sweeps part well above the simulator's tolerance.
constexpr double probeCurrent = 1e-4;

struct loadElement
{
    bool capacitor = false;
    int a = -1, b = -1;  // node indices; -1 ground, -2 the plate
    double value = 0.0;
};

// Solves A x = b in place by Gaussian elimination with partial pivoting; false when A is singular.
bool solveDense (std::vector<std::vector<double>> A, std::vector<double>& b)
{
    const size_t n = b.size();
    for (size_t col = 0; col < n; ++col)
    {
        size_t pivot = col;
        for (size_t r = col + 1; r < n; ++r)
            if (std::abs (A[r][col]) > std::abs (A[pivot][col]))
                pivot = r;
        if (! (std::abs (A[pivot][col]) > 1e-300))
            return false;
        std::swap (A[pivot], A[col]);
        std::swap (b[pivot], b[col]);
        for (size_t r = col + 1; r < n; ++r)
        {
            const double f = A[r][col] / A[col][col];
            for (size_t k = col; k < n; ++k)
                A[r][k] -= f * A[col][k];
            b[r] -= f * b[col];
        }
    }
    for (size_t i = n; i-- > 0;)
    {
        double s = b[i];
        for (size_t k = i + 1; k < n; ++k)
            s -= A[i][k] * b[k];
        b[i] = s / A[i][i];
    }
    return true;
}
} // namespace

bool isPlateLoadLine (const juce::String& line)
{
    const auto name = firstTokenOf (line);
    return name.length() >= 7 && (name[0] == 'R' || name[0] == 'r' || name[0] == 'C' || name[0] == 'c')
           && name.substring (1).startsWithIgnoreCase ("SHARED");
}

juce::StringArray withoutPlateLoad (const juce::StringArray& lines)
{
    juce::StringArray kept;
    for (const auto& line : lines)
        if (! isPlateLoadLine (line))
            kept.add (line);
    return kept;
}

bool designPlateLoad (const juce::StringArray& lines, const juce::String& plate, double sampleRate,
                      plateLoadNetwork& network, juce::String& error)
{
    network = plateLoadNetwork();
    if (! (sampleRate > 0.0))
        return error = "no sample rate", false;
    std::map<juce::String, int> nodes;
    auto nodeOf = [&] (const juce::String& name) {
        if (name == "0" || name.equalsIgnoreCase ("gnd"))
            return -1;
        if (name.equalsIgnoreCase (plate))
            return -2;
        const auto key = name.toLowerCase();
        const auto found = nodes.find (key);
        if (found != nodes.end())
            return found->second;
        const int index = (int) nodes.size();
        nodes[key] = index;
        return index;
    };
    std::vector<loadElement> elements;
    bool touchesPlate = false;
    for (const auto& line : lines)
    {
        if (! isPlateLoadLine (line))
            continue;
        const auto t = splitAtBlanks (line);
        if (t.size() != 4)
            return error = "the load element \"" + line + "\" is not NAME NODE NODE VALUE", false;
        loadElement e;
        e.capacitor = t[0][0] == 'C' || t[0][0] == 'c';
        e.a = nodeOf (t[1]);
        e.b = nodeOf (t[2]);
        e.value = t[3].getDoubleValue();
        if (! (std::isfinite (e.value) && e.value > 0.0))
            return error = "the load element \"" + line + "\" has no positive value", false;
        touchesPlate = touchesPlate || e.a == -2 || e.b == -2;
        elements.push_back (e);
    }
    int capacitors = 0;
    for (const auto& e : elements)
        capacitors += e.capacitor ? 1 : 0;
    if (! touchesPlate)
        return error = "no load element reaches the plate (" + plate + ")", false;
    if (capacitors > plateLoadNetwork::maxCapacitors)
        return error = "the load has " + juce::String (capacitors) + " capacitors, more than "
                       + juce::String (plateLoadNetwork::maxCapacitors),
               false;
    const size_t n = nodes.size();
    const double T = 1.0 / sampleRate;
    // Nodal matrix of the inner nodes and the plate's column and row: resistors and the capacitors' companion
    // conductances 2C/T.
    std::vector<std::vector<double>> Y (n, std::vector<double> (n, 0.0));
    std::vector<double> Yup (n, 0.0), Ypu (n, 0.0);
    double Ypp = 0.0;
    auto conductanceOf = [&] (const loadElement& e) { return e.capacitor ? 2.0 * e.value / T : 1.0 / e.value; };
    for (const auto& e : elements)
    {
        const double g = conductanceOf (e);
        for (const auto& [p, q] : { std::pair<int, int> { e.a, e.b }, std::pair<int, int> { e.b, e.a } })
        {
            if (p >= 0)
            {
                Y[(size_t) p][(size_t) p] += g;
                if (q >= 0)
                    Y[(size_t) p][(size_t) q] -= g;
                else if (q == -2)
                    Yup[(size_t) p] -= g;
            }
            else if (p == -2)
            {
                Ypp += g;
                if (q >= 0)
                    Ypu[(size_t) q] -= g;
            }
        }
    }
    // One step of the network for a plate voltage and companion sources: the plate's current and each capacitor's
    // next source.
    auto step = [&] (double vp, const std::vector<double>& J, double& current, std::vector<double>& next) {
        std::vector<double> rhs (n, 0.0);
        for (size_t i = 0; i < n; ++i)
            rhs[i] = -Yup[i] * vp;
        double plateSource = 0.0;
        int k = 0;
        for (const auto& e : elements)
        {
            if (! e.capacitor)
                continue;
            // The capacitor's current from a to b is g v_ab - J: J enters node a and leaves node b.
            const double j = J[(size_t) k++];
            if (e.a >= 0)
                rhs[(size_t) e.a] += j;
            else if (e.a == -2)
                plateSource += j;
            if (e.b >= 0)
                rhs[(size_t) e.b] -= j;
            else if (e.b == -2)
                plateSource -= j;
        }
        if (n > 0 && ! solveDense (Y, rhs))
            return false;
        auto voltage = [&] (int node) { return node >= 0 ? rhs[(size_t) node] : (node == -2 ? vp : 0.0); };
        current = Ypp * vp - plateSource;
        for (size_t i = 0; i < n; ++i)
            current += Ypu[i] * rhs[i];
        k = 0;
        for (const auto& e : elements)
            if (e.capacitor)
            {
                const double v = voltage (e.a) - voltage (e.b);
                next[(size_t) k] = 2.0 * conductanceOf (e) * v - J[(size_t) k];
                ++k;
            }
        return true;
    };
    std::vector<double> J ((size_t) capacitors, 0.0), next ((size_t) capacitors, 0.0);
    double current = 0.0;
    if (! step (1.0, J, current, next))
        return error = "the load has a node no element holds to the plate or ground", false;
    network.g0 = current;
    for (int i = 0; i < capacitors; ++i)
        network.d[i] = next[(size_t) i];
    for (int m = 0; m < capacitors; ++m)
    {
        std::fill (J.begin(), J.end(), 0.0);
        J[(size_t) m] = 1.0;
        step (0.0, J, current, next);
        network.c[m] = current;
        for (int i = 0; i < capacitors; ++i)
            network.F[i][m] = next[(size_t) i];
    }
    network.count = capacitors;
    return true;
}

template <typename T>
bool spicecircuit<T>::carriesPlateLoad() const
{
    return modelA.definition.isKind (circuitKind::tubeStage) && modelA.definition.hasAnalysisOption ("plateload");
}

template <typename T>
void spicecircuit<T>::buildPlateImpedance (model_type& model, double low, double high, double bias)
{
    if (&model != &modelA || ! carriesPlateLoad())
        return;
    const auto plate = findPairedNode (model.definition.outputNodePairs, "OutA");
    auto sweep = [&] (const juce::StringArray& deck, dc_transfer_result& job) {
        job.mode = 3;
        job.fixedStep = true;
        // A fixed sweep's first step is a tenth of its range: started that far below, its even steps begin at low.
        job.low = low - (high - low) / 9.0;
        job.high = high;
        job.stepCount = 160;
        job.maxPoints = 176;
        return spiceRunner->dcTransfer (deck, job, model.definition.outputNodePairs) == 0 && job.sweep.size() >= 8
               && job.outA.size() == job.sweep.size();
    };
    auto withProbe = [&] (double current) {
        juce::StringArray probed (model.dcSweepDeck.lines);
        probed.insert (1, "IPLATEPROBE " + (plate.isEmpty() ? juce::String ("OutA") : plate) + " 0 DC "
                              + juce::String (current));
        return probed;
    };
    dc_transfer_result open, loaded;
    const bool swept = sweep (model.dcSweepDeck.lines, open) && sweep (withProbe (probeCurrent), loaded)
                       && open.sweep == loaded.sweep;
    auto staged = std::make_unique<table_type> (model.plateImpedance);
    auto& table = *staged;
    table.clear();
    if (swept)
        for (size_t i = 0; i < open.sweep.size(); ++i)
            table.addPoint (open.sweep[i] - bias, std::max ((open.outA[i] - loaded.outA[i]) / probeCurrent, 1.0), true);
    // On the axis of the stage's curve: its input scale, straight lines between the points (an impedance that
    // changes by orders of magnitude between cut-off and saturation would make a spline ring below zero).
    const bool built = swept
                       && table.build (alutFlag::linear | alutFlag::flatEnds | alutFlag::normaliseSlope,
                                       static_cast<float> (model.transferA.inputScale))
                              == alutBuild::built;
    if (! built)
        reportOnce ("In circuit " + this->getTypeName() + ", the plate's output impedance could not be swept; the "
                    + "plate drives its load through its impedance at rest. " + spiceRunner->lastError());
    {
        optionalScopedLock l (this->circuitLock);
        if (built)
            model.plateImpedance = std::move (table);
        else
            model.plateLoad.count = 0;
    }
    installPlateMeans();
}

template <typename T>
void spicecircuit<T>::installPlateMeans()
{
    if (! carriesPlateLoad() || ! modelA.plateLoad.twoStepMean || modelA.plateLoad.count == 0)
        return;
    auto made = makePlateMeanTable (modelA.transferA, modelA.plateImpedance, modelA.plateLoad.g0);
    optionalScopedLock l (this->circuitLock);
    // The table it replaces goes after the lock.
    std::swap (modelA.plateMeans, made);
}

template <typename T>
void spicecircuit<T>::installPlateLoad (const juce::StringArray& deckLines)
{
    // A pass before the module has set its rate (a module built for its highest quality) designs nothing; the pass
    // at the rate forgets the recorded designs and installs the network then.
    if (! carriesPlateLoad() || ! (this->sampleRate > 0.0))
        return;
    const auto plate = findPairedNode (modelA.definition.outputNodePairs, "OutA");
    plateLoadNetwork network;
    juce::String error;
    if (! designPlateLoad (deckLines, plate.isEmpty() ? juce::String ("OutA") : plate, this->sampleRate, network, error))
    {
        reportOnce ("In circuit " + this->getTypeName() + ", the load on the plate could not be built (" + error
                    + "); the plate drives nothing.");
        network.count = 0;
    }
    network.twoStepMean = modelA.definition.hasAnalysisOption ("twostepmean");
    // A stage whose impedance sweep failed plays its plate unloaded.
    if (modelA.plateImpedance.knotCount < 2)
        network.count = 0;
    {
        optionalScopedLock l (this->circuitLock);
        // A network redesigned at the same size (a pot turned elsewhere, the same elements) keeps its sources and
        // what its mean reads from: no step.
        if (modelA.plateLoad.count == network.count)
            for (int ch = 0; ch < 2; ++ch)
            {
                for (int i = 0; i < plateLoadNetwork::maxCapacitors; ++i)
                    network.state[ch][i] = modelA.plateLoad.state[ch][i];
                network.previousDrive[ch] = modelA.plateLoad.previousDrive[ch];
                network.carried[ch] = modelA.plateLoad.carried[ch];
            }
        network.readAtPoints = modelA.plateLoad.readAtPoints;
        modelA.plateLoad = network;
    }
    installPlateMeans();
}

template bool spicecircuit<float>::carriesPlateLoad() const;
template bool spicecircuit<double>::carriesPlateLoad() const;
template void spicecircuit<float>::buildPlateImpedance (spicemodel<float>&, double, double, double);
template void spicecircuit<double>::buildPlateImpedance (spicemodel<double>&, double, double, double);
template void spicecircuit<float>::installPlateLoad (const juce::StringArray&);
template void spicecircuit<double>::installPlateLoad (const juce::StringArray&);
template void spicecircuit<float>::installPlateMeans();
template void spicecircuit<double>::installPlateMeans();
} // namespace tubeforge
