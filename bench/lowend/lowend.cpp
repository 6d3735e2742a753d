// tubeforge-lowend: where a whole amplifier's render and its deck part at low frequencies. Plays sines (40, 60, 80,
// 110, 160, 220 and 1760 Hz, or the frequencies given) at a level through the amplifier and through the transient of
// its whole deck (as the whole-amplifier output table does), and prints at each node named (the module's output when
// none) the render's level less the deck's (dB) and its phase less the deck's (degrees) at each frequency.
//
//     tubeforge-lowend AMPLIFIER [--level DBFS] [--hz F1,F2,...] [--output NODE] [--speaker TEXT] [--set COMPONENT=VALUE ...] [NODE ...]
//
// --output NODE is handed to module-deck, for an amplifier whose output comes from a digital part its deck leaves out;
// --speaker TEXT is the speaker its power stage plays into in the render (its "SpeakerImpedanceGen2" text); --set gives
// a component's value to every circuit of the render's module that has it (META_HOLDSPAIRCATHODE=1).

#include "tests/engine/outputcomparison.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace
{
using namespace tubeforge;
using namespace tubeforge::test::outputdeck;

// Each node's samples as the module plays the signal in the engine, from rest.
std::vector<std::vector<double>> playedNodes (const char* name, const juce::StringArray& nodes, const juce::String& speaker,
                                              const std::vector<std::pair<juce::String, double>>& settings,
                                              const std::vector<double>& signal, juce::String& error)
{
    std::unique_ptr<jAudioProcessor> processor;
    auto* module = moduleAlone (processor, name);
    if (module == nullptr)
        return error = juce::String ("no module ") + name, std::vector<std::vector<double>>();
    if (speaker.isNotEmpty())
        for (auto* circuit : module->getCircuits())
            if (circuit->isNetlistCircuit() && circuit->getTypeName().containsIgnoreCase ("powerstage"))
                circuit->parameterChanged ("SpeakerImpedanceGen2", speaker);
    for (const auto& [component, value] : settings)
        for (auto* circuit : module->getCircuits())
            if (circuit->getParameter (component).isDouble())
                circuit->setParameter (component, value, false);
    if (! settings.empty())
        module->reinitialise (1, true, true, false);
    std::vector<std::pair<II_circuit*, int>> sources;
    for (const auto& node : nodes)
    {
        const auto driver = driverOf (*module, node);
        if (driver.first == nullptr)
            return error = "nothing drives " + node, std::vector<std::vector<double>>();
        sources.push_back (driver);
    }
    std::vector<std::vector<double>> y (sources.size());
    playEachSample (*processor, signal, [&] {
        for (size_t n = 0; n < sources.size(); ++n)
            y[n].push_back (sources[n].first->getOutputPin (sources[n].second)->value.left);
    });
    return y;
}

juce::String outputNode (const char* name)
{
    std::unique_ptr<jAudioProcessor> processor;
    auto* module = moduleAlone (processor, name);
    if (module != nullptr)
        for (auto* circuit : module->getCircuits())
            if (circuit->getTypeName() == "moduleoutput")
                return circuit->getInputPinNode (0);
    return {};
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc < 2)
    {
        std::cerr << "usage: tubeforge-lowend AMPLIFIER [--level DBFS] [--hz F1,F2,...] [--output NODE] [--speaker TEXT] [--set COMPONENT=VALUE ...] [NODE ...]\n";
        return 2;
    }
    const juce::String amplifier (argv[1]);
    double level = -30.0;
    std::vector<double> hz { 40, 60, 80, 110, 160, 220, 1760 };
    juce::StringArray nodes, deckArguments;
    juce::String speaker;
    std::vector<std::pair<juce::String, double>> settings;
    for (int i = 2; i < argc; ++i)
    {
        const juce::String a (argv[i]);
        if (a == "--level" && i + 1 < argc)
            level = juce::String (argv[++i]).getDoubleValue();
        else if (a == "--hz" && i + 1 < argc)
        {
            hz.clear();
            for (const auto& f : juce::StringArray::fromTokens (argv[++i], ",", ""))
                hz.push_back (f.getDoubleValue());
        }
        else if (a == "--set" && i + 1 < argc)
        {
            const juce::String setting (argv[++i]);
            settings.emplace_back (setting.upToFirstOccurrenceOf ("=", false, false), setting.fromFirstOccurrenceOf ("=", false, false).getDoubleValue());
        }
        else if (a == "--speaker" && i + 1 < argc)
            speaker = argv[++i];
        else if (a == "--output" && i + 1 < argc)
            deckArguments.addArray ({ "--output", argv[++i] });
        else
            nodes.add (a);
    }
    test::useDataFolder (dataFolderLocation::factory());
    if (nodes.isEmpty())
        nodes.add (outputNode (amplifier.toRawUTF8()));
    juce::StringArray probes;
    for (const auto& n : nodes)
        probes.add ("v(n_" + n + ")");

    struct cell
    {
        double hz;
        std::vector<double> signal;
        std::vector<std::vector<double>> deck, played;
        juce::String error;
    };
    std::vector<cell> cells;
    for (double f : hz)
        cells.push_back ({ f, sine (level, f), {}, {}, {} });
    onWorkers (
        cells.size(),
        [&] (size_t i) {
            auto& c = cells[i];
            test::temporaryFolder folder;
            std::vector<double> input (c.signal.size());
            for (size_t k = 0; k < input.size(); ++k)
                input[k] = inputGain * c.signal[k];
            const auto lines = test::moduleDeckOn (amplifier, input, folder, c.error, deckArguments);
            if (lines.isEmpty())
                return;
            juce::String log;
            c.deck = test::transientsOfDeck (lines, probes, folder, log);
            for (auto& d : c.deck)
                if (d.size() < c.signal.size())
                    c.error = "no whole transient: " + log.getLastCharacters (400);
            for (auto& d : c.deck)
                d.resize (c.signal.size());
        },
        [&] {
            for (auto& c : cells)
            {
                juce::String error;
                c.played = playedNodes (amplifier.toRawUTF8(), nodes, speaker, settings, c.signal, error);
                if (error.isNotEmpty())
                    c.error = error;
            }
        });

    std::cout << amplifier << " at " << level << " dBFS: render less deck, level (dB) / phase (degrees)\n| node |";
    for (double f : hz)
        std::cout << " " << f << " Hz |";
    std::cout << "\n";
    for (int n = 0; n < nodes.size(); ++n)
    {
        std::cout << "| " << nodes[n] << " |";
        for (const auto& c : cells)
        {
            if (c.error.isNotEmpty())
            {
                std::cout << " failed |";
                continue;
            }
            const auto m = bin (c.played[(size_t) n], c.hz, 1), d = bin (c.deck[(size_t) n], c.hz, 1);
            const auto r = m / d;
            std::cout << " " << juce::String (20.0 * std::log10 (std::abs (r)), 2) << " / " << juce::String (std::arg (r) * 180.0 / pi, 1)
                      << " |";
        }
        std::cout << "\n";
    }
    for (const auto& c : cells)
        if (c.error.isNotEmpty())
            std::cout << c.hz << " Hz: " << c.error << "\n";
    return 0;
}
