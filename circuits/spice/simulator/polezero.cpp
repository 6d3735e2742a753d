#include "circuits/spice/simulator/polezero.h"
#include "circuits/spice/simulator/session.h"
#include "circuits/spice/simulator/simulator.h"

#include <algorithm>
#include <cmath>

namespace tubeforge
{
using Eigen::MatrixXd;
using Eigen::VectorXd;

namespace
{
constexpr double eRankTolerance = 1e-14;
constexpr double aRankTolerance = 1e-13;

void appendEigenvalues (const MatrixXd& M, std::vector<std::complex<double>>& roots)
{
    if (M.rows() == 0)
        return;
    Eigen::EigenSolver<MatrixXd> solver (M, false);
    const auto values = solver.eigenvalues();
    for (int i = 0; i < values.size(); ++i)
        roots.push_back (values[i]);
}

int countAbove (const VectorXd& singular, double threshold)
{
    int r = 0;
    while (r < singular.size() && singular[r] > threshold)
        ++r;
    return r;
}

bool fullRank (const MatrixXd& A)
{
    if (A.rows() == 0)
        return true;
    Eigen::JacobiSVD<MatrixXd> svd (A);
    const auto s = svd.singularValues();
    return s[0] > 0.0 && s[s.size() - 1] > aRankTolerance * s[0];
}

// Scales rows and columns by powers of two so that conductances, capacitances and the unit entries of the
// equations become comparable; roots are unchanged.
void equilibrate (MatrixXd& A, MatrixXd& E)
{
    const double w0 = 1e4;  // a typical audio angular frequency: weighs sE against A
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int i = 0; i < A.rows(); ++i)
        {
            const double m = std::max (A.row (i).cwiseAbs().maxCoeff(), w0 * E.row (i).cwiseAbs().maxCoeff());
            if (m > 0.0)
            {
                const double f = std::exp2 (-std::round (std::log2 (m)));
                A.row (i) *= f;
                E.row (i) *= f;
            }
        }
        for (int j = 0; j < A.cols(); ++j)
        {
            const double m = std::max (A.col (j).cwiseAbs().maxCoeff(), w0 * E.col (j).cwiseAbs().maxCoeff());
            if (m > 0.0)
            {
                const double f = std::exp2 (-std::round (std::log2 (m)));
                A.col (j) *= f;
                E.col (j) *= f;
            }
        }
    }
}
} // namespace

