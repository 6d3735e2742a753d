// tubecircuit_standard_01 as the kernels run it, against the simulator on the stage's own deck: small-signal gains
// against an AC analysis, harmonics of a hard-driven 1 kHz sine against a transient analysis, and a bounded,
// finite output at any input level.

#include "circuits/digital/offlinerunner.h"
#include "circuits/models/tubestage.h"
#include "circuits/spice/simulator/simulator.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

namespace tubeforge
{
namespace
{
constexpr double rate = 48000.0;

struct stage01
{
    explicit stage01 (const char* name = "tubecircuit_standard_01", const juce::StringArray& settings = {})
        : runner ((registerAllCircuits(), getCircuitRegistry()), name, true, rate)
    {
        if (! runner.isValid())
            return;
        juce::String error;
        for (const auto& s : settings)
            runner.setParameter (s.upToFirstOccurrenceOf ("=", false, false), s.fromFirstOccurrenceOf ("=", false, false), error);
        runNetlistUpdatePasses (runner.getCircuit(), rate);
        runner.prepare();
        circuit = dynamic_cast<spicecircuit<double>*> (&runner.getCircuit());
    }

    // The stage's full deck (the large-signal tube model, every capacitor) as the simulator's AC and transient
    // analyses take it.
    juce::StringArray fullDeck()
    {
        circuit->buildDeck (circuit->modelA, deckOutputImpedance | deckAc, 0, 1.0);
        return circuit->modelA.outputImpedanceDeck.lines;
    }

    std::vector<float> run (const std::vector<float>& x)
    {
        std::vector<std::vector<float>> l, r;
        runner.process (x.data(), x.data(), (int) x.size(), l, r);
        return l[0];
    }

    offlineRunner runner;
    spicecircuit<double>* circuit = nullptr;
};

std::vector<float> sine (double hz, double amplitude, int length)
{
    std::vector<float> x ((size_t) length);
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate));
    return x;
}

// Magnitudes of harmonics 1..count of a 1 kHz signal over its last `window` samples (a whole number of periods).
std::vector<double> harmonics (const std::vector<double>& y, int window, int count)
{
    std::vector<double> out;
    const size_t start = y.size() - (size_t) window;
    for (int h = 1; h <= count; ++h)
    {
        std::complex<double> s;
        for (int i = 0; i < window; ++i)
            s += y[start + (size_t) i] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * 1000.0 * h * i / rate);
        out.push_back (2.0 * std::abs (s) / window);
    }
    return out;
}

double db (double v) { return 20.0 * std::log10 (std::max (v, 1e-30)); }

// The transient analysis of the deck with VA a sine; V(OutA) resampled at the kernel's rate.
bool transient (const juce::StringArray& deck, double amplitude, double seconds, std::vector<double>& out, juce::String& error)
{
    const juce::File ngspice ("/usr/bin/ngspice");
    if (! ngspice.existsAsFile())
    {
        error = "no ngspice program";
        return false;
    }
    test::temporaryFolder folder;
    const auto data = folder.file ("out.txt");
    juce::StringArray lines;
    for (const auto& l : deck)
    {
        if (l.startsWithIgnoreCase (".ac") || l.startsWithIgnoreCase (".end"))
            continue;
        if (l.startsWithIgnoreCase ("VA "))
            lines.add ("VA InA 0 SIN(0 " + juce::String (amplitude, 9) + " 1000)");
        else
            lines.add (l);
    }
    lines.add (".options reltol=1e-5");
    lines.add (".tran " + juce::String (1.0 / rate, 12) + " " + juce::String (seconds, 6) + " 0 " + juce::String (0.25 / rate, 12));
    lines.add (".control");
    lines.add ("run");
    lines.add ("linearize v(outa)");
    lines.add ("wrdata " + data.getFullPathName() + " v(outa)");
    lines.add (".endc");
    lines.add (".end");
    const auto file = folder.file ("deck.cir");
    file.replaceWithText (lines.joinIntoString ("\n") + "\n");
    juce::ChildProcess p;
    if (! p.start (juce::StringArray { ngspice.getFullPathName(), "-b", file.getFullPathName() }))
    {
        error = "ngspice did not start";
        return false;
    }
    const auto log = p.readAllProcessOutput();
    p.waitForProcessToFinish (60000);
    juce::StringArray rows;
    rows.addLines (data.loadFileAsString());
    out.clear();
    for (const auto& r : rows)
    {
        auto t = juce::StringArray::fromTokens (r.trim(), " \t", "");
        t.removeEmptyStrings();
        if (t.size() >= 2)
            out.push_back (t[1].getDoubleValue());
    }
    if (out.size() < 100)
    {
        error = "no transient result:\n" + log;
        return false;
    }
    return true;
}
} // namespace

