// tubeforge-cli irsynth: writes the factory cabinet and microphone archives (synthetic impulse responses from a small
// speaker-and-cabinet model).
//
// The cabinet model: a closed 2x12 combo. The cone's low resonance and the box's bass roll-off, two box modes, the
// cone's break-up peaks and the steep fall above them, a reflection from the floor (a comb) and a short diffuse
// decay. Each recording position changes the brightness (further from the dust cap is darker) and the reflection
// delay; off-axis recordings are darker again. The microphone: a ribbon's soft top and slight low-mid lift, with the
// small comb of its grille. Everything is deterministic, so the archives are rebuilt byte for byte.

#include "circuits/digital/genfilter.h"
#include "storage/archive.h"
#include "tools/cli/cli.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <ostream>
#include <random>
#include <vector>

namespace tubeforge::cli
{
namespace
{
const char* const usageText = "FOLDER - writes \"composite ir/cabs/8808 2x12 Combo.sa\", \"composite ir/mikes/R121.sa\" "
                              "and the file convolution's default impulse below FOLDER (synthetic, reproducible)";

// The impulse a new file convolution circuit loads (its default "cFileName"), relative to the data folder.
const char* const defaultImpulse = "impulses/Korvane Collection [z]/8808 4x12/mdx421 (a).ogg";

constexpr double rate = 48000.0;

struct section
{
    const char* type;
    double hz, db, q;
};

// Runs x through a chain of biquads designed by the program's filter designer.
void filterChain (std::vector<double>& x, std::initializer_list<section> sections)
{
    for (const auto& s : sections)
    {
        genfilter<double> f;
        f.setup (rate, s.type, s.hz, s.db, s.q, 0.0);
        for (auto& v : x)
            v = f.processBiquadDirect (v, 0);
    }
}

// One cabinet recording: brightness 0 (edge of the cone) .. 1 (dust cap); reflection delay in ms.
std::vector<double> cabinetRecording (double brightness, double reflectionMs, bool offAxis, unsigned seed)
{
    const int length = (int) (0.2 * rate);
    std::vector<double> x ((size_t) length, 0.0);
    x[0] = 1.0;
    // The floor reflection: a delayed, duller copy makes the comb.
    const int delay = (int) std::lround (reflectionMs * 0.001 * rate);
    x[(size_t) delay] += 0.35;
    x[(size_t) (2 * delay + 7)] += 0.08;
    // A short diffuse decay of the box.
    std::mt19937 rng (seed);
    std::normal_distribution<double> n (0.0, 1.0);
    for (int i = 1; i < length; ++i)
        x[(size_t) i] += 0.02 * n (rng) * std::exp (-i / (0.012 * rate));

    const double top = 3800.0 + 2200.0 * brightness - (offAxis ? 1300.0 : 0.0);
    filterChain (x, { { "hp", 75.0, 0.0, 0.9 },          // sealed box roll-off
                      { "eq", 105.0, 7.0, 2.2 },         // cone resonance in the box
                      { "eq", 230.0, 2.5, 4.0 },         // box modes
                      { "eq", 410.0, -2.0, 5.0 },
                      { "eq", 1300.0, -3.0, 1.5 },       // the dip before break-up
                      { "eq", 2600.0, 4.0 + 2.0 * brightness, 3.0 }, // cone break-up
                      { "eq", 3900.0, 3.0 * brightness, 4.5 },
                      { "lp", top, 0.0, 0.8 },           // the steep fall above break-up
                      { "lp", top * 1.15, 0.0, 0.6 },
                      { "lp", 9000.0, 0.0, 0.7 } });
    return x;
}

std::vector<double> microphoneResponse()
{
    const int length = 256;
    std::vector<double> x ((size_t) length, 0.0);
    x[0] = 1.0;
    x[5] = -0.12; // the grille's small comb
    x[11] = 0.05;
    filterChain (x, { { "eq", 300.0, 1.5, 0.8 }, { "hs", 7000.0, -4.0, 0.6 }, { "lp", 15000.0, 0.0, 0.7 } });
    return x;
}

// A mono file at 48 kHz in the format (16-bit WAV, or Ogg Vorbis at its best quality), peak-normalised to -1 dBFS.
juce::MemoryBlock encodedBytes (const std::vector<double>& samples, juce::AudioFormat& format)
{
    double peak = 0.0;
    for (double v : samples)
        peak = std::max (peak, std::abs (v));
    std::vector<float> f (samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        f[i] = (float) (samples[i] * 0.89 / (peak > 0.0 ? peak : 1.0));
    juce::MemoryBlock bytes;
    {
        const int quality = format.getQualityOptions().size() - 1;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::MemoryOutputStream (bytes, false), rate, 1, 16, {}, std::max (0, quality)));
        if (writer == nullptr)
            return {};
        const float* data[] = { f.data() };
        writer->writeFromFloatArrays (data, 1, (int) f.size());
    }
    return bytes;
}

juce::MemoryBlock wavBytes (const std::vector<double>& samples)
{
    juce::WavAudioFormat wav;
    return encodedBytes (samples, wav);
}

bool write (jSimpleArchiveCreate& archive, std::ostream& out, std::ostream& err)
{
    archive.setSeeds (0x7f4a7c15u, 0x2545f491u);
    const auto file = juce::File (archive.targetPath);
    file.getParentDirectory().createDirectory();
    if (const auto result = archive.write(); result.failed())
    {
        err << "tubeforge-cli irsynth: " << result.getErrorMessage() << "\n";
        return false;
    }
    out << file.getFullPathName() << "\n";
    return true;
}

const char* const cabinetMeta =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<cabinet name=\"8808 2x12 Combo\" description=\"Synthetic closed-back 2x12 combo.\"\n"
    "         SpeakerImpedanceGen2=\"t=eq f=126 db=16.0 q=7.4, t=hs f=1600 q=0.5 db=6.0\"\n"
    "         postfilters=\"t=hs f=6500 q=0.7 db=-2.0\">\n"
    "  <recording number=\"0\" pos=\"50, 50\"/>\n"
    "  <recording number=\"1\" pos=\"35, 50\"/>\n"
    "  <recording number=\"2\" pos=\"15, 50\" distance=\"1\"/>\n"
    "</cabinet>\n";

int runIrsynth (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    if (args.size() != 1)
    {
        err << "usage: tubeforge-cli irsynth " << usageText << "\n";
        return 2;
    }
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);

