// tubeforge-nodeprobe: one amplifier's render against its whole deck at chosen nodes of its network, on one sine (or
// the DI phrase, hz 0) at one level: per node the level, phase, H2, H3 of both and the error-to-signal. The deck's
// transient is kept under $TUBEFORGE_DECK_CACHE (keyed by the deck's text) so that only the render runs again.
// TUBEFORGE_PROBE_SET="CLASS:PARAM=VALUE;..." sets parameters of the module's circuits (by class name, or CLASS#SUID
// for one of them) before it plays. TUBEFORGE_PROBE_INPUT=WAV plays that file's first channel (times LEVEL in dB) in
// place of the sine or phrase; TUBEFORGE_PROBE_SPEAKER=TEXT tells the power stage the speaker it plays into (its
// "SpeakerImpedanceGen2" text); TUBEFORGE_PROBE_KEEP=DIR writes each node's render there (NODE.txt), and
// TUBEFORGE_PROBE_AGAINST=DIR reads a render kept so (of another build, say) and prints how far it lies from the deck
// beside this one, and how far this one moved from it. TUBEFORGE_PROBE_MODULE_SET="PARAM=VALUE;..." sets the module's
// own parameters (as a preset does) on both sides.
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
    auto x = hz > 0 ? sine (level, hz) : diPhrase (level);
    if (const char* file = getenv ("TUBEFORGE_PROBE_INPUT"))
    {
        const auto samples = test::readWav (juce::File (file));
        x.assign (samples.begin(), samples.end());
        for (auto& v : x)
            v *= std::pow (10.0, level / 20.0);
    }

    // The deck.
    test::temporaryFolder folder;
    std::vector<double> input (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        input[i] = inputGain * x[i];
    juce::String error;
    juce::StringArray deckSettings;
    const auto moduleSettings = juce::StringArray::fromTokens (getenv ("TUBEFORGE_PROBE_MODULE_SET") != nullptr ? getenv ("TUBEFORGE_PROBE_MODULE_SET") : "", ";", "");
    for (const auto& item : moduleSettings)
        deckSettings.add ("--set"), deckSettings.add (item);
    // A module whose output comes from a part the deck leaves out (the profiler) ends its deck at the first node.
    if (nodes[0] != "out")
        deckSettings.add ("--output"), deckSettings.add (nodes[0]);
    auto lines = test::moduleDeckOn (amp, input, folder, error, deckSettings);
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
    for (const auto& item : moduleSettings)
        module->paramToCore (item.upToFirstOccurrenceOf ("=", false, false), item.fromFirstOccurrenceOf ("=", false, false).getDoubleValue());
    processor->getEngine()->getParamThread().deliverQueued();
    if (const char* speaker = getenv ("TUBEFORGE_PROBE_SPEAKER"))
        for (auto* c : module->getCircuits())
            if (c->isNetlistCircuit() && c->getTypeName().containsIgnoreCase ("powerstage"))
                c->parameterChanged ("SpeakerImpedanceGen2", juce::String (speaker));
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
            const auto keptFile = [&] (const char* dir) { return juce::File (dir).getChildFile (nodes[n] + ".txt"); };
            if (const char* keep = getenv ("TUBEFORGE_PROBE_KEEP"))
            {
                juce::File (keep).createDirectory();
                juce::String text;
                for (double v : played[n])
                    text << juce::String (v, 12) << "\n";
                keptFile (keep).replaceWithText (text);
            }
            if (const char* against = getenv ("TUBEFORGE_PROBE_AGAINST"))
            {
                std::vector<double> other;
                for (const auto& r : juce::StringArray::fromLines (keptFile (against).loadFileAsString()))
                    if (r.isNotEmpty())
                        other.push_back (r.getDoubleValue());
                other.resize (x.size());
                double otherDelay = 0.0, movedDelay = 0.0;
                const double otherEts = phraseErrorToSignal (other, deck[n], otherDelay);
                const double moved = phraseErrorToSignal (played[n], other, movedDelay);
                printf ("%-12s the kept render %6.1f dB from the deck (delay %.2f); this one %+.2f dB closer, moved %6.1f dB from it (delay %.2f)\n",
                        nodes[n].toRawUTF8(), otherEts, otherDelay, otherEts - ets, moved, movedDelay);
                // The share of the move (this render less the kept one, each lined up with the deck at its own
                // best delay) that runs towards the deck: above one half this render lies closer.
                const auto lined = [&] (const std::vector<double>& y, double lag, size_t i) {
                    const auto whole = (size_t) lag;
                    const double f = lag - (double) whole;
                    return (1.0 - f) * y[i + whole] + f * y[i + whole + 1];
                };
                double along = 0.0, length = 0.0;
                for (size_t i = (size_t) (0.02 * test::outputdeck::rate); i + 22 < x.size(); ++i)
                {
                    const double was = lined (other, otherDelay, i), now = lined (played[n], delay, i);
                    along += (deck[n][i] - was) * (now - was);
                    length += (now - was) * (now - was);
                }
                printf ("%-12s %.0f %% of the move runs towards the deck\n", nodes[n].toRawUTF8(), 100.0 * along / std::max (length, 1e-30));
                // Both above a high-pass (TUBEFORGE_PROBE_HIGHPASS Hz, fourth order), where what folds of the top
                // octave stands out against what the phrase plays.
                if (const char* corner = getenv ("TUBEFORGE_PROBE_HIGHPASS"))
                {
                    const auto highPassed = [&] (std::vector<double> y) {
                        const double w = std::tan (test::outputdeck::pi * atof (corner) / test::outputdeck::rate);
                        for (const double q : { 0.5411961, 1.3065630 })
                        {
                            const double norm = 1.0 / (1.0 + w / q + w * w);
                            const double b0 = norm, b1 = -2.0 * norm, b2 = norm;
                            const double a1 = 2.0 * (w * w - 1.0) * norm, a2 = (1.0 - w / q + w * w) * norm;
                            double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
                            for (auto& v : y)
                            {
                                const double o = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
                                x2 = x1, x1 = v, y2 = y1, y1 = o, v = o;
                            }
                        }
                        return y;
                    };
                    double d1 = 0.0, d2 = 0.0;
                    const auto hd = highPassed (deck[n]);
                    const double nowEts = phraseErrorToSignal (highPassed (played[n]), hd, d1);
                    const double wasEts = phraseErrorToSignal (highPassed (other), hd, d2);
                    printf ("%-12s above %s Hz: the kept render %6.1f dB from the deck, this one %6.1f dB\n", nodes[n].toRawUTF8(),
                            corner, wasEts, nowEts);
                }
            }
        }
    }
    return 0;
}
