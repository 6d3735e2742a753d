#pragma once
// Helpers of the control tests: a panel that records what its controls say and answers their questions from a
// table, and a folder archive filled with generated pictures and strips for panel files (knobs, buttons, faders,
// LEDs, meters, a needle dial, a background, a slideshow).

#include "gui/controls/control.h"
#include "gui/panel/controlpanel.h"
#include "storage/archive.h"
#include "tests/support/testsupport.h"

#include <map>
#include <vector>

namespace tubeforge::test
{
struct saidMessage
{
    juce::String name;
    juce::var a, b, c;
};

class recordingPanel : public jControlPanel
{
public:
    void say (const juce::String& name, const juce::var& a = {}, const juce::var& b = {}, const juce::var& c = {}) override;
    juce::var ask (const juce::String& name, const juce::var& a = {}, const juce::var& b = {}, const juce::var& c = {}) override;
    void automationGestureBegin (int index) override { automation.add ("begin " + juce::String (index)); }
    void automationValueChanged (int index, float v) override { automation.add ("value " + juce::String (index) + " " + juce::String (v, 4)); }
    void automationGestureEnd (int index) override { automation.add ("end " + juce::String (index)); }
    bool isPluginHosted() override { return hosted; }

    // The "jControl" says of one name.
    std::vector<juce::var> saidValues (const juce::String& mapName) const;

    std::vector<saidMessage> said;
    std::map<juce::String, juce::var> answers;  // "jControl" asks by name; other asks by "question|name"
    juce::StringArray automation;
    bool hosted = true;
};

// A control of a kind attached to a panel as the factory attaches it, bound to a name when one is given.
template <typename Kind>
Kind* addControl (jControlPanel& panel, const juce::String& mapName = {})
{
    auto* control = new Kind();
    panel.addControlFromXml (control, nullptr);
    control->setMapName (mapName, 0);
    return control;
}

// Entry 0 of a control as a real binding over lo .. hi holding value.
void setRealRange (jControl& control, double lo, double hi, double value);

// Generated pictures for panel files, in a temporary folder read as an archive.
class fixtureArchive
{
public:
    fixtureArchive();
    jSimpleArchive* get() { return &archive; }
    juce::File folder() const { return temp.path(); }
    // Copies a fixture of tests/gui/fixtures into the archive.
    void addFixture (const juce::String& name);
    void addText (const juce::String& name, const juce::String& text);
    void addImage (const juce::String& name, const juce::Image& image);
    void addFilmstrip (const juce::String& name, const juce::Image& frames, int w, int h, int count);

    static juce::Image knobFrames (int w, int h, int count);
    static juce::Image buttonFrames (int w, int h, int count);
    static juce::Image faderCap (int w, int h, int count);

private:
    temporaryFolder temp;
    jSimpleArchiveDirectory archive;
};

// A mouse event on a component at a point (for calling a control's handlers directly).
juce::MouseEvent eventOn (juce::Component& c, juce::Point<int> p = {}, juce::ModifierKeys mods = {}, int clicks = 1);

// A fixture file of tests/gui/fixtures, found from any working directory.
juce::File guiFixture (const juce::String& name);
} // namespace tubeforge::test
