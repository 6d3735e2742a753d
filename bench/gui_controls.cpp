// Control panels: the paint time of a panel of 15 controls at editor zoom 1 and 1.5 (every face re-rendered, as
// when all values changed, and faces cached, as when only the panel is repainted), and the message thread's load of
// an idle rack of 8 such panels (poll, enablement and meter timers running, values standing still).

#include "gui/controls/control.h"
#include "gui/look/lookandfeeltubeforge.h"
#include "gui/panel/controlpanel.h"
#include "tests/gui/controltestsupport.h"

#include "bench/guibenchmain.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

namespace
{
using namespace tubeforge;

// 15 controls: 6 knobs, 3 buttons, a fader, 2 LEDs, a meter, a label and a read-out; knobs and buttons poll every
// 50 ms, the meter every 25 ms, the LEDs check every 98 ms.
const char* const panelXml = R"(<jControlPanel background="panel">
  <jControlFilmstrip x="10" y="6" filmstrip_p="knob" MapName="K1" fMin="0" fMax="10" iTimer="50" cTopLabel="GAIN" colLabel="0xffe8dcc8" fLabelSize="11"/>
  <jControlFilmstrip x="70" y="6" filmstrip_p="knob" MapName="K2" fMin="0" fMax="10" iTimer="50" cTopLabel="BASS" colLabel="0xffe8dcc8" fLabelSize="11"/>
  <jControlFilmstrip x="130" y="6" filmstrip_p="knob" MapName="K3" fMin="0" fMax="10" iTimer="50" cTopLabel="MIDDLE" colLabel="0xffe8dcc8" fLabelSize="11"/>
  <jControlFilmstrip x="190" y="6" filmstrip_p="knob" MapName="K4" fMin="0" fMax="10" iTimer="50" cTopLabel="TREBLE" colLabel="0xffe8dcc8" fLabelSize="11"/>
  <jControlFilmstrip x="250" y="6" filmstrip_p="knob" MapName="K5" fMin="0" fMax="10" iTimer="50" cTopLabel="PRESENCE" colLabel="0xffe8dcc8" fLabelSize="11"/>
  <jControlFilmstrip x="310" y="6" filmstrip_p="knob" MapName="K6" iMin="0" iMax="2" iTimer="50" cTopLabel="CHANNEL" colLabel="0xffe8dcc8" fLabelSize="11"/>
  <jControlButton x="20" y="100" filmstrip_p="button" MapName="B1" iTimer="50"/>
  <jControlButton x="80" y="100" filmstrip_p="button" MapName="B2" iTimer="50"/>
  <jControlButton x="140" y="100" filmstrip_p="button" MapName="B3" bToggle="false"/>
  <jControlHSlider x="200" y="96" cx="120" filmstrip_p="fader" MapName="F1" fMin="0" fMax="1" iTimer="50" cTopLabel="LEVEL %1" colLabel="0xffe8dcc8" fLabelSize="10"/>
  <jControlLED x="330" y="100" bg="led_red" MapName="B1"/>
  <jControlLED x="350" y="100" bg="led_red" MapName="B2"/>
  <jControlMeters x="380" y="20" bg="meter" MapName="M1" fMin="0" fMax="1"/>
  <jControlTextLabel x="200" y="130" cTopLabel="TUBEFORGE" colLabel="0xffe8a33c" fLabelSize="14" bUseInfo1="1"/>
  <jControlTextDisplay x="20" y="130" cx="160" cy="20" MapName="T1" iTimer="50" colLabel="0xffffc46a"/>
</jControlPanel>)";

// Answers every poll with a value that stands still.
class idlePanel : public test::recordingPanel
{
public:
    // Runs for each question a control puts to its panel. The counter goes up before the name is
    // looked at, so questions that get an empty answer count as well.
    juce::var ask (const juce::String& name, const juce::var& a, const juce::var&, const juce::var&) override
    {
        ++asks;
        if (name != "jControl")
            return {};
        const auto key = a.toString();
        // T1 belongs to the text read-out, the one control here that is answered with a string.
        if (key == "T1")
            return "cabs.sa/Green 4x12.wav";
        // K6 is the knob with an integer range, 0 to 2, so it gets a whole number inside it. The
        // prefix covers B1 to B3, and the two LEDs too, since they are mapped to B1 and B2.
        if (key.startsWith ("B") || key == "K6")
            return 1;
        // One value serves the remaining controls because 0.5 lies inside both of their ranges, 0
        // to 10 for K1 to K5 and 0 to 1 for F1 and M1.
        return 0.5;
    }
    // A running total that is never reset; a reader takes the difference of two readings.
    juce::int64 asks = 0;
};