TEST (TubeStage01, SmallSignalGainsMatchTheSimulatorsAcAnalysis)
{
    stage01 s;
    ASSERT_NE (nullptr, s.circuit);
    const std::vector<double> frequencies { 100.0, 1000.0, 5000.0 };
    std::vector<std::complex<double>> reference;
    ASSERT_EQ (0, spiceAcGains (s.fullDeck(), frequencies, "InA", "OutA", reference)) << spiceLastError().message;
    ASSERT_EQ (3u, reference.size());
    for (size_t i = 0; i < frequencies.size(); ++i)
    {
        const auto r = s.runner.measure (frequencies[i], 1e-3);
        const double expected = db (std::abs (reference[i]));
        std::printf ("%.0f Hz: kernel %.3f dB, simulator %.3f dB\n", frequencies[i], r.gainDb, expected);
        EXPECT_NEAR (expected, r.gainDb, 0.5) << frequencies[i] << " Hz";
        EXPECT_GT (expected, 20.0);  // a 12AX7 stage with its cathode bypassed
    }
}

TEST (StandardTubeStages, EveryStageMatchesTheSimulatorsAcAnalysis)
{
    const std::vector<double> frequencies { 100.0, 1000.0, 5000.0 };
    for (int n = 1; n <= 8; ++n)
    {
        const auto name = juce::String::formatted ("tubecircuit_standard_%02d", n);
        stage01 s (name.toRawUTF8());
        ASSERT_NE (nullptr, s.circuit) << name;
        std::vector<std::complex<double>> reference;
        ASSERT_EQ (0, spiceAcGains (s.fullDeck(), frequencies, "InA", "OutA", reference)) << spiceLastError().message;
        for (size_t i = 0; i < frequencies.size(); ++i)
            EXPECT_NEAR (db (std::abs (reference[i])), s.runner.measure (frequencies[i], 1e-3).gainDb, 0.5)
                << name << " at " << frequencies[i] << " Hz";
    }
}

TEST (StandardTubeStages, GainPotSetsTheGain)
{
    auto gainAt = [] (const char* position) {
        stage01 s ("tubecircuit_standard_06", { juce::String ("POSITION_RPOT_GAIN=") + position });
        return s.runner.measure (1000.0, 1e-3).gainDb;
    };
    const double low = gainAt ("0.2"), middle = gainAt ("0.5"), full = gainAt ("1.0");
    EXPECT_LT (low, middle - 3.0);
    EXPECT_LT (middle, full - 1.0);
}

TEST (TubeStage01, HardDrivenHarmonicsFollowTheSimulatorsTransient)
{
    stage01 s;
    ASSERT_NE (nullptr, s.circuit);
    const double amplitude = 2.0;  // well past the grid bias: the stage clips on both half-waves
    const int length = (int) (0.1 * rate);
    const int window = (int) (0.02 * rate);
    std::vector<double> reference;
    juce::String error;
    if (! transient (s.fullDeck(), amplitude, 0.1, reference, error))
        FAIL() << error;
    const auto y = s.run (sine (1000.0, amplitude, length));
    const std::vector<double> kernel (y.begin(), y.end());
    const auto hk = harmonics (kernel, window, 5);
    const auto hs = harmonics (reference, window, 5);
    for (int h = 0; h < 5; ++h)
        std::printf ("H%d: kernel %.2f dB, simulator %.2f dB\n", h + 1, db (hk[(size_t) h]), db (hs[(size_t) h]));
    // The kernel is a linear path into a static transfer curve taken at DC, where the cathode resistor is not
    // bypassed and no grid stopper acts; at 1 kHz the simulator's stage has its cathode bypassed and its grid
    // current limited. The fundamental stays within 1 dB; the second and third harmonics (the stage's audible
    // character, 26 and 42 dB below the fundamental here) within 6 dB, a factor of two in amplitude; the fourth
    // within 3 dB.
    EXPECT_NEAR (db (hs[0]), db (hk[0]), 1.0);
    EXPECT_NEAR (db (hs[3]), db (hk[3]), 3.0);
    EXPECT_GT (hk[1], hk[2]);
    EXPECT_GT (hs[1], hs[2]);
    EXPECT_NEAR (db (hs[1]), db (hk[1]), 6.0);
    EXPECT_NEAR (db (hs[2]), db (hk[2]), 6.0);
}

TEST (TubeStage01, OutputStaysBoundedAndFiniteAtAnyLevel)
{
    stage01 s;
    ASSERT_NE (nullptr, s.circuit);
    const float levels[] = { 0.0f, 1e-9f, 1e-3f, 1.0f, 10.0f, 1e3f, 1e6f, 1e30f, std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN() };
    for (float level : levels)
    {
        std::vector<float> x ((size_t) 4800);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = std::isfinite (level) && std::abs (level) < 1e20f ? (float) (level * std::sin (0.13 * (double) i))
                                                                     : (i % 7 == 3 ? level : 0.1f);
        const auto y = s.run (x);
        for (float v : y)
        {
            ASSERT_TRUE (std::isfinite (v)) << level;
            ASSERT_LT (std::abs (v), 300.0f) << level;  // never beyond the supply
        }
        EXPECT_TRUE (std::isfinite (s.run (sine (1000.0, 0.1, 480)).back()));
    }
}
} // namespace tubeforge
