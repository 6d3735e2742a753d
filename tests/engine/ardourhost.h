#pragma once
// What the Ardour tests share (ardour_test.cpp, ardourautomation_test.cpp, ardourreset_test.cpp).
//
// The built plug-in in Ardour 7 without its window (its Lua session tool, "ardour7-lua", on Ardour's dummy back-end):
// a session whose stereo track plays a guitar-like WAV that starts with silence through the plug-in, as LV2 and as
// VST3, exported offline as 32-bit float without dither or normalisation, sounds as `tubeforge-cli render` of the
// same state and input, to float rounding; two exports of a session that automates "Bass" are identical, and the
// change comes within a block of where the automation puts it.
//
// How Ardour gets each piece:
// - Ardour's own folders (settings, plug-in cache, export formats, the VST3 presets of its "home") lie in a folder of
//   their own below the test programs' home in the build tree, made fresh for each test and removed after it.
// - It sees exactly the built bundles (LV2_PATH and VST3_PATH name a folder that links to them and nothing else), so a
//   stale bundle elsewhere never stands in. Its Lua tool reads the VST3 cache only and never scans, so the test runs
//   Ardour's own VST3 scanner on the built bundle first, as Ardour's window does when it finds a new plug-in.
// - The Lua tool cannot import files: the test writes the input's region into the saved session, as an import that
//   leaves the file where it is would, with the region's fades off. It writes the automation there too (the Lua tool
//   reaches no LV2 property).
// - The state: written into the session (Ardour restores it when the session loads, after it prepared the plug-in),
//   or, for the LV2, loaded as a preset from a preset bundle while the engine runs, or saved and loaded back as a
//   user preset through Ardour's preset handling. Ardour 7.3 waits on a lock its preset load holds when a VST3's
//   controller reports new parameter values from inside setComponentState (JUCE's own wrapper does; ours reports
//   them once the load has returned).
//
// Every Ardour run has a handler preloaded that writes the dying thread's backtrace: a run that aborted on Ardour's own
// damaged heap, with no frame in the plug-in, runs again (up to three times in all); a crash in the plug-in fails at
// once, its backtrace in the message.
//
// Each state case plays `runs` fresh Ardour sessions (2; TUBEFORGE_ARDOUR_RUNS=20 plays 20 of each, about five
// minutes for the three).
// Fails when Ardour, the tool or the plug-ins are missing.

#include "tests/engine/builtplugin.h"
#include "tests/engine/clitool.h"
#include "tests/engine/enginefixture.h"
#include "tests/engine/hostsound.h"
#include "tests/support/childprocess.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <csignal>
#include <iostream>
#include <sys/wait.h>

