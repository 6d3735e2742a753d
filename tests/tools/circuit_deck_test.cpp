// tubeforge-cli circuit NAME --deck: the printed deck, run by hand in the ngspice program with an AC analysis added
// before ".end", gives the gains and phases that the program reports for the circuit (--response).
#include "tests/engine/clitool.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace tubeforge
{
namespace
{
// The ngspice program on the search path; a file that does not exist when there is none.
juce::File ngspiceProgram()
{
    for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", ""))
    {
        const auto candidate = juce::File::createFileWithoutCheckingPath (folder).getChildFile ("ngspice");
        if (folder.startsWithChar ('/') && candidate.existsAsFile())
            return candidate;
    }
    return juce::File ("/usr/bin/ngspice");
}

juce::String run (const juce::StringArray& command, int& exitCode) { return test::runProgram (command, exitCode); }

TEST (CliCircuitDeck, AcDeckRunInNgspiceGivesTheGainsTheProgramReports)
{
    ASSERT_TRUE (test::cliBinary().existsAsFile()) << "tubeforge-cli not built at " << test::cliBinary().getFullPathName();
    const auto ngspice = ngspiceProgram();
    ASSERT_TRUE (ngspice.existsAsFile()) << "the ngspice program is not installed (scripts/setup installs it)";

    const char* const name = "tubecircuit_standard_01";
    const double frequencies[] = { 50, 100, 200, 500, 1000, 2000 };
    int code = 0;
    const auto deck = run ({ test::cliBinary().getFullPathName(), "circuit", name, "--deck", "ac" }, code);
    ASSERT_EQ (0, code) << deck;
    auto lines = juce::StringArray::fromLines (deck.trimEnd());
    ASSERT_EQ (juce::String (".end"), lines[lines.size() - 1]) << deck;
    EXPECT_EQ (juce::String ("* Circuit name: ") + name, lines[0]);
    EXPECT_TRUE (lines.contains (".func LIMIT(x,a,b) {min(max(x, a), b)}")) << deck;
    EXPECT_FALSE (deck.containsChar ('{') && deck.fromFirstOccurrenceOf (".options", false, false).containsChar ('{'))
        << "every brace outside the predefined functions is resolved:\n" << deck;

    // The analysis, added before ".end" as a person would: one AC point per frequency, printed in dB and radians.
    juce::StringArray analysis { ".control" };
    for (double f : frequencies)
        analysis.addArray ({ "ac lin 1 " + juce::String (f) + " " + juce::String (f), "print vdb(OutA) vp(OutA)" });
    analysis.add (".endc");
    for (int i = 0; i < analysis.size(); ++i)
        lines.insert (lines.size() - 1, analysis[i]);
    test::temporaryFolder folder;
    const auto file = folder.file ("deck.cir");
    ASSERT_TRUE (file.replaceWithText (lines.joinIntoString ("\n") + "\n"));
    // (ngspice -b exits with 1 after a control block, having found no ".print" card: the values count.)
    const auto simulated = run ({ ngspice.getFullPathName(), "-b", file.getFullPathName() }, code);
    juce::Array<double> gains, phases;
    for (const auto& l : juce::StringArray::fromLines (simulated))
    {
        if (l.trim().startsWith ("vdb(outa) ="))
            gains.add (l.fromFirstOccurrenceOf ("=", false, false).getDoubleValue());
        if (l.trim().startsWith ("vp(outa) ="))
            phases.add (l.fromFirstOccurrenceOf ("=", false, false).getDoubleValue() * 180.0 / juce::MathConstants<double>::pi);
    }
    ASSERT_EQ ((int) std::size (frequencies), gains.size()) << simulated;
    ASSERT_EQ (gains.size(), phases.size()) << simulated;

    juce::StringArray list;
    for (double f : frequencies)
        list.add (juce::String (f));
    const auto reported = run ({ test::cliBinary().getFullPathName(), "circuit", name, "--response", list.joinIntoString (",") }, code);
    ASSERT_EQ (0, code) << reported;
    const auto rows = juce::StringArray::fromLines (reported.trim());
    ASSERT_EQ (gains.size(), rows.size()) << reported;
    for (int i = 0; i < rows.size(); ++i)
    {
        // "1000.00 Hz: 35.517 dB, -173.41 deg"
        const double gain = rows[i].fromFirstOccurrenceOf (": ", false, false).getDoubleValue();
        const double phase = rows[i].fromFirstOccurrenceOf ("dB, ", false, false).getDoubleValue();
        EXPECT_NEAR (gains[i], gain, 0.15) << rows[i] << " (ngspice " << gains[i] << " dB)";
        EXPECT_NEAR (0.0, std::remainder (phases[i] - phase, 360.0), 2.0) << rows[i] << " (ngspice " << phases[i] << " deg)";
    }
    // The stage amplifies about 35 dB in the midband and inverts.
    EXPECT_NEAR (35.5, gains[4], 1.0);
}

TEST (CliCircuitDeck, EachDeckIsTheOneItsAnalysisUses)
{
    ASSERT_TRUE (test::cliBinary().existsAsFile()) << "tubeforge-cli not built at " << test::cliBinary().getFullPathName();
    int code = 0;
    const auto dc = run ({ test::cliBinary().getFullPathName(), "circuit", "tubecircuit_standard_05", "--deck", "dc" }, code);
    ASSERT_EQ (0, code) << dc;
    EXPECT_TRUE (dc.contains ("\nVDCINPUT dcinput 0 0\n")) << dc;
    EXPECT_FALSE (dc.contains ("VA ")) << dc;
    EXPECT_TRUE (dc.contains ("\nBp.V1a ")) << "large-signal triode:\n" << dc;
    const auto pz = run ({ test::cliBinary().getFullPathName(), "circuit", "tubecircuit_standard_05", "--deck", "pz" }, code);
    ASSERT_EQ (0, code) << pz;
    EXPECT_TRUE (pz.contains ("\nGm.V1a OutA cathode dcinput cathode ") && pz.contains ("\nRp.V1a OutA cathode "))
        << "small-signal triode as its tangent at the operating point:\n" << pz;
    EXPECT_TRUE (pz.contains ("\nVA InA 0 0 AC 1 0\n")) << pz;
    // The gain pot at 0.6 of 240 kOhm (its E24 value): 144001 and 96001 ohms.
    EXPECT_TRUE (pz.contains ("\nR1.XU2 0 dcinput 144001\n")) << pz;

    const auto bad = run ({ test::cliBinary().getFullPathName(), "circuit", "tubecircuit_standard_05", "--deck", "tran" }, code);
    EXPECT_EQ (2, code) << bad;
    const auto digital = run ({ test::cliBinary().getFullPathName(), "circuit", "s_filter_2nd_1", "--deck", "ac" }, code);
    EXPECT_EQ (1, code) << digital;
}
// Decks that clip as their kernels do. A diode gate's "ac" deck is the circuit its kernel models, its diodes in (the
// kernel crossfades the open and the closed network by the diodes' curve); the Pilgrim's gain stage and the Kx's
// buffer after its limiter hold their op-amps' outputs within the supply's rails, as their kernels' limits do. A
// 1 kHz sine through the printed deck's transient in ngspice against the program's render of the same sine
// (`--sine 1000 --level L`), at levels where they clip: each stays within what it measures, level and phase of the
// fundamental. The adjustable gate follows its circuit (-0.11 dB at -12 dBFS, -0.66 dB at -6; -1.1 and -4.7
// degrees); the fixed one does not: its kernel stays near the open network while the circuit's diodes conduct (4.5
// dB short at -12 dBFS, 9.5 dB at -6). The gain stage clips at the circuit's level (-0.11 and -0.06 dB) but 13 and
// 23 degrees early: its kernel limits after the path, while the circuit's feedback network recovers from the clip
// through its capacitors. The buffer follows its circuit (-0.03 dB, 0 degrees at -6 and 0 dBFS).
struct clippingDeckCase
{
    const char* name;
    double dbfs, boundDb, boundDegrees;
};

std::ostream& operator<< (std::ostream& s, const clippingDeckCase& c) { return s << c.name << " at " << c.dbfs << " dBFS"; }

class CliClippingDeck : public ::testing::TestWithParam<clippingDeckCase>
{
};

TEST_P (CliClippingDeck, HoldsWhatClipsAndJudgesTheKernel)
{
    const auto& c = GetParam();
    ASSERT_TRUE (test::cliBinary().existsAsFile()) << "tubeforge-cli not built at " << test::cliBinary().getFullPathName();
    const auto ngspice = ngspiceProgram();
    ASSERT_TRUE (ngspice.existsAsFile()) << "the ngspice program is not installed (scripts/setup installs it)";
    int code = 0;
    const auto deck = run ({ test::cliBinary().getFullPathName(), "circuit", c.name, "--deck", "ac" }, code);
    ASSERT_EQ (0, code) << deck;
    EXPECT_TRUE ((deck.contains ("\nD1 ") && deck.contains ("\nD2 ")) || (deck.contains ("\nDRAILP ") && deck.contains ("\nDRAILN ")))
        << "what clips is in the deck:\n" << deck;

    constexpr double hz = 1000.0, rate = 48000.0, seconds = 0.3;
    const double amplitude = std::pow (10.0, c.dbfs / 20.0);
    test::temporaryFolder folder;
    const auto data = folder.file ("tran.txt");
    juce::StringArray lines;
    for (auto l : juce::StringArray::fromLines (deck.trimEnd()))
    {
        if (l.startsWith ("VA "))
            l = "VA InA 0 SIN(0 " + juce::String (amplitude, 12) + " " + juce::String (hz) + ")";
        if (l == ".end")
            lines.addArray ({ ".options reltol=1e-5", ".tran " + juce::String (1.0 / rate, 12) + " " + juce::String (seconds) + " 0 "
                                  + juce::String (0.25 / rate, 12),
                              ".control", "run", "linearize v(OutA)", "wrdata " + data.getFullPathName() + " v(OutA)", ".endc" });
        lines.add (l);
    }
    const auto file = folder.file ("deck.cir");
    ASSERT_TRUE (file.replaceWithText (lines.joinIntoString ("\n") + "\n"));
    const auto log = run ({ ngspice.getFullPathName(), "-b", file.getFullPathName() }, code);
    std::vector<double> simulated;
    for (const auto& r : juce::StringArray::fromLines (data.loadFileAsString()))
    {
        auto t = juce::StringArray::fromTokens (r.trim(), " \t", "");
        t.removeEmptyStrings();
        if (t.size() >= 2)
            simulated.push_back (t[1].getDoubleValue());
    }
    ASSERT_GT (simulated.size(), (size_t) (0.9 * seconds * rate)) << log;

    const auto out = folder.path().getChildFile ("render");
    const auto report = test::runTool ({ "circuit", c.name, "--sine", juce::String (hz), "--level", juce::String (c.dbfs), "--seconds",
                                         juce::String (seconds), "--out", out.getFullPathName() },
                                       code);
    ASSERT_EQ (0, code) << report;
    const auto kernel = test::readWav (out.getChildFile ("OutA.wav"));
    ASSERT_GE (kernel.size(), simulated.size() - 1);
    // The fundamental over the last 0.1 s of both (100 periods), sample n at time n / rate.
    auto fundamental = [&] (auto& y) {
        std::complex<double> sum;
        const int n = (int) (0.1 * rate), end = (int) simulated.size() - 1;
        for (int i = end - n; i < end; ++i)
            sum += (double) y[(size_t) i] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz * i / rate);
        return 2.0 * sum / (double) n;
    };
    const auto ratio = fundamental (kernel) / fundamental (simulated);
    const double difference = 20.0 * std::log10 (std::abs (ratio));
    const double degrees = std::arg (ratio) * 180.0 / juce::MathConstants<double>::pi;
    std::printf ("%s at %.0f dBFS: the kernel %+.2f dB, %+.1f degrees against its circuit\n", c.name, c.dbfs, difference, degrees);
    EXPECT_LE (std::abs (difference), c.boundDb);
    EXPECT_LE (std::abs (degrees), c.boundDegrees);
}

INSTANTIATE_TEST_SUITE_P (ClippingDecks, CliClippingDeck,
                          ::testing::Values (clippingDeckCase { "diodenoisegate_b", -12.0, 0.25, 2.0 },
                                             clippingDeckCase { "diodenoisegate_b", -6.0, 0.8, 5.5 },
                                             clippingDeckCase { "diodenoisegate_a", -12.0, 4.8, 4.0 },
                                             clippingDeckCase { "diodenoisegate_a", -6.0, 9.9, 9.0 },
                                             clippingDeckCase { "guv_gain_opamp", -12.0, 0.25, 14.0 },
                                             clippingDeckCase { "guv_gain_opamp", -6.0, 0.25, 24.0 },
                                             clippingDeckCase { "kx_postlimiter", -6.0, 0.1, 1.0 },
                                             clippingDeckCase { "kx_postlimiter", 0.0, 0.1, 1.0 }),
                          [] (const ::testing::TestParamInfo<clippingDeckCase>& info) {
                              return std::string (info.param.name) + "At" + std::to_string ((int) -info.param.dbfs) + "dBFSDown";
                          });
} // namespace
} // namespace tubeforge