    jSimpleArchiveCreate cabinet (folder.getChildFile ("composite ir/cabs/8808 2x12 Combo.sa").getFullPathName());
    struct position
    {
        int number;
        double brightness, reflectionMs;
    };
    for (const auto& p : { position { 0, 1.0, 1.9 }, position { 1, 0.6, 2.1 }, position { 2, 0.2, 2.6 } })
    {
        cabinet.add (juce::String (p.number) + ".wav",
                     wavBytes (cabinetRecording (p.brightness, p.reflectionMs, false, 100u + (unsigned) p.number)));
        cabinet.add (juce::String (p.number) + " offaxis.wav",
                     wavBytes (cabinetRecording (p.brightness, p.reflectionMs, true, 200u + (unsigned) p.number)));
    }
    cabinet.add ("meta.xml", juce::String (cabinetMeta));

    jSimpleArchiveCreate microphone (folder.getChildFile ("composite ir/mikes/R121.sa").getFullPathName());
    microphone.add ("mike.wav", wavBytes (microphoneResponse()));
    microphone.add ("meta.xml", juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mike type=\"directional\"/>\n"));

    // A closed 4x12, recorded near the dust cap, as the file convolution's default impulse.
    juce::OggVorbisAudioFormat ogg;
    const auto impulse = encodedBytes (cabinetRecording (0.8, 2.3, false, 300u), ogg);
    const auto impulseFile = folder.getChildFile (defaultImpulse);
    impulseFile.getParentDirectory().createDirectory();
    if (impulse.isEmpty() || ! impulseFile.replaceWithData (impulse.getData(), impulse.getSize()))
    {
        err << "tubeforge-cli irsynth: cannot write " << impulseFile.getFullPathName() << "\n";
        return 1;
    }
    out << impulseFile.getFullPathName() << "\n";

    return write (cabinet, out, err) && write (microphone, out, err) ? 0 : 1;
}

const registrar irsynthCommand ({ "irsynth", usageText, &runIrsynth });
} // namespace
} // namespace tubeforge::cli
