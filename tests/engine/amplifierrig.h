#pragma once
// The factory amplifiers in an engine of their own, for the engine tests that play them block by block: the factory
// data folder plus variants of the "Quill AC30" (one with sag off, one with its circuits listed in reverse order),
// and a run that plays sines and traces the output and the supply's first tap in 20 ms windows.
#include "hosts/plugin/processor.h"
#include "platform/datafolder.h"
#include "storage/catalogue.h"
#include "tests/engine/clitool.h"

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

// Packs a copy of the amplifier's source, its network text changed by edit, under another name and UUID.
template <typename Edit>
void packVariant (const juce::File& dataFolder, const juce::File& scratch, const juce::String& name, const juce::String& uuid, Edit edit)
{
    const auto source = scratch.getChildFile (name.removeCharacters (" "));
    sourceTree().getChildFile ("content/modules/quill_ac30").copyDirectoryTo (source);
    const auto network = source.getChildFile ("circuitnetwork.xml");
    network.replaceWithText (edit (network.loadFileAsString()));
    const auto meta = source.getChildFile ("meta.xml");
    auto xml = juce::parseXML (meta);
    xml->setAttribute ("name", name);
    xml->setAttribute ("UUID", uuid);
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
        packVariant (f, scratch.path(), "Quill AC30 without sag", saglessUuid, [] (const juce::String& t) {
            return t.replace ("<circuit stockname=", "<circuit bIsSaggy=\"0\" stockname=");
        });
        packVariant (f, scratch.path(), "Quill AC30 reversed", reversedUuid, reversedCircuits);
        dataFolderLocation::setOverride (f);
        resetModuleCatalogueForTesting();
        scanModuleCatalogue();
        return f;
    }();
    return folder;
}

// Per window of 20 ms: the highest output and the lowest first-tap voltage.
struct trace
{
    std::vector<double> outputPeak, tap;
};

struct amplifierRun
{
    explicit amplifierRun (const juce::String& nameOrUuid)
    {
        amplifierDataFolder();
        processor.reset (createPluginFilter());
        engine = processor->getEngine();
        processor->prepareToPlay (rate, block);
        engine->paramToCore ("pickup_rms", 0.707, true, true);
        auto uuid = findModuleByUuid (nameOrUuid).uuid.isNotEmpty() ? nameOrUuid : getModuleUuidByName (nameOrUuid);
        module = engine->insertModule (nullptr, uuid, 0, 0, {}, {}, -1, false);
        if (module == nullptr)
            return;
        module->paramToCoreInternal ("fMaster", 30.0, false);
        engine->getParamThread().drainQueue();
        for (auto* c : module->getCircuits())
            if (c->getTypeName() == "powersupply_f")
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
