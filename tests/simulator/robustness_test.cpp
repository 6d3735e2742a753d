// Failures are errors and never spoil later runs; memory stays flat; threads see the same results.

#include "circuits/spice/simulator/simulator.h"
#include "circuits/spice/simulator/deck.h"
#include "platform/notifier.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iostream>
#include <thread>

namespace tubeforge
{
namespace
{
// Runs small decks through the simulator calls and checks that a failed run leaves the next one
// untouched. runGood supplies a reference operating point and sameValues compares against it
// exactly, so state carried over from an earlier run shows up as a difference. The later tests
// cover deck text, the moment of alerts, the process locale, resident memory and threads. The
// divider in this deck alone would give 12 * 4.7 / 14.7, about 3.84 V at mid, so the diode
// conducts and the solution is nonlinear.
const juce::StringArray goodDeck { "good", "V1 in 0 12", "R1 in mid 10k", "R2 mid 0 4.7k", "D1 mid 0 dd",
                                   ".model dd D(is=1e-14)" };

// EXPECT, unlike ASSERT, may stand in a function that returns a value; a failed run therefore
// still returns op, and the caller has to check that it holds something.
named_value_list runGood()
{
    named_value_list op;
    EXPECT_EQ (0, spiceRunOperatingPoint (goodDeck, &op)) << spiceLastError().message;
    return op;
}

// Order and names count too, and values must be equal without tolerance. A NaN differs even from
// itself, so two runs that both gave NaN would not match.
bool sameValues (const named_value_list& a, const named_value_list& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].value != b[i].value)
            return false;
    return true;
}

// The second field of statm is the resident set in pages: 5000 pages of 4096 bytes give 20000 kB.
// Both counts start at 0, so an unreadable file yields 0.
long residentKilobytes()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (long) sysconf (_SC_PAGESIZE) / 1024;
}

struct badDeck
{
    const char* what;
    juce::StringArray lines;
    int expectedCode;
};
} // namespace

TEST (SimulatorRobustness, EveryBadDeckIsAnErrorAndTheNextGoodDeckStillRuns)
{
    const auto reference = runGood();
    ASSERT_FALSE (reference.empty());
    // The inclusion deck would be complete without its .include line, so that line alone must
    // cause the refusal. The last deck puts 1 V and 2 V across the same two nodes, which no
    // operating point can satisfy.
    const badDeck bad[] = {
        { "malformed element", { "bad", "V1 a 0 1", "R1 a", "Q9 x y" }, spiceErrorSetup },
        { "unknown model", { "bad", "V1 a 0 1", "R1 a b 1k", "D1 b 0 nosuch" }, spiceErrorSetup },
        { "unknown subcircuit", { "bad", "V1 a 0 1", "X1 a 0 nosub" }, spiceErrorSetup },
        { "unresolved braces", { "bad", "V1 a 0 1", "R1 a 0 {gm}" }, spiceErrorDeck },
        { "unresolved quoted expression", { "bad", "V1 a 0 1", "R1 a 0 'rload*2'" }, spiceErrorDeck },
        { "file inclusion", { "bad", ".include /etc/passwd", "V1 a 0 1", "R1 a 0 1k" }, spiceErrorDeck },
        { "no element", { "bad", "* nothing" }, spiceErrorDeck },
        { "ngspice gives up", { "bad", ".param q = w", "V1 a 0 1", "R1 a 0 1k" }, spiceErrorSetup },
        { "analysis without solution", { "bad", "V1 a 0 1", "V2 a 0 2" }, spiceErrorAnalysis },
    };
    for (auto& b : bad)
    {
        named_value_list op { { "stale", 1.0 } };
        EXPECT_EQ (b.expectedCode, spiceRunOperatingPoint (b.lines, &op)) << b.what;
        EXPECT_EQ (b.expectedCode, spiceLastError().code) << b.what;
        EXPECT_TRUE (spiceLastError().message.isNotEmpty()) << b.what;
        // A good run between two bad ones ties a spoilt state to the deck named in the message.
        // The check below relies on this run having reset the last error to 0.
        EXPECT_TRUE (sameValues (reference, runGood())) << "after " << b.what;
        EXPECT_EQ (0, spiceLastError().code);
    }
}

