// tubeforge-cli render: a WAV file through the whole engine, offline, block by block.
// tubeforge-cli di: a synthetic plucked-string DI recording to feed it.

#include "hosts/plugin/processor.h"
#include "engine/analysistimes.h"
#include "engine/hostbindings.h"
#include "framework/guitardi.h"
#include "framework/numericvalue.h"
#include "platform/datafolder.h"
#include "storage/bankstore.h"
#include "storage/catalogue.h"
#include "storage/filegate.h"
#include "storage/safefiles.h"
#include "storage/settings.h"
#include "storage/staterecord.h"
#include "tools/cli/audiofiles.h"
#include "tools/cli/cli.h"
#include "tools/cli/commandmessages.h"
#include "tools/cli/presetlookup.h"
#include "tools/cli/rigassembly.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <ostream>
#include <vector>

namespace tubeforge::cli
{
namespace
{
// The sample rates and block sizes the engine renders at.
constexpr double minRate = 8000.0, maxRate = 384000.0;
constexpr int maxBlock = 65536;

// A host automation step: a host parameter takes a normalised value at a sample of the input.
struct automationPoint
{
    int index = 0;
    juce::int64 sample = 0;
    float value = 0.0f;
};

struct renderOptions
{
    std::vector<automationPoint> automation;
    juce::String dataFolder, stateFile, presetName, saveStateFile, input, output;
    juce::StringArray modules, settings, qualities;
    double rate = 0.0;
    int block = 512;
    bool bindHostParameters = false;
    bool analysisTimes = false;
};

bool parseRender (const juce::StringArray& args, renderOptions& o, std::ostream& err)
{
    juce::StringArray positional;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if ((a == "--data" || a == "--state" || a == "--preset" || a == "--module" || a == "--set" || a == "--quality"
             || a == "--rate" || a == "--block" || a == "--save-state" || a == "--automate")
            && ! hasValue)
        {
            err << "render: " << a << " needs a value\n";
            return false;
        }
        if (a == "--data")
            o.dataFolder = args[++i];
        else if (a == "--state")
            o.stateFile = args[++i];
        else if (a == "--preset")
            o.presetName = args[++i];
        else if (a == "--save-state")
            o.saveStateFile = args[++i];
        else if (a == "--module")
            o.modules.add (args[++i]);
        else if (a == "--set")
            o.settings.add (args[++i]);
        else if (a == "--quality")
            o.qualities.add (args[++i]);
        else if (a == "--analysis-times")
            o.analysisTimes = true;
        else if (a == "--bind-host-parameters")
            o.bindHostParameters = true;
        else if (a == "--automate")
        {
            // PARAMETER@SAMPLE=VALUE: a host parameter by its id ("bass", "amp_gain") or index, as a host automates it.
            const auto text = args[++i];
            const auto name = text.upToFirstOccurrenceOf ("@", false, false).trim();
            const auto at = text.fromFirstOccurrenceOf ("@", false, false).upToFirstOccurrenceOf ("=", false, false);
            const auto valueText = text.fromFirstOccurrenceOf ("=", false, false);
            automationPoint point;
            point.index = -1;
            for (int p = 0; p < getNumAutomationTypes(); ++p)
                if (name == getAutomationParameterId (p) || name == juce::String (p))
                    point.index = p;
            double sample = 0.0, value = 0.0;
            if (point.index < 0 || ! text.containsChar ('@') || ! text.containsChar ('=')
                || ! finiteNumberOf (at, sample) || sample != std::floor (sample) || sample < 0.0
                || ! finiteNumberOf (valueText, value) || value < 0.0 || value > 1.0)
            {
                err << "render: --automate wants PARAMETER@SAMPLE=VALUE (a host parameter's id or index, a sample "
                       "from 0, a value from 0 to 1), not \"" << text << "\"\n";
                return false;
            }
            point.sample = (juce::int64) sample;
            point.value = (float) value;
            o.automation.push_back (point);
        }
        else if (a == "--rate")
        {
            double rate = 0.0;
            if (! finiteNumberOf (args[i + 1], rate) || rate < minRate || rate > maxRate)
            {
                err << "render: --rate wants a sample rate from " << minRate << " to " << maxRate << " Hz, not \""
                    << args[i + 1] << "\"\n";
                return false;
            }
            o.rate = rate;
            ++i;
        }
        else if (a == "--block")
        {
            double block = 0.0;
            if (! finiteNumberOf (args[i + 1], block) || block != std::floor (block) || block < 1 || block > maxBlock)
            {
                err << "render: --block wants a whole number of samples from 1 to " << maxBlock << ", not \""
                    << args[i + 1] << "\"\n";
                return false;
            }
            o.block = (int) block;
            ++i;
        }
        else if (a.startsWith ("--"))
        {
            err << "render: unknown option " << a << "\n";
            return false;
        }
        else
            positional.add (a);
    }
    const int rigSources = (o.stateFile.isNotEmpty() ? 1 : 0) + (o.presetName.isNotEmpty() ? 1 : 0) + (o.modules.isEmpty() ? 0 : 1);
    if (positional.size() != 2 || rigSources > 1)
    {
        err << "usage: tubeforge-cli render [--data DIR] (--state FILE | --preset BANK/NAME | --module NAME_OR_UUID ...) "
               "[--set MODULE:PARAM=VALUE ...] [--quality MODULE=MODE ...] [--bind-host-parameters] "
               "[--automate PARAMETER@SAMPLE=VALUE ...] [--rate HZ] [--block N] [--save-state FILE] [--analysis-times] "
               "IN.wav OUT.wav\n";
        return false;
    }
    o.input = positional[0];
    o.output = positional[1];
    return true;
}

// A state stream checked whole before the engine sees it: at least one record and nothing after the last (the
// engine's reader ignores a tail shorter than a record header). The engine applies the parsed records as they are.
bool parseStateBytes (const juce::MemoryBlock& state, const juce::String& what, stateStreamParse& parsed, std::ostream& err)
{
    parsed = parseStateStream (state.getData(), state.getSize());
    size_t used = 0;
    for (auto& r : parsed.records)
        used += (size_t) staterecord::headerSize + r.payload.getSize() + r.optional.getSize();
    if (! parsed.ok() || parsed.records.empty() || used != state.getSize())
    {
        err << "render: " << what << " is no state stream: "
            << (! parsed.ok() ? parsed.detail
                : parsed.records.empty() ? juce::String ("it holds no record")
                                         : juce::String (state.getSize() - used) + " bytes follow its last record")
            << "\n";
        return false;
    }
    int modules[numChains] {};
    for (auto& r : parsed.records)
        if (r.tree.hasType ("module"))
            ++modules[(int) r.tree.getProperty ("iChain")];
    for (int chain = 0; chain < numChains; ++chain)
        if (modules[chain] > maxModulesPerChain)
            err << "render: " << what << " has " << modules[chain] << " modules in chain "
                << (char) ('A' + chain) << "; a chain holds at most " << maxModulesPerChain << ", the last "
                << (modules[chain] - maxModulesPerChain) << " are left out\n";
    return true;
}

// The state stream of a file, read whole and checked.
bool readStateFile (const juce::File& file, stateStreamParse& parsed, std::ostream& err)
{
    juce::MemoryBlock state;
    if (! file.existsAsFile())
    {
        err << "render: cannot read the state stream " << file.getFullPathName() << "\n";
        return false;
    }
    // A pipe or a device (the data folder's default preset may be a link to one) is refused, never waited on.
    if (const auto read = readRegularFile (file, maxStateFileBytes, state); read.failed())
    {
        err << "render: cannot read the state stream " << file.getFullPathName() << ": " << read.getErrorMessage()
            << "\n";
        return false;
    }
    return parseStateBytes (state, file.getFullPathName(), parsed, err);
}

// The stored state of a preset the user names as the preset manager shows it.
bool readNamedPreset (const juce::String& name, stateStreamParse& parsed, std::ostream& err)
{
    namedPreset preset;
    juce::String problem;
    if (! findNamedPreset (name, preset, problem))
    {
        err << "render: " << problem << "\n";
        return false;
    }
    juce::MemoryBlock state;
    loadPresetData (preset.bankId, preset.presetId, state);
    const auto what = "the preset \"" + preset.bankName + "/" + preset.presetName + "\"";
    if (state.isEmpty())
    {
        err << "render: cannot read " << what << "\n";
        return false;
    }
    return parseStateBytes (state, what, parsed, err);
}

// Where the rig's load spent its time: its clock time, then per module and analysis pass the batches' time (each
// batch's circuits analyse side by side), the floor (the sum of each batch's slowest member: what the pass takes
// however many threads it had) and the member that took longest.
void printAnalysisTimes (double loadMs, std::ostream& out)
{
    out << std::fixed << std::setprecision (1) << "load " << loadMs << " ms\n";
    struct passSum
    {
        juce::String module, pass, slowest;
        int batches = 0;
        double ms = 0.0, floor = 0.0, slowestMs = 0.0;
    };
    std::vector<passSum> sums;
    for (const auto& t : recordedAnalysisTimes())
    {
        auto it = std::find_if (sums.begin(), sums.end(),
                                [&] (const passSum& p) { return p.module == t.module && p.pass == t.pass; });
        if (it == sums.end())
            it = sums.insert (sums.end(), passSum { t.module, t.pass, {}, 0, 0.0, 0.0, 0.0 });
        ++it->batches;
        it->ms += t.ms;
        it->floor += t.slowestMs;
        if (t.slowestMs > it->slowestMs)
        {
            it->slowestMs = t.slowestMs;
            it->slowest = t.slowest;
        }
    }
    for (const auto& p : sums)
        out << "pass " << p.module << " | " << p.pass << " | " << p.batches << " batches | " << p.ms << " ms | floor "
            << p.floor << " ms | slowest " << p.slowest << " " << p.slowestMs << " ms\n";
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate, std::ostream& err)
{
    const auto r = writeWavFile (file, buffer.getArrayOfReadPointers(), buffer.getNumChannels(),
                                 buffer.getNumSamples(), rate);
    if (r.failed())
    {
        err << r.getErrorMessage() << "\n";
        return false;
    }
    return true;
}

int runRender (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    renderOptions o;
    if (! parseRender (args, o, err))
        return 2;
    if (o.dataFolder.isNotEmpty())
    {
        const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (o.dataFolder);
        if (! folder.isDirectory())
        {
            err << "render: no data folder " << folder.getFullPathName() << "\n";
            return 1;
        }
        dataFolderLocation::setOverride (folder);
    }

    const juce::File inFile = juce::File::getCurrentWorkingDirectory().getChildFile (o.input);
    juce::String readError;
    juce::AudioBuffer<float> audio;
    double fileRate = 0.0;
    if (! readInputAudio (inFile, maxInputFrames, audio, fileRate, readError))
    {
        err << "render: " << readError << "\n";
        return 1;
    }
    // A mono recording plays as a mono source in a stereo track: the same samples on both channels, so that the
    // rig's stereo modules (a chorus, a panner, a stereo delay) spread it. The file written has two channels when
    // the rig plays them apart, one when they are the same (a rig of mono modules).
    const bool monoInput = audio.getNumChannels() == 1;
    if (monoInput)
    {
        audio.setSize (2, audio.getNumSamples(), true, false, false);
        audio.copyFrom (1, 0, audio, 0, 0, audio.getNumSamples());
    }
    const int channels = audio.getNumChannels();
    const int length = audio.getNumSamples();
    const double rate = o.rate > 0.0 ? o.rate : fileRate;

    // The data folder's own checks (its GUI data, the module catalogue's unreadable archives) speak once, at the
    // start, as before; only the rig's own faults fail the render (a rig module the catalogue left out is missing
    // from the rig and said so when the rig loads).
    initDataFolder();
    scanModuleCatalogue();
    commandMessages messages (err, "render: ");
    if (o.analysisTimes)
        recordAnalysisTimes (true);
    const auto loadStart = juce::Time::getHighResolutionTicks();
    std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
    auto* engine = processor->getEngine();
    engine->sendMessagesWithoutEditor();
    processor->setPlayConfigDetails (channels, channels, rate, o.block);
    // The rig and its settings are in place before the engine is prepared: it then starts from them at the first
    // sample, as a host that restores a state before it plays.
    processor->setNonRealtime (true);

    // Without a state or modules, the rig is the data folder's default preset (the factory one when the user's data
    // folder has none); without either, the engine's own default state.
    if (o.stateFile.isEmpty() && o.presetName.isEmpty() && o.modules.isEmpty()
        && dataFolderLocation::defaultPreset().existsAsFile())
        o.stateFile = dataFolderLocation::defaultPreset().getFullPathName();
    if (o.stateFile.isNotEmpty() || o.presetName.isNotEmpty())
    {
        stateStreamParse state;
        if (o.presetName.isNotEmpty() ? ! readNamedPreset (o.presetName, state, err)
                                      : ! readStateFile (juce::File::getCurrentWorkingDirectory().getChildFile (o.stateFile), state, err))
            return 1;
        if (! engine->setParsedPresetToEngine (state, false))
        {
            err << "render: cannot apply the state stream " << (o.presetName.isNotEmpty() ? o.presetName : o.stateFile) << "\n";
            return 1;
        }
    }
    // A wrong archive key leaves the modules of the state out: never render the plain input as if all was well.
    if (const auto unreadable = undecipherableModuleArchives(); ! unreadable.isEmpty())
    {
        err << "render: " << unreadable.size() << " module archives do not decipher with the archive key of "
            << dataFolderLocation::get().getFullPathName() << " (\"archive_key.txt\"): "
            << unreadable.joinIntoString (", ") << "\n";
        return 1;
    }
    if (const int code = assembleRig (*engine, o.modules, o.settings, "render", err); code != 0)
        return code;
    if (const int code = applyQualityModes (*engine, o.qualities, "render", err); code != 0)
        return code;
    if (o.bindHostParameters)
        bindHostParametersByName (*engine);
    // Parameter changes and meta values that circuits hand to the parameter thread are applied before rendering
    // starts (the preparation delivers them), so that every run of the same rig gives the same samples.
    processor->prepareToPlay (rate, o.block);
    // Analyses report while the rig is prepared: a rig that cannot play as stored renders nothing.
    if (messages.writeNew())
    {
        err << "render: the rig does not play as stored; nothing was rendered\n";
        return 1;
    }
    if (o.analysisTimes)
    {
        recordAnalysisTimes (false);
        printAnalysisTimes (1000.0 * juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - loadStart), out);
    }

