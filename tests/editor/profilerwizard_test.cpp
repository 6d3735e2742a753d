// The amplifier profiler's wizard over a live editor: a module holding the profiler is inserted into the engine,
// the modelled amplifier is a slow soft clipper, and the player's choices go through the editor's real-time dialogs
// (their buttons clicked with the mouse) and through a stand-in for the file chooser. Snapshots go to
// build/gui-screenshots.
#include "engine/engine.h"
#include "engine/module.h"
#include "gui/controls/button.h"
#include "gui/presets/rtgui.h"
#include "gui/tonematch/auditionpreview.h"
#include "gui/tonematch/profilerchooser.h"
#include "platform/datafolder.h"
#include "platform/notifier.h"
#include "storage/archive.h"
#include "storage/options.h"
#include "storage/settings.h"
#include "tests/editor/editorfixture.h"
#include "tests/tonematch/noisesignals.h"
#include "storage/audiofileloading.h"
#include "tonematch/profiler/profilerfiles.h"
#include "tonematch/profiler/tmx_profiler.h"

#include <gtest/gtest.h>

#include <iostream>

#include <atomic>
#include <map>
#include <functional>
#include <cmath>
#include <limits>
#include <mutex>
#include <random>
#include <thread>
#include <tuple>

namespace tubeforge::test
{
namespace
{
using tonematch::clip;
using noisesignals::plucks;
constexpr double rate = 48000.0;

// Renders held back until the test lets them start: a test that looks at the dialog of each pass holds the
// analysis inside that pass, so a busy machine cannot carry it past the dialog before the test looks.
struct renderGate
{
    std::atomic<int> allowed { std::numeric_limits<int>::max() };
    std::atomic<int> started { 0 };
    void enter()
    {
        const int n = started.fetch_add (1);
        while (n >= allowed.load())
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    bool waiting() const { return started.load() > allowed.load(); }
    void allowOneMore() { allowed.store (started.load()); }
    void open() { allowed.store (std::numeric_limits<int>::max()); }
};

// A soft clipper whose drive follows its gain control; every render takes a while, so the dialogs can be seen.
struct slowClipper : tonematch::modelledRig
{
    explicit slowClipper (std::atomic<double>* g, renderGate* gt = nullptr) : gain (g), gate (gt) {}
    bool render (const clip& in, clip& out) override
    {
        if (gate != nullptr)
            gate->enter();
        std::this_thread::sleep_for (std::chrono::milliseconds (250));
        out.resize (in.size());
        const double drive = 1.0 + 20.0 * gain->load();
        for (size_t i = 0; i < in.size(); ++i)
            out[i] = (float) std::tanh (drive * in[i]);
        return true;
    }
    double getControl (const juce::String& name) override { return name == "GAIN_PRIMARY" ? gain->load() : 0.5; }
    void setControl (const juce::String& name, double v) override
    {
        if (name == "GAIN_PRIMARY")
            gain->store (v);
    }
    std::atomic<double>* gain;
    renderGate* gate;
};

// The same clipper, telling where its gain stood when it first rendered.
struct watchedClipper : slowClipper
{
    watchedClipper (std::atomic<double>* g, std::vector<double>* starts, std::mutex* m)
        : slowClipper (g), firstGains (starts), lock (m)
    {
    }
    bool render (const clip& in, clip& out) override
    {
        if (! rendered)
        {
            rendered = true;
            const std::lock_guard<std::mutex> l (*lock);
            firstGains->push_back (gain->load());
        }
        return slowClipper::render (in, out);
    }
    bool rendered = false;
    std::vector<double>* firstGains;
    std::mutex* lock;
};

// What the file chooser was asked and what it answers.
struct chooserStandIn
{
    chooserStandIn()
    {
        profilerFileChooser::setForTesting ([this] (const realtimeItemHost::fileRequest& r, juce::FilePreviewComponent* p) {
            requests.push_back (r);
            previews.push_back (dynamic_cast<audioAuditionFilePreviewComponent*> (p) != nullptr);
            return answer;
        });
        // A choice of several files answers them all when the test chose several, else its single answer.
        profilerFileChooser::setForTestingSeveral ([this] (const realtimeItemHost::fileRequest& r,
                                                           juce::FilePreviewComponent* p) {
            requests.push_back (r);
            previews.push_back (dynamic_cast<audioAuditionFilePreviewComponent*> (p) != nullptr);
            return answers.isEmpty() ? juce::Array<juce::File> { answer } : answers;
        });
    }
    ~chooserStandIn()
    {
        profilerFileChooser::setForTesting ({});
        profilerFileChooser::setForTestingSeveral ({});
    }
    std::vector<realtimeItemHost::fileRequest> requests;
    std::vector<bool> previews;
    juce::File answer;
    juce::Array<juce::File> answers;
};

const char* const networkText = R"(<?xml version="1.0" encoding="UTF-8"?>
<circuitnetwork>
  <circuit stockname="moduleinput" SUID="1"><nodemap MODULEINPUT="in"/></circuit>
  <circuit stockname="tmx_profiler" SUID="2">
    <nodemap In="in" Out="out"/>
    <parametermap iInitiateStaticTest="iInitiateStaticTest" iConcludeLiveTest="iConcludeLiveTest"
                  iInitiateLiveTest="iInitiateLiveTest" iPrimaryGainEngaged="iPrimaryGainEngaged" CHANNEL="CHANNEL"
                  fPrimaryGain="fPrimaryGain" fMaster="fMaster"/>
  </circuit>
  <circuit stockname="moduleoutput" SUID="3"><nodemap MODULEOUTPUT="out"/></circuit>
</circuitnetwork>
)";

struct wizardWorld
{
    wizardWorld()
    {
        setTmxComboDemo (true);
        // The profiler's test signal and a small generic cabinet in the editor's data folder.
        const auto templates = editorDataFolder().getChildFile ("profiles/tmx2_templates");
        templates.createDirectory();
        if (! templates.getChildFile ("test.opus").existsAsFile())
        {
            const auto stock = templates.getChildFile ("test.wav");
            EXPECT_TRUE (tonematch::writeMonoWav (stock, plucks (8, 1), rate, 24).wasOk());
            EXPECT_TRUE (stock.moveFileTo (stock.withFileExtension ("opus")));
            // The two guitar recordings of the test-tone file.
            for (auto [name, seconds, seed] : { std::tuple { "lp_both_pu_short", 3.0, 3u }, { "dist_demo", 4.0, 4u } })
            {
                const auto t = templates.getChildFile (juce::String (name) + ".wav");
                EXPECT_TRUE (tonematch::writeMonoWav (t, plucks (seconds, seed), rate, 24).wasOk());
                EXPECT_TRUE (t.moveFileTo (t.withFileExtension ("opus")));
            }
        }
        // The module: the profiler between the module's input and output.
        moduleFolder.file ("circuitnetwork.xml").replaceWithText (networkText);
        moduleFolder.file ("meta.xml").replaceWithText (
            R"(<module name="Profiler bench" UUID="0f11e7000000000000000000000000b1" description="" categories="Misc"/>)");
        auto* archive = new jSimpleArchiveDirectory();
        archive->open (moduleFolder.path().getFullPathName());
        module = w.engine().insertModule (archive, "0f11e7000000000000000000000000b1", 0, 1, {}, {}, -1, false);
        if (module == nullptr)
        {
            ADD_FAILURE() << "the profiler's module was not inserted";
            return;
        }
        for (auto* c : module->getCircuits())
        {
            if (auto* f = dynamic_cast<tonematch::tmx_profiler<float>*> (c))
                profilerF = f;
            if (auto* d = dynamic_cast<tonematch::tmx_profiler<double>*> (c))
                profilerD = d;
        }
        EXPECT_TRUE (profilerF != nullptr || profilerD != nullptr);
        with ([this] (auto& p) {
            p.setRigFactory ([this] { return std::make_unique<slowClipper> (&gain, &gate); });
            p.storeParameter ("CHANNEL", 1, true);
            p.storeParameter ("fPrimaryGain", 1.0, true);
            p.storeParameter ("fMaster", 0.0, true);
        });
        // The amplifier that was recorded drives much harder than the model at its present gain.
        auto hard = plucks (12, 2);
        for (auto& v : hard)
            v = std::tanh (16.0f * v);
        recording = recordings.file ("amp.wav");
        EXPECT_TRUE (tonematch::writeMonoWav (recording, hard, rate, 24).wasOk());
        w.gui().rebuildModuleViews();
        pump (50);
    }
    ~wizardWorld()
    {
        gate.open();
        setTmxComboDemo (false);
    }