namespace
{
// Deflates the infinite eigenvalues of det(A + s E) by orthogonal reductions and rank decisions until E is
// invertible; the finite roots are unchanged. False when the pencil is singular (the determinant vanishes for
// every s). A singular value of E counts as zero below eTolerance times the largest one, and below `floor`.
bool deflateInfinite (MatrixXd& A, MatrixXd& E, double eTolerance, double floor = 0.0)
{
    while (true)
    {
        const int n = (int) A.rows();
        if (n == 0)
            return true;
        Eigen::JacobiSVD<MatrixXd> svdE (E, Eigen::ComputeFullU | Eigen::ComputeFullV);
        const VectorXd S = svdE.singularValues();
        const int r = S[0] > floor ? countAbove (S, std::max (eTolerance * S[0], floor)) : 0;
        if (r == n)
            return true;
        if (r == 0)
        {
            // A constant determinant: no finite root at all.
            const bool regular = fullRank (A);
            A.resize (0, 0);
            E.resize (0, 0);
            return regular;
        }
        const MatrixXd U = svdE.matrixU(), V = svdE.matrixV();
        const MatrixXd Ah = U.transpose() * A * V;
        const VectorXd sigma = S.head (r);
        const int m = n - r;
        const double normA = std::max (Ah.norm(), 1e-300);
        const MatrixXd A11 = Ah.topLeftCorner (r, r), A12 = Ah.topRightCorner (r, m);
        const MatrixXd A21 = Ah.bottomLeftCorner (m, r), A22 = Ah.bottomRightCorner (m, m);
        Eigen::JacobiSVD<MatrixXd> svd2 (A22, Eigen::ComputeFullU | Eigen::ComputeFullV);
        const VectorXd S2 = svd2.singularValues();
        const int q = countAbove (S2, aRankTolerance * normA);
        const MatrixXd A21t = svd2.matrixU().transpose() * A21;
        const MatrixXd A12t = A12 * svd2.matrixV();
        // Eliminate the algebraic unknowns that A22 determines (Schur complement).
        const MatrixXd At11 = A11 - A12t.leftCols (q) * S2.head (q).cwiseInverse().asDiagonal() * A21t.topRows (q);
        if (q == m)
        {
            A = At11;
            E = sigma.asDiagonal();
            return true;
        }
        // The remaining p equations constrain the dynamic unknowns alone, and the remaining p unknowns appear
        // only in the dynamic equations: both pairs drop out with a constant factor of the determinant.
        const int p = m - q;
        if (p > r)
            return false;
        const MatrixXd A12b = A12t.rightCols (p), A21b = A21t.bottomRows (p);
        Eigen::JacobiSVD<MatrixXd> svdZ (A21b.transpose(), Eigen::ComputeFullU);
        Eigen::JacobiSVD<MatrixXd> svdW (A12b, Eigen::ComputeFullU);
        if (countAbove (svdZ.singularValues(), aRankTolerance * normA) < p
            || countAbove (svdW.singularValues(), aRankTolerance * normA) < p)
            return false;
        const MatrixXd Qz = svdZ.matrixU(), Qw = svdW.matrixU();
        const MatrixXd Et = Qw.transpose() * sigma.asDiagonal() * Qz;
        const MatrixXd At = Qw.transpose() * At11 * Qz;
        A = At.bottomRightCorner (r - p, r - p);
        E = Et.bottomRightCorner (r - p, r - p);
    }
}
} // namespace

bool spiceFiniteEigenvalues (const MatrixXd& A0, const MatrixXd& E0, std::vector<std::complex<double>>& roots)
{
    roots.clear();
    MatrixXd A = A0, E = E0;
    equilibrate (A, E);
    const double scale = A.norm();
    if (! deflateInfinite (A, E, eRankTolerance))
        return false;
    const int n = (int) A.rows();
    if (n == 0)
        return true;
    // Roots at the origin are the infinite roots of the reversed pencil det(E + mu A): split off the same way, so
    // that a repeated zero at the origin (series coupling capacitors, shunt inductors) comes out exact instead of
    // as a cluster spread by rounding. What remains has an invertible A.
    // The rounding that the reduction above leaves in A follows the size of the pencil as given, not the size of
    // what remains: when the dynamic part sees only large resistances and the rest of the circuit small ones, the
    // remaining A is far smaller than the original, and a singular value at the rounding level of the original
    // is a root at the origin even though it is not small against the remaining A.
    std::vector<std::complex<double>> whole;
    appendEigenvalues (-(E.partialPivLu().solve (A)), whole);
    MatrixXd Ar = E, Er = A;
    if (! deflateInfinite (Ar, Er, 1e-13, 1e-13 * scale))
    {
        roots = whole;
        return true;
    }
    for (int k = (int) Ar.rows(); k < n; ++k)
        roots.emplace_back (0.0, 0.0);
    if (Ar.rows() == 0)
        return true;
    std::vector<std::complex<double>> rest;
    appendEigenvalues (-(Ar.partialPivLu().solve (Er)), rest);
    // Splitting off a root at the origin divides by pivots at that rounding, which can move the other roots a
    // little. Each takes the value of the whole pencil's root nearest to it when that lies within 1e-4 of its size
    // (each used once); a root inside the spread cluster keeps its value.
    std::vector<bool> used (whole.size(), false);
    for (auto s : rest)
    {
        int best = -1;
        for (size_t i = 0; i < whole.size(); ++i)
            if (! used[i] && (best < 0 || std::abs (whole[i] - s) < std::abs (whole[(size_t) best] - s)))
                best = (int) i;
        if (best >= 0 && std::abs (whole[(size_t) best] - s) <= 1e-4 * std::abs (s))
        {
            used[(size_t) best] = true;
            s = whole[(size_t) best];
        }
        roots.push_back (s);
    }
    return true;
}

