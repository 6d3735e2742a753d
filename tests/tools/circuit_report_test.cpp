// Every class of the tube-stage file, in both precisions: `tubeforge-cli circuit NAME --report` succeeds and prints
// finite numbers and a kernel; analysed as the command analyses it, every designed path is finite and stable and
// every transfer table of a tube or diode curve rises monotonically.
#include "tests/support/testsupport.h"
#include "tools/cli/offlinerunner.h"
#include "circuits/models/netlistclasses.h"
#include "circuits/models/tubestage_pattern.h"
#include "circuits/registry/registerall.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tubeforge
{
namespace
{
constexpr double rate = 48000.0;

struct reportCase
{
    juce::String name;
    bool doublePrecision;
};

std::ostream& operator<< (std::ostream& s, const reportCase& c)
{
    return s << c.name << (c.doublePrecision ? " (double)" : " (float)");
}

std::vector<reportCase> tubeFileCases()
{
    std::vector<reportCase> cases;
    for (bool doublePrecision : { false, true })
        for (const auto& row : netlistFamilyOrder ("tubestage"))
            cases.push_back ({ row.name, doublePrecision });
    return cases;
}

// The kinds whose kernels run the signal through their tables, a tube's or a diode's transfer curve: those rise
// over their whole range. A stage with tube bias (a cathode follower) runs its paths alone.
bool curveMustRise (const circuit_definition& d)
{
    for (auto k : { circuitKind::tubeStage, circuitKind::softClip, circuitKind::diode, circuitKind::powerStage })
        if (d.isKind (k))
            return true;
    return false;
}

// A design is stable when every section's denominator z^2 + a1 z + a0 (z + a0 for the last of an odd order) has
// its roots inside the unit circle: |a0| < 1 and |a1| < 1 + a0.
void expectFiniteAndStable (const pathFilter& f, const std::string& path)
{
    const auto& bank = f.activeBank;
    ASSERT_TRUE (std::isfinite ((double) bank.gain)) << path;
    ASSERT_GE (bank.sectionCount, 0) << path;
    for (int i = 0; i < bank.sectionCount; ++i)
    {
        const auto s = bank.sectionAt (i);
        const bool second = 2 * i + 1 < bank.order;
        const double a0 = -(double) s.den[0], a1 = second ? -(double) s.den[1] : 0.0;
        ASSERT_TRUE (std::isfinite (a0) && std::isfinite (a1) && std::isfinite ((double) s.num[0])
                     && std::isfinite ((double) s.num[1]))
            << path << " section " << i;
        EXPECT_LT (std::abs (a0), 1.0) << path << " section " << i;
        if (second)
        {
            EXPECT_LT (std::abs (a1), 1.0 + a0) << path << " section " << i;
        }
    }
}

// Rising over the table's whole range: no point lies below a point to its left by more than the simulator's own
// relative tolerance (1e-3) of the table's swing.
template <typename T, int N>
void expectRising (const alut<T, N>& table, const std::string& which)
{
    if (table.knotCount < 2)
        return;
    const double lo = (double) table.knots[0], hi = (double) table.knots[table.knotCount - 1];
    const int steps = 4000;
    std::vector<double> y ((size_t) steps + 1);
    for (int k = 0; k <= steps; ++k)
    {
        y[(size_t) k] = (double) table.value ((T) (lo + (hi - lo) * k / steps));
        ASSERT_TRUE (std::isfinite (y[(size_t) k])) << which;
    }
    const auto range = std::minmax_element (y.begin(), y.end());
    const double tolerance = 1e-3 * (*range.second - *range.first);
    double highest = y[0];
    for (int k = 1; k <= steps; ++k)
    {
        ASSERT_GE (y[(size_t) k], highest - tolerance)
            << which << " falls at " << lo + (hi - lo) * k / steps << " from " << highest << " to " << y[(size_t) k];
        highest = std::max (highest, y[(size_t) k]);
    }
}

template <typename T>
void expectSoundAnalysis (spicecircuit<T>& c)
{
    const auto& m = c.modelA;
    for (int p = 0; p < modelPathCount; ++p)
        if (m.pathInstalled[(size_t) p])
            expectFiniteAndStable (m.pathFilters[(size_t) p], modelPathName (p));
    if (! m.definition.hasTransferCurves || ! curveMustRise (m.definition))
        return;
    expectRising (m.transferA, "table A");
    expectRising (m.transferB, "table B");
}

class tubeFileReport : public ::testing::TestWithParam<reportCase>
{
};
} // namespace

TEST_P (tubeFileReport, ReportSucceedsWithFiniteStablePathsAndRisingCurves)
{
    const auto& c = GetParam();
    ASSERT_TRUE (test::cliBinary().existsAsFile()) << "tubeforge-cli not built at " << test::cliBinary().getFullPathName();
    juce::StringArray command { test::cliBinary().getFullPathName(), "circuit", c.name, "--report" };
    if (c.doublePrecision)
        command.add ("--double");
    int code = 0;
    const auto report = test::runProgram (command, code);
    ASSERT_EQ (0, code) << report;
    EXPECT_TRUE (report.contains ("Circuit " + c.name + " (kind ")) << report;
    // The analyses say nothing but the report.
    EXPECT_TRUE (report.startsWith ("Circuit " + c.name)) << report;
    EXPECT_TRUE (report.contains ("\nKernel: ")) << report;
    for (const char* bad : { "nan", "inf" })
        EXPECT_FALSE (report.containsIgnoreCase (bad)) << report;

    registerAllCircuits();
    offlineRunner runner (getCircuitRegistry(), c.name, c.doublePrecision, rate);
    ASSERT_TRUE (runner.isValid());
    runNetlistUpdatePasses (runner.getCircuit(), rate);
    runner.prepare();
    if (auto* f = dynamic_cast<spicecircuit<float>*> (&runner.getCircuit()))
        expectSoundAnalysis (*f);
    else if (auto* d = dynamic_cast<spicecircuit<double>*> (&runner.getCircuit()))
        expectSoundAnalysis (*d);
    else
        FAIL() << c.name << " is no netlist circuit";
}

TEST (tubeFileReportKernels, TheTremoloAndTheSuppliesNameTheirOwnKernels)
{
    ASSERT_TRUE (test::cliBinary().existsAsFile()) << "tubeforge-cli not built at " << test::cliBinary().getFullPathName();
    int code = 0;
    const auto tremolo = test::runProgram ({ test::cliBinary().getFullPathName(), "circuit", "tube_tremolo", "--report" }, code);
    ASSERT_EQ (0, code) << tremolo;
    EXPECT_TRUE (tremolo.contains ("\nKernel: tubeTremoloKernel (mono), tubeTremoloKernel (stereo)\n")) << tremolo;
    // A supply with no stage on its taps does not sag: its kernel holds the taps.
    const auto supply = test::runProgram ({ test::cliBinary().getFullPathName(), "circuit", "powersupply_8808", "--report" }, code);
    ASSERT_EQ (0, code) << supply;
    EXPECT_TRUE (supply.contains ("\nKernel: powerSupplyKernel_Idle (mono)")) << supply;
}

// A circuit whose analysis fails gives no true report nor output: the command says what failed and exits with 1,
// for a report, a response and a rendering alike.
TEST (tubeFileReportFaults, AFailedAnalysisFailsTheCommandWithItsMessage)
{
    ASSERT_TRUE (test::cliBinary().existsAsFile()) << "tubeforge-cli not built at " << test::cliBinary().getFullPathName();
    test::temporaryFolder out;
    const juce::StringArray ways[] = { { "--report" },
                                       { "--response", "100,1000" },
                                       { "--impulse", "--seconds", "0.05", "--out", out.path().getFullPathName() } };
    for (const auto& way : ways)
        for (const char* setting : { "VHT=1e12", "V1a=NO_SUCH_TUBE" })
        {
            juce::StringArray command { test::cliBinary().getFullPathName(), "circuit", "tubecircuit_standard_01",
                                        "--set", setting };
            command.addArray (way);
            int code = 0;
            const auto output = test::runProgram (command, code);
            EXPECT_EQ (1, code) << command.joinIntoString (" ") << "\n" << output;
            EXPECT_TRUE (output.contains ("tubeforge-cli circuit: In circuit tubecircuit_standard_01, ")) << output;
        }
}

INSTANTIATE_TEST_SUITE_P (AllTubeFileClasses, tubeFileReport, ::testing::ValuesIn (tubeFileCases()),
                          [] (const ::testing::TestParamInfo<reportCase>& info) {
                              return info.param.name.toStdString() + (info.param.doublePrecision ? "_double" : "_float");
                          });
} // namespace tubeforge