namespace tubeforge::test::ardour
{
using namespace hostsound;

const juce::File ardourLua ("/usr/bin/ardour7-lua");
const juce::File ardourVst3Scanner ("/usr/lib/ardour7/ardour-vst3-scanner");
const char* const lv2Uri = "https://korvane-electronics.com/plugins/tubeforge4";
// The same LV2 described without a MIDI input, its parameters as control ports, and the name hosts show it by.
const char* const lv2WithoutMidiUri = "https://korvane-electronics.com/plugins/tubeforge4:nomidi";
const char* const lv2WithoutMidiName = "Tubeforge 4 (no MIDI)";
const char* const vst3ClassId = "ABCDEF019182FAEB4B6F727654626634";
// The export format the tests give Ardour: WAV, the session's rate, 32-bit float, no dither, no normalisation.
const char* const exportPresetId = "b1e5d4c1-7a0e-4c7b-9d59-5f0a6b2f7e11";
const char* const exportFormatId = "0c6ed7a2-2b1f-4d55-a4a4-3f9b4c5e8d21";

inline int runsPerCase()
{
    const auto asked = juce::String (std::getenv ("TUBEFORGE_ARDOUR_RUNS")).getIntValue();
    return asked > 0 ? asked : 2;
}

// The lines a host run with the crash backtrace preloaded writes about its dying thread.
const char* const backtraceBegins = "--- backtrace of the fatal signal ---";
const char* const backtraceEnds = "--- end of the backtrace ---";

// Whether a host died on its own damaged heap: glibc told a broken heap (an abort after its message), or the dying
// thread faulted inside glibc's allocator itself; and no frame of any thread that died lies in either built plug-in's
// binary. Ardour 7.3's export damages its heap now and then on a busy machine, and a later allocation or free fails,
// during the export or in the session's teardown: seen in about a fifth of loaded runs of an export with no plug-in in
// the session at all (the backtraces end in its export channels' destructors or its ports' unregistering). Such a run
// tells nothing of the plug-in. A crash with a frame of the plug-in's, or without a backtrace to tell, is not the
// host's own. `hungInItsCrash`: the host wrote the backtrace and then never ended (it was stopped).
inline bool diedOnItsOwnHeap (int status, const juce::String& output, bool hungInItsCrash)
{
    if (! output.contains (backtraceBegins))
        return false;
    const bool fatal = WIFSIGNALED (status) && (WTERMSIG (status) == SIGABRT || WTERMSIG (status) == SIGSEGV);
    if (! fatal && ! hungInItsCrash)
        return false;
    for (const auto& bundle : { builtLv2().getFileName(), builtVst3().getFileName() })
        if (output.fromFirstOccurrenceOf (backtraceBegins, false, false).contains ("/" + bundle + "/"))
            return false;
    const auto before = output.upToFirstOccurrenceOf (backtraceBegins, false, false);
    const char* heapMessages[] = { "free(): ",           "malloc(): ",          "realloc(): ",
                                   "munmap_chunk(): ",   "malloc_consolidate(): ", "corrupted size vs. prev_size",
                                   "corrupted double-linked list", "double free or corruption" };
    if (std::any_of (std::begin (heapMessages), std::end (heapMessages),
                     [&] (const char* heap) { return before.contains (heap); }))
        return true;
    // A fault inside the allocator: one of its entry points among the first frames below the handler's.
    juce::StringArray frames;
    frames.addLines (output.fromFirstOccurrenceOf (backtraceBegins, false, false)
                         .upToFirstOccurrenceOf (backtraceEnds, false, false)
                         .trim());
    const char* allocator[] = { "libc.so.6(malloc+", "libc.so.6(free+", "libc.so.6(realloc+", "libc.so.6(calloc+",
                                "libc.so.6(cfree+", "libc.so.6(__libc_malloc+", "libc.so.6(__libc_free+" };
    for (int i = 0; i < std::min (frames.size(), 10); ++i)
        if (std::any_of (std::begin (allocator), std::end (allocator),
                         [&] (const char* entry) { return frames[i].contains (entry); }))
            return true;
    return false;
}

// Runs a program to its end (a hung one is stopped after five minutes); true when it ended with exit code 0. What it
// printed is in `output`; a crash adds the dying thread's backtrace. A run that died on the host's own heap runs
// again, up to three times in all (each time said in the output); one that crashed in the plug-in does not.
inline bool runToEnd (const std::vector<std::string>& args, const juce::File& log, juce::String& output)
{
    const auto* preloaded = std::getenv ("LD_PRELOAD");
    const scopedEnvironment backtraceOnCrash ("LD_PRELOAD",
                                              juce::String (TUBEFORGE_TEST_CRASH_BACKTRACE)
                                                  + (preloaded != nullptr ? ":" + juce::String (preloaded) : ""));
    juce::String earlier;
    for (int attempt = 1;; ++attempt)
    {
        process program (args, log);
        if (! program.started())
        {
            output = "could not start " + juce::String (args[0]);
            return false;
        }
        // A host that wrote a crash's backtrace and still runs ten seconds later hangs in its own crash: stopped.
        int crashedAt = -1;
        for (int i = 0; i < 3000 && program.running() && (crashedAt < 0 || i - crashedAt < 100); ++i)
        {
            juce::Thread::sleep (100);
            if (crashedAt < 0 && i % 10 == 0 && log.loadFileAsString().contains (backtraceEnds))
                crashedAt = i;
        }
        const bool ended = ! program.running();
        const bool hungInItsCrash = ! ended && crashedAt >= 0;
        const int status = program.stop();
        const auto printed = log.loadFileAsString();
        output = earlier + printed;
        if (hungInItsCrash)
            output << "\n(hung after its crash's backtrace: stopped)";
        else if (! ended)
            output << "\n(did not end within five minutes)";
        if ((ended || hungInItsCrash) && attempt < 3 && diedOnItsOwnHeap (status, printed, hungInItsCrash))
        {
            earlier = output + "\n(the host died on its own heap, outside the plug-in: run again)\n";
            std::cout << "[ NOTE     ] the host died on its own heap, outside the plug-in; run " << attempt + 1
                      << "\n";
            continue;
        }
        return ended && WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }
}

// The first element of a tag below an element, depth first, whose attribute (when given) has a value.
inline juce::XmlElement* findElement (juce::XmlElement& root, const juce::String& tag, const juce::String& attribute = {},
                                      const juce::String& value = {})
{
    for (auto* child : root.getChildIterator())
    {
        if (child->hasTagName (tag) && (attribute.isEmpty() || child->getStringAttribute (attribute) == value))
            return child;
        if (auto* found = findElement (*child, tag, attribute, value))
            return found;
    }
    return nullptr;
}

// A VST3 preset stream as Ardour keeps a VST3's state in its session: a header naming the class, the component's
// state, and the list of chunks.
inline juce::MemoryBlock vst3PresetStream (const juce::String& classId, const juce::MemoryBlock& state)
{
    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (1);
    out.write (classId.toRawUTF8(), 32);
    out.writeInt64 (48 + (juce::int64) state.getSize());
    out.write (state.getData(), state.getSize());
    out.write ("List", 4);
    out.writeInt (1);
    out.write ("Comp", 4);
    out.writeInt64 (48);
    out.writeInt64 ((juce::int64) state.getSize());
    return out.getMemoryBlock();
}

// One Ardour for one test: its own folders, the built bundles and nothing else on its plug-in paths, the export
// format, and the plug-in's data folder.
class ardourHost
{
public:
    ardourHost()
        : folder (juce::File (std::getenv ("TUBEFORGE_TEST_HOME"))
                      .getChildFile ("ardour")
                      .getChildFile (juce::String (getpid()) + "-" + juce::String (++made)))
    {
        folder.deleteRecursively();
        const auto lv2 = folder.getChildFile ("plugins/lv2"), vst3 = folder.getChildFile ("plugins/vst3");
        lv2.createDirectory();
        vst3.createDirectory();
        builtLv2().createSymbolicLink (lv2.getChildFile (builtLv2().getFileName()), true);
        builtVst3().createSymbolicLink (vst3.getChildFile (builtVst3().getFileName()), true);
        vst3Bundle = vst3.getChildFile (builtVst3().getFileName());
        const auto presets = folder.getChildFile ("presets");
        environment.push_back (std::make_unique<scopedEnvironment> ("HOME", folder.getFullPathName()));
        const std::pair<const char*, const char*> userFolders[] { { "XDG_CONFIG_HOME", "config" },
                                                                  { "XDG_CACHE_HOME", "cache" },
                                                                  { "XDG_DATA_HOME", "share" } };
        for (const auto& [name, sub] : userFolders)
            environment.push_back (
                std::make_unique<scopedEnvironment> (name, folder.getChildFile (sub).getFullPathName()));
        environment.push_back (std::make_unique<scopedEnvironment> (
            "LV2_PATH", lv2.getFullPathName() + ":" + presets.getFullPathName()));
        environment.push_back (std::make_unique<scopedEnvironment> ("VST3_PATH", vst3.getFullPathName()));
        environment.push_back (
            std::make_unique<scopedEnvironment> ("TUBEFORGE_DATA_DIR", pluginDataFolder().getFullPathName()));
        writeExportFormat();
    }
    ~ardourHost()
    {
        environment.clear();
        folder.deleteRecursively();
    }

