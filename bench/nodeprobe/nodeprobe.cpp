// tubeforge-nodeprobe: one amplifier's render against its whole deck at chosen nodes of its network, on one sine (or
// the DI phrase, hz 0) at one level: per node the level, phase, H2, H3 of both and the error-to-signal. The deck's
// transient is kept under $TUBEFORGE_DECK_CACHE (keyed by the deck's text) so that only the render runs again.
// TUBEFORGE_PROBE_SET="CLASS:PARAM=VALUE;..." sets parameters of the module's circuits (by class name, or CLASS#SUID
// for one of them) before it plays.
//
//     tubeforge-nodeprobe AMPLIFIER LEVEL HZ NODE...
#include "tests/engine/nodeharmonics.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

using namespace tubeforge;
using namespace tubeforge::test::outputdeck;

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc < 5)
        return std::cerr << "tubeforge-nodeprobe AMPLIFIER LEVEL HZ NODE...\n", 1;
    const juce::String amp (argv[1]);
    const double level = atof (argv[2]), hz = atof (argv[3]);
    juce::StringArray nodes;
    for (int i = 4; i < argc; ++i)
        nodes.add (argv[i]);
    const auto x = hz > 0 ? sine (level, hz) : diPhrase (level);

    // The deck.
    test::temporaryFolder folder;
    std::vector<double> input (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        input[i] = inputGain * x[i];
    juce::String error;
    auto lines = test::moduleDeckOn (amp, input, folder, error);
    if (lines.isEmpty())
        return std::cerr << error << "\n", 1;
    // TUBEFORGE_DECK_EDIT="FROM=>TO;...": a deck line that begins FROM is replaced by TO.
    if (const char* edits = getenv ("TUBEFORGE_DECK_EDIT"))
        for (const auto& edit : juce::StringArray::fromTokens (edits, ";", ""))
        {
            const auto from = edit.upToFirstOccurrenceOf ("=>", false, false), to = edit.fromFirstOccurrenceOf ("=>", false, false);
            for (auto& line : lines)
                if (line.startsWith (from))
                    std::cerr << "deck: " << line << " -> " << to << "\n", line = to;
        }
    const char* cacheEnv = getenv ("TUBEFORGE_DECK_CACHE");
    const juce::File cache (cacheEnv != nullptr ? cacheEnv : "/tmp/n72s-cache");
    cache.createDirectory();
    auto keyOf = [&] (const juce::String& node) {
        return cache.getChildFile (juce::String::toHexString (lines.joinIntoString ("\n").hashCode64()) + "-" + node + ".txt");
    };
    auto probeOf = [&] (const juce::String& node) {
        return node == "out" ? lines[lines.size() - 2].fromFirstOccurrenceOf ("output: ", false, false).trim()
                             : "v(n_" + node.toLowerCase() + ")";
    };
    juce::StringArray missing, probes;
    for (const auto& node : nodes)
        if (! keyOf (node).existsAsFile())
            missing.add (node), probes.add (probeOf (node));
    if (! missing.isEmpty())
    {
        juce::String log;
        const auto ys = test::transientsOfDeck (lines, probes, folder, log);
        for (int k = 0; k < missing.size(); ++k)
        {
            if (ys[(size_t) k].size() < x.size())
                return std::cerr << missing[k] << ": no whole transient\n" << log.getLastCharacters (2000) << "\n", 1;
            juce::String text;
            for (double v : ys[(size_t) k])
                text << juce::String (v, 12) << "\n";
            keyOf (missing[k]).replaceWithText (text);
        }
    }
    std::vector<std::vector<double>> deck;
    for (const auto& node : nodes)
    {
        std::vector<double> y;
        for (const auto& r : juce::StringArray::fromLines (keyOf (node).loadFileAsString()))
            if (r.isNotEmpty())
                y.push_back (r.getDoubleValue());
        y.resize (x.size());
        deck.push_back (y);
    }

    // The render, every node from one run.
    std::unique_ptr<jAudioProcessor> processor;
    auto* module = moduleAlone (processor, amp.toRawUTF8());
    if (module == nullptr)
        return std::cerr << "no module " << amp << "\n", 1;
    if (const char* set = getenv ("TUBEFORGE_PROBE_SET"))
    {
        for (const auto& item : juce::StringArray::fromTokens (set, ";", ""))
        {
            // CLASS or CLASS#SUID (one circuit of a class the module uses more than once).
            const auto named = item.upToFirstOccurrenceOf (":", false, false);
            const auto cls = named.upToFirstOccurrenceOf ("#", false, false);
            const int suid = named.contains ("#") ? named.fromFirstOccurrenceOf ("#", false, false).getIntValue() : -1;
            const auto param = item.fromFirstOccurrenceOf (":", false, false).upToFirstOccurrenceOf ("=", false, false);
            const double value = item.fromFirstOccurrenceOf ("=", false, false).getDoubleValue();
            int n = 0;
            for (auto* c : module->getCircuits())
                if (c->getTypeName() == cls && (suid < 0 || c->getId() == suid))
                    c->setParameter (param, value, false), ++n;
            std::cerr << "set " << cls << ":" << param << " = " << value << " on " << n << "\n";
        }
        module->reinitialise (1, true, true, false);
    }
    std::vector<std::pair<II_circuit*, int>> sources;
    for (const auto& node : nodes)
    {
        juce::String read = node;
        for (auto* c : module->getCircuits())
            if (node == "out" && c->getTypeName() == "moduleoutput")
                read = c->getInputPinNode (0);
        const auto s = driverOf (*module, read);
        if (s.first == nullptr)
            return std::cerr << "nothing drives " << node << "\n", 1;
        sources.push_back (s);
    }
    std::vector<std::vector<double>> played (nodes.size());
    playEachSample (*processor, x, [&] {
        for (size_t n = 0; n < sources.size(); ++n)
            played[n].push_back (sources[n].first->getOutputPin (sources[n].second)->value.left);
    });
    for (int n = 0; n < nodes.size(); ++n)
    {
        // The node's mean at rest (the first millisecond) and over the last 50 ms, render / deck.
        auto mean = [] (const std::vector<double>& y, size_t from, size_t to) {
            double sum = 0.0;
            for (size_t i = from; i < to; ++i)
                sum += y[i];
            return sum / (double) (to - from);
        };
        const size_t end = x.size();
        printf ("%-12s mean at rest %.3f / %.3f, at the end %.3f / %.3f\n", nodes[n].toRawUTF8(), mean (played[n], 0, 48),
                mean (deck[n], 0, 48), mean (played[n], end - 2400, end), mean (deck[n], end - 2400, end));
        double delay = 0;
        if (hz > 0)
        {
            const auto d = nodeToneOf (deck[n], hz), m = nodeToneOf (played[n], hz);
            const double ets = nodeErrorToSignal (played[n], deck[n], hz, delay);
            printf ("%-12s %6.1f dB  level %+.3f dB (%.2f/%.2f)  H2 %.1f/%.1f  H3 %.1f/%.1f  delay %.2f\n", nodes[n].toRawUTF8(), ets,
                    m.level - d.level, m.level, d.level, m.h2, d.h2, m.h3, d.h3, delay);
        }
        else
        {
            const double ets = phraseErrorToSignal (played[n], deck[n], delay);
            printf ("%-12s phrase %6.1f dB  delay %.2f\n", nodes[n].toRawUTF8(), ets, delay);
        }
    }
    return 0;
}
