// tubeforge-cli profiler-templates: writes the amplifier profiler's template audio into a data folder's
// "profiles/tmx2_templates" (Ogg Opus, 48 kHz mono, synthetic and reproducible):
// - "test.opus": the test signal played into the modelled amplifier: twelve seconds of guitar from soft single notes
//   to hard strummed chords, palm-muted chugs and a chord left to ring, so that the dynamics passes see the whole
//   range of picking;
// - "lp_both_pu_short.opus" (a short guitar phrase) and "dist_demo.opus" (a riff with silence around it): the guitar
//   sections of the test-tone file;
// - "generic_cab.opus": the cabinet response used until a profile exists (a closed 1x12 combo);
// - "say_original_recording.opus", "say_source_amp.opus", "say_modeled_amp.opus": the signposts of the A/B clip, a
//   chime of its own for each part (rising two notes, rising three notes, falling two notes).

#include "circuits/digital/genfilter.h"
#include "tools/cli/cli.h"
#include "storage/oggopusencoder.h"
#include "tools/cli/pluckedphrases.h"

#include <cmath>
#include <ostream>

namespace tubeforge::cli
{
namespace
{
const char* const usageText = "FOLDER - writes the amplifier profiler's template audio into FOLDER/profiles/tmx2_templates";

constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;

std::vector<double> chord (std::initializer_list<int> frets)
{
    // frets per string from low E; -1: not played
    std::vector<double> hz;
    int string = 0;
    for (int f : frets)
    {
        if (f >= 0)
            hz.push_back (fretHz (string, f));
        ++string;
    }
    return hz;
}

std::vector<float> testSignal()
{
    std::vector<pluckedNote> notes;
    // Single notes up the neck, from soft to hard picking.
    const int line[][2] = { { 0, 3 }, { 0, 5 }, { 1, 2 }, { 1, 5 }, { 2, 2 }, { 2, 5 }, { 3, 4 }, { 4, 5 }, { 5, 3 }, { 5, 7 } };
    for (int i = 0; i < 10; ++i)
        notes.push_back ({ 0.05 + 0.28 * i, 0.3, { fretHz (line[i][0], line[i][1]) }, 0.2 + 0.08 * i });
    // Open chords, strummed at different strengths.
    notes.push_back ({ 3.0, 1.0, chord ({ 0, 2, 2, 1, 0, 0 }), 0.55 });
    notes.push_back ({ 4.0, 1.0, chord ({ -1, 0, 2, 2, 2, 0 }), 0.95 });
    notes.push_back ({ 5.0, 1.0, chord ({ -1, -1, 0, 2, 3, 2 }), 0.3 });
    // Palm-muted chugs on the low strings.
    for (int i = 0; i < 16; ++i)
        notes.push_back ({ 6.0 + 0.125 * i, 0.12, chord ({ 0, 2, -1, -1, -1, -1 }), i % 4 == 0 ? 0.95 : 0.65, true });
    // A hard chord left to ring, then a soft one.
    notes.push_back ({ 8.1, 2.2, chord ({ 3, 2, 0, 0, 3, 3 }), 1.0 });
    notes.push_back ({ 10.4, 1.5, chord ({ -1, 3, 2, 0, 1, 0 }), 0.35 });
    return renderPhrase (notes, 12.0, rate, 11u, 0.9f);
}

std::vector<float> shortPhrase()
{
    std::vector<pluckedNote> notes;
    const int riff[][2] = { { 4, 5 }, { 4, 8 }, { 3, 7 }, { 4, 5 }, { 5, 5 }, { 5, 8 }, { 4, 8 }, { 4, 5 } };
    for (int i = 0; i < 8; ++i)
        notes.push_back ({ 0.1 + 0.35 * i, 0.4, { fretHz (riff[i][0], riff[i][1]) }, i % 2 == 0 ? 0.8 : 0.5 });
    notes.push_back ({ 3.0, 1.6, chord ({ -1, 0, 2, 2, 1, 0 }), 0.7 });
    notes.push_back ({ 4.8, 1.6, chord ({ 3, 2, 0, 0, 0, 3 }), 0.9 });
    notes.push_back ({ 6.5, 1.4, chord ({ 0, 2, 2, 1, 0, 0 }), 0.45 });
    return renderPhrase (notes, 8.0, rate, 23u, 0.9f);
}

std::vector<float> distortionDemo()
{
    std::vector<pluckedNote> notes;
    // Power chords on the low strings with chugs between them, silence before and after.
    const int roots[] = { 0, 0, 3, 5, 0, 0, 7, 5 };
    for (int bar = 0; bar < 8; ++bar)
    {
        const double t = 0.5 + 0.7 * bar;
        notes.push_back ({ t, 0.45, chord ({ roots[bar], roots[bar] + 2, roots[bar] + 2, -1, -1, -1 }), 0.95 });
        notes.push_back ({ t + 0.5, 0.1, chord ({ 0, 2, -1, -1, -1, -1 }), 0.7, true });
    }
    return renderPhrase (notes, 6.6 + 0.5, rate, 37u, 0.9f);
}

std::vector<float> genericCabinet()
{
    std::vector<double> x ((size_t) (0.15 * rate), 0.0);
    x[0] = 1.0;
    x[(size_t) (0.0021 * rate)] += 0.3; // the floor reflection
    struct section
    {
        const char* type;
        double hz, db, q;
    };
    for (const auto& s : { section { "hp", 80.0, 0.0, 0.9 }, section { "eq", 110.0, 6.0, 2.0 },
                           section { "eq", 400.0, -2.0, 3.0 }, section { "eq", 1200.0, -2.5, 1.5 },
                           section { "eq", 2500.0, 5.0, 2.5 }, section { "lp", 4800.0, 0.0, 0.8 },
                           section { "lp", 5600.0, 0.0, 0.6 }, section { "lp", 9000.0, 0.0, 0.7 } })
    {
        genfilter<double> f;
        f.setup (rate, s.type, s.hz, s.db, s.q, 0.0);
        for (auto& v : x)
            v = f.processBiquadDirect (v, 0);
    }
    double largest = 0.0;
    for (double v : x)
        largest = std::max (largest, std::abs (v));
    std::vector<float> out (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        out[i] = (float) (0.9 * x[i] / largest);
    return out;
}

// Notes of a chime (Hz), each 0.3 s apart with a bell-like decay.
std::vector<float> chime (std::initializer_list<double> notes)
{
    std::vector<float> x ((size_t) (1.4 * rate), 0.0f);
    int k = 0;
    for (double hz : notes)
    {
        const auto start = (size_t) (0.05 * rate + 0.3 * rate * k++);
        for (size_t i = 0; start + i < x.size(); ++i)
        {
            const double t = (double) i / rate;
            const double envelope = std::min (1.0, t / 0.004) * std::exp (-t / 0.25);
            x[start + i] += (float) (0.3 * envelope * (std::sin (2 * pi * hz * t) + 0.3 * std::sin (4 * pi * hz * t)));
        }
    }
    return x;
}

int runTemplates (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    if (args.size() != 1)
    {
        err << "usage: tubeforge-cli profiler-templates " << usageText << "\n";
        return 2;
    }
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]).getChildFile ("profiles/tmx2_templates");
    // A second try, when another build step made one of its parents at the same moment.
    if (! folder.createDirectory() && ! folder.createDirectory())
    {
        err << "tubeforge-cli profiler-templates: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }
    const std::pair<const char*, std::vector<float>> files[] = {
        { "test.opus", testSignal() },
        { "lp_both_pu_short.opus", shortPhrase() },
        { "dist_demo.opus", distortionDemo() },
        { "generic_cab.opus", genericCabinet() },
        { "say_original_recording.opus", chime ({ 660.0, 990.0 }) },
        { "say_source_amp.opus", chime ({ 523.25, 659.25, 783.99 }) },
        { "say_modeled_amp.opus", chime ({ 990.0, 660.0 }) },
    };
    for (const auto& [name, samples] : files)
    {
        const auto bytes = encodeOggOpus (samples, 1);
        const auto file = folder.getChildFile (name);
        if (bytes.isEmpty() || ! file.replaceWithData (bytes.getData(), bytes.getSize()))
        {
            err << "tubeforge-cli profiler-templates: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
        out << file.getFullPathName() << "\n";
    }
    return 0;
}

const registrar templatesCommand ({ "profiler-templates", usageText, &runTemplates });
} // namespace
} // namespace tubeforge::cli