    template <typename F>
    void with (F&& f)
    {
        if (profilerF != nullptr)
            f (*profilerF);
        else if (profilerD != nullptr)
            f (*profilerD);
    }
    int mode()
    {
        int m = -1;
        with ([&] (auto& p) { m = p.mode.load(); });
        return m;
    }
    juce::String passDialog()
    {
        juce::String s;
        with ([&] (auto& p) { s = p.getPassDialog(); });
        return s;
    }
    bool analysing()
    {
        bool b = false;
        with ([&] (auto& p) { b = p.isAnalysing(); });
        return b;
    }
    bool matched() { return (int) circuit()->getParameter ("TMX_IS_ENABLED_AND_RUNNING") == 1; }
    std::string lastMessage()
    {
        juce::String m;
        with ([&] (auto& p) { m = p.getLastMessage(); });
        return m.toStdString();
    }
    juce::File demoClip()
    {
        juce::File f;
        with ([&] (auto& p) { f = p.getDemoClip(); });
        return f;
    }
    II_circuit* circuit()
    {
        if (profilerF != nullptr)
            return profilerF;
        return profilerD;
    }

    // The open real-time dialog of an item (null when none).
    rtgui_generic* dialog (const juce::String& item)
    {
        return findDialog (w.window->content(), item);
    }
    static rtgui_generic* findDialog (juce::Component& root, const juce::String& item)
    {
        for (auto* c : root.getChildren())
        {
            if (auto* d = dynamic_cast<rtgui_generic*> (c); d != nullptr && ! d->isClosing() && d->getItemName() == item)
                return d;
            if (auto* inner = findDialog (*c, item))
                return inner;
        }
        return nullptr;
    }
    // Up to two minutes: the passes run beside the audio, and a busy machine runs them slowly.
    bool waitForDialog (const juce::String& item, int ms = 120000)
    {
        return pumpUntil ([&] { return dialog (item) != nullptr; }, ms);
    }
    // Clicks the button with that caption in the dialog's button bar.
    bool press (const juce::String& item, const juce::String& caption)
    {
        auto* d = dialog (item);
        if (d == nullptr || d->getButtonBar() == nullptr)
            return false;
        auto& bar = *d->getButtonBar();
        for (int i = 0; i < bar.getButtonCount(); ++i)
            if (bar.getLabel (i) == caption)
                for (int x = 0; x < bar.getWidth(); ++x)
                    if (bar.buttonForHover (x) == i)
                    {
                        const auto p = w.where (bar, { x + 4, bar.getHeight() / 2 });
                        w.window->mouseMove (p);
                        w.window->click (p);
                        return true;
                    }
        return false;
    }
    juce::String friendlyName() { return module->getParameterValue ("MODULE_FRIENDLY_NAME").toString(); }
    // Where the module's presets go, emptied for the test.
    juce::File presetFolder()
    {
        return dataFolderLocation::get().getChildFile ("module presets").getChildFile (module->getName());
    }
    // Copies of the recording under these names, as the chooser answers them.
    juce::Array<juce::File> takes (std::initializer_list<const char*> names)
    {
        juce::Array<juce::File> files;
        for (auto* n : names)
        {
            const auto f = recordings.file (n);
            EXPECT_TRUE (recording.copyFileTo (f));
            files.add (f);
        }
        return files;
    }
    // Plays blocks through the processor, as a host would.
    void play (double seconds)
    {
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        juce::MidiBuffer midi;
        for (int done = 0; done < (int) (seconds * rate); done += 512)
            w.processor->processBlock (block, midi);
    }
    // From the command to the A/B question, with the primary gain engaged.
    void runToQuestion()
    {
        module->paramToCore ("iPrimaryGainEngaged", 1);
        chooser.answer = recording;
        module->paramToCore ("iInitiateStaticTest", 1);
        ASSERT_TRUE (waitForDialog ("tmxprofiler_play_demo")) << passDialog() << " " << lastMessage();
    }

