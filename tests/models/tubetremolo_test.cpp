// The tube tremolo: its parameters, the envelope it puts on a steady sine (rate and depth against its own transfer
// curve), a change of speed while it plays, the wrapped oscillator phase, and what its change handler passes on to
// the engine.

#include "tools/cli/offlinerunner.h"
#include "circuits/models/tubetremolo.h"
#include "circuits/registry/registerall.h"
#include "circuits/spice/netlist/valuecodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tubeforge
{
namespace
{
constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;

template <typename T>
struct tremolo
{
    explicit tremolo (const std::vector<std::pair<const char*, double>>& settings = {})
        : runner ((registerAllCircuits(), getCircuitRegistry()), "tube_tremolo", std::is_same_v<T, double>, rate)
    {
        circuit = dynamic_cast<tube_tremolo<T>*> (&runner.getCircuit());
        if (circuit == nullptr)
            return;
        for (const auto& s : settings)
            circuit->storeParameter (s.first, s.second, true);
        runNetlistUpdatePasses (*circuit, rate);
        runner.prepare();
    }

    // The module's way of changing a parameter while the circuit plays.
    void change (const char* name, const juce::var& value)
    {
        circuit->storeParameter (name, value, true);
        circuit->parameterChanged (name, value);
    }

    // The output for a sine of the given level, continuing from where the last call ended.
    std::vector<float> play (double seconds, double amplitude = 0.1, double hz = 1000.0)
    {
        const int n = (int) (seconds * rate);
        std::vector<float> x ((size_t) n);
        for (int i = 0; i < n; ++i, ++played)
            x[(size_t) i] = (float) (amplitude * std::sin (2.0 * pi * hz * (double) played / rate));
        std::vector<std::vector<float>> l, r;
        runner.process (x.data(), x.data(), n, l, r);
        return l[0];
    }

    offlineRunner runner;
    tube_tremolo<T>* circuit = nullptr;
    long long played = 0;
};

// The peak level of each whole millisecond (48 samples: 48 periods of 1 kHz).
std::vector<double> envelope (const std::vector<float>& y)
{
    std::vector<double> e;
    for (size_t i = 0; i + 48 <= y.size(); i += 48)
    {
        double sum = 0.0;
        for (size_t k = i; k < i + 48; ++k)
            sum += (double) y[k] * y[k];
        e.push_back (std::sqrt (2.0 * sum / 48.0));
    }
    return e;
}

// The envelope's rate in Hz: upward crossings of its mean, first to last.
double envelopeRate (const std::vector<double>& e)
{
    double mean = 0.0;
    for (double v : e)
        mean += v / (double) e.size();
    std::vector<double> crossings;
    for (size_t i = 1; i < e.size(); ++i)
        if (e[i - 1] < mean && e[i] >= mean)
            crossings.push_back ((double) (i - 1) + (mean - e[i - 1]) / (e[i] - e[i - 1]));
    if (crossings.size() < 2)
        return 0.0;
    return 1000.0 * (double) (crossings.size() - 1) / (crossings.back() - crossings.front());
}

// The slope of the tremolo's transfer curve at a bias (the gain a small signal sees there).
template <typename T>
double slopeAt (const tube_tremolo<T>& c, double bias)
{
    const auto& table = c.modelA.transferA;
    const double h = 0.01;
    return (double) (table.value ((T) (bias + h)) - table.value ((T) (bias - h))) / (2.0 * h);
}
} // namespace

TEST (TubeTremolo, DeclaresItsSixParametersFirstThenItsComponents)
{
    tremolo<double> t;
    ASSERT_NE (nullptr, t.circuit);
    const auto tree = t.circuit->parameterTree;
    ASSERT_GE (tree.getNumProperties(), 11);
    const char* const order[] = { "tremolo_hz", "tremolo_noisereduction", "tremolo_fixed_offset", "tremolo_sine_amplitude",
                                  "tremolo_pregain", "tremolo_highpass", "VHT2", "R4", "R3", "META_OUTZ_RInA", "V1" };
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ (juce::String (order[i]), tree.getPropertyName (i).toString()) << i;
    EXPECT_DOUBLE_EQ (3.0, (double) t.circuit->getParameter ("tremolo_hz"));
    EXPECT_EQ (1, (int) t.circuit->getParameter ("tremolo_noisereduction"));
    EXPECT_DOUBLE_EQ (-100.0, (double) t.circuit->getParameter ("tremolo_fixed_offset"));
    EXPECT_DOUBLE_EQ (10.0, (double) t.circuit->getParameter ("tremolo_sine_amplitude"));
    EXPECT_EQ (juce::String ("12AX7A_KR"), t.circuit->getParameter ("V1").toString());
    EXPECT_TRUE (t.circuit->usesSourceImpedance);
}

// At its defaults and at other settings, in both precisions: the envelope of a steady 1 kHz sine rises and falls at
// the set rate, between the gains that the stage's curve has at the two ends of the bias swing.
TEST (TubeTremolo, ModulatesASteadySineAtItsRateAndDepth)
{
    struct setting
    {
        double hz, offset, amplitude;
    };
    for (const setting s : { setting { 3.0, -100.0, 10.0 }, setting { 6.5, -60.0, 30.0 }, setting { 1.5, -100.0, 10.0 } })
    {
        tremolo<double> t ({ { "tremolo_hz", s.hz }, { "tremolo_fixed_offset", s.offset }, { "tremolo_sine_amplitude", s.amplitude } });
        ASSERT_NE (nullptr, t.circuit);
        const auto y = t.play (2.0);
        for (float v : y)
            ASSERT_TRUE (std::isfinite (v));
        const auto e = envelope (y);
        const double measured = envelopeRate (e);
        const double most = *std::max_element (e.begin(), e.end()), least = *std::min_element (e.begin(), e.end());
        const double top = 0.1 * std::max (slopeAt (*t.circuit, s.offset + s.amplitude), slopeAt (*t.circuit, s.offset - s.amplitude));
        const double bottom = 0.1 * std::min (slopeAt (*t.circuit, s.offset + s.amplitude), slopeAt (*t.circuit, s.offset - s.amplitude));
        std::printf ("%.1f Hz, offset %.0f, swing %.0f: envelope at %.3f Hz from %.4f to %.4f (curve: %.4f to %.4f)\n", s.hz,
                     s.offset, s.amplitude, measured, least, most, bottom, top);
        EXPECT_NEAR (s.hz, measured, 0.01 * s.hz);
        EXPECT_NEAR (top, most, 0.05 * top);
        EXPECT_NEAR (bottom, least, 0.05 * top);
        // At the defaults audible: the level swings by more than 3 dB and never falls silent.
        if (s.offset == -100.0 && s.amplitude == 10.0)
        {
            EXPECT_GT (most / least, 1.41);
            EXPECT_GT (least, 0.01);
        }
    }
    // The float instance plays the same envelope.
    tremolo<float> f;
    tremolo<double> d;
    const auto ef = envelope (f.play (1.0)), ed = envelope (d.play (1.0));
    for (size_t i = 0; i < ed.size(); ++i)
        ASSERT_NEAR (ed[i], ef[i], 1e-3 * ed[i]) << i;
    // No swing, no tremolo.
    tremolo<double> still ({ { "tremolo_sine_amplitude", 0.0 } });
    const auto es = envelope (still.play (1.0));
    EXPECT_LT (*std::max_element (es.begin(), es.end()) / *std::min_element (es.begin(), es.end()), 1.001);
}

// A new speed while the tremolo plays: the envelope goes on from where it was (no step in the output beyond what the
// sine itself makes from sample to sample) and then moves at the new rate.
TEST (TubeTremolo, ChangingTheSpeedChangesTheRateWithoutAClick)
{
    for (double next : { 7.0, 1.0 })
    {
        tremolo<double> t;
        const auto before = t.play (1.1);
        t.change ("tremolo_hz", next);
        const auto after = t.play (2.0);
        std::vector<float> y (before);
        y.insert (y.end(), after.begin(), after.end());
        double steadiest = 0.0;
        for (size_t i = 1; i < before.size(); ++i)
            steadiest = std::max (steadiest, (double) std::abs (before[i] - before[i - 1]));
        for (size_t i = before.size() - 48; i < before.size() + 480; ++i)
            ASSERT_LE (std::abs (y[i] - y[i - 1]), 1.05 * steadiest) << "at sample " << i;
        const double measured = envelopeRate (envelope (after));
        std::printf ("3 Hz -> %.0f Hz: envelope at %.3f Hz after the change\n", next, measured);
        EXPECT_NEAR (next, measured, 0.02 * next);
    }
}

// The oscillator's phase stays within one turn however long it runs, and is the running sum of its steps there.
TEST (TubeTremolo, PhaseStaysWrappedWithinOneTurn)
{
    tremolo<double> t ({ { "tremolo_hz", 17.3 } });
    const int n = (int) (3.7 * rate);
    t.play (3.7);
    const double step = 2.0 * pi * 17.3 / rate;
    EXPECT_DOUBLE_EQ (step, t.circuit->m_fPhaseStep);
    EXPECT_GE (t.circuit->m_fPhase, 0.0);
    EXPECT_LT (t.circuit->m_fPhase, 2.0 * pi);
    EXPECT_NEAR (std::fmod (step * n, 2.0 * pi), t.circuit->m_fPhase, 1e-9);
    t.change ("tremolo_hz", -5.0);
    t.play (1.3);
    EXPECT_GE (t.circuit->m_fPhase, 0.0);
    EXPECT_LT (t.circuit->m_fPhase, 2.0 * pi);
    // The first sample after a rebuild uses the phase 0: the bias is the fixed offset.
    t.runner.prepare();
    EXPECT_EQ (0.0, t.circuit->m_fPhase);
}

TEST (TubeTremolo, PregainIsLimitedAndTheOutputScaledBack)
{
    tremolo<double> t;
    t.change ("tremolo_pregain", 0.0005);
    EXPECT_DOUBLE_EQ (0.001, t.circuit->m_fPregain);
    EXPECT_DOUBLE_EQ (1000.0, t.circuit->m_fOutputGain);
    t.change ("tremolo_pregain", 5000.0);
    EXPECT_DOUBLE_EQ (1000.0, t.circuit->m_fPregain);
    EXPECT_DOUBLE_EQ (0.001, t.circuit->m_fOutputGain);
    // Without noise reduction a high-pass takes most of the oscillator's share away (the rest is a low thump, as
    // designed); the output stays finite and within the curve's range, and 10 s on silence bring it back to rest.
    tremolo<double> h ({ { "tremolo_noisereduction", 0.0 } });
    EXPECT_FALSE (h.circuit->m_bNoiseReduction);
    for (float v : h.play (2.0))
        ASSERT_TRUE (std::isfinite (v) && std::abs (v) < 300.0f);
    h.change ("tremolo_sine_amplitude", 0.0);
    const auto rest = h.play (10.0, 0.0);
    EXPECT_LT (std::abs (rest.back()), 1e-3f);
    // A silent or broken input gives a finite output.
    tremolo<float> s;
    s.runner.prepare();
    const float bad[] = { 0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f };
    std::vector<std::vector<float>> l, r;
    s.runner.process (bad, bad, 4, l, r);
    for (float v : l[0])
        EXPECT_TRUE (std::isfinite (v));
    EXPECT_NEAR (0.0f, l[0][0], 1e-4f);
}

// Names that are not the tremolo's own go on to the engine's handler: an output-impedance notice runs its pole-zero
// pass, and a component value or model that the stage's curve depends on builds the curve again.
TEST (TubeTremolo, PassesOtherNamesOnToTheEngine)
{
    tremolo<double> t;
    auto& m = t.circuit->modelA;
    EXPECT_FALSE (m.pathInstalled[(size_t) pathFilterInA_OutA]);  // its rebuild runs no pole-zero pass
    t.change ("<meta>", "outz");
    EXPECT_TRUE (m.pathInstalled[(size_t) pathFilterInA_OutA]);

    auto levelNow = [&t] {
        const auto e = envelope (t.play (0.4));
        return *std::max_element (e.begin(), e.end());
    };
    const double nominal = levelNow();
    const std::pair<const char*, juce::var> changes[] = {
        { "R4", (juce::int64) encodeResistorCode (220000.0, 0) },
        { "R3", (juce::int64) encodeResistorCode (1500.0, 0) },
        { "VHT2", 200.0 },
        { "V1", "12AU7A_SJ" },
    };
    double last = nominal;
    for (const auto& c : changes)
    {
        const auto knots = m.transferA.knotCount;
        const auto first = m.transferA.segments[knots / 2].a;
        t.change (c.first, c.second);
        const double now = levelNow();
        std::printf ("after %s: level %.4f (before %.4f)\n", c.first, now, last);
        EXPECT_TRUE (m.transferA.knotCount != knots || m.transferA.segments[knots / 2].a != first) << c.first;
        EXPECT_GT (std::abs (now - last), 0.01 * last) << c.first;
        last = now;
    }
}
} // namespace tubeforge
