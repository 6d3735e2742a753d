// bench/peer-aliasing's measure of one render of a sine: the strongest component up to 20 kHz that is neither a
// harmonic of the sine nor hum (sidebands at the supplies' 120 Hz ripple, up to three either side of each harmonic),
// against the sine, over the last 16384 samples of the first channel (a 4-term Blackman-Harris window), as the
// aliasing tests measure it.
//   strongestalias FILE.wav HZ     prints "DBC HZ_OF_THE_ALIAS"
#include "tests/engine/spectrum.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: strongestalias FILE.wav HZ\n");
        return 2;
    }
    constexpr int analysed = 16384;
    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        std::fprintf (stderr, "strongestalias: %s is no audio file this program reads\n", argv[1]);
        return 1;
    }
    if (reader->lengthInSamples < analysed || reader->lengthInSamples > (1 << 24))
    {
        std::fprintf (stderr, "strongestalias: %s holds %lld frames, not between %d and %d\n", argv[1],
                      (long long) reader->lengthInSamples, analysed, 1 << 24);
        return 1;
    }
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    const std::vector<float> samples (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
    const double hz = std::atof (argv[2]);
    const auto alias = tubeforge::test::strongestAudibleAlias (samples, reader->sampleRate, hz, 120.0, 3, 20000.0, analysed);
    std::printf ("%.1f %.0f\n", alias.dbc, alias.hz);
    return 0;
}