    // Ardour's own scan of the built VST3 into its cache.
    void scanVst3()
    {
        const scopedEnvironment libraries ("LD_LIBRARY_PATH", "/usr/lib/ardour7");
        juce::String output;
        EXPECT_TRUE (runToEnd ({ ardourVst3Scanner.getFullPathName().toStdString(), "-f", "-q",
                                 vst3Bundle.getFullPathName().toStdString() },
                               folder.getChildFile ("scan.log"), output))
            << output;
    }

    // An LV2 preset bundle with the state, labelled `label`, for both of the bundle's LV2s.
    void addLv2Preset (const juce::String& label, const juce::MemoryBlock& state)
    {
        const auto bundle = folder.getChildFile ("presets/known.lv2");
        bundle.createDirectory();
        const juce::String prefixes = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                      "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                      "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                      "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n";
        const juce::String preset = "<urn:tubeforge:test:known> a pset:Preset ; lv2:appliesTo <" + juce::String (lv2Uri)
                                    + "> , <" + lv2WithoutMidiUri + "> ";
        bundle.getChildFile ("manifest.ttl").replaceWithText (prefixes + preset + "; rdfs:seeAlso <known.ttl> .\n");
        bundle.getChildFile ("known.ttl")
            .replaceWithText (prefixes + preset + "; rdfs:label \"" + label + "\" ;\n  state:state [ <" + lv2Uri
                              + ":StateString> \"" + state.toBase64Encoding() + "\" ] .\n");
    }