void sortSpiceRoots (spice_root_list& roots)
{
    std::stable_sort (roots.begin(), roots.end(), [] (const spice_root& a, const spice_root& b)
                      { return a.real() != b.real() ? a.real() < b.real() : a.imag() < b.imag(); });
}

spice_root_list spiceRootList (const std::vector<std::complex<double>>& eigenvalues)
{
    spice_root_list roots;
    for (auto z : eigenvalues)
    {
        if (! std::isfinite (z.real()) || ! std::isfinite (z.imag()) || std::abs (z.real()) > 1e15
            || std::abs (z.imag()) > 1e15)
            continue;
        if (std::abs (z.imag()) <= 1e-7 * std::abs (z))
            z = { z.real(), 0.0 };
        if (z.imag() < 0.0)
            continue;
        if (z.imag() != 0.0 && std::abs (z.imag()) < 1e-5)
            continue;
        roots.push_back (z);
    }
    sortSpiceRoots (roots);
    return roots;
}

// ---------------------------------------------------------------------------------------------------------------

int spice_linear_circuit::node (const juce::String& name)
{
    if (name == "0" || name.equalsIgnoreCase ("gnd"))
        return 0;
    const int found = findNode (name);
    if (found >= 0)
        return found;
    nodeNames.add (name);
    return nodeNames.size();
}

int spice_linear_circuit::findNode (const juce::String& name) const
{
    if (name == "0" || name.equalsIgnoreCase ("gnd"))
        return 0;
    for (int i = 0; i < nodeNames.size(); ++i)
        if (nodeNames[i].equalsIgnoreCase (name))
            return i + 1;
    return -1;
}

int spice_linear_circuit::findElement (const juce::String& name) const
{
    for (size_t i = 0; i < elements.size(); ++i)
        if (elements[i].name.equalsIgnoreCase (name))
            return (int) i;
    return -1;
}

