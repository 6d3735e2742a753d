/*
 * Runs the netlist command in the test's own process and checks its exit code and the text it
 * writes to its two streams. Each test passes a fixture deck and an analysis option through one
 * helper, then parses the printed result and compares it with values worked out by hand, with row
 * counts or with expected names. The parameterized test at the end feeds malformed element and
 * node names and runs in an empty working directory, so that a file created by a simulator command
 * would show.
 */
#include "tools/cli/netlistcommand.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <sstream>
#include <vector>

namespace tubeforge
{
namespace
{
struct commandRun
{
    // 0 on success, 2 when the arguments are refused, 1 when they are well formed but the analysis
    // cannot be done.
    int code;
    std::string out, err;
};

commandRun run (juce::StringArray args)
{
    std::ostringstream out, err;
    const int code = runNetlistCommand (args, out, err);
    return { code, out.str(), err.str() };
}

// The path is absolute, so it still resolves after a test has changed the working directory.
juce::String fixturePath (const char* name)
{
    return test::sourceTree().getChildFile ("tests/simulator/fixtures").getChildFile (name).getFullPathName();
}

// Reads "poles N" / "zeros N" blocks.
std::vector<std::complex<double>> roots (const std::string& text, const std::string& title)
{
    std::istringstream in (text);
    std::string word;
    std::vector<std::complex<double>> list;
    // Skips word by word until the title matches exactly, so text around the block does not
    // matter; a title that never appears gives an empty list.
    while (in >> word)
        if (word == title)
        {
            size_t n = 0;
            in >> n;
            for (size_t i = 0; i < n; ++i)
            {
                double re = 0, im = 0;
                in >> re >> im;
                list.emplace_back (re, im);
            }
        }
    return list;
}
} // namespace

TEST (NetlistCommand, PrintsTheAnalyticPolesOfASeriesRlcBandPass)
{
    const auto r = run ({ fixturePath ("rlc_bandpass.cir"), "--pz", "in", "out" });
    ASSERT_EQ (0, r.code) << r.err;
    const double R = 100, L = 10e-3, C = 1e-6;
    // With these values re = -100 / 0.02 = -5000 and im = sqrt(1e8 - 2.5e7), about 8660 rad/s.
    const double re = -R / (2 * L), im = std::sqrt (1 / (L * C) - re * re);
    const auto poles = roots (r.out, "poles");
    // The circuit has a conjugate pair, but one entry is expected: the pole with the positive
    // imaginary part stands for both.
    ASSERT_EQ (1u, poles.size()) << r.out;
    EXPECT_NEAR (re, poles[0].real(), 1e-6 * std::abs (re));
    EXPECT_NEAR (im, poles[0].imag(), 1e-6 * im);
    const auto zeros = roots (r.out, "zeros");
    ASSERT_EQ (1u, zeros.size());
    // The expected zero lies at the origin, so the tolerance is absolute; a relative one would be
    // zero.
    EXPECT_NEAR (0.0, std::abs (zeros[0]), 1e-6);
}

TEST (NetlistCommand, PrintsTwoPolesAndTwoZerosOfTubeStage01)
{
    const auto r = run ({ fixturePath ("tubestage01_pz.cir"), "--pz", "InA", "OutA" });
    ASSERT_EQ (0, r.code) << r.err;
    EXPECT_EQ (2u, roots (r.out, "poles").size()) << r.out;
    EXPECT_EQ (2u, roots (r.out, "zeros").size()) << r.out;
}

TEST (NetlistCommand, OperatingPointSweepAndGains)
{
    auto op = run ({ fixturePath ("tubestage01_dc.cir"), "--op" });
    ASSERT_EQ (0, op.code) << op.err;
    // The blank after the name keeps a longer name with the same beginning from matching.
    EXPECT_NE (std::string::npos, op.out.find ("Vouta "));
    EXPECT_NE (std::string::npos, op.out.find ("Ir4 "));

    auto dc = run ({ fixturePath ("tubestage01_dc.cir"), "--dc", "VDCINPUT", "-4", "0", "0.5" });
    ASSERT_EQ (0, dc.code) << dc.err;
    std::istringstream lines (dc.out);
    std::string line;
    int rows = 0;
    while (std::getline (lines, line))
        ++rows;
    // One heading line, then -4 to 0 in steps of 0.5, both ends included: 9 points.
    EXPECT_EQ (1 + 9, rows) << dc.out;

    // The first frequency is 1 / (2 pi sqrt(LC)) = 10000 / (2 pi) Hz for 10 mH and 1 uF; only its
    // row is read below.
    auto ac = run ({ fixturePath ("rlc_bandpass.cir"), "--ac", "1591.549430918953,100", "in", "out" });
    ASSERT_EQ (0, ac.code) << ac.err;
    std::istringstream table (ac.out);
    std::getline (table, line);
    double f = 0, re = 0, im = 0, mag = 0;
    table >> f >> re >> im >> mag;
    EXPECT_NEAR (1.0, mag, 1e-6);  // at resonance the band-pass passes everything
}

TEST (NetlistCommand, BadArgumentsAndBadDecksFail)
{
    EXPECT_EQ (2, run ({}).code);
    EXPECT_EQ (2, run ({ "/no/such/file.cir", "--op" }).code);
    EXPECT_EQ (2, run ({ fixturePath ("rlc_bandpass.cir"), "--dc", "V1", "a", "1", "0.1" }).code);
    EXPECT_EQ (2, run ({ fixturePath ("rlc_bandpass.cir"), "--ac", "-5", "in", "out" }).code);
    EXPECT_EQ (2, run ({ fixturePath ("rlc_bandpass.cir"), "--tran" }).code);
    // "nowhere" is a plain name, so it passes the argument check and fails only because the
    // circuit has no such node.
    const auto missing = run ({ fixturePath ("rlc_bandpass.cir"), "--pz", "in", "nowhere" });
    EXPECT_EQ (1, missing.code);
    EXPECT_NE (std::string::npos, missing.err.find ("nowhere")) << missing.err;
}

// Names go into simulator commands ("dc SOURCE ..."): anything but a plain name is refused before the simulator
// sees the netlist, and nothing appears in the working directory.
struct nameCase
{
    const char* name;
    std::vector<const char*> args;  // after the netlist file; "NAME" stands for the bad name
    const char* badName;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// nameCase; without it a failure would print the raw bytes of the struct.
void PrintTo (const nameCase& c, std::ostream* os)
{
    *os << c.name;
}

class netlistCommandName : public ::testing::TestWithParam<nameCase>
{
};

TEST_P (netlistCommandName, thatIsNotPlainIsAnArgumentError)
{
    juce::StringArray args { fixturePath ("tubestage01_dc.cir") };
    // The comparison goes through juce::String because comparing two char pointers would compare
    // addresses, not text.
    for (auto* a : GetParam().args)
        args.add (juce::String (a) == "NAME" ? juce::String (GetParam().badName) : juce::String (a));
    test::temporaryFolder folder;
    const auto previous = juce::File::getCurrentWorkingDirectory();
    // A redirection such as ">out.txt" is relative to the working directory, so an empty folder
    // makes any file it creates countable.
    ASSERT_TRUE (folder.path().setAsCurrentWorkingDirectory());
    const auto r = run (args);
    // Restored before the checks and before the temporary folder is destroyed, so later tests do
    // not start in a deleted directory.
    previous.setAsCurrentWorkingDirectory();
    EXPECT_EQ (2, r.code) << r.out << r.err;
    // Code 2 also covers other argument errors, so the message is needed to show that the name was
    // the reason.
    EXPECT_NE (std::string::npos, r.err.find ("not a plain element or node name")) << r.err;
    EXPECT_TRUE (r.out.empty()) << r.out;
    EXPECT_EQ (0, folder.path().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"));
}

INSTANTIATE_TEST_SUITE_P (
    simulator, netlistCommandName,
    ::testing::Values (nameCase { "dcSourceWithRedirection", { "--dc", "NAME", "-1", "0", "0.5" }, "VDCINPUT>out.txt" },
                       nameCase { "dcSourceWithAppend", { "--dc", "NAME", "-1", "0", "0.5" }, "VDCINPUT>>out.txt" },
                       nameCase { "dcSourceWithSemicolon", { "--dc", "NAME", "-1", "0", "0.5" }, "VDCINPUT;shell touch x" },
                       nameCase { "dcSourceWithBlank", { "--dc", "NAME", "-1", "0", "0.5" }, "VDCINPUT 0" },
                       nameCase { "dcSourceEmpty", { "--dc", "NAME", "-1", "0", "0.5" }, "" },
                       nameCase { "acInputWithPipe", { "--ac", "100", "NAME", "OutA" }, "dcinput|x" },
                       nameCase { "acOutputWithRedirection", { "--ac", "100", "dcinput", "NAME" }, "OutA>out.txt" },
                       nameCase { "pzInputWithBrace", { "--pz", "NAME", "OutA" }, "{dcinput}" },
                       nameCase { "pzOutputWithNewLine", { "--pz", "dcinput", "NAME" }, "OutA\nshell touch x" }),
    [] (const ::testing::TestParamInfo<nameCase>& info) { return std::string (info.param.name); });
} // namespace tubeforge