    // The command that runs one of the Lua scripts kept beside this test with its arguments.
    std::vector<std::string> luaCommand (const juce::String& script, const juce::StringArray& args) const
    {
        std::vector<std::string> command { ardourLua.getFullPathName().toStdString(),
                                           sourceTree().getChildFile ("tests/engine/ardour/" + script)
                                               .getFullPathName()
                                               .toStdString() };
        for (const auto& a : args)
            command.push_back (a.toStdString());
        return command;
    }

    // Runs one of the Lua scripts; true when it ended well.
    bool lua (const juce::String& script, const juce::StringArray& args, juce::String& output)
    {
        return runToEnd (luaCommand (script, args), logFile(), output);
    }

    juce::File logFile() const { return folder.getChildFile ("lua.log"); }
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    juce::File session (const juce::String& name) const { return folder.getChildFile ("sessions").getChildFile (name); }

private:
    void writeExportFormat()
    {
        const auto exports = folder.getChildFile ("config/ardour7/export");
        exports.createDirectory();
        exports.getChildFile ("float.format")
            .replaceWithText (
                juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<ExportFormatSpecification name=\"Float WAV\" id=\"")
                + exportFormatId
                + "\" with-cue=\"false\" with-toc=\"false\" with-mp4chaps=\"false\" command=\"\" analyse=\"false\" "
                  "soundcloud-upload=\"false\">\n"
                  "  <Encoding id=\"F_WAV\" type=\"T_Sndfile\" extension=\"wav\" name=\"WAV\" "
                  "has-sample-format=\"true\" channel-limit=\"256\"/>\n"
                  "  <SampleRate rate=\"SR_Session\"/>\n"
                  "  <SRCQuality quality=\"SRC_SincBest\"/>\n"
                  "  <EncodingOptions>\n"
                  "    <Option name=\"sample-format\" value=\"SF_Float\"/>\n"
                  "    <Option name=\"dithering\" value=\"D_None\"/>\n"
                  "    <Option name=\"tag-metadata\" value=\"false\"/>\n"
                  "    <Option name=\"tag-support\" value=\"false\"/>\n"
                  "    <Option name=\"broadcast-info\" value=\"false\"/>\n"
                  "  </EncodingOptions>\n"
                  "  <Processing>\n"
                  "    <Normalize enabled=\"false\" loudness=\"false\" dbfs=\"0\" lufs=\"-23\" dbtp=\"-1\"/>\n"
                  "    <Silence>\n"
                  "      <Start><Trim enabled=\"false\"/><Add enabled=\"false\"><Duration format=\"Timecode\" "
                  "hours=\"0\" minutes=\"0\" seconds=\"0\" frames=\"0\"/></Add></Start>\n"
                  "      <End><Trim enabled=\"false\"/><Add enabled=\"false\"><Duration format=\"Timecode\" "
                  "hours=\"0\" minutes=\"0\" seconds=\"0\" frames=\"0\"/></Add></End>\n"
                  "    </Silence>\n"
                  "  </Processing>\n"
                  "</ExportFormatSpecification>\n");
        exports.getChildFile ("float.preset")
            .replaceWithText (juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ExportPreset id=\"")
                              + exportPresetId + "\" name=\"Float WAV\">\n  <ExportFormat id=\"" + exportFormatId
                              + "\"/>\n  <ExportFilename>\n    <Folder relative=\"1\" path=\"export\"/>\n"
                                "    <Field name=\"label\" enabled=\"1\"/>\n  </ExportFilename>\n</ExportPreset>\n");
    }

    static inline std::atomic<int> made { 0 };
    juce::File folder, vst3Bundle;
    std::vector<std::unique_ptr<scopedEnvironment>> environment;
};

// The factory default preset's state (what a fresh instance plays); empty when it cannot be read.
inline juce::MemoryBlock defaultPresetState()
{
    juce::MemoryBlock state;
    dataFolderLocation::factory().getChildFile ("default_preset.dat").loadFileAsData (state);
    return state;
}