    editorWorld w;
    temporaryFolder moduleFolder, recordings;
    chooserStandIn chooser;
    jcModule* module = nullptr;
    tonematch::tmx_profiler<float>* profilerF = nullptr;
    tonematch::tmx_profiler<double>* profilerD = nullptr;
    std::atomic<double> gain { 0.2 };
    renderGate gate;
    juce::File recording;
};
} // namespace

TEST (profilerWizard, anImportShowsThePassWithProgressThenTheQuestionAndSkipEndsInNormalProcessing)
{
    wizardWorld z;
    ASSERT_NE (z.module, nullptr);
    z.module->paramToCore ("iPrimaryGainEngaged", 1);
    z.chooser.answer = z.recording;
    z.gate.allowed = 0; // the analysis waits in its first render until the test has seen the first pass
    // The panel's button (said by its control to the module's panel) carries no file: the recording is chosen
    // first, with the audition preview.
    auto* panel = dynamic_cast<jModuleGUI*> (z.module->getGUI());
    ASSERT_NE (panel, nullptr);
    panel->say ("jControl", "iInitiateStaticTest", 1);
    ASSERT_TRUE (pumpUntil ([&] { return z.analysing(); }));
    ASSERT_EQ (z.chooser.requests.size(), 1u);
    EXPECT_EQ (z.chooser.requests[0].title, "Load audio file containing only the desired amp sound.");
    EXPECT_EQ (z.chooser.requests[0].patterns, "*.wav;*.ogg;*.opus");
    EXPECT_FALSE (z.chooser.requests[0].save);
    EXPECT_TRUE (z.chooser.previews[0]);
    EXPECT_EQ (loadSettingText ("tmx2_import_folder", {}), z.recordings.path().getFullPathName());

    // The pass dialog with the job's progress while the audio goes on.
    ASSERT_TRUE (z.waitForDialog ("tmxprofiler_warble_software"));
    auto& gui = z.w.gui();
    EXPECT_EQ (gui.ask ("RTGUI", "tmxprofiler_warble_software", "TEXT").toString(), "Applying amp dynamics...");
    EXPECT_EQ (gui.ask ("RTGUI", "tmxprofiler_warble_software", "PROGRESS_HEADER").toString(), "Progress");
    EXPECT_EQ (gui.ask ("RTGUI", "tmxprofiler_warble_software", "PROGRESS_UNIT").toString(), "%");
    EXPECT_EQ ((double) gui.ask ("RTGUI", "tmxprofiler_warble_software", "PROGRESS_TO"), 100.0);
    z.play (0.2);
    pump (100);
    snapshot (z.w.window->content(), "profiler_wizard_pass");
    // The later passes follow with their own dialogs and a rising progress: the analysis goes on one render at a
    // time until the response pass shows.
    ASSERT_TRUE (pumpUntil ([&] {
        if (z.dialog ("tmxprofiler_test_software") != nullptr)
            return true;
        if (z.gate.waiting())
            z.gate.allowOneMore();
        return ! z.analysing();
    }, 600000));
    ASSERT_NE (z.dialog ("tmxprofiler_test_software"), nullptr) << "the analysis ended without its response pass";
    EXPECT_EQ (gui.ask ("RTGUI", "tmxprofiler_test_software", "TEXT").toString(), "Applying amp response...");
    EXPECT_GE ((double) gui.ask ("RTGUI", "tmxprofiler_test_software", "PROGRESS_VALUE"), 50.0);
    EXPECT_EQ (z.dialog ("tmxprofiler_warble_software"), nullptr);

    z.gate.open();
    ASSERT_TRUE (pumpUntil ([&] { return z.dialog ("tmxprofiler_play_demo") != nullptr || ! z.analysing(); }, 600000));
    ASSERT_TRUE (z.waitForDialog ("tmxprofiler_play_demo"))
        << "pass dialog " << z.passDialog() << ", message " << z.lastMessage();
    EXPECT_FALSE (z.analysing());
    EXPECT_TRUE (z.matched() || z.mode() == 8);
    EXPECT_EQ (z.mode(), 8) << "the question keeps the module silent";
    EXPECT_TRUE (z.demoClip().existsAsFile());
    EXPECT_EQ (gui.ask ("RTGUI", "tmxprofiler_play_demo", "TEXT").toString(),
               juce::String (tonematch::tmx_profiler<float>::playDemoQuestion));
    auto* question = z.dialog ("tmxprofiler_play_demo");
    ASSERT_NE (question->getButtonBar(), nullptr);
    ASSERT_EQ (question->getButtonBar()->getButtonCount(), 3);
    EXPECT_EQ (question->getButtonBar()->getLabel (0), "Skip");
    EXPECT_EQ (question->getButtonBar()->getLabel (1), "Save...");
    EXPECT_EQ (question->getButtonBar()->getLabel (2), "Play");
    pump (100);
    snapshot (z.w.window->content(), "profiler_wizard_question");

    EXPECT_GT (z.gain.load(), 0.2) << "the model's gain rose toward the harder amplifier";
    ASSERT_TRUE (z.press ("tmxprofiler_play_demo", "Skip"));
    ASSERT_TRUE (pumpUntil ([&] { return z.mode() == 1; }));
    EXPECT_TRUE (z.matched());
    EXPECT_EQ (z.dialog ("tmxprofiler_play_demo"), nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return gui.getNumRealtimeItems() == 0; }));
}

TEST (profilerWizard, cancelDuringThePassLeavesTheModuleAsItWas)
{
    wizardWorld z;
    ASSERT_NE (z.module, nullptr);
    z.module->paramToCore ("iPrimaryGainEngaged", 1);
    z.chooser.answer = z.recording;
    z.module->paramToCore ("iInitiateStaticTest", 1);
    // Cancel once the gain has been moved by a pass.
    ASSERT_TRUE (pumpUntil ([&] { return z.gain.load() != 0.2 && z.dialog (z.passDialog()) != nullptr; }));
    ASSERT_TRUE (z.analysing());
    ASSERT_TRUE (z.press (z.passDialog(), "Cancel"));
    ASSERT_TRUE (pumpUntil ([&] { return ! z.analysing(); }));
    EXPECT_EQ (z.gain.load(), 0.2);
    EXPECT_FALSE (z.matched());
    EXPECT_EQ (z.mode(), 1);
    EXPECT_FALSE (z.demoClip().existsAsFile());
    pump (300);
    EXPECT_EQ (z.w.gui().getNumRealtimeItems(), 0);
    EXPECT_EQ ((int) z.circuit()->getParameter ("PROFILER_PROGRESS"), -1);
}