struct benchPanels
{
    benchPanels()
    {
        // Installed before the first panel exists, since panels are made only through this object.
        lookAndFeelTubeforge::installAsDefault();
        archive.addText ("bench.xml", panelXml);
    }
    std::unique_ptr<idlePanel> makePanel()
    {
        auto panel = std::make_unique<idlePanel>();
        panel->loadFromXml (archive.get(), "bench.xml");
        // Polled here, before the panel is handed out, so that this pass falls outside what either
        // benchmark measures.
        panel->repollControls (false);
        return panel;
    }
    int controlCount (const jControlPanel& panel)
    {
        std::vector<jControl*> controls;
        panel.getControls (controls);
        return (int) controls.size();
    }
    test::fixtureArchive archive;
};

benchPanels& panels()
{
    // Built on the first call, from inside a running benchmark, not during static initialisation
    // before main. Later calls share the same archive.
    static benchPanels p;
    return p;
}

void paintPanel (benchmark::State& state, bool renderFaces)
{
    // The argument is the zoom in percent: 150 gives 1.5.
    const float zoom = (float) state.range (0) / 100.0f;
    auto panel = panels().makePanel();
    // A panel that lost a control would paint faster and spoil the comparison, so a wrong count
    // ends the case with an error.
    if (panels().controlCount (*panel) != 15)
    {
        state.SkipWithError ("the benchmark panel did not build its 15 controls");
        return;
    }
    std::vector<jControl*> controls;
    panel->getControls (controls);
    // Sized in zoomed pixels: a panel 400 wide needs 600 at zoom 1.5.
    juce::Image target (juce::Image::ARGB, juce::roundToInt (panel->getWidth() * zoom),
                        juce::roundToInt (panel->getHeight() * zoom), true);
    for (auto _ : state)
    {
        // The invalidation lies inside the timed loop, so its own small cost is part of the
        // result.
        if (renderFaces)
            for (auto* c : controls)
                c->invalidateFace();
        // A new context for each pass, because addTransform accumulates: a reused one would scale
        // by 1.5, then 2.25.
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (zoom));
        panel->paintEntireComponent (g, false);
        benchmark::ClobberMemory();
    }
    state.counters["controls"] = (double) controls.size();
}

void paintPanelFacesRendered (benchmark::State& state)
{
    paintPanel (state, true);
}
BENCHMARK (paintPanelFacesRendered)->Arg (100)->Arg (150)->Unit (benchmark::kMicrosecond);

void paintPanelFacesCached (benchmark::State& state)
{
    paintPanel (state, false);
}
BENCHMARK (paintPanelFacesCached)->Arg (100)->Arg (150)->Unit (benchmark::kMicrosecond);

// CPU time of the calling thread alone. Time spent asleep does not count, and both readings of a
// difference must come from the same thread.
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

// Eight panels on a rack, idle for two seconds: the share of one core the message thread spends on their timers
// (polls, LED checks, meter polls, the repaints they cause).
void idleRackMessageThreadLoad (benchmark::State& state)
{
    const int panelCount = (int) state.range (0);
    juce::Component rack;
    // Declared after the rack, so the panels are destroyed first, while their parent still exists.
    std::vector<std::unique_ptr<idlePanel>> rackPanels;
    int y = 0;
    for (int i = 0; i < panelCount; ++i)
    {
        rackPanels.push_back (panels().makePanel());
        rack.addAndMakeVisible (*rackPanels.back());
        rackPanels.back()->setTopLeftPosition (0, y);
        y += rackPanels.back()->getHeight();
    }
    rack.setSize (400, y);
    for (auto _ : state)
    {
        juce::int64 asksBefore = 0;
        for (auto& p : rackPanels)
            asksBefore += p->asks;
        const double cpu0 = threadCpuSeconds();
        const auto wall0 = juce::Time::getMillisecondCounterHiRes();
        // Messages are dispatched on this thread, so the timer callbacks show up in its CPU clock,
        // while the waiting between them does not.
        test::pumpMessages (2000);
        const double cpu = threadCpuSeconds() - cpu0;
        const double wall = (juce::Time::getMillisecondCounterHiRes() - wall0) / 1000.0;
        juce::int64 asks = 0;
        for (auto& p : rackPanels)
            asks += p->asks;
        state.SetIterationTime (wall);
        // For example, 0.04 s of CPU over 2 s of wall time gives 2 percent.
        state.counters["loadPercent"] = 100.0 * cpu / wall;
        state.counters["asksPerSecond"] = (double) (asks - asksBefore) / wall;
    }
}
// The reported time is just the length of the idle wait; the counters hold the result. They are
// assigned, not summed, so with more iterations only the last would remain.
BENCHMARK (idleRackMessageThreadLoad)->Arg (8)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    return tubeforge::bench::runGuiBenchmarks (argc, argv);
}
