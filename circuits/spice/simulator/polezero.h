#pragma once
// Poles and zeros from the linearised circuit: the modified nodal equations (G + sC) x = b u of the small-signal
// circuit, solved as generalised eigenvalue problems.

#include "circuits/spice/simulator/records.h"

#include <Eigen/Dense>

#include <complex>
#include <vector>

namespace tubeforge
{
// The finite roots s of det(A + s E) = 0 for a square pencil, found by deflating the infinite eigenvalues
// exactly (orthogonal reductions) and solving the remaining standard eigenvalue problem. Returns false when the
// pencil is singular (the determinant vanishes for every s).
bool spiceFiniteEigenvalues (const Eigen::MatrixXd& A, const Eigen::MatrixXd& E, std::vector<std::complex<double>>& roots);

// Turns raw eigenvalues into a root list: drops roots beyond 1e15 in either part, keeps one member of each
// conjugate pair (the one with a positive imaginary part), makes roots whose imaginary part is negligible
// (below 1e-7 of their magnitude) real, drops roots whose imaginary part is non-zero and below 1e-5, and sorts.
spice_root_list spiceRootList (const std::vector<std::complex<double>>& eigenvalues);

// A small-signal circuit: nodes (0 is ground) and linear elements.
struct spice_linear_circuit
{
    struct element
    {
        char kind = 'r';            // r c l v e f g h (controlled sources: gain), d q j expand into r/c/g
        juce::String name;          // lower case
        std::vector<int> nodes;     // node numbers
        double value = 0.0;         // resistance, capacitance, inductance or gain
        juce::String control;       // controlling source of f and h
    };

    juce::StringArray nodeNames;  // node k is nodeNames[k - 1]
    std::vector<element> elements;

    // The number of a node, created on first use; "0" and "gnd" are ground.
    int node (const juce::String& name);
    // The number of an existing node or -1.
    int findNode (const juce::String& name) const;
    // The index of an element or -1.
    int findElement (const juce::String& name) const;

    // Poles and zeros of (V(outPos) - V(outNeg)) / (V(inPos) - V(inNeg)) with the input pair driven by a voltage
    // (an independent source already across the pair drives it). Returns 0, spiceErrorSingular, or 110 when the
    // output pair is the input pair. `resistorOverride` replaces the value of one element (index) when >= 0.
    int transfer (int inPos, int inNeg, int outPos, int outNeg, pz_result& result, int resistorOverride = -1,
                  double overrideValue = 0.0) const;
};
} // namespace tubeforge