// A step in one of the plug-in's automation lists (Ardour's automation id: "parameter-N" for a VST3 parameter,
// "property-URI" for an LV2 one): `from` until sample `at`, then `to`.
struct automationStep
{
    juce::String list;
    int at = 0;
    float from = 0.0f, to = 0.0f;
};

// Puts the whole of a WAV (mono or stereo, as the track) at the start of the session's track "In" (its region's fades off) and makes the
// session range the file's length; with a state, writes it as the plug-in's state into the session; with steps,
// makes each one's automation list play it; with port values, makes the session hold them for those control ports. An
// empty string when all went well, else what went wrong.
inline juce::String prepareSession (const juce::File& sessionFile, const juce::File& wav, int frames,
                                    const juce::MemoryBlock* state, const std::vector<automationStep>& steps = {},
                                    const std::vector<std::pair<juce::String, float>>& portValues = {})
{
    auto xml = juce::XmlDocument::parse (sessionFile);
    if (xml == nullptr)
        return "cannot read " + sessionFile.getFullPathName();
    auto* tempo = findElement (*xml, "TempoMap");
    auto* route = findElement (*xml, "Route", "name", "In");
    auto* sources = xml->getChildByName ("Sources");
    auto* regions = xml->getChildByName ("Regions");
    auto* locations = xml->getChildByName ("Locations");
    auto* playlists = xml->getChildByName ("Playlists");
    if (tempo == nullptr || route == nullptr || sources == nullptr || regions == nullptr || locations == nullptr
        || playlists == nullptr)
        return "the session lacks what Ardour 7 writes: " + sessionFile.getFullPathName();
    auto* playlist = findElement (*playlists, "Playlist", "id", route->getStringAttribute ("audio-playlist"));
    if (playlist == nullptr)
        return "no playlist for the track";
    // Times are in superclock ticks.
    const auto ticks = tempo->getStringAttribute ("superclocks-per-second").getLargeIntValue() / (juce::int64) rate;
    const auto length = "a" + juce::String ((juce::int64) frames * ticks);
    auto id = xml->getStringAttribute ("id-counter").getLargeIntValue() + 1;
    const int wavChannels = readWavChannels (wav).getNumChannels();
    if (wavChannels < 1 || wavChannels > 2)
        return "cannot read " + wav.getFullPathName();
    std::vector<juce::int64> sourceIds;
    for (int c = 0; c < wavChannels; ++c)
        sourceIds.push_back (id++);
    for (int index = 0; index < wavChannels; ++index)
    {
        const auto sourceId = sourceIds[(size_t) index];
        auto* s = sources->createNewChildElement ("Source");
        s->setAttribute ("name", wav.getFullPathName());
        s->setAttribute ("type", "audio");
        s->setAttribute ("flags", "");
        s->setAttribute ("id", juce::String (sourceId));
        s->setAttribute ("captured-for", "");
        s->setAttribute ("channel", index);
        s->setAttribute ("origin", "");
        s->setAttribute ("gain", 1);
    }
    const auto region = [&] (juce::XmlElement& parent, bool whole) {
        auto* r = parent.createNewChildElement ("Region");
        for (const auto& [name, value] :
             { std::pair { "name", "in" }, { "muted", "0" }, { "opaque", "1" }, { "locked", "0" },
               { "video-locked", "0" },
               { "automatic", whole ? "1" : "0" }, { "whole-file", whole ? "1" : "0" }, { "import", "0" },
               { "external", "0" }, { "sync-marked", "0" }, { "left-of-split", "0" }, { "right-of-split", "0" },
               { "hidden", "0" }, { "position-locked", "0" }, { "valid-transients", "0" }, { "start", "a0" },
               { "sync-position", "a0" }, { "ancestral-start", "a0" }, { "ancestral-length", "a0@a0" },
               { "stretch", "1" }, { "shift", "1" }, { "layering-index", "0" }, { "tags", "" }, { "contents", "0" },
               { "envelope-active", "0" }, { "default-fade-in", "0" }, { "default-fade-out", "0" },
               { "fade-in-active", "0" }, { "fade-out-active", "0" }, { "scale-amplitude", "1" }, { "type", "audio" },
               { "first-edit", "nothing" } })
            r->setAttribute (name, value);
        r->setAttribute ("channels", wavChannels);
        r->setAttribute ("length", length + "@a0");
        r->setAttribute ("id", juce::String (id++));
        for (int c = 0; c < wavChannels; ++c)
        {
            r->setAttribute ("source-" + juce::String (c), juce::String (sourceIds[(size_t) c]));
            r->setAttribute ("master-source-" + juce::String (c), juce::String (sourceIds[(size_t) c]));
        }
    };
    region (*regions, true);
    region (*playlist, false);
    auto* range = locations->createNewChildElement ("Location");
    range->setAttribute ("id", juce::String (id++));
    range->setAttribute ("name", "session");
    range->setAttribute ("start", "a0");
    range->setAttribute ("end", length);
    range->setAttribute ("flags", "IsSessionRange");
    range->setAttribute ("locked", "0");
    range->setAttribute ("timestamp", "0");
    range->setAttribute ("cue", "0");
    xml->setAttribute ("id-counter", juce::String (id));

    auto* plugin = findElement (*route, "Processor", "name", "Tubeforge 4");
    if (plugin == nullptr)
        plugin = findElement (*route, "Processor", "name", lv2WithoutMidiName);
    if (plugin == nullptr)
        return "no plug-in on the track";
    for (const auto* step = steps.data(); step != steps.data() + steps.size(); ++step)
    {
        auto* list = findElement (*plugin, "AutomationList", "automation-id", step->list);
        if (list == nullptr)
            return "no automation list " + step->list;
        list->setAttribute ("interpolation-style", "Discrete");
        list->setAttribute ("time-domain", "AudioTime");
        list->setAttribute ("state", "Play");
        list->deleteAllChildElements();
        list->createNewChildElement ("events")
            ->addTextElement ("a0 " + juce::String (step->from) + "\na" + juce::String ((juce::int64) step->at * ticks)
                              + " " + juce::String (step->to) + "\n");
    }
    for (const auto& [symbol, value] : portValues)
    {
        auto* port = findElement (*plugin, "Port", "symbol", symbol);
        auto* control = findElement (*plugin, "Controllable", "symbol", symbol);
        if (port == nullptr || control == nullptr)
            return "no control port " + symbol;
        port->setAttribute ("value", value);
        control->setAttribute ("value", value);
    }
    if (state != nullptr)
    {
        if (plugin->getStringAttribute ("type") == "vst3")
        {
            // The class of the chunk Ardour saved, with the state as the component's.
            auto* chunk = findElement (*plugin, "chunk");
            juce::MemoryOutputStream saved;
            if (chunk == nullptr || ! juce::Base64::convertFromBase64 (saved, chunk->getAllSubText().trim())
                || saved.getDataSize() < 48)
                return "no VST3 state in the session";
            const juce::String classId (static_cast<const char*> (saved.getData()) + 8, 32);
            const auto stream = vst3PresetStream (classId, *state);
            chunk->deleteAllTextElements();
            chunk->addTextElement (juce::Base64::toBase64 (stream.getData(), stream.getSize()));
        }
        else
        {
            // Ardour keeps an LV2's state beside the session, as the plug-in's state string.
            auto* lv2 = findElement (*plugin, "lv2");
            if (lv2 == nullptr)
                return "no LV2 state in the session";
            const auto ttl = sessionFile.getParentDirectory()
                                 .getChildFile ("plugins")
                                 .getChildFile (plugin->getStringAttribute ("id"))
                                 .getChildFile (lv2->getStringAttribute ("state-dir"))
                                 .getChildFile ("state.ttl");
            auto text = ttl.loadFileAsString();
            const juce::String key = ":StateString> \"";
            const int from = text.indexOf (key), to = from < 0 ? -1 : text.indexOf (from + key.length(), "\"");
            if (to < 0)
                return "no state string in " + ttl.getFullPathName();
            text = text.substring (0, from + key.length()) + state->toBase64Encoding() + text.substring (to);
            if (! ttl.replaceWithText (text))
                return "cannot write " + ttl.getFullPathName();
        }
    }
    if (! xml->writeTo (sessionFile))
        return "cannot write " + sessionFile.getFullPathName();
    return {};
}

