#pragma once
// The editor tests' world: a copy of the factory data folder (modules, GUI archive, default preset) made once per
// program, a processor that has loaded the default preset, and its editor in a window on the virtual X server.

#include "gui/editor/enginegui.h"
#include "gui/editor/modulepanel.h"
#include "hosts/plugin/processor.h"
#include "platform/datafolder.h"
#include "storage/catalogue.h"
#include "tests/gui/guitestsupport.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tubeforge::test
{
// The copy of the factory data folder every editor test uses (the tests may write module presets into it).
const juce::File& editorDataFolder();

// Pumps the message loop until the condition holds or the time is up (a minute unless given: on a busy machine what a
// test waits for comes late, and only a failing test waits that long); true when it held.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 60000);
void pump (int ms);

// The first dialog of type T below root that is open (not closing), or null.
template <typename T>
T* findOpen (juce::Component& root)
{
    for (auto* c : root.getChildren())
    {
        if (auto* found = dynamic_cast<T*> (c); found != nullptr && ! found->isClosing())
            return found;
        if (auto* inner = findOpen<T> (*c))
            return inner;
    }
    return nullptr;
}

struct editorWorld
{
    editorWorld();
    ~editorWorld();

    jEngineGUI& gui() { return *editor; }
    jcEngine& engine() { return *processor->getEngine(); }
    // The panel of a module of the shown sub-chain (null when there is none).
    jModuleGUI* panelAt (int index);
    // A point of a component in window (content) coordinates.
    juce::Point<int> where (juce::Component& c, juce::Point<int> local);
    juce::Point<int> centreOf (juce::Component& c) { return where (c, c.getLocalBounds().getCentre()); }
    void click (juce::Component& c) { window->click (centreOf (c)); }

    std::unique_ptr<jAudioProcessor> processor;
    std::unique_ptr<testWindow> window;
    std::unique_ptr<jEngineGUI> editor;
};
} // namespace tubeforge::test
