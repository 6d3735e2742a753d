#pragma once
// A whole amplifier as a user hears it beside the transient of its whole deck (tubeforge-cli module-deck), both read
// at the module's output: the signals (sines, a plucked DI phrase), both sides' outputs and the measures the output
// tables take of them (a tone's level, H2 and H3; the error-to-signal of a tone's harmonics or of a phrase after the
// best delay). The engine's input gain at its default pickup level (0.5) is in both: the deck is driven by half the
// signal.
#include "hosts/plugin/processor.h"
#include "platform/datafolder.h"
#include "storage/catalogue.h"
#include "tests/engine/clitool.h"
#include "tests/engine/datafolderuse.h"
#include "tests/engine/decktransient.h"
#include "tests/engine/phraseerror.h"
#include "tests/support/testsupport.h"

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace tubeforge::test::outputdeck
{
constexpr double rate = 48000.0;
inline constexpr double tones[] = { 110.0, 440.0, 1760.0 };
inline constexpr double levels[] = { -30.0, -20.0, -12.0 };
// The engine's input gain at the default pickup level (0.3535).
constexpr double inputGain = 0.5;
// A sine plays 0.2 s; the last 0.1 s (whole periods of every tone) is read.
constexpr int settle = 4800, window = 4800;

inline const double pi = juce::MathConstants<double>::pi;

// The amplitude of the k-th harmonic of hz over the last `over` samples (the read window unless told), without their
// mean.
inline std::complex<double> bin (const std::vector<double>& y, double hz, int k, int over = window)
{
    const size_t start = y.size() - (size_t) over;
    double mean = 0.0;
    for (int i = 0; i < over; ++i)
        mean += y[start + (size_t) i] / over;
    std::complex<double> sum;
    for (int i = 0; i < over; ++i)
        sum += (y[start + (size_t) i] - mean) * std::polar (1.0, -2.0 * pi * k * hz * i / rate);
    return 2.0 * sum / (double) over;
}

struct tone
{
    double level = 0, h2 = 0, h3 = 0;
};

// How a measure reads the k-th harmonic of hz over the last `over` samples (bin above unless told).
using harmonicReader = std::complex<double> (*) (const std::vector<double>& y, double hz, int k, int over);

inline tone toneOf (const std::vector<double>& y, double hz, harmonicReader read = bin)
{
    const double a1 = std::abs (read (y, hz, 1, window));
    return { 20.0 * std::log10 (a1 + 1e-30), 20.0 * std::log10 (std::abs (read (y, hz, 2, window)) / a1 + 1e-30),
             20.0 * std::log10 (std::abs (read (y, hz, 3, window)) / a1 + 1e-30) };
}

// Error over signal energy (dB) of the tone's harmonics up to 20 kHz, the module's signal moved earlier by the delay
// that lines up the fundamentals (a constant latency is not heard); `delay` gets it in samples.
inline double toneErrorToSignal (const std::vector<double>& module, const std::vector<double>& deck, double hz, double& delay,
                                 harmonicReader read = bin)
{
    const double phi = std::arg (read (module, hz, 1, window) / read (deck, hz, 1, window));
    delay = -phi / (2.0 * pi) * rate / hz;
    double e = 0.0, p = 0.0;
    for (int k = 1; k * hz <= 20000.0; ++k)
    {
        const auto d = read (deck, hz, k, window), m = read (module, hz, k, window) * std::polar (1.0, -k * phi);
        e += std::norm (m - d);
        p += std::norm (d);
    }
    return 10.0 * std::log10 (e / p + 1e-30);
}

// A DI phrase: three plucked notes (E2, A2, D3, 100 ms apart, each eight harmonics falling 1/k and dying faster the
// higher they are), peaking at the amplitude.
inline std::vector<double> diPhraseAtPeak (double amplitude)
{
    const double notes[] = { 82.41, 110.0, 146.83 };
    std::vector<double> x ((size_t) (0.3 * rate));
    for (int n = 0; n < 3; ++n)
        for (size_t i = (size_t) (0.1 * n * rate); i < x.size(); ++i)
        {
            const double t = (double) i / rate - 0.1 * n;
            for (int k = 1; k <= 8; ++k)
                x[i] += std::sin (2.0 * pi * k * notes[n] * t) / k * std::exp (-t / 0.2 - k * t / 0.1) * std::min (1.0, t / 0.002);
        }
    double peak = 0.0;
    for (double v : x)
        peak = std::max (peak, std::abs (v));
    for (auto& v : x)
        v *= amplitude / peak;
    return x;
}

// The DI phrase peaking at the level (dBFS).
inline std::vector<double> diPhrase (double levelDb) { return diPhraseAtPeak (std::pow (10.0, levelDb / 20.0)); }

inline std::vector<double> sine (double levelDb, double hz)
{
    std::vector<double> x ((size_t) (settle + window));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::pow (10.0, levelDb / 20.0) * std::sin (2.0 * pi * hz * (double) i / rate);
    return x;
}

inline double phraseErrorToSignal (const std::vector<double>& module, const std::vector<double>& deck, double& delay)
{
    return test::phraseErrorToSignal (module, deck, rate, delay);
}

// The module's output in the transient of its whole deck driven by the signal (as the engine's input hands it on),
// sampled at 48 kHz, the module's parameters set as `parameters` says ("PARAM=VALUE" each); empty with a message on
// failure.
inline std::vector<double> deckOutput (const char* module, const char* node, const std::vector<double>& signal, juce::String& error,
                                       const juce::StringArray& parameters = {})
{
    test::temporaryFolder folder;
    std::vector<double> input (signal.size());
    for (size_t i = 0; i < signal.size(); ++i)
        input[i] = inputGain * signal[i];
    juce::StringArray further;
    if (node != nullptr)
        further.addArray ({ "--output", node });
    for (const auto& parameter : parameters)
        further.addArray ({ "--set", parameter });
    const auto lines = test::moduleDeckOn (module, input, folder, error, further);
    if (lines.isEmpty())
        return {};
    // The deck's last comment names the module's output.
    const auto said = lines[lines.size() - 2];
    const auto probe = said.fromFirstOccurrenceOf ("output: ", false, false).trim();
    if (! probe.startsWith ("v("))
        return error = "the deck names no output: " + said, std::vector<double>();
    juce::String log;
    auto y = test::transientOfDeck (lines, probe, folder, log);
    if (y.size() < signal.size() || log.containsIgnoreCase ("timestep too small"))
        error = "no whole transient:\n" + log.getLastCharacters (3000);
    y.resize (std::min (y.size(), signal.size()));
    return y;
}

// A factory module alone in the engine at 48 kHz, one sample a block, at the default pickup level (the processor
// kept in `processor`); nullptr when the catalogue has no such module.
inline jcModule* moduleAlone (std::unique_ptr<jAudioProcessor>& processor, const char* name)
{
    test::useDataFolder (dataFolderLocation::factory());
    processor.reset (createPluginFilter());
    processor->prepareToPlay (rate, 1);
    processor->getEngine()->paramToCore ("pickup_rms", 0.3535, true, true);
    return processor->getEngine()->insertModule (nullptr, getModuleUuidByName (name), 0, 0, {}, {}, -1, false);
}

// Plays the signal through the processor one sample a block (the same sample on both channels), calling `afterEach`
// after each.
template <typename F>
void playEachSample (jAudioProcessor& processor, const std::vector<double>& signal, F&& afterEach)
{
    juce::AudioBuffer<float> buffer (2, 1);
    juce::MidiBuffer midi;
    for (double x : signal)
    {
        buffer.setSample (0, 0, (float) x);
        buffer.setSample (1, 0, (float) x);
        processor.processBlock (buffer, midi);
        afterEach();
    }
}

// The circuit and output pin that drive a node of a module's network (the last one that does), or no circuit when none
// does; the module's own output is not a driver.
inline std::pair<II_circuit*, int> driverOf (jcModule& module, const juce::String& node)
{
    std::pair<II_circuit*, int> found { nullptr, 0 };
    for (auto* source : module.getCircuits())
        for (int k = 0; k < jcCircuitCommon::numPins; ++k)
            if (source->getTypeName() != "moduleoutput" && node.isNotEmpty() && source->getOutputPinNode (k) == node)
                found = { source, k };
    return found;
}

// The module's output (or the network's node) as it plays in the engine at 48 kHz at the default pickup level, one
// sample a block, from rest; `speaker`, when given, is the speaker its power stage plays into (its
// "SpeakerImpedanceGen2" text); each of `settings` (a component's name and value) is given to every circuit of the
// module that has that component, before it plays (an error when none has it); the module's own parameters are set
// as `parameters` says ("PARAM=VALUE" each, as a preset sets them).
inline std::vector<double> playedOutput (const char* name, const char* node, const char* speaker, const std::vector<double>& signal,
                                         juce::String& error, const std::vector<std::pair<juce::String, double>>& settings = {},
                                         const juce::StringArray& parameters = {})
{
    std::unique_ptr<jAudioProcessor> processor;
    auto* module = moduleAlone (processor, name);
    if (module == nullptr)
        return error = juce::String ("no module ") + name, std::vector<double>();
    for (const auto& parameter : parameters)
        module->paramToCore (parameter.upToFirstOccurrenceOf ("=", false, false),
                             parameter.fromFirstOccurrenceOf ("=", false, false).getDoubleValue());
    processor->getEngine()->getParamThread().deliverQueued();
    for (const auto& [component, value] : settings)
    {
        int given = 0;
        for (auto* circuit : module->getCircuits())
            if (circuit->getParameter (component).isDouble())
                circuit->setParameter (component, value, false), ++given;
        if (given == 0)
            return error = "no circuit of " + juce::String (name) + " has " + component, std::vector<double>();
    }
    if (! settings.empty())
        module->reinitialise (1, true, true, false);
    // The speaker the power stage plays into, told to it directly (a profiler answers one sent round the module with
    // its own).
    if (speaker != nullptr)
        for (auto* circuit : module->getCircuits())
            if (circuit->isNetlistCircuit() && circuit->getTypeName().containsIgnoreCase ("powerstage"))
                circuit->parameterChanged ("SpeakerImpedanceGen2", juce::String (speaker));
    juce::String read = node != nullptr ? juce::String (node) : juce::String();
    for (auto* circuit : module->getCircuits())
        if (node == nullptr && circuit->getTypeName() == "moduleoutput")
            read = circuit->getInputPinNode (0);
    const auto [last, pin] = driverOf (*module, read);
    if (last == nullptr)
        return error = juce::String ("nothing drives ") + (node != nullptr ? node : "the output") + " of " + name, std::vector<double>();
    std::vector<double> y;
    playEachSample (*processor, signal, [&] { y.push_back (last->getOutputPin (pin)->value.left); });
    return y;
}
// Runs job (i) for every i below count on worker threads (three, or TUBEFORGE_JOBS), each taking the next i there is,
// and `alongside` on the calling thread meanwhile; returns when all are done (the decks run in the workers, each a
// process of its own, the renders alongside).
inline void onWorkers (size_t count, const std::function<void (size_t)>& job, const std::function<void()>& alongside)
{
    const char* jobsText = std::getenv ("TUBEFORGE_JOBS");
    const int jobs = std::max (1, jobsText != nullptr ? std::atoi (jobsText) : 3);
    std::atomic<size_t> next { 0 };
    std::vector<std::thread> workers;
    for (int j = 0; j < jobs; ++j)
        workers.emplace_back ([&] {
            for (size_t i; (i = next++) < count;)
                job (i);
        });
    alongside();
    for (auto& w : workers)
        w.join();
}
} // namespace tubeforge::test::outputdeck