inline std::vector<float> channel (const juce::AudioBuffer<float>& audio, int c)
{
    return { audio.getReadPointer (c), audio.getReadPointer (c) + audio.getNumSamples() };
}


// What the Ardour tests need: Ardour's Lua tool and VST3 scanner, the built plug-ins and the tool; what is missing.
inline juce::String missingForArdour()
{
    juce::String missing;
    if (! ardourLua.existsAsFile())
        missing << "Ardour's Lua session tool is not installed at " << ardourLua.getFullPathName()
                << " (scripts/setup installs \"ardour\")\n";
    if (! ardourVst3Scanner.existsAsFile())
        missing << "Ardour's VST3 scanner is not installed at " << ardourVst3Scanner.getFullPathName() << "\n";
    if (! builtLv2().isDirectory())
        missing << "the LV2 is not built at " << builtLv2().getFullPathName() << "\n";
    if (! builtVst3().isDirectory())
        missing << "the VST3 is not built at " << builtVst3().getFullPathName() << "\n";
    if (! cliBinary().existsAsFile())
        missing << "tubeforge-cli is not built at " << cliBinary().getFullPathName() << "\n";
    return missing;
}

// The input as the tests play it (with a quarter of a second of silence after the last note), as a mono WAV for the
// tool and a stereo one for Ardour's stereo track.
struct inputFiles
{
    inputFiles()
    {
        samples.resize (samples.size() + (size_t) (rate / 4), 0.0f);
        writeWav (mono, samples);
        writeWav (stereo, samples, 2);
    }