int spice_linear_circuit::transfer (int inPos, int inNeg, int outPos, int outNeg, pz_result& result,
                                    int resistorOverride, double overrideValue) const
{
    if (inPos == outPos && inNeg == outNeg)
        return 110;
    const int nodeCount = nodeNames.size();
    // Unknowns: node voltages, then one current per voltage-defined branch, then the drive when needed.
    std::vector<int> branchOf (elements.size(), -1);
    int unknowns = nodeCount;
    for (size_t i = 0; i < elements.size(); ++i)
        if (juce::String ("vlhe").containsChar (elements[i].kind))
            branchOf[i] = unknowns++;
    int drive = -1;
    for (size_t i = 0; i < elements.size() && drive < 0; ++i)
    {
        const auto& e = elements[i];
        if (e.kind == 'v'
            && ((e.nodes[0] == inPos && e.nodes[1] == inNeg) || (e.nodes[0] == inNeg && e.nodes[1] == inPos)))
            drive = branchOf[i];
    }
    const bool ownDrive = drive < 0;
    if (ownDrive)
        drive = unknowns++;

    MatrixXd G = MatrixXd::Zero (unknowns, unknowns), C = MatrixXd::Zero (unknowns, unknowns);
    auto add = [] (MatrixXd& M, int row, int col, double v)
    {
        if (row > 0 && col > 0)
            M (row - 1, col - 1) += v;
    };
    // Matrix positions are node numbers (1-based, 0 = ground) or branch unknowns + 1.
    auto twoTerminal = [&] (MatrixXd& M, int a, int b, double v)
    {
        add (M, a, a, v);
        add (M, b, b, v);
        add (M, a, b, -v);
        add (M, b, a, -v);
    };
    auto transconductance = [&] (int a, int b, int cp, int cn, double g)
    {
        add (G, a, cp, g);
        add (G, a, cn, -g);
        add (G, b, cp, -g);
        add (G, b, cn, g);
    };
    auto branch = [&] (int j, int a, int b)  // current j from a through the element to b; row j: V(a) - V(b) ...
    {
        add (G, a, j, 1.0);
        add (G, b, j, -1.0);
        add (G, j, a, 1.0);
        add (G, j, b, -1.0);
    };
    for (size_t i = 0; i < elements.size(); ++i)
    {
        const auto& e = elements[i];
        const auto& n = e.nodes;
        const int j = branchOf[i] + 1;
        switch (e.kind)
        {
            case 'r':
            {
                const double R = (int) i == resistorOverride ? overrideValue : e.value;
                twoTerminal (G, n[0], n[1], 1.0 / R);
                break;
            }
            case 'y': twoTerminal (G, n[0], n[1], e.value); break;  // a conductance
            case 'c': twoTerminal (C, n[0], n[1], e.value); break;
            case 'g': transconductance (n[0], n[1], n[2], n[3], e.value); break;
            case 'v': branch (j, n[0], n[1]); break;
            case 'l':
                branch (j, n[0], n[1]);
                add (C, j, j, -e.value);
                break;
            case 'e':
                branch (j, n[0], n[1]);
                add (G, j, n[2], -e.value);
                add (G, j, n[3], e.value);
                break;
            case 'f':
            case 'h':
            {
                const int k = findElement (e.control);
                if (k < 0 || branchOf[(size_t) k] < 0)
                    return spiceErrorUnsupported;
                const int jc = branchOf[(size_t) k] + 1;
                if (e.kind == 'f')
                {
                    add (G, n[0], jc, e.value);
                    add (G, n[1], jc, -e.value);
                }
                else
                {
                    branch (j, n[0], n[1]);
                    add (G, j, jc, -e.value);
                }
                break;
            }
            default: break;
        }
    }
    if (ownDrive)
        branch (drive + 1, inPos, inNeg);

    std::vector<std::complex<double>> eigenvalues;
    if (! spiceFiniteEigenvalues (G, C, eigenvalues))
        return spiceErrorSingular;
    result.poles = spiceRootList (eigenvalues);

    // Zeros: the system matrix bordered by the excitation column and the output row.
    MatrixXd Gz = MatrixXd::Zero (unknowns + 1, unknowns + 1), Cz = MatrixXd::Zero (unknowns + 1, unknowns + 1);
    Gz.topLeftCorner (unknowns, unknowns) = G;
    Cz.topLeftCorner (unknowns, unknowns) = C;
    Gz (drive, unknowns) = 1.0;
    if (outPos > 0)
        Gz (unknowns, outPos - 1) += 1.0;
    if (outNeg > 0)
        Gz (unknowns, outNeg - 1) -= 1.0;
    if (spiceFiniteEigenvalues (Gz, Cz, eigenvalues))
        result.zeros = spiceRootList (eigenvalues);
    else
        result.zeros.clear();  // the output does not depend on the input
    return 0;
}

// ---------------------------------------------------------------------------------------------------------------