    if (o.saveStateFile.isNotEmpty())
    {
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        if (auto r = writeFileAtomically (juce::File::getCurrentWorkingDirectory().getChildFile (o.saveStateFile), state);
            r.failed())
        {
            err << "render: " << r.getErrorMessage() << "\n";
            return 1;
        }
    }

    // The automation in the order of its samples (in the order given within a sample), handed over block by block
    // with each step's sample in its block, as a plug-in wrapper hands over a host's.
    std::stable_sort (o.automation.begin(), o.automation.end(),
                      [] (const automationPoint& a, const automationPoint& b) { return a.sample < b.sample; });
    size_t nextPoint = 0;
    juce::AudioBuffer<float> block (channels, o.block);
    juce::MidiBuffer midi;
    const auto start = juce::Time::getHighResolutionTicks();
    for (int offset = 0; offset < length; offset += o.block)
    {
        const int n = std::min (o.block, length - offset);
        block.setSize (channels, n, false, false, true);
        for (int c = 0; c < channels; ++c)
            block.copyFrom (c, 0, audio, c, offset, n);
        for (; nextPoint < o.automation.size() && o.automation[nextPoint].sample < offset + n; ++nextPoint)
        {
            const auto& point = o.automation[nextPoint];
            if (! processor->addStampedChange (point.index, (int) (point.sample - offset), point.value))
                processor->setAutomationParameter (point.index, point.value);
        }
        processor->processBlock (block, midi);
        for (int c = 0; c < channels; ++c)
            audio.copyFrom (c, offset, block, c, 0, n);
    }
    const double seconds = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);
    processor->releaseResources();
    const auto mended = engine->getOutputGuard().takeReport();
    // Letting go of the rig ends its circuits' programs: one that stopped while playing has been said by then.
    processor.reset();

    if (monoInput && length > 0
        && std::memcmp (audio.getReadPointer (0), audio.getReadPointer (1), sizeof (float) * (size_t) length) == 0)
        audio.setSize (1, length, true, false, false);
    if (! writeWav (juce::File::getCurrentWorkingDirectory().getChildFile (o.output), audio, rate, err))
        return 1;
    const double audioSeconds = length / rate;
    out << "rendered " << length << " samples (" << std::fixed << std::setprecision (3) << audioSeconds
        << " s) in " << seconds << " s, real-time factor " << std::setprecision (1)
        << (seconds > 0.0 ? audioSeconds / seconds : 0.0) << "\n";
    // A preset whose output needed mending, or a circuit that failed while playing (a program that stopped), is
    // reported as a failure, with the file written as the host heard it.
    bool failed = messages.writeNew();
    if (mended.isNotEmpty())
    {
        err << "render: " << mended << "\n";
        failed = true;
    }
    return failed ? 1 : 0;
}

