// tubeforge-cli circuit NAME --deck: the printed deck, run by hand in the ngspice program with an AC analysis added
// before ".end", gives the gains and phases that the program reports for the circuit (--response).
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>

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
} // namespace
} // namespace tubeforge
