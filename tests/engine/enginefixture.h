#pragma once
// The engine tests' world: a data folder holding the test modules of tests/modules packed as archives, a prepared
// processor with its engine, and helpers to push blocks through it.

#include "hosts/plugin/processor.h"
#include "platform/datafolder.h"
#include "platform/notifier.h"
#include "tools/cli/archivetool.h"
#include "storage/catalogue.h"
#include "storage/settings.h"
#include "tests/engine/datafolderuse.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tubeforge::test
{
// Uuids of the test modules (tests/modules/*/meta.xml).
inline const char* const gainUuid = "7e570000000000000000000000000001";       // in -> gain x 0.5 -> out
inline const char* const switchUuid = "7e570000000000000000000000000002";     // two gains and a switch "iSelect"
inline const char* const split1Uuid = "7e570000000000000000000000000003";     // "[1]", gain x 0.5
inline const char* const split2Uuid = "7e570000000000000000000000000004";     // "[2]", gain x 0.25
inline const char* const mixerUuid = "7e570000000000000000000000000005";      // two inputs summed
inline const char* const chainInputUuid = "7e570000000000000000000000000006"; // input + chain input summed
inline const char* const brokenUuid = "7e570000000000000000000000000007";     // no output circuit
inline const char* const duplicateUuid = "7e570000000000000000000000000008";  // a duplicate SUID
inline const char* const unknownUuid = "7e570000000000000000000000000009";    // two unknown circuit types
inline const char* const resampleUuid = "7e57000000000000000000000000000a";   // gain 1, resample preference 2

// The data folder with the packed test modules, made once per test program.
inline const juce::File& testDataFolder()
{
    static temporaryFolder holder; // removed when the test program ends
    static const juce::File folder = [] {
        auto f = holder.path();
        f.getChildFile ("modules").createDirectory();
        for (const auto& entry : juce::RangedDirectoryIterator (sourceTree().getChildFile ("tests/modules"), false, "*",
                                                                juce::File::findDirectories))
            packFolder (entry.getFile(), f.getChildFile ("modules").getChildFile (entry.getFile().getFileName() + ".sa"));
        return f;
    }();
    useDataFolder (folder);
    return folder;
}

// The data folder a hosted plug-in gets in these tests (through TUBEFORGE_DATA_DIR): the factory data folder's
// content but its default preset (the factory one stays the fallback), plus the packed test modules; made once per
// test program. A plug-in reads its module catalogue once per process, so every plug-in test hands it this folder.
inline const juce::File& pluginDataFolder()
{
    static temporaryFolder holder; // removed when the test program ends
    static const juce::File folder = [] {
        const auto f = holder.path();
        dataFolderLocation::factory().copyDirectoryTo (f);
        f.getChildFile ("default_preset.dat").deleteFile();
        for (const auto& entry : juce::RangedDirectoryIterator (testDataFolder().getChildFile ("modules"), false, "*.sa"))
            entry.getFile().copyFileTo (f.getChildFile ("modules").getChildFile (entry.getFile().getFileName()));
        return f;
    }();
    return folder;
}

// Binding ranges as a control would give them.
inline mappingRange switchRange (int lo, int hi)
{
    mappingRange r;
    r.targetType = targetSwitch;
    r.integerMinimum = lo;
    r.integerMaximum = hi;
    return r;
}

inline mappingRange continuousRange (float lo, float hi, float logFactor)
{
    mappingRange r;
    r.targetType = targetContinuous;
    r.minimum = r.tipMinimum = lo;
    r.maximum = r.tipMaximum = hi;
    r.logFactor = logFactor;
    return r;
}

// A processor prepared at a rate, with the notifications recorded.
struct engineWorld
{
    explicit engineWorld (double rate = 48000.0, int block = 512)
    {
        testDataFolder();
        processor.reset (createPluginFilter());
        engine = processor->getEngine();
        processor->prepareToPlay (rate, block);
        // A pickup level of 0.707 gives the input stage a gain of exactly 1.
        engine->paramToCore ("pickup_rms", 0.707, true, true);
    }

    jcModule* insert (const char* uuid, int chain = 0, int sub = 0, int index = -1)
    {
        return engine->insertModule (nullptr, uuid, chain, sub, {}, {}, index, false);
    }

    // One block of constant value through the engine; returns the output channels.
    std::vector<std::vector<float>> run (int n, float left, float right, int channels = 2)
    {
        juce::AudioBuffer<float> buffer (channels, n);
        for (int i = 0; i < n; ++i)
        {
            buffer.setSample (0, i, left);
            if (channels > 1)
                buffer.setSample (1, i, right);
        }
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        std::vector<std::vector<float>> out ((size_t) channels);
        for (int c = 0; c < channels; ++c)
            out[(size_t) c].assign (buffer.getReadPointer (c), buffer.getReadPointer (c) + n);
        return out;
    }

    recordingNotifier notifications;
    scopedNotifier installed { notifications };
    std::unique_ptr<jAudioProcessor> processor;
    jcEngine* engine = nullptr;
};
} // namespace tubeforge::test