TEST (profilerWizard, playShowsThePositionAndDoneOrTheClipsEndBringsTheQuestionBack)
{
    wizardWorld z;
    ASSERT_NE (z.module, nullptr);
    z.runToQuestion();
    ASSERT_TRUE (z.press ("tmxprofiler_play_demo", "Play"));
    ASSERT_TRUE (z.waitForDialog ("tmx_profiler_demo_playback"));
    EXPECT_EQ (z.mode(), 12);
    auto& gui = z.w.gui();
    EXPECT_EQ (gui.ask ("RTGUI", "tmx_profiler_demo_playback", "TEXT").toString(),
               "A/B comparison between original and simulated amp");
    EXPECT_EQ (gui.ask ("RTGUI", "tmx_profiler_demo_playback", "PROGRESS_HEADER").toString(), "Playback position");
    EXPECT_EQ (gui.ask ("RTGUI", "tmx_profiler_demo_playback", "PROGRESS_UNIT").toString(), "s");
    size_t length = 0;
    z.with ([&] (auto& p) { length = p.getPlaybackLength(); });
    ASSERT_GT (length, 48000u);
    EXPECT_NEAR ((double) gui.ask ("RTGUI", "tmx_profiler_demo_playback", "PROGRESS_TO"), (double) length / rate, 1e-9);
    // One second of the clip: the dialog shows about that position.
    z.play (1.0);
    ASSERT_TRUE (pumpUntil ([&] {
        return (double) gui.ask ("RTGUI", "tmx_profiler_demo_playback", "PROGRESS_VALUE") > 0.9;
    }));
    EXPECT_LT ((double) gui.ask ("RTGUI", "tmx_profiler_demo_playback", "PROGRESS_VALUE"), 1.2);
    pump (100);
    snapshot (z.w.window->content(), "profiler_wizard_playback");
    ASSERT_TRUE (z.press ("tmx_profiler_demo_playback", "Done"));
    ASSERT_TRUE (z.waitForDialog ("tmxprofiler_play_demo"));
    EXPECT_EQ (z.mode(), 8);

    // Played to its end, the clip brings the question back by itself.
    ASSERT_TRUE (z.press ("tmxprofiler_play_demo", "Play"));
    ASSERT_TRUE (z.waitForDialog ("tmx_profiler_demo_playback"));
    z.play ((double) length / rate + 0.1);
    ASSERT_TRUE (z.waitForDialog ("tmxprofiler_play_demo"));
    EXPECT_EQ (z.dialog ("tmx_profiler_demo_playback"), nullptr);
    EXPECT_EQ (z.mode(), 8);

    // A clip that yields no samples ends its playback at once.
    recordingNotifier notes;
    scopedNotifier installed (notes);
    ASSERT_TRUE (z.demoClip().replaceWithText (""));
    ASSERT_TRUE (z.press ("tmxprofiler_play_demo", "Play"));
    ASSERT_TRUE (pumpUntil ([&] { return z.mode() == 12 || z.mode() == 7; }));
    z.with ([&] (auto& p) { EXPECT_EQ (p.getPlaybackLength(), 0u); });
    z.play (0.05);
    ASSERT_TRUE (z.waitForDialog ("tmxprofiler_play_demo"));
    EXPECT_EQ (z.mode(), 8);
    ASSERT_TRUE (z.press ("tmxprofiler_play_demo", "Skip"));
    EXPECT_TRUE (pumpUntil ([&] { return z.mode() == 1; }));
}

TEST (profilerWizard, saveWritesTheClipWhereChosenAsWav)
{
    wizardWorld z;
    ASSERT_NE (z.module, nullptr);
    z.runToQuestion();
    const auto clipFile = z.demoClip();
    ASSERT_TRUE (clipFile.existsAsFile());
    juce::MemoryBlock written;
    ASSERT_TRUE (clipFile.loadFileAsData (written));
    temporaryFolder target;
    z.chooser.answer = target.file ("my amp.mp3");
    ASSERT_TRUE (z.press ("tmxprofiler_play_demo", "Save..."));
    ASSERT_TRUE (pumpUntil ([&] { return z.mode() == 1; }));
    ASSERT_EQ (z.chooser.requests.size(), 2u);
    const auto& r = z.chooser.requests[1];
    EXPECT_EQ (r.title, "Save A/B demo audio clip (*.wav)");
    EXPECT_EQ (r.patterns, "*.wav");
    EXPECT_TRUE (r.save);
    EXPECT_FALSE (z.chooser.previews[1]);
    const auto saved = target.file ("my amp.wav");
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_FALSE (target.file ("my amp.mp3").exists());
    juce::MemoryBlock copy;
    ASSERT_TRUE (saved.loadFileAsData (copy));
    EXPECT_EQ (copy, written);
    EXPECT_FALSE (clipFile.existsAsFile()) << "the clip moved";
    EXPECT_EQ (loadSettingText ("tmx2_democlip_folder", {}), target.path().getFullPathName());
    // The next save starts in that folder.
    EXPECT_EQ (z.dialog ("tmxprofiler_play_demo"), nullptr);
}

TEST (profilerWizard, closingTheEditorDuringTheQuestionOrThePlaybackReturnsToNormalProcessing)
{
    for (bool playing : { false, true })
    {
        wizardWorld z;
        ASSERT_NE (z.module, nullptr);
        z.runToQuestion();
        if (playing)
        {
            ASSERT_TRUE (z.press ("tmxprofiler_play_demo", "Play"));
            ASSERT_TRUE (pumpUntil ([&] { return z.mode() == 12; }));
        }
        EXPECT_NE (z.mode(), 1);
        z.w.editor.reset();
        EXPECT_TRUE (pumpUntil ([&] { return z.mode() == 1; })) << (playing ? "playing" : "question");
        EXPECT_TRUE (z.matched());
    }
}

// The factory amplifier that profiles itself has a push button for each way into a profile; IMPORT asks once for the
// recordings to match (several may be chosen, with the audition preview).
TEST (profilerWizard, theFactoryProfilersPanelButtonsAskForTheirFiles)
{
    editorWorld w;
    chooserStandIn chooser;
    auto* module = w.engine().insertModule (nullptr, getModuleUuidByName ("Quill Profiler 30"), 0, 1, {}, {}, -1, false);
    ASSERT_NE (module, nullptr);
    w.gui().rebuildModuleViews();
    pump (50);
    auto* panel = dynamic_cast<jModuleGUI*> (module->getGUI());
    ASSERT_NE (panel, nullptr);
    std::map<juce::String, jControlButton*> buttons;
    std::function<void (juce::Component&)> walk = [&] (juce::Component& c) {
        if (auto* b = dynamic_cast<jControlButton*> (&c); b != nullptr && b->getNumEntries() > 0)
            buttons[b->getMapName (0)] = b;
        for (auto* child : c.getChildren())
            walk (*child);
    };
    walk (*panel);
    for (auto* name : { "iInitiateStaticTest", "iInitiateStaticTestRefine", "iInitiateLiveTest", "iConcludeLiveTest" })
        ASSERT_EQ (buttons.count (name), 1u) << name;

    w.click (*buttons["iInitiateStaticTest"]);
    ASSERT_TRUE (pumpUntil ([&] { return chooser.requests.size() == 1; })) << "the import button asked for nothing";
    EXPECT_EQ (chooser.requests[0].title, "Load audio file containing only the desired amp sound.");
    EXPECT_TRUE (chooser.requests[0].several);
    EXPECT_TRUE (chooser.previews[0]);
    pump (100);
    EXPECT_EQ (chooser.requests.size(), 1u) << "one press, one choice";
    snapshot (*panel, "profiler_factory_panel");
}