TEST (SimulatorRobustness, InlineCommentsAreNotExpressions)
{
    named_value_list op;
    // The apostrophes in "it's" and "don't" would look like the start of a quoted expression,
    // refused in the test above, if the text after ; and $ were not set aside first.
    EXPECT_EQ (0, spiceRunOperatingPoint ({ "* comments", "V1 a 0 5 ; it's the supply", "R1 a 0 1k $ don't care" }, &op))
        << spiceLastError().message;
    EXPECT_EQ (2u, op.size());
}

TEST (SimulatorRobustness, TheModelLineThatKillsNgspiceIsSanitised)
{
    // mfg and type have words as values and are dropped; the numeric parameters keep their order,
    // the space and tab before D become one space, and the closing bracket must survive the cut.
    const auto line = sanitiseModelLine (
        ".model 1N914 \tD(Is=2.52n Rs=.568 N=1.752 Cjo=4p M=.4 tt=20n Iave=200m Vpk=75 mfg=OnSemi type=silicon)");
    EXPECT_EQ (juce::String (".model 1N914 D(Is=2.52n Rs=.568 N=1.752 Cjo=4p M=.4 tt=20n Iave=200m Vpk=75)"), line);
    EXPECT_EQ (juce::String (".model D D"), sanitiseModelLine (".model D D"));
}

TEST (SimulatorRobustness, AMalformedExpressionAlertsOnlyAfterTheLockIsFree)
{
    struct lockProbe : public recordingNotifier
    {
        std::atomic<bool> lockFree { false };
        void alert (const juce::String& text, const juce::String& title) override
        {
            // Tried from a second thread because a re-entrant lock, such as juce::CriticalSection,
            // lets its own holder in again and would look free while held. The join settles the
            // result before alert returns.
            std::thread other ([this] {
                if (spiceLock().tryEnter())
                {
                    lockFree = true;
                    spiceLock().exit();
                }
            });
            other.join();
            recordingNotifier::alert (text, title);
        }
    } probe;
    // Declared after probe, so it is destroyed before the notifier it was given.
    scopedNotifier scope (probe);
    named_value_list op;
    EXPECT_EQ (spiceErrorSetup,
               spiceRunOperatingPoint ({ "bad", "V1 a 0 1", "B1 a 0 I=V(a)*(2+", "R1 a 0 1" }, &op));
    ASSERT_EQ (1u, probe.entries().size());
    EXPECT_EQ (juce::String ("Parsing Spice netlist failed. Probably syntax error."), probe.entries()[0].text);
    EXPECT_EQ (juce::String ("Tubeforge 4"), probe.entries()[0].title);
    EXPECT_TRUE (probe.lockFree);
    EXPECT_TRUE (op.empty());
}

