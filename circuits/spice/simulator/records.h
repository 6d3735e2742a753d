#pragma once
// The records that the simulator's runs read and fill. The netlist engine owns them; the run entries of
// circuits/spice/simulator/simulator.h only pass them through to the analyses.
// Every field of a request record is part of the key under which the standard runner keeps a finished run
// (circuits/spice/netlist/runcache.cpp): a field added here goes into that key as well.

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>
#include <complex>
#include <utility>
#include <vector>

namespace tubeforge
{
// One named result: an operating-point value ("V" + node, "I" + resistor) or a derivative ("dV"/"dI" + name).
struct named_value
{
    juce::String name;
    double value = 0.0;
};

using named_value_list = std::vector<named_value>;

// Appends a copy of the entry at the end of the list.
void appendNamedValue (named_value_list& list, const named_value& entry);

// Pairs of output-node names that stand for each other when a deck lacks one of them ("OutA", "OutB").
using spice_node_pairs = std::vector<std::pair<juce::String, juce::String>>;

// A root in the s-plane (rad/s). Root lists hold a conjugate pair once, by its member with a positive imaginary
// part, in ascending order of the real part, then of the imaginary part; a repeated root appears once per
// multiplicity.
using spice_root = std::complex<double>;
using spice_root_list = std::vector<spice_root>;

// The ten transfer paths of a pole-zero run, in this order.
enum spice_path_index
{
    pathInA_OutA = 0,
    pathInA_OutB,
    pathInB_OutA,
    pathInB_OutB,
    pathOutA_OutC,
    pathInA_DcIn,
    pathDcIn_DcOut,
    pathOutB_OutD,
    pathOutA_OutE,
    pathOutB_OutE,
    spicePathCount
};

// The names of the paths ("InA_OutA", ...), in path order.
const char* spicePathName (int path);

struct pz_result
{
    spice_root_list poles;
    spice_root_list zeros;

    bool holdsRoots() const { return ! poles.empty() || ! zeros.empty(); }
};

struct pz_path
{
    bool wanted = false;
    pz_result result;
};

struct pz_result_set
{
    std::array<pz_path, spicePathCount> paths;
    juce::StringArray jobNames;  // extra pole-zero job names of the circuit definition

    // Sets the wanted flags from a selection text: all paths for an empty text, otherwise by containment
    // (case-sensitive) of "InA", "InB", "OutA", "dcinput", "dcoutput", "OutB" and "OutE".
    void selectPaths (const juce::String& selection);
};

struct ac_reference_path
{
    bool wanted = false;
    std::vector<std::complex<double>> gains;  // one per frequency
};

struct ac_reference_set
{
    std::vector<double> frequencies;  // Hz
    std::array<ac_reference_path, spicePathCount> paths;

    // Same rule as pz_result_set::selectPaths.
    void selectPaths (const juce::String& selection);
    // Empties the frequencies and every path's gains; the wanted flags stay.
    void clear();
};

// Request and result of a DC transfer run.
struct dc_transfer_result
{
    std::vector<double> sweep;     // applied "vdcinput" values, one per recorded point
    std::vector<double> outA;      // V(OutA) (mode 1: V(OutA) - V(dcinput))
    std::vector<double> outB;      // V(OutB), empty when the deck has none
    std::vector<double> dcInput;   // V(dcinput), modes 1, 3, 5, 6
    std::vector<double> dcOutput;  // V(dcoutput), modes 1, 3, 5, 6
    std::vector<double> cathode;   // V(cathode), modes 1, 3, 5, 6
    int mode = 0;                  // 1 to 6
    named_value_list derivatives;  // modes 2 and 4: "dV" + node, "dI" + resistor, per volt of input
    double center = 0.0;           // bias of the swept source (modes 2 and 4)
    double low = 0.0;
    double high = 0.0;
    double stepScale = 1.0;
    int stepCount = 100;
    int maxPoints = 256;
    bool fixedStep = false;
    juce::StringArray jobNames;
    // Solutions at points the run solved, kept when its circuit is slow to solve from scratch: the voltages of the
    // nodes `solutionNodes` (branch currents left out) at input solutionInputs[i] are solutionValues[i * nodes + k].
    // In a request they are points of the same circuit to start from (its earlier run's, say), and the circuit is
    // then taken to be slow to solve from scratch; empty, the run starts from scratch.
    juce::StringArray solutionNodes;
    std::vector<double> solutionInputs;
    std::vector<double> solutionValues;
};

// The frequencies at which an output-impedance run also gives the complex impedance: four a decade from a
// fiftieth of the run's own frequency to twenty times it (ngspice's "ac dec 4"), 20 Hz to 20 kHz for the 1 kHz
// of the stages' runs.
constexpr int impedancePointsPerDecade = 4;
constexpr int impedanceFrequencyCount = 3 * impedancePointsPerDecade + 1;
constexpr double impedanceLowestShare = 0.02;
inline double impedanceFrequencyShare (int k)
{
    return impedanceLowestShare * std::pow (10.0, (double) k / impedancePointsPerDecade);
}

// Request and result of an output-impedance run.
struct impedance_result
{
    double value = 0.0;        // ohms, written by the run
    double frequency = 1000.0; // Hz, set by the caller
    // The complex impedance (ohms) at each share of the frequency, written by the run (all 0 where the output has no
    // small-signal source).
    double resistance[impedanceFrequencyCount] = {};
    double reactance[impedanceFrequencyCount] = {};
};

struct allpass_sweep_point
{
    double position = 0.0;  // 0 to 1
    double omega = 0.0;     // rad/s
};

struct allpass_sweep_request
{
    int pointCount = 40;
    double taperAmount = 1.0;
    std::vector<allpass_sweep_point> points;
};
} // namespace tubeforge
