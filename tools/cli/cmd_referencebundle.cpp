// tubeforge-cli reference-bundle SOURCE.xml DATA_FOLDER PICTURE.jpg OUT.sa [--seconds S]: builds a read-only bundle
// of tone-matching reference recordings, the sound of presets of the data folder playing the synthetic guitar DI.
// Each recording is rendered as `tubeforge-cli render --preset` renders it, encoded as Ogg Opus and packed beside
// its text; the bundle's "meta.xml" holds its description and "generic.jpg" is the picture its rows show. The same
// engine gives the same bytes (the encoder's stream serial and the archive's seeds are fixed).
//
//     <bundle description="...">
//       <recording name="AC30 Clean" preset="Factory Amps/AC30 Clean" text="..."/>
//     </bundle>
#include "framework/guitardi.h"
#include "storage/archive.h"
#include "storage/oggopusencoder.h"
#include "tools/cli/audiofiles.h"
#include "tools/cli/cli.h"

#include <algorithm>
#include <ostream>
#include <sstream>

namespace tubeforge::cli
{
namespace
{
const char* const usageText = "SOURCE.xml DATA_FOLDER PICTURE.jpg OUT.sa [--seconds S]: packs the renders of the "
                              "presets SOURCE.xml names (the synthetic guitar DI through each, as Ogg Opus) with their "
                              "texts and the picture into a bundle of reference recordings";

constexpr double rate = 48000.0;
// Mono at 128 kbit/s: no audible loss, and the four recordings of ten seconds stay near 650 kB together.
constexpr int bitrate = 128000;

// The preset's sound on the DI file, mono unless the rig plays its channels apart; empty after telling err why.
std::vector<float> renderPreset (const juce::String& preset, const juce::File& data, const juce::File& di,
                                 const juce::File& work, int& channels, std::ostream& err)
{
    const auto wav = work.getChildFile ("render.wav");
    std::ostringstream said;
    if (dispatch ({ "render", "--data", data.getFullPathName(), "--preset", preset, di.getFullPathName(),
                    wav.getFullPathName() },
                  said, said)
        != 0)
    {
        err << "reference-bundle: the preset \"" << preset << "\" does not render:\n" << said.str();
        return {};
    }
    juce::AudioBuffer<float> audio;
    double fileRate = 0.0;
    juce::String problem;
    if (! readInputAudio (wav, maxInputFrames, audio, fileRate, problem) || fileRate != rate)
    {
        err << "reference-bundle: cannot read the render of \"" << preset << "\": " << problem << "\n";
        return {};
    }
    channels = audio.getNumChannels();
    std::vector<float> interleaved ((size_t) (audio.getNumSamples() * channels));
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int c = 0; c < channels; ++c)
            interleaved[(size_t) (i * channels + c)] = audio.getSample (c, i);
    return interleaved;
}

int runReferenceBundle (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    juce::StringArray positional;
    double seconds = 10.0;
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--seconds" && i + 1 < args.size())
            seconds = args[++i].getDoubleValue();
        else
            positional.add (args[i]);
    }
    if (positional.size() != 4 || ! (seconds >= 1.0 && seconds <= 60.0))
    {
        err << "usage: tubeforge-cli reference-bundle " << usageText << "\n";
        return 2;
    }
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto sourceFile = cwd.getChildFile (positional[0]), data = cwd.getChildFile (positional[1]),
               pictureFile = cwd.getChildFile (positional[2]), target = cwd.getChildFile (positional[3]);
    juce::String problem;
    const auto source = parseXmlFile (sourceFile, &problem);
    if (source == nullptr || ! source->hasTagName ("bundle"))
    {
        err << "reference-bundle: " << sourceFile.getFullPathName() << " is no bundle description "
            << problem << "\n";
        return 1;
    }
    juce::MemoryBlock picture;
    if (! pictureFile.loadFileAsData (picture) || picture.isEmpty())
    {
        err << "reference-bundle: cannot read the picture " << pictureFile.getFullPathName() << "\n";
        return 1;
    }
    if (! target.getParentDirectory().createDirectory())
    {
        err << "reference-bundle: cannot create " << target.getParentDirectory().getFullPathName() << "\n";
        return 1;
    }

    // The DI and each render pass through a folder of their own, removed at the end.
    const auto work = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("tubeforge-references", "", false);
    work.createDirectory();
    const auto di = work.getChildFile ("di.wav");
    const int length = (int) (seconds * rate);
    const auto samples = syntheticGuitarDi (rate, length);
    const float* channel = samples.data();
    if (const auto written = writeWavFile (di, &channel, 1, length, rate); written.failed())
    {
        err << "reference-bundle: " << written.getErrorMessage() << "\n";
        work.deleteRecursively();
        return 1;
    }

    jSimpleArchiveCreate archive (target.getFullPathName());
    archive.setSeeds (0x5b1d9e37u, 0x0c4f2a61u);
    juce::XmlElement meta ("bundle");
    meta.setAttribute ("description", source->getStringAttribute ("description"));
    archive.add ("meta.xml", meta.toString());
    archive.add ("generic.jpg", picture);
    int recordings = 0;
    for (auto* recording : source->getChildWithTagNameIterator ("recording"))
    {
        const auto name = recording->getStringAttribute ("name");
        int channels = 1;
        const auto sound = renderPreset (recording->getStringAttribute ("preset"), data, di, work, channels, err);
        const auto encoded = sound.empty() ? juce::MemoryBlock() : encodeOggOpus (sound, channels, bitrate);
        if (encoded.isEmpty())
        {
            err << "reference-bundle: no recording for \"" << name << "\"\n";
            work.deleteRecursively();
            return 1;
        }
        archive.add (name + ".opus", encoded);
        archive.add (name + ".txt", recording->getStringAttribute ("text"));
        ++recordings;
    }
    work.deleteRecursively();
    // The archive's directory lists its entries last first: given in reverse, the browser lists the recordings in
    // the description's order.
    std::reverse (archive.entries.begin(), archive.entries.end());
    if (const auto written = archive.write(); written.failed())
    {
        err << "reference-bundle: " << written.getErrorMessage() << "\n";
        return 1;
    }
    out << "reference-bundle: " << recordings << " recordings, " << target.getSize() << " bytes in "
        << target.getFullPathName() << "\n";
    return 0;
}

const registrar referenceBundleCommand ({ "reference-bundle", usageText, &runReferenceBundle });
} // namespace
} // namespace tubeforge::cli