    temporaryFolder folder;
    std::vector<float> samples = notesAfterSilence();
    juce::File mono = folder.file ("mono.wav"), stereo = folder.file ("in.wav");
};

// One session of one run: the plug-in's format, the state written into the session (or none), the automation written
// into it (or none), the preset the plug-in loads while the engine runs before the export (or none), the parameter
// whose value Ardour shows is printed when the session is made (or none).
struct ardourSession
{
    juce::String format;
    const juce::MemoryBlock* state = nullptr;
    std::vector<automationStep> steps {};
    juce::String preset, shownParameter;
    // The track: its inputs (2, or 1 for a mono track), strict I/O, and the WAV it plays (the input's stereo file
    // when none is named; a mono track plays a mono file).
    int inputs = 2;
    bool strictIo = true;
    juce::File wav {};
    // How the export runs (the command Ardour's Lua tool is started with; true when it ended well), when not at once.
    std::function<bool (const std::vector<std::string>&, juce::String&)> runExport {};
    // Which of the bundle's LV2 plug-ins plays (its URI): the one with a MIDI input when none is named.
    juce::String lv2Plugin {};
    // Values the session holds for control ports of the plug-in, by the port's symbol, as Ardour saves what it last
    // set them to.
    std::vector<std::pair<juce::String, float>> portValues {};
};

// Makes the session in Ardour, puts the input into it, exports it and returns the export (empty when a step failed);
// `log` holds what went wrong, or what Ardour printed.
inline juce::AudioBuffer<float> playInArdour (ardourHost& ardour, const juce::String& name, const ardourSession& setup,
                                              const inputFiles& input, juce::String& log)
{
    const auto session = ardour.session (name);
    juce::StringArray make { session.getFullPathName(), "hostsound", setup.format,
                             setup.format == "VST3" ? juce::String (vst3ClassId)
                                                    : setup.lv2Plugin.isNotEmpty() ? setup.lv2Plugin : juce::String (lv2Uri),
                             juce::String (setup.inputs),
                             setup.strictIo ? "on" : "off" };
    if (setup.shownParameter.isNotEmpty())
        make.add (setup.shownParameter);
    juce::String made;
    if (! ardour.lua ("session.lua", make, made))
    {
        log = made;
        return {};
    }
    log = prepareSession (session.getChildFile ("hostsound.ardour"),
                          setup.wav == juce::File() ? input.stereo : setup.wav, (int) input.samples.size(),
                          setup.state, setup.steps, setup.portValues);
    if (log.isNotEmpty())
        return {};
    juce::StringArray exportArgs { session.getFullPathName(), "hostsound", exportPresetId };
    if (setup.preset.isNotEmpty())
        exportArgs.add (setup.preset);
    if (setup.runExport ? ! setup.runExport (ardour.luaCommand ("export.lua", exportArgs), log)
                        : ! ardour.lua ("export.lua", exportArgs, log))
        return {};
    log = made + log;
    const auto exports = session.getChildFile ("export").findChildFiles (juce::File::findFiles, false, "*.wav");
    auto audio = exports.size() == 1 ? readWavChannels (exports[0]) : juce::AudioBuffer<float>();
    session.deleteRecursively();
    return audio;
}
} // namespace tubeforge::test::ardour
