// tubeforge-nodeprobe: one amplifier's sine read at nodes of its network, the render beside the transient of its whole
// deck read at the same node: per node the mean (the render less the deck), the level difference, and H1 to H5 of both
// sides (dBc, and each harmonic's phase against the deck's). Each deck transient is kept in a folder (TUBEFORGE_DECK_CACHE,
// default /tmp/tubeforge-nodeprobe) under the amplifier, node, tone and level, and reused while only the render changes.
//
//     tubeforge-nodeprobe AMPLIFIER HZ DBFS NODE [NODE ...]

#include "tests/engine/outputcomparison.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace
{
using namespace tubeforge;
using namespace tubeforge::test::outputdeck;

std::vector<double> cachedDeck (const juce::String& amp, const juce::String& node, double hz, double level, const std::vector<double>& x,
                                juce::String& error)
{
    const char* dir = std::getenv ("TUBEFORGE_DECK_CACHE");
    juce::File folder (dir != nullptr ? dir : "/tmp/tubeforge-nodeprobe");
    folder.createDirectory();
    const auto file = folder.getChildFile ((amp + "_" + node + "_" + juce::String (hz, 0) + "_" + juce::String (level, 1)).replaceCharacter (' ', '_') + ".txt");
    std::vector<double> y;
    if (file.existsAsFile())
    {
        juce::StringArray lines;
        file.readLines (lines);
        for (const auto& l : lines)
            if (l.isNotEmpty())
                y.push_back (l.getDoubleValue());
        if (y.size() >= x.size())
            return y;
        y.clear();
    }
    y = deckOutput (amp.toRawUTF8(), node == "out" ? nullptr : node.toRawUTF8(), x, error);
    if (error.isEmpty())
    {
        juce::String text;
        for (double v : y)
            text << juce::String (v, 12) << "\n";
        file.replaceWithText (text);
    }
    return y;
}

double meanOf (const std::vector<double>& y)
{
    double m = 0.0;
    for (size_t i = y.size() - (size_t) window; i < y.size(); ++i)
        m += y[i] / window;
    return m;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc < 5)
    {
        std::cerr << "usage: tubeforge-nodeprobe AMPLIFIER HZ DBFS NODE [NODE ...]\n";
        return 1;
    }
    const juce::String amp (argv[1]);
    const double hz = std::atof (argv[2]), level = std::atof (argv[3]);
    const auto x = sine (level, hz);
    for (int a = 4; a < argc; ++a)
    {
        const juce::String node (argv[a]);
        juce::String error;
        const auto deck = cachedDeck (amp, node, hz, level, x, error);
        if (error.isNotEmpty())
        {
            std::cout << node << ": deck failed: " << error.getLastCharacters (300) << "\n";
            continue;
        }
        const auto played = playedOutput (amp.toRawUTF8(), node == "out" ? nullptr : node.toRawUTF8(), nullptr, x, error);
        if (error.isNotEmpty())
        {
            std::cout << node << ": render failed: " << error << "\n";
            continue;
        }
        double delay = 0.0;
        const double ets = toneErrorToSignal (played, deck, hz, delay);
        const auto d1 = bin (deck, hz, 1), m1 = bin (played, hz, 1);
        const double phi = std::arg (m1 / d1);
        std::printf ("%-12s ets %6.1f dB  mean %10.4f / %10.4f  level %+6.2f dB (deck %7.2f dBV)  delay %+6.2f samples\n",
                     node.toRawUTF8(), ets, meanOf (played), meanOf (deck), 20 * std::log10 (std::abs (m1) / std::abs (d1)),
                     20 * std::log10 (std::abs (d1)), delay);
        for (int k = 2; k <= 5; ++k)
        {
            const auto dk = bin (deck, hz, k), mk = bin (played, hz, k) * std::polar (1.0, -k * phi);
            std::printf ("    H%d render %6.1f deck %6.1f dBc  phase %+7.1f deg\n", k, 20 * std::log10 (std::abs (mk) / std::abs (m1) + 1e-30),
                         20 * std::log10 (std::abs (dk) / std::abs (d1) + 1e-30), std::arg (mk / dk) * 180.0 / pi);
        }
    }
    return 0;
}