TEST (SimulatorRobustness, NumbersInDecksIgnoreTheProcessLocale)
{
    const char* previous = std::setlocale (LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string the query returned.
    const std::string saved = previous != nullptr ? previous : "C";
    const bool german = std::setlocale (LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    // German writes 0,0015, and a parser bound to that locale would stop at the point in 4.7k and
    // read 4.
    EXPECT_EQ (juce::String ("0.0015"), formatSpiceNumber (0.0015));
    EXPECT_EQ (juce::String ("-2.5e-12"), formatSpiceNumber (-2.5e-12));
    double v = 0;
    EXPECT_TRUE (parseSpiceNumber ("4.7k", v));
    EXPECT_DOUBLE_EQ (4700.0, v);
    // The suffix meg has to be told from m, milli, which would give 0.001. In 1.6pF the p scales
    // by 1e-12 and the F is ignored.
    EXPECT_TRUE (parseSpiceNumber ("1meg", v));
    EXPECT_DOUBLE_EQ (1e6, v);
    EXPECT_TRUE (parseSpiceNumber ("1.6pF", v));
    EXPECT_DOUBLE_EQ (1.6e-12, v);
    EXPECT_FALSE (parseSpiceNumber ("OnSemi", v));
    // The locale belongs to the whole process, so later tests would inherit it. The checks above
    // use EXPECT and do not return before this line.
    std::setlocale (LC_NUMERIC, saved.c_str());
    if (! german)
        GTEST_LOG_ (INFO) << "de_DE locale not installed; checked in the C locale only";
}

TEST (SimulatorRobustness, FiveThousandRunsKeepMemoryFlat)
{
    // Warm-up, so that memory allocated once and then kept is already in the baseline.
    for (int i = 0; i < 300; ++i)
        runGood();
    const long before = residentKilobytes();
    for (int i = 0; i < 5000; ++i)
    {
        named_value_list op;
        ASSERT_EQ (0, spiceRunOperatingPoint (goodDeck, &op)) << i << ": " << spiceLastError().message;
    }
    const long grown = residentKilobytes() - before;
    RecordProperty ("rss_growth_kb", (int) grown);
    std::cout << "RSS grew by " << grown << " kB over 5000 runs\n";
    // 6144 kB over 5000 runs allows about 1.2 kB a run; a steady loss of 2 kB each would reach
    // 10000 kB and fail.
    EXPECT_LT (grown, 6 * 1024) << "RSS grew by " << grown << " kB over 5000 runs";
}

TEST (SimulatorRobustness, FourThreadsGetTheResultsOfOneThread)
{
    const juce::StringArray rlc { "rlc", "V1 in 0 0 AC 1", "L1 in a 10m", "C1 a out 1u", "R1 out 0 100" };
    auto work = [&] (int i, named_value_list& op, std::vector<std::complex<double>>& gains, pz_result& pz)
    {
        juce::StringArray deck (goodDeck);
        // Index 0 is the title, so this replaces V1: 5 V at i = 0 up to 11 V at i = 6, then again
        // from 5 V. Neighbouring runs thus have different answers, and a mix-up between threads
        // shows.
        deck.set (1, "V1 in 0 " + juce::String (5 + i % 7));
        EXPECT_EQ (0, spiceRunOperatingPoint (deck, &op));
        // 1591.5 Hz is the resonance of 10 mH with 1 uF, 1 / (2 pi * 1e-4 s).
        EXPECT_EQ (0, spiceAcGains (rlc, { 500.0 + 100 * (i % 5), 1591.5 }, "in", "out", gains));
        EXPECT_EQ (0, spiceTransferPoleZero (rlc, "in", "0", "out", "0", pz));
    };
    constexpr int runs = 200;
    struct outcome
    {
        named_value_list op;
        std::vector<std::complex<double>> gains;
        pz_result pz;
    };
    std::vector<outcome> single (runs);
    for (int i = 0; i < runs; ++i)
        work (i, single[(size_t) i].op, single[(size_t) i].gains, single[(size_t) i].pz);

    // Sized in full before the threads start: each writes only to its own row, so the results need
    // no lock and never move.
    std::vector<std::vector<outcome>> threaded (4, std::vector<outcome> (runs));
    std::vector<std::thread> threads;
    // t is captured by value because the loop goes on changing it; what is captured by reference
    // outlives the threads, which are joined below.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&, t] {
            for (int i = 0; i < runs; ++i)
            {
                auto& o = threaded[(size_t) t][(size_t) i];
                work (i, o.op, o.gains, o.pz);
            }
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < runs; ++i)
        {
            const auto& a = single[(size_t) i];
            const auto& b = threaded[(size_t) t][(size_t) i];
            ASSERT_TRUE (sameValues (a.op, b.op)) << t << "/" << i;
            ASSERT_EQ (a.gains, b.gains) << t << "/" << i;
            ASSERT_EQ (a.pz.poles, b.pz.poles) << t << "/" << i;
            ASSERT_EQ (a.pz.zeros, b.pz.zeros) << t << "/" << i;
        }
}
} // namespace tubeforge
