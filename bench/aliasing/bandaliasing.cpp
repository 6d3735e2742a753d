// tubeforge-bandaliasing: one factory module at its defaults, alone, played steady sines spread evenly from 1 to 12
// kHz (on odd bins of a 16384-point FFT at 48 kHz) at -12 and -6 dBFS, as it loads and at its highest quality, and
// in each render the strongest component up to 20 kHz that is neither what the module is meant to make of the tone
// (its harmonics, a modulation's spread, a pitch shifter's voice) nor hum, against the tone, as the aliasing tests
// read it. Prints one line per quality and level: the worst tone, its line and how far it lies from the goal (-60 dBc
// at -12 dBFS, -50 at -6), "FAILS" where it lies above it.
//
//     tubeforge-bandaliasing MODULE [TONES]      (TONES 200 unless told)
#include "tests/engine/sineplay.h"
#include "tests/engine/spectrum.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

int main (int argc, char** argv)
{
    using namespace tubeforge;
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc < 2)
    {
        std::cerr << "usage: tubeforge-bandaliasing MODULE [TONES]\n";
        return 1;
    }
    const juce::String module = juce::String::fromUTF8 (argv[1]);
    const int count = argc > 2 ? std::max (2, juce::String (argv[2]).getIntValue()) : 200;
    constexpr int analysed = 16384;
    // A reverb's modes, struck as the tone starts, ring for seconds beside it: it plays each tone 3.4 s.
    const int blocks = module.containsIgnoreCase ("reverb") ? 320 : 80;
    constexpr double levels[] = { -12.0, -6.0 };
    constexpr double goals[] = { -60.0, -50.0 };
    for (const int quality : { -1, 1 })
        for (int level = 0; level < 2; ++level)
        {
            test::nonHarmonicPeak worst;
            double worstTone = 0.0;
            for (int k = 0; k < count; ++k)
            {
                const double hz = test::onBin (1000.0 + 11000.0 * k / (count - 1), test::rate, analysed);
                test::wantedSpread spread;
                const auto out = test::playSine (module, hz, std::pow (10.0, levels[level] / 20.0), quality, 0.0, &spread, blocks);
                if ((int) out.size() <= analysed)
                {
                    std::cerr << "tubeforge-bandaliasing: no module \"" << module << "\" to play\n";
                    return 1;
                }
                float loudest = 0.0f;
                for (size_t i = out.size() - analysed; i < out.size(); ++i)
                    loudest = std::max (loudest, std::abs (out[i]));
                if (! (loudest > 1.0e-6f))
                {
                    std::cerr << "tubeforge-bandaliasing: " << module << " plays nothing of a " << hz << " Hz tone\n";
                    return 1;
                }
                const auto line = test::strongestOutsideSpread (out, test::rate, hz, spread, 120.0, 3, 0.0, 20000.0, analysed);
                if (worstTone == 0.0 || line.dbc > worst.dbc)
                {
                    worst = line;
                    worstTone = hz;
                }
            }
            std::printf ("%-22s %-11s %3.0f dBFS: %6.1f dBc (%5.0f -> %5.0f Hz; goal %+5.1f)%s\n", module.toRawUTF8(),
                         quality == -1 ? "as it loads" : "highest", levels[level], worst.dbc, worstTone, worst.hz,
                         worst.dbc - goals[level], worst.dbc > goals[level] ? "  FAILS" : "");
            std::fflush (stdout);
        }
    return 0;
}
