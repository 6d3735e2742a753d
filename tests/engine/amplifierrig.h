#pragma once
// The factory amplifiers in an engine of their own, for the engine tests that play them block by block: the factory
// data folder plus variants (each sagging amplifier with sag off, the "Quill AC30" with its circuits listed in reverse
// order), and a run that plays sines and traces the output and the supply's first tap in 20 ms windows.
#include "hosts/plugin/processor.h"
#include "platform/datafolder.h"
#include "storage/catalogue.h"
#include "tests/engine/clitool.h"
#include "tests/engine/datafolderuse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace tubeforge::test
{
inline constexpr double rate = 48000.0;
inline constexpr int block = 64;
inline constexpr double pi = 3.14159265358979323846;
inline const char* const saglessUuid = "5a9000000000000000000000000000a1";
inline const char* const reversedUuid = "5a9000000000000000000000000000a2";

// An amplifier whose supply sags under its own power stage, with the UUID of its sag-free copy, the type of its supply
// and the capacitance its reservoir time constant is taken with (the capacitors before the first choke or resistor);
// a probe level that leaves its supply near idle, and the seconds to settle, to play the burst and to recover, a few
// of the reservoir's time constants; how far apart it and its sag-free copy may play the probe at idle; the most its
// output's peak under the burst may reach against its sag-free copy, and how far its sag-free output may drift under
// the burst.
struct saggingAmplifier
{
    const char* module;
    const char* folder;
    const char* saglessUuid;
    const char* supplyType;
    double reservoirFarads;
    double probe, settleSeconds, burstSeconds, recoverySeconds;
    double idleApart;
    double underBurstAtMost = 0.98;
    double sagOffDrift = 0.02;
    // The least drop of the tap under the burst, and the corner its recovery follows where its supply settles as its
    // circuit's reservoir does (0: the reservoir's time constant on the load the power stage reported).
    double tapDropAtLeast = 0.03;
    double settlingHz = 0.0;
};

inline const saggingAmplifier saggingAmplifiers[] = {
    { "Quill AC30", "quill_ac30", saglessUuid, "powersupply_f", 44e-6, 0.01, 2.0, 1.0, 3.0, 0.01 },
    { "Ashgrove Dual", "ashgrove_dual", "5a9000000000000000000000000000a3", "powersupply_ashgrove_dual", 470e-6, 0.001, 6.0,
      3.0, 8.0, 0.04 },
    { "Kelmar M36", "kelmar_m36", "5a9000000000000000000000000000a4", "powersupply_kelmar_m36", 47e-6, 0.01, 2.0, 1.0, 3.0,
      0.025 },
    // Its reservoir: the two 47 uF capacitors either side of the first resistor; its supply idles at 344 V against a
    // reference of 380 V, so it plays the probe 3.5 % apart from its sag-free copy.
    { "Ember TC30", "ember_tc30", "5a9000000000000000000000000000a5", "powersupply_orangead30tc", 94e-6, 0.01, 2.0, 1.0,
      3.0, 0.04 },
    // Its reservoir: the 440 uF capacitor behind the rectifier's 75 ohms, ahead of the choke. Its output's positive
    // half is the clipped preamp's level held by the feedback loop, which sag lowers by about 0.5 %; sag lowers the
    // phase splitter's clipped negative half by 2.2-2.7 % and the output's rms by about 1.5 %. Without sag its
    // positive peak overshoots by about 2.5 % in the first 0.1-0.3 s of the burst, while the splitter's coupling
    // capacitors charge. It settles for 8 s: its tap starts at the level of no drain and sinks under the probe's with
    // the reservoir's time constant, so that after 4 s it still lay 0.4 V above where it settles and the probe's
    // gain against the copy's 0.0066 above its settled 0.9817, most of what its recovery is measured against (the
    // settled reference is reached from 8 s on, to 2e-5).
    // Its supply settles as its circuit's (its 75 ohms against its load and 440 uF, 4.9 Hz): its circuit drops its
    // first tap 1.6 % at -3 dBFS and recovers at about that corner, so its tap is held to a drop of 1.2 % and its
    // recovery to that corner. Its sag takes the burst 3.9 % below its sag-free copy (its circuit 0.29 dB at -3 dBFS).
    { "Sundowner", "sundowner", "5a9000000000000000000000000000a6", "powersupply_sundowner", 440e-6, 0.01, 8.0, 2.0,
      6.0, 0.04, 0.997, 0.03, 0.012, 4.9 },
};

// Packs a copy of the amplifier's source, its network text changed by edit, under another name and UUID (and with
// the further attributes of its meta file).
template <typename Edit>
void packVariant (const juce::File& dataFolder, const juce::File& scratch, const char* folder, const juce::String& name,
                  const juce::String& uuid, Edit edit, const juce::StringPairArray& metaAttributes = {})
{
    const auto source = scratch.getChildFile (name.removeCharacters (" "));
    sourceTree().getChildFile ("content/modules").getChildFile (folder).copyDirectoryTo (source);
    const auto network = source.getChildFile ("circuitnetwork.xml");
    network.replaceWithText (edit (network.loadFileAsString()));
    const auto meta = source.getChildFile ("meta.xml");
    auto xml = juce::parseXML (meta);
    xml->setAttribute ("name", name);
    xml->setAttribute ("UUID", uuid);
    for (const auto& key : metaAttributes.getAllKeys())
        xml->setAttribute (key, metaAttributes[key]);
    xml->writeTo (meta);
    int code = -1;
    runTool ({ "pack-module", source.getFullPathName(), dataFolder.getChildFile ("modules/" + source.getFileName() + ".sa").getFullPathName() }, code);
    EXPECT_EQ (0, code);
}

// The circuits of a network text in reverse order.
inline juce::String reversedCircuits (const juce::String& text)
{
    auto xml = juce::parseXML (text);
    std::vector<std::unique_ptr<juce::XmlElement>> circuits;
    while (auto* c = xml->getFirstChildElement())
    {
        circuits.emplace_back (new juce::XmlElement (*c));
        xml->removeChildElement (c, true);
    }
    for (auto it = circuits.rbegin(); it != circuits.rend(); ++it)
        xml->addChildElement (it->release());
    return xml->toString();
}

// The factory data folder plus the two variants of the amplifier, in the module catalogue; made once per program.
inline const juce::File& amplifierDataFolder()
{
    static temporaryFolder holder;
    static temporaryFolder scratch;
    static const juce::File folder = [] {
        const auto f = holder.path();
        dataFolderLocation::factory().copyDirectoryTo (f);
        for (const auto& amplifier : saggingAmplifiers)
            packVariant (f, scratch.path(), amplifier.folder, juce::String (amplifier.module) + " without sag",
                         amplifier.saglessUuid, [] (const juce::String& t) {
                             return t.replace ("<circuit stockname=", "<circuit bIsSaggy=\"0\" stockname=");
                         });
        packVariant (f, scratch.path(), "quill_ac30", "Quill AC30 reversed", reversedUuid, reversedCircuits);
        return f;
    }();
    useDataFolder (folder);
    return folder;
}

// Per window of 20 ms: the highest output and the lowest first-tap voltage.
struct trace
{
    std::vector<double> outputPeak, tap;
};

struct amplifierRun
{
    // In the amplifiers' data folder, or in `dataFolder` when one is given.
    explicit amplifierRun (const juce::String& nameOrUuid, const juce::String& supplyType = "powersupply_f",
                           const juce::File& dataFolder = {})
    {
        if (dataFolder == juce::File())
            amplifierDataFolder();
        else
            useDataFolder (dataFolder);
        processor.reset (createPluginFilter());
        engine = processor->getEngine();
        processor->prepareToPlay (rate, block);
        engine->paramToCore ("pickup_rms", 0.707, true, true);
        // The output well below the engine's limiter, which would hold a loud burst's peaks whatever the sag.
        engine->paramToCore ("outputadjustdb", -18.0, true, true);
        auto uuid = findModuleByUuid (nameOrUuid).uuid.isNotEmpty() ? nameOrUuid : getModuleUuidByName (nameOrUuid);
        module = engine->insertModule (nullptr, uuid, 0, 0, {}, {}, -1, false);
        if (module == nullptr)
            return;
        module->paramToCoreInternal ("fMaster", 30.0, false);
        engine->getParamThread().drainQueue();
        for (auto* c : module->getCircuits())
            if (c->getTypeName() == supplyType)
                supply = c;
    }

    // Plays a sine of the amplitude for the seconds, appending 20 ms windows to the trace.
    void play (trace& t, double amplitude, double seconds)
    {
        const int windowBlocks = (int) (0.02 * rate) / block;
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        double peak = 0.0, tap = 1e9;
        for (int b = 0; b < (int) (seconds * rate) / block; ++b)
        {
            for (int i = 0; i < block; ++i, ++sample)
            {
                const auto x = (float) (amplitude * std::sin (2.0 * pi * 220.0 * (double) sample / rate));
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            processor->processBlock (buffer, midi);
            for (int i = 0; i < block; ++i)
                peak = std::max (peak, (double) std::abs (buffer.getSample (0, i)));
            tap = std::min (tap, (double) supply->getOutputPin (0)->value.left);
            if ((b + 1) % windowBlocks == 0)
            {
                t.outputPeak.push_back (peak);
                t.tap.push_back (tap);
                peak = 0.0;
                tap = 1e9;
            }
        }
    }

    std::unique_ptr<jAudioProcessor> processor;
    jcEngine* engine = nullptr;
    jcModule* module = nullptr;
    II_circuit* supply = nullptr;
    long sample = 0;
};
} // namespace tubeforge::test