TEST (profilerWizard, aCommandOfTheModuleStartsItsWorkOutsideTheChainLock)
{
    wizardWorld z;
    ASSERT_NE (z.module, nullptr);
    z.module->paramToCore ("iPrimaryGainEngaged", 1);
    // The rig is made while the command starts its job: another thread must be able to take the chain lock then.
    std::atomic<int> lockFree { -1 };
    z.with ([&] (auto& p) {
        p.setRigFactory ([&] {
            std::thread other ([&] {
                auto& lock = z.w.engine().getChainLock();
                const bool got = lock.tryEnter();
                if (got)
                    lock.exit();
                lockFree = got ? 1 : 0;
            });
            other.join();
            return std::make_unique<slowClipper> (&z.gain);
        });
    });
    z.module->paramToCore ("iInitiateStaticTest", z.recording.getFullPathName());
    EXPECT_EQ (lockFree.load(), -1) << "nothing starts inside the module's hand-over";
    ASSERT_TRUE (pumpUntil ([&] { return z.analysing(); })) << z.lastMessage();
    EXPECT_EQ (lockFree.load(), 1);
    ASSERT_TRUE (z.waitForDialog ("tmxprofiler_play_demo"));
    ASSERT_TRUE (z.press ("tmxprofiler_play_demo", "Skip"));
    EXPECT_TRUE (pumpUntil ([&] { return z.mode() == 1; }));
}

TEST (profilerWizard, aRecordingWithoutEnoughContentIsToldInTheWizardsDialog)
{
    wizardWorld z;
    ASSERT_NE (z.module, nullptr);
    // One loud click, then half a minute of noise below the gate of the recording (yet above its trim level).
    clip quiet ((size_t) (30.0 * rate));
    std::mt19937 g (9);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    for (auto& v : quiet)
        v = 0.03f * u (g);
    quiet[100] = 1.0f;
    const auto file = z.recordings.file ("quiet.wav");
    ASSERT_TRUE (tonematch::writeMonoWav (file, quiet, rate, 24).wasOk());
    z.module->paramToCore ("iPrimaryGainEngaged", 1);
    z.chooser.answer = file;
    z.module->paramToCore ("iInitiateStaticTest", 1);
    ASSERT_TRUE (z.waitForDialog ("error_no_content")) << z.lastMessage();
    EXPECT_EQ (z.w.gui().ask ("RTGUI", "error_no_content", "TEXT").toString(),
               "Difficulties reading audio file. Not enough samples above threshold volume.");
    EXPECT_FALSE (z.analysing());
    EXPECT_EQ (z.mode(), 1);
    EXPECT_EQ (z.gain.load(), 0.2);
    ASSERT_TRUE (z.press ("error_no_content", "Cancel"));
    EXPECT_TRUE (pumpUntil ([&] { return z.w.gui().getNumRealtimeItems() == 0; }));
    EXPECT_FALSE (z.matched());
}

struct gainAnswerCase
{
    const char* name;
    const char* answer;
    bool imports;
};

class profilerGainQuestion : public ::testing::TestWithParam<gainAnswerCase>
{
};

TEST_P (profilerGainQuestion, isAskedWithoutAnEngagedGainControlAndItsAnswerDecides)
{
    const auto& c = GetParam();
    wizardWorld z;
    ASSERT_NE (z.module, nullptr);
    z.chooser.answer = z.recording;
    z.module->paramToCore ("iInitiateStaticTest", 1);
    ASSERT_TRUE (z.waitForDialog ("iInitiateStaticTest_2"));
    auto& gui = z.w.gui();
    EXPECT_EQ (gui.ask ("RTGUI", "iInitiateStaticTest_2", "TEXT").toString(),
               juce::String (tonematch::tmx_profiler<float>::gainQuestion));
    EXPECT_EQ (z.circuit()->getParameter ("WIZARD_QUESTION").toString(),
               juce::String (tonematch::tmx_profiler<float>::gainQuestion));
    EXPECT_TRUE (z.chooser.requests.empty()) << "the question comes before the file";
    pump (100);
    snapshot (z.w.window->content(), juce::String ("profiler_wizard_gain_question_") + c.name);
    ASSERT_TRUE (z.press ("iInitiateStaticTest_2", c.answer));
    ASSERT_TRUE (pumpUntil ([&] { return z.dialog ("iInitiateStaticTest_2") == nullptr; }));
    pump (100);
    EXPECT_EQ (z.chooser.requests.size(), c.imports ? 1u : 0u);
    EXPECT_EQ (z.analysing() || z.passDialog().isNotEmpty(), c.imports);
    EXPECT_EQ (z.circuit()->getParameter ("WIZARD_QUESTION").toString(), "");
    if (c.imports)
        ASSERT_TRUE (z.waitForDialog ("tmxprofiler_play_demo"));
}

