#pragma once
// The profiler wizard tests' world: a live editor over an engine whose module holds the amplifier profiler, the
// modelled amplifier a slow soft clipper whose renders a test may hold back, and a stand-in for the file chooser.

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

namespace tubeforge::test::wizard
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
} // namespace tubeforge::test::wizard