// The synthetic guitar DI (plucked strings playing a short riff) as a mono WAV file: a stand-in for a recording.
int runDi (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    juce::String file;
    double seconds = 4.0, rate = 48000.0;
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--seconds" && i + 1 < args.size())
            seconds = args[++i].getDoubleValue();
        else if (args[i] == "--rate" && i + 1 < args.size())
            rate = args[++i].getDoubleValue();
        else
            file = args[i];
    }
    if (file.isEmpty() || ! (seconds > 0.0 && seconds <= 600.0) || ! (rate >= 8000.0 && rate <= 384000.0))
    {
        err << "usage: tubeforge-cli di [--seconds S] [--rate HZ] OUT.wav\n";
        return 2;
    }
    const int length = (int) (seconds * rate);
    const auto di = syntheticGuitarDi (rate, length);
    juce::AudioBuffer<float> audio (1, length);
    if (length > 0)
        audio.copyFrom (0, 0, di.data(), length);
    if (! writeWav (juce::File::getCurrentWorkingDirectory().getChildFile (file), audio, rate, err))
        return 1;
    out << "wrote " << length << " samples at " << rate << " Hz to " << file << "\n";
    return 0;
}

const registrar renderCommand ({ "render",
                                 "[--data DIR] (--state FILE | --preset BANK/NAME | --module NAME_OR_UUID ...) "
                                 "[--set MODULE:PARAM=VALUE ...] [--quality MODULE=never|upsample|downsample|default ...] "
                                 "[--bind-host-parameters] [--automate PARAMETER@SAMPLE=VALUE ...] [--rate HZ] [--block N] "
                                 "[--save-state FILE] [--analysis-times] IN.wav OUT.wav: offline rendering through the "
                                 "engine (the data "
                                 "folder's default_preset.dat when no state, preset or module is named; --preset takes "
                                 "a factory or user preset as tubeforge-cli presets lists it, or its name alone when "
                                 "only one bank has it; --bind-host-parameters binds the host's automation parameters "
                                 "to the rig's controls by name; --automate moves a host parameter, by its id or index, to a value from 0 to 1 "
                                 "at a sample, as a host's automation does; --analysis-times prints where the rig's load spent its time: per "
                                 "module and analysis pass its batches' time, their floor and the slowest circuit)",
                                 runRender });
const registrar diCommand ({ "di", "[--seconds S] [--rate HZ] OUT.wav: a synthetic guitar DI recording", runDi });
} // namespace
} // namespace tubeforge::cli