INSTANTIATE_TEST_SUITE_P (answers, profilerGainQuestion,
                          ::testing::Values (gainAnswerCase { "continue", "Continue like this", true },
                                             gainAnswerCase { "cancel", "Cancel", false }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (profilerWizard, theHardwareRouteSavesTheTestTonesThenAnalysesTheirRecording)
{
    wizardWorld z;
    ASSERT_NE (z.module, nullptr);
    recordingNotifier notes;
    scopedNotifier installed (notes);
    z.module->paramToCore ("iPrimaryGainEngaged", 1);
    temporaryFolder take;
    // What the file is for comes first; then it goes where the player chose, as wav whatever the name typed.
    z.chooser.answer = take.file ("tones.aiff");
    notes.queueAnswer (0);
    z.module->paramToCore ("iInitiateLiveTest", 1);
    const auto tones = take.file ("tones.wav");
    ASSERT_TRUE (pumpUntil ([&] { return tones.existsAsFile(); }));
    ASSERT_EQ (notes.entries().size(), 1u);
    EXPECT_EQ (notes.entries()[0].text, juce::String (tonematch::tmx_profiler<float>::testToneInstruction));
    EXPECT_EQ (notes.entries()[0].buttons, juce::StringArray ({ "Ok" }));
    ASSERT_EQ (z.chooser.requests.size(), 1u);
    EXPECT_EQ (z.chooser.requests[0].title, "Save wave clip (*.wav)");
    EXPECT_EQ (z.chooser.requests[0].patterns, "*.wav");
    EXPECT_TRUE (z.chooser.requests[0].save);
    EXPECT_FALSE (z.chooser.previews[0]);
    EXPECT_EQ (loadSettingText ("tmx2_save_live_clip", {}), take.path().getFullPathName());
    std::vector<float> left, right;
    const int n = loadAudioFile (tones.getFullPathName(), left, right, rate, true, 0, false, true, false);
    EXPECT_EQ ((size_t) n, tonematch::buildTestToneSequence (tonematch::loadTestToneTemplates (false)).size());

    // The amplifier's recording of it, loaded through the live chooser with the audition preview.
    for (auto& v : left)
        v = 0.5f * std::tanh (8.0f * v);
    const auto recorded = take.file ("recorded.wav");
    ASSERT_TRUE (tonematch::writeMonoWav (recorded, left, rate, 24).wasOk());
    z.chooser.answer = recorded;
    // "No" to the question about the controls chooses nothing; "Yes" goes on to the recording.
    notes.queueAnswer (1);
    z.module->paramToCore ("iConcludeLiveTest", 1);
    pump (100);
    ASSERT_EQ (notes.entries().size(), 2u);
    EXPECT_EQ (notes.entries()[1].text, juce::String (tonematch::tmx_profiler<float>::liveControlsQuestion));
    EXPECT_FALSE (notes.entries()[1].text.contains ("TMX")) << "the question names a panel the player never sees";
    EXPECT_EQ (notes.entries()[1].buttons, juce::StringArray ({ "Yes", "No" }));
    EXPECT_EQ (z.chooser.requests.size(), 1u);
    notes.queueAnswer (0);
    z.module->paramToCore ("iConcludeLiveTest", 1);
    ASSERT_TRUE (pumpUntil ([&] { return z.chooser.requests.size() == 2; }));
    EXPECT_EQ (z.chooser.requests[1].title, "Load wave clip (*.wav)");
    EXPECT_EQ (z.chooser.requests[1].patterns, "*.wav;*.ogg;*.opus");
    EXPECT_FALSE (z.chooser.requests[1].save);
    EXPECT_TRUE (z.chooser.previews[1]);
    ASSERT_TRUE (z.waitForDialog ("tmxprofiler_play_demo")) << z.lastMessage();
    EXPECT_EQ (loadSettingText ("tmx2_load_live_clip", {}), take.path().getFullPathName());
    const double peak = z.circuit()->getParameterValue ("fZpeakHz");
    EXPECT_TRUE (peak >= 35.0 && peak <= 200.0) << peak;
    ASSERT_TRUE (z.press ("tmxprofiler_play_demo", "Skip"));
    ASSERT_TRUE (pumpUntil ([&] { return z.mode() == 1; }));
    EXPECT_TRUE (z.matched());
}

// The test tones played through another amplifier of the program (rendered by the command line through the Korvane
// 8808) and analysed: the analysis shows its passes with their progress, then its result.
TEST (profilerWizard, analysingTheTestTonesThroughAnotherAmplifierShowsProgressAndAResult)
{
    wizardWorld z;
    ASSERT_NE (z.module, nullptr);
    recordingNotifier notes;
    scopedNotifier installed (notes);
    z.module->paramToCore ("iPrimaryGainEngaged", 1);
    temporaryFolder take;
    z.chooser.answer = take.file ("tones.wav");
    notes.queueAnswer (0);
    z.module->paramToCore ("iInitiateLiveTest", 1);
    const auto tones = take.file ("tones.wav");
    ASSERT_TRUE (pumpUntil ([&] { return tones.existsAsFile(); }));
    const auto recorded = take.file ("through8808.wav");
    juce::ChildProcess render;
    ASSERT_TRUE (render.start (juce::StringArray { cliBinary().getFullPathName(), "render", "--data",
                                                   dataFolderLocation::get().getFullPathName(), "--module",
                                                   "Korvane 8808", tones.getFullPathName(),
                                                   recorded.getFullPathName() }));
    const auto output = render.readAllProcessOutput();
    ASSERT_TRUE (render.waitForProcessToFinish (60000));
    ASSERT_EQ (render.getExitCode(), 0u) << output;
    ASSERT_TRUE (recorded.existsAsFile()) << output;

    z.chooser.answer = recorded;
    notes.queueAnswer (0);
    z.module->paramToCore ("iConcludeLiveTest", 1);
    bool sawProgress = false;
    const bool ended = pumpUntil ([&] {
        const auto pass = z.passDialog();
        if (pass.isNotEmpty() && z.w.gui().ask ("RTGUI", pass, "PROGRESS_HEADER").toString().isNotEmpty())
            sawProgress = true;
        return z.dialog ("tmxprofiler_play_demo") != nullptr || (! z.analysing() && z.mode() == 1 && notes.entries().size() > 2);
    }, 60000);
    EXPECT_TRUE (ended) << "pass " << z.passDialog() << ", " << z.lastMessage();
    EXPECT_TRUE (sawProgress) << "no pass showed its progress";
    std::cout << "notes:";
    for (const auto& e : notes.entries())
        std::cout << " [" << e.text << "]";
    std::cout << "\nlast message: " << z.lastMessage() << "\n";
    EXPECT_NE (z.dialog ("tmxprofiler_play_demo"), nullptr) << "the A/B question did not come";
}

// With the A/B demo switched off (the options page's default) the analysis of the recorded test tones still ends
// with a word: what the module follows now and how loud it plays next to the recording.
TEST (profilerWizard, withoutTheDemoTheAnalysisEndsSayingWhatItDidAndHowLoudItPlays)
{
    wizardWorld z;
    ASSERT_NE (z.module, nullptr);
    setTmxComboDemo (false);
    recordingNotifier notes;
    scopedNotifier installed (notes);
    z.module->paramToCore ("iPrimaryGainEngaged", 1);
    temporaryFolder take;
    z.chooser.answer = take.file ("tones.wav");
    notes.queueAnswer (0);
    z.module->paramToCore ("iInitiateLiveTest", 1);
    const auto tones = take.file ("tones.wav");
    ASSERT_TRUE (pumpUntil ([&] { return tones.existsAsFile(); }));
    std::vector<float> left, right;
    loadAudioFile (tones.getFullPathName(), left, right, rate, true, 0, false, true, false);
    for (auto& v : left)
        v = 0.5f * std::tanh (8.0f * v);
    const auto recorded = take.file ("My amp.wav");
    ASSERT_TRUE (tonematch::writeMonoWav (recorded, left, rate, 24).wasOk());
    z.chooser.answer = recorded;
    notes.queueAnswer (0);
    z.module->paramToCore ("iConcludeLiveTest", 1);
    ASSERT_TRUE (pumpUntil ([&] { return notes.entries().size() >= 3 && ! z.analysing() && z.mode() == 1; }, 60000))
        << z.passDialog() << " " << z.lastMessage();
    EXPECT_EQ (z.dialog ("tmxprofiler_play_demo"), nullptr);
    const auto said = notes.entries().back().text;
    EXPECT_TRUE (said.startsWith ("Profiling done: this module now follows \"My amp\".")) << said;
    EXPECT_TRUE (said.contains ("Next to your amplifier's recording it plays")) << said;
    std::cout << said << "\n";
    EXPECT_TRUE (z.matched());
}

// An import of a recording that drives much harder than the model: the controls go up and the module plays louder;
// without the A/B demo the analysis ends telling by how much, and which way to turn the output to keep the level.
TEST (profilerWizard, anImportWithoutTheDemoTellsHowMuchLouderTheModulePlaysNow)
{
    wizardWorld z;
    ASSERT_NE (z.module, nullptr);
    setTmxComboDemo (false);
    recordingNotifier notes;
    scopedNotifier installed (notes);
    z.module->paramToCore ("iPrimaryGainEngaged", 1);
    z.chooser.answer = z.recording;
    const double gainBefore = z.gain.load();
    z.module->paramToCore ("iInitiateStaticTest", 1);
    ASSERT_TRUE (pumpUntil ([&] { return ! notes.entries().empty() && ! z.analysing() && z.mode() == 1; }, 60000))
        << z.passDialog() << " " << z.lastMessage();
    EXPECT_GT (z.gain.load(), gainBefore) << "the controls went up";
    const auto said = notes.entries().back().text;
    std::cout << said << "\n";
    EXPECT_TRUE (said.startsWith ("Profiling done: this module now follows \"amp\".")) << said;
    EXPECT_TRUE (said.contains (" dB louder than the module did before: turn the module's output down")) << said;
    EXPECT_TRUE (z.matched());
}

TEST (profilerWizard, aCancelledChoiceStartsNothing)
{
    wizardWorld z;
    ASSERT_NE (z.module, nullptr);
    z.module->paramToCore ("iPrimaryGainEngaged", 1);
    z.chooser.answer = juce::File();
    z.module->paramToCore ("iInitiateStaticTest", 1);
    ASSERT_TRUE (pumpUntil ([&] { return z.chooser.requests.size() == 1; }));
    recordingNotifier notes;
    scopedNotifier installed (notes);
    notes.queueAnswer (0);
    z.module->paramToCore ("iConcludeLiveTest", 1);
    ASSERT_TRUE (pumpUntil ([&] { return z.chooser.requests.size() == 2; }));
    pump (100);
    EXPECT_FALSE (z.analysing());
    EXPECT_EQ (z.mode(), 1);
    EXPECT_EQ (z.w.gui().getNumRealtimeItems(), 0);
    EXPECT_FALSE (z.matched());
}

TEST (profilerWizard, realtimeItemsMayBeOpenedFromAnyThreadAndNothingIsShownWithoutAnEditor)
{
    wizardWorld z;
    ASSERT_NE (z.module, nullptr);
    std::thread other ([&] {
        z.with ([] (auto& p) {
            p.openWizardDialog ("tmxprofiler_warble_software", {}, "Applying amp dynamics...", "Cancel", {}, {});
            p.showWizardProgress ("tmxprofiler_warble_software", "Progress", 0.0, 100.0, "%");
        });
    });
    other.join();
    ASSERT_TRUE (z.waitForDialog ("tmxprofiler_warble_software"));
    EXPECT_EQ (z.w.gui().ask ("RTGUI", "tmxprofiler_warble_software", "PROGRESS_HEADER").toString(), "Progress");
    // Without the editor the wizard shows nothing and an import still runs to its end.
    z.w.editor.reset();
    EXPECT_FALSE (realtimeItemHost::isInstalled (&z.w.engine()));
    z.module->paramToCore ("iPrimaryGainEngaged", 1);
    z.module->paramToCore ("iInitiateStaticTest", z.recording.getFullPathName());
    ASSERT_TRUE (pumpUntil ([&] { return z.analysing(); })) << z.lastMessage();
    ASSERT_TRUE (pumpUntil ([&] { return ! z.analysing(); }));
    EXPECT_EQ (z.mode(), 1);
    EXPECT_TRUE (z.matched());
}
// What a batch shows while it runs, sampled as the message loop turns.
struct batchWatch
{
    juce::StringArray names;  // the module's friendly names, in the order they appeared
    juce::StringArray demoTexts;
    bool questionSeen = false;
    void look (wizardWorld& z)
    {
        const auto n = z.friendlyName();
        if (names.isEmpty() || names[names.size() - 1] != n)
            names.add (n);
        if (z.dialog ("tmxprofiler_demo_software") != nullptr)
        {
            const bool first = demoTexts.isEmpty();
            demoTexts.addIfNotAlreadyThere (z.w.gui().ask ("RTGUI", "tmxprofiler_demo_software", "TEXT").toString());
            if (first)
                snapshot (z.w.window->content(), "profiler_wizard_batch_post_analysis");
        }
        questionSeen = questionSeen || z.dialog ("tmxprofiler_play_demo") != nullptr;
    }
};

TEST (profilerWizard, aBatchLeavesAModulePresetPerRecordingTheLastChosenFirstWithoutTheQuestion)
{
    wizardWorld z;
    ASSERT_NE (z.module, nullptr);
    z.presetFolder().deleteRecursively();
    std::vector<double> firstGains;
    std::mutex gainsLock;
    z.with ([&] (auto& p) {
        p.setRigFactory ([&] { return std::make_unique<watchedClipper> (&z.gain, &firstGains, &gainsLock); });
    });
    z.module->paramToCoreInternal ("MODULE_FRIENDLY_NAME", "Mine", false);
    z.module->paramToCore ("iPrimaryGainEngaged", 1);
    z.chooser.answers = z.takes ({ "clean take.wav", "crunch.ogg.wav", "lead.wav" });
    batchWatch seen;
    z.module->paramToCore ("iInitiateStaticTest", 1);
    seen.look (z);
    ASSERT_TRUE (pumpUntil ([&] {
        seen.look (z);
        return z.analysing();
    })) << z.lastMessage();
    ASSERT_EQ (z.chooser.requests.size(), 1u);
    EXPECT_TRUE (z.chooser.requests[0].several) << "the import's chooser takes several files";
    EXPECT_TRUE (z.chooser.previews[0]);
    EXPECT_EQ (loadSettingText ("tmx2_import_folder", {}), z.recordings.path().getFullPathName());
    z.with ([&] (auto& p) { EXPECT_EQ (p.getSelectedFileCount(), 3); });

    const auto folder = z.presetFolder();
    ASSERT_TRUE (pumpUntil ([&] {
        seen.look (z);
        return ! z.analysing() && folder.getChildFile ("clean take.t4module").existsAsFile();
    }, 60000)) << z.lastMessage();
    pump (300);
    seen.look (z);

    // One preset per recording, named after its file without the extension.
    juce::StringArray presets;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
        presets.add (f.getFileName());
    presets.sort (false);
    EXPECT_EQ (presets.joinIntoString ("|"), "clean take.t4module|crunch.ogg.t4module|lead.t4module");
    // The module took each recording's name while it was worked on, the last chosen first.
    EXPECT_EQ (seen.names.joinIntoString ("|"), "Mine|lead|crunch.ogg|clean take");
    EXPECT_EQ (seen.demoTexts.joinIntoString ("|"), "Post analysis...");
    EXPECT_FALSE (seen.questionSeen) << "a batch never offers the A/B clip";
    // Every recording started from the gain controls at their middle, although the one before moved them.
    {
        const std::lock_guard<std::mutex> l (gainsLock);
        EXPECT_EQ (firstGains, (std::vector<double> { 0.5, 0.5, 0.5 }));
    }
    EXPECT_NE (z.gain.load(), 0.5);
    // Each preset carries the response measured for its recording (raw floats, far more than a bare state).
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.t4module"))
        EXPECT_GT (f.getSize(), 8000) << f.getFileName();

    // The batch is over: normal processing with the last response, nothing pending, nothing to refine.
    EXPECT_EQ (z.mode(), 1);
    EXPECT_TRUE (z.matched());
    z.with ([&] (auto& p) {
        EXPECT_TRUE (p.getPendingFiles().isEmpty());
        EXPECT_EQ (p.getLastImportPath(), "");
    });
    EXPECT_EQ ((int) z.circuit()->getParameter ("iCanRefineStatic"), 0);
    EXPECT_TRUE (pumpUntil ([&] { return z.w.gui().getNumRealtimeItems() == 0; }));
    z.presetFolder().deleteRecursively();
}

TEST (profilerWizard, cancelDuringTheSecondRecordingOfABatchEndsItWithTheFirstPresetSaved)
{
    wizardWorld z;
    ASSERT_NE (z.module, nullptr);
    z.presetFolder().deleteRecursively();
    z.module->paramToCore ("iPrimaryGainEngaged", 1);
    z.chooser.answers = z.takes ({ "one.wav", "two.wav", "three.wav" });
    z.module->paramToCore ("iInitiateStaticTest", 1);
    const auto folder = z.presetFolder();
    // The second recording worked on is "two", once "three" is saved.
    ASSERT_TRUE (pumpUntil ([&] {
        return folder.getChildFile ("three.t4module").existsAsFile() && z.friendlyName() == "two" && z.analysing()
               && z.dialog (z.passDialog()) != nullptr;
    }, 30000)) << z.lastMessage();
    ASSERT_TRUE (z.press (z.passDialog(), "Cancel"));
    ASSERT_TRUE (pumpUntil ([&] { return ! z.analysing(); }));
    // Nothing more starts.
    pump (1500);
    EXPECT_FALSE (z.analysing());
    EXPECT_TRUE (folder.getChildFile ("three.t4module").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("two.t4module").exists());
    EXPECT_FALSE (folder.getChildFile ("one.t4module").exists());
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*").size(), 1);
    z.with ([&] (auto& p) {
        EXPECT_TRUE (p.getPendingFiles().isEmpty());
        EXPECT_EQ (p.getSelectedFileCount(), 0);
    });
    // Normal processing, through the first recording's response.
    EXPECT_EQ (z.mode(), 1);
    EXPECT_TRUE (z.matched());
    EXPECT_EQ (z.w.gui().getNumRealtimeItems(), 0);
    EXPECT_EQ ((int) z.circuit()->getParameter ("PROFILER_PROGRESS"), -1);
    z.presetFolder().deleteRecursively();
}

TEST (profilerWizard, theSameRecordingAgainRefinesAndABatchLeavesNothingToRefine)
{
    wizardWorld z;
    ASSERT_NE (z.module, nullptr);
    z.presetFolder().deleteRecursively();
    z.module->paramToCore ("iPrimaryGainEngaged", 1);
    // Runs to the A/B question and skips it; the pass dialogs shown on the way. The analysis goes on one render at
    // a time, each once the test has looked at the pass it is in, so a busy machine cannot carry it through a pass
    // between two looks.
    juce::StringArray passes;
    const auto runAndSkip = [&] {
        passes.clear();
        z.gate.allowed = z.gate.started.load();
        ASSERT_TRUE (pumpUntil ([&] {
            if (z.passDialog().isNotEmpty())
                passes.addIfNotAlreadyThere (z.passDialog());
            if (z.dialog ("tmxprofiler_play_demo") != nullptr)
                return true;
            if (z.gate.waiting())
                z.gate.allowOneMore();
            return false;
        })) << z.lastMessage();
        z.gate.open();
        ASSERT_TRUE (z.press ("tmxprofiler_play_demo", "Skip"));
        ASSERT_TRUE (pumpUntil ([&] { return z.mode() == 1 && z.dialog ("tmxprofiler_play_demo") == nullptr; }));
    };
    const auto importAndSkip = [&] (const juce::File& file) {
        z.module->paramToCore ("iInitiateStaticTest", file.getFullPathName());
        runAndSkip();
    };
    // A new recording names the module after itself, moves the gain and can be refined.
    importAndSkip (z.recording);
    EXPECT_EQ (z.friendlyName(), "amp");
    EXPECT_NE (z.gain.load(), 0.2);
    EXPECT_EQ (passes.joinIntoString ("|"),
               "tmxprofiler_warble_software|tmxprofiler_test_software|tmxprofiler_demo_software");
    EXPECT_EQ ((int) z.circuit()->getParameter ("iCanRefineStatic"), 1);
    // The same recording again is a refinement: the gain as the player left it and the player's name for the module
    // stay, only the response is measured again.
    z.module->paramToCoreInternal ("MODULE_FRIENDLY_NAME", "Mine", false);
    z.gain = 0.3;
    importAndSkip (z.recording);
    EXPECT_EQ (z.friendlyName(), "Mine");
    EXPECT_EQ (z.gain.load(), 0.3);
    EXPECT_EQ (passes.joinIntoString ("|"), "tmxprofiler_test_software|tmxprofiler_demo_software");
    EXPECT_TRUE (z.matched());
    // So is the refine command.
    z.gain = 0.25;
    z.circuit()->parameterChanged ("iInitiateStaticTestRefine", 1);
    runAndSkip();
    EXPECT_EQ (z.gain.load(), 0.25);
    EXPECT_EQ (passes.joinIntoString ("|"), "tmxprofiler_test_software|tmxprofiler_demo_software");
    EXPECT_EQ (z.friendlyName(), "Mine");
    // The same path in other letter case is the same recording only where the file system ignores case.
    const auto other = z.recordings.file ("AMP.wav");
    if (! other.existsAsFile())
        ASSERT_TRUE (z.recording.copyFileTo (other));
    importAndSkip (other);
    const bool fresh = juce::File::areFileNamesCaseSensitive();
    EXPECT_EQ (z.friendlyName(), fresh ? "AMP" : "Mine");
    EXPECT_EQ (z.gain.load() != 0.25, fresh);
    EXPECT_EQ ((int) z.circuit()->getParameter ("iCanRefineStatic"), 1);

    // A batch forgets the last single recording.
    z.chooser.answers = z.takes ({ "a.wav", "b.wav" });
    z.module->paramToCore ("iInitiateStaticTest", 1);
    ASSERT_TRUE (pumpUntil ([&] { return z.presetFolder().getChildFile ("a.t4module").existsAsFile() && ! z.analysing(); },
                            40000)) << z.lastMessage();
    EXPECT_EQ ((int) z.circuit()->getParameter ("iCanRefineStatic"), 0);
    recordingNotifier notes;
    scopedNotifier installed (notes);
    z.circuit()->parameterChanged ("iInitiateStaticTestRefine", 1);
    pump (300);
    EXPECT_FALSE (z.analysing());
    EXPECT_EQ (z.lastMessage(), "There is no imported recording to refine.");
    EXPECT_EQ (z.mode(), 1);
    z.presetFolder().deleteRecursively();
}
} // namespace tubeforge::test