namespace spice_detail
{
namespace
{
// Builds the small-signal circuit from ngspice's expanded listing and its device values.
int buildLinearCircuit (run_context& ctx, spice_linear_circuit& circuit)
{
    auto& sim = ctx.sim;
    const auto listing = sim.expandedListing();
    struct pending
    {
        juce::StringArray words;
    };
    std::vector<pending> devices;
    bool nonlinear = false;
    for (auto& line : listing)
    {
        if (line.isEmpty() || line.startsWithChar ('.') || line.startsWithChar ('*'))
            continue;
        auto words = juce::StringArray::fromTokens (line.replaceCharacters ("(),", "   "), " \t", "");
        words.removeEmptyStrings();
        if (words.isEmpty())
            continue;
        const auto kind = (char) words[0][0];
        if (juce::String ("dqj").containsChar (kind))
            nonlinear = true;
        devices.push_back ({ words });
    }
    if (nonlinear && ! sim.analysis ("op", ctx.error))
        return spiceErrorAnalysis;

    auto param = [&] (const juce::String& name, const char* p, double& v)
    { return sim.real ("@" + name + "[" + p + "]", v); };
    for (auto& d : devices)
    {
        const auto& w = d.words;
        const auto name = w[0];
        const auto kind = (char) name[0];
        auto need = [&] (int count)
        {
            if (w.size() >= count)
                return true;
            ctx.error = "the pole-zero solver cannot read the element " + name;
            return false;
        };
        spice_linear_circuit::element e;
        e.kind = kind;
        e.name = name;
        switch (kind)
        {
            case 'r':
            case 'c':
            case 'l':
            {
                if (! need (3))
                    return spiceErrorUnsupported;
                e.nodes = { circuit.node (w[1]), circuit.node (w[2]) };
                const char* p = kind == 'r' ? "resistance" : kind == 'c' ? "capacitance" : "inductance";
                if (! param (name, p, e.value) || (kind == 'r' && e.value == 0.0))
                {
                    ctx.error = "the value of " + name + " cannot be read";
                    return spiceErrorUnsupported;
                }
                circuit.elements.push_back (e);
                break;
            }
            case 'v':
                if (! need (3))
                    return spiceErrorUnsupported;
                e.nodes = { circuit.node (w[1]), circuit.node (w[2]) };
                circuit.elements.push_back (e);
                break;
            case 'i':
                if (! need (3))
                    return spiceErrorUnsupported;
                circuit.node (w[1]);
                circuit.node (w[2]);
                break;
            case 'e':
            case 'g':
                if (! need (6) || ! param (name, "gain", e.value))
                {
                    ctx.error = "the pole-zero solver accepts only linear controlled sources, not " + name;
                    return spiceErrorUnsupported;
                }
                e.nodes = { circuit.node (w[1]), circuit.node (w[2]), circuit.node (w[3]), circuit.node (w[4]) };
                circuit.elements.push_back (e);
                break;
            case 'f':
            case 'h':
                if (! need (5) || ! param (name, "gain", e.value))
                {
                    ctx.error = "the pole-zero solver cannot read the gain of " + name;
                    return spiceErrorUnsupported;
                }
                e.nodes = { circuit.node (w[1]), circuit.node (w[2]) };
                e.control = w[3];
                circuit.elements.push_back (e);
                break;
            case 'd':
            {
                if (! need (4))
                    return spiceErrorUnsupported;
                const int a = circuit.node (w[1]), k = circuit.node (w[2]);
                double gd = 0.0, cd = 0.0, rs = 0.0;
                if (! param (name, "gd", gd))
                {
                    ctx.error = "the small-signal values of " + name + " cannot be read";
                    return spiceErrorUnsupported;
                }
                param (name, "cd", cd);
                param (w[3], "rs", rs);
                // A series resistance below a ten-thousandth of the junction's own impedance up to a megahertz
                // (a rectifier near zero bias: 42 mOhm against 500 MOhm and 26 pF) moves no root in reach, but it
                // spreads the equations over ten decades and costs the solver the roots near the junction's own
                // time constant (a double zero at 12 Hz found at DC): it is left out then.
                const double junctionAdmittance = gd + 2.0 * 3.141592653589793 * 1e6 * cd;
                int junction = a;
                if (rs > 0.0 && rs * junctionAdmittance > 1e-4)
                {
                    junction = circuit.node (name + "#junction");
                    circuit.elements.push_back ({ 'r', name + "#rs", { a, junction }, rs, {} });
                }
                circuit.elements.push_back ({ 'y', name + "#gd", { junction, k }, gd, {} });
                circuit.elements.push_back ({ 'c', name + "#cd", { junction, k }, cd, {} });
                break;
            }
            case 'q':
            case 'j':
            {
                // Hybrid-pi parts between the terminals (collector/drain 0, base/gate 1, emitter/source 2).
                struct part
                {
                    const char* param;
                    char kind;
                    int a, b;
                };
                static const part bjt[] = { { "gpi", 'y', 1, 2 }, { "cpi", 'c', 1, 2 }, { "gmu", 'y', 1, 0 },
                                            { "cmu", 'c', 1, 0 }, { "go", 'y', 0, 2 } };
                static const part jfet[] = { { "ggs", 'y', 1, 2 }, { "cgs", 'c', 1, 2 }, { "ggd", 'y', 1, 0 },
                                             { "cgd", 'c', 1, 0 }, { "gds", 'y', 0, 2 } };
                double gm = 0.0;
                if (! need (5) || ! param (name, "gm", gm))
                {
                    ctx.error = "the small-signal values of " + name + " cannot be read";
                    return spiceErrorUnsupported;
                }
                const int t[3] = { circuit.node (w[1]), circuit.node (w[2]), circuit.node (w[3]) };
                for (auto& p : kind == 'q' ? bjt : jfet)
                {
                    double v = 0.0;
                    param (name, p.param, v);
                    circuit.elements.push_back ({ p.kind, name + "#" + p.param, { t[p.a], t[p.b] }, v, {} });
                }
                circuit.elements.push_back ({ 'g', name + "#gm", { t[0], t[2], t[1], t[2] }, gm, {} });
                break;
            }
            default:
                ctx.error = "the pole-zero solver cannot linearise the element " + name
                          + " (only R, C, L, V, I, linear E, F, G, H, and D, Q, J at their operating point)";
                return spiceErrorUnsupported;
        }
    }
    // Node names resolve through the run's node pairs against the circuit's own nodes.
    ctx.nodes = circuit.nodeNames;
    return 0;
}

struct pathSpec
{
    int entry;
    bool inA;
    const char *inPos, *inNeg, *outPos, *outNeg;
    const char* switchName;
    const char *switchedPos, *switchedNeg;
    const char* fallbackNeg;
};

// In the order the paths run: the "InA" group first, then the others.
const pathSpec pathTable[] = {
    { 0, true, "InA", "0", "OutA", "0", nullptr, nullptr, nullptr, nullptr },
    { 1, true, "InA", "0", "OutB", "0", nullptr, nullptr, nullptr, nullptr },
    { 4, true, "OutA", "0", "OutC", "0", "pz_OutA_InA_OutC_0", "OutA", "InA", nullptr },
    { 7, true, "OutB", "0", "OutD", "0", "pz_OutB_InB_OutD_0", "OutB", "InB", "InA" },
    { 5, true, "InA", "0", "dcinput", "0", nullptr, nullptr, nullptr, nullptr },
    { 6, true, "dcinput", "0", "dcoutput", "0", nullptr, nullptr, nullptr, nullptr },
    { 8, true, "OutA", "InA", "OutE", "0", "pz_OutA_0_OutE_0", "OutA", "0", nullptr },
    { 2, false, "InB", "0", "OutA", "0", nullptr, nullptr, nullptr, nullptr },
    { 3, false, "InB", "0", "OutB", "0", nullptr, nullptr, nullptr, nullptr },
    { 9, false, "OutB", "InB", "OutE", "0", "pz_OutB_0_OutE_0", "OutB", "0", nullptr },
};

int circuitNode (const run_context& ctx, const spice_linear_circuit& circuit, const juce::String& name)
{
    const int k = nodeIndex (ctx, name);
    if (k < 0)
        return -1;
    return k == 0 ? 0 : circuit.findNode (ctx.nodes[k - 1]);
}
} // namespace

int poleZeroAnalysis (run_context& ctx)
{
    spice_linear_circuit circuit;
    if (int code = buildLinearCircuit (ctx, circuit))
        return code;
    auto& set = *ctx.poleZeroResults;
    const bool inA = ctx.inputNode.equalsIgnoreCase ("InA");
    for (auto& spec : pathTable)
    {
        if (spec.inA != inA)
            continue;
        auto& path = set.paths[(size_t) spec.entry];
        if (! path.wanted || path.result.holdsRoots())
            continue;
        if (ctx.acReference != nullptr
            && ctx.acReference->paths[(size_t) spec.entry].gains.size() != ctx.acReference->frequencies.size())
            continue;
        const char* inPos = spec.inPos;
        const char* inNeg = spec.inNeg;
        if (spec.switchName != nullptr && set.jobNames.contains (spec.switchName, true))
        {
            inPos = spec.switchedPos;
            inNeg = spec.switchedNeg;
        }
        const int ip = circuitNode (ctx, circuit, inPos), op = circuitNode (ctx, circuit, spec.outPos),
                  on = circuitNode (ctx, circuit, spec.outNeg);
        int in = circuitNode (ctx, circuit, inNeg);
        if (in < 0 && spec.fallbackNeg != nullptr)
            in = circuitNode (ctx, circuit, spec.fallbackNeg);
        if (ip < 0 || op < 0 || in < 0 || on < 0)
            continue;  // a path the circuit does not have stays empty
        pz_result roots;
        if (circuit.transfer (ip, in, op, on, roots) == 0)
            path.result = roots;
    }
    return 0;
}

int allPassSweepAnalysis (run_context& ctx)
{
    spice_linear_circuit circuit;
    if (int code = buildLinearCircuit (ctx, circuit))
        return code;
    auto& request = *ctx.allPassSweep;
    const int ip = circuitNode (ctx, circuit, "InA"), op = circuitNode (ctx, circuit, "OutA");
    const int variable = circuit.findElement ("rallpassvariable");
    if (ip < 0 || op < 0 || variable < 0 || circuit.elements[(size_t) variable].kind != 'r')
        return 0;
    const double r0 = circuit.elements[(size_t) variable].value;
    const int n = request.pointCount;
    const double kC = 0.9999 * request.taperAmount;
    for (int i = 0; i < n; ++i)
    {
        const double t = n > 1 ? (double) i / (n - 1) : 0.0;
        const double R = r0 * (1.0 - kC) + kC * r0 * t * t;
        pz_result roots;
        if (int code = circuit.transfer (ip, 0, op, 0, roots, variable, R))
        {
            ctx.error = "the all-pass sweep could not solve its step " + juce::String (i);
            return code;
        }
        for (auto& zero : roots.zeros)
        {
            if (! (zero.real() > 0.0))
                continue;
            for (auto& pole : roots.poles)
            {
                const double mismatch
                    = pole.real() == 0.0 ? 1e5 : std::abs (-pole.real() - zero.real()) / (-pole.real());
                if (mismatch < 0.01 && std::abs (zero.real()) / 6.28 < 1e6)
                    request.points.push_back ({ t, std::abs (zero.real()) });
            }
        }
    }
    return 0;
}

int transferPoleZero (run_context& ctx, const juce::String& inPos, const juce::String& inNeg, const juce::String& outPos,
                      const juce::String& outNeg, pz_result& result)
{
    spice_linear_circuit circuit;
    if (int code = buildLinearCircuit (ctx, circuit))
        return code;
    const int ip = circuitNode (ctx, circuit, inPos), in = circuitNode (ctx, circuit, inNeg),
              op = circuitNode (ctx, circuit, outPos), on = circuitNode (ctx, circuit, outNeg);
    if (ip < 0 || in < 0 || op < 0 || on < 0)
    {
        ctx.error = "the netlist has no node "
                  + (ip < 0 ? inPos : in < 0 ? inNeg : op < 0 ? outPos : outNeg);
        return spiceErrorNotFound;
    }
    const int code = circuit.transfer (ip, in, op, on, result);
    if (code != 0)
        ctx.error = code == 110 ? juce::String ("the output pair is the input pair") : spiceErrorText (code);
    return code;
}
} // namespace spice_detail

int spiceTransferPoleZero (const juce::StringArray& deck, const juce::String& inPos, const juce::String& inNeg,
                           const juce::String& outPos, const juce::String& outNeg, pz_result& result)
{
    result = {};
    return spice_detail::runDeck (deck, [] (spice_detail::run_context&) {},
                                  [&] (spice_detail::run_context& ctx)
                                  { return spice_detail::transferPoleZero (ctx, inPos, inNeg, outPos, outNeg, result); });
}
} // namespace tubeforge
