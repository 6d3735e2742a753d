// tubeforge-nodetable: one amplifier read node by node, the render against the transient of its whole deck on the
// same signal (a sine of a frequency and level, or the plucked DI phrase), at every network node named. Per node:
// the level difference (render less deck, dB), the delay that lines up the fundamentals (samples), H2 and H3 of
// both (dBc) and the error-to-signal of the harmonics up to 20 kHz (dB), each read through a window that leaves out
// the node's DC and its drift as the deck settles (tests/engine/nodeharmonics.h). The deck's run is kept on disk (under
// TUBEFORGE_DECK_CACHE, default /tmp/tubeforge-deck-cache), keyed by the deck's text, so only the render runs again
// while only the render side changes.
//
//     tubeforge-nodetable AMPLIFIER HZ|phrase DBFS NODE ...
#include "tests/engine/nodeharmonics.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace
{
using namespace tubeforge;
using namespace tubeforge::test::outputdeck;

// The render's value at a network node, per sample of the signal.
std::vector<std::vector<double>> playedAt (const juce::String& name, const juce::StringArray& nodes, const std::vector<double>& signal)
{
    std::unique_ptr<jAudioProcessor> processor;
    auto* module = moduleAlone (processor, name.toRawUTF8());
    std::vector<std::pair<II_circuit*, int>> sources (nodes.size(), { nullptr, 0 });
    for (int n = 0; n < nodes.size(); ++n)
        sources[(size_t) n] = driverOf (*module, nodes[n]);
    std::vector<std::vector<double>> y (nodes.size());
    playEachSample (*processor, signal, [&] {
        for (size_t n = 0; n < sources.size(); ++n)
            y[n].push_back (sources[n].first != nullptr ? sources[n].first->getOutputPin (sources[n].second)->value.left : 0.0);
    });
    return y;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc < 5)
    {
        std::cerr << "usage: tubeforge-nodetable AMPLIFIER HZ|phrase DBFS NODE ...\n";
        return 1;
    }
    const juce::String amplifier (argv[1]), what (argv[2]);
    const double level = juce::String (argv[3]).getDoubleValue();
    juce::StringArray nodes, probes;
    for (int i = 4; i < argc; ++i)
        nodes.add (argv[i]), probes.add ("v(n_" + juce::String (argv[i]) + ")");
    const bool phrase = what == "phrase";
    const double hz = phrase ? 0.0 : what.getDoubleValue();
    const auto x = phrase ? diPhrase (level) : sine (level, hz);

    test::temporaryFolder folder;
    std::vector<double> input (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        input[i] = inputGain * x[i];
    juce::String error;
    const auto lines = test::moduleDeckOn (amplifier, input, folder, error, { "--output", nodes[0] });
    if (lines.isEmpty())
    {
        std::cerr << error << "\n";
        return 1;
    }
    const char* cacheText = std::getenv ("TUBEFORGE_DECK_CACHE");
    const juce::File cache (cacheText != nullptr ? cacheText : "/tmp/tubeforge-deck-cache");
    cache.createDirectory();
    const auto key = juce::String::toHexString ((lines.joinIntoString ("\n") + probes.joinIntoString (" ")).hashCode64());
    const auto stored = cache.getChildFile (key + ".txt");
    std::vector<std::vector<double>> deck;
    if (stored.existsAsFile())
    {
        for (const auto& r : juce::StringArray::fromLines (stored.loadFileAsString()))
        {
            auto t = juce::StringArray::fromTokens (r, " ", "");
            t.removeEmptyStrings();
            if (t.isEmpty())
                continue;
            deck.emplace_back();
            for (const auto& v : t)
                deck.back().push_back (v.getDoubleValue());
        }
    }
    else
    {
        juce::String log;
        deck = test::transientsOfDeck (lines, probes, folder, log);
        if (deck.empty() || deck[0].size() < x.size())
        {
            std::cerr << "no whole transient:\n" << log.getLastCharacters (3000) << "\n";
            return 1;
        }
        juce::String text;
        for (auto& d : deck)
        {
            d.resize (x.size());
            for (double v : d)
                text << juce::String (v, 12) << " ";
            text << "\n";
        }
        stored.replaceWithText (text);
    }
    const auto played = playedAt (amplifier, nodes, x);
    std::printf ("%s, %s at %.0f dBFS (render / deck)\n", amplifier.toRawUTF8(), phrase ? "phrase" : (juce::String (hz, 0) + " Hz").toRawUTF8(), level);
    for (int n = 0; n < nodes.size(); ++n)
    {
        const auto& m = played[(size_t) n];
        const auto& d = deck[(size_t) n];
        double delay = 0.0;
        if (phrase)
        {
            const double ets = phraseErrorToSignal (m, d, delay);
            std::printf ("  %-10s %6.1f dB (%.2f samples late)\n", nodes[n].toRawUTF8(), ets, delay);
            continue;
        }
        const auto a = nodeToneOf (m, hz), b = nodeToneOf (d, hz);
        const double ets = nodeErrorToSignal (m, d, hz, delay);
        std::printf ("  %-10s %6.1f dB; level %+6.2f dB (%.3g V), delay %+6.2f, H2 %6.1f/%6.1f, H3 %6.1f/%6.1f", nodes[n].toRawUTF8(),
                     ets, a.level - b.level, std::pow (10.0, b.level / 20.0), delay, a.h2, b.h2, a.h3, b.h3);
        // H2 and H3 phase against the fundamental's (degrees, render less deck), where both are above -80 dBc.
        for (int k = 2; k <= 3; ++k)
        {
            const auto pm = nodeBin (m, hz, k) / std::pow (nodeBin (m, hz, 1) / std::abs (nodeBin (m, hz, 1)), k);
            const auto pd = nodeBin (d, hz, k) / std::pow (nodeBin (d, hz, 1) / std::abs (nodeBin (d, hz, 1)), k);
            std::printf (" ph%d %+5.0f", k, std::arg (pm / pd) * 180.0 / pi);
        }
        std::printf ("\n");
        // Where the error lies: each harmonic's error against the whole signal (dB), the five largest.
        if (std::getenv ("TUBEFORGE_NODETABLE_HARMONICS") != nullptr)
        {
            const double phi = std::arg (nodeBin (m, hz, 1) / nodeBin (d, hz, 1));
            double p = 0.0;
            std::vector<std::pair<double, int>> errors;
            for (int k = 1; k * hz <= 20000.0; ++k)
            {
                const auto bd = nodeBin (d, hz, k), bm = nodeBin (m, hz, k) * std::polar (1.0, -k * phi);
                p += std::norm (bd);
                errors.push_back ({ std::norm (bm - bd), k });
            }
            std::sort (errors.rbegin(), errors.rend());
            std::printf ("             ");
            for (size_t i = 0; i < std::min<size_t> (8, errors.size()); ++i)
            {
                const int k = errors[i].second;
                std::printf (" H%d %.1f (%+.1f dB %+.0f deg)", k, 10.0 * std::log10 (errors[i].first / p + 1e-30),
                             20.0 * std::log10 (std::abs (nodeBin (m, hz, k)) / std::abs (nodeBin (d, hz, k))),
                             std::arg (nodeBin (m, hz, k) * std::polar (1.0, -k * phi) / nodeBin (d, hz, k)) * 180.0 / pi);
            }
            std::printf ("\n");
        }
    }
    return 0;
}
