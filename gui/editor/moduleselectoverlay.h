#pragma once
// moduleselectoverlay: places a module with the mouse. It covers the editor without dimming it; while the pointer
// moves over the rack or the pedal board it shows the module's thumbnail under the pointer and a blinking marker where
// the module would go, and scrolls the view near its edges. The first click ends it: "Insert UUID" (or "Move module"
// for a move) with the place, "Cancel" where the module cannot go, or "Done" for a splitter inside a routing group.
// A click where nothing accepts the module changes nothing.

#include "gui/dialogs/pseudomodaldialog.h"
#include "storage/catalogue.h"

namespace tubeforge
{
class jEngineGUI;

class moduleselectoverlay : public jpseudomodaldialog, private juce::Timer
{
public:
    moduleselectoverlay (juce::Component* parent, genericlistener* listener);
    ~moduleselectoverlay() override;

    void startInsert (jEngineGUI* editor, const moduleentry& module);
    void startMove (jEngineGUI* editor, const moduleentry& module);
    void updateLayout() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override { mouseMove (e); }
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

    int getTargetSubChain() const { return targetSubChain; }
    int getTargetIndex() const { return targetIndex; }
    juce::Rectangle<int> getMarker() const { return marker; }
    // The module fits the sub-chain under the pointer (it has a panel of that kind, or no panel file at all).
    bool isAllowed() const;

private:
    void start (jEngineGUI* editor, const moduleentry& module, bool move);
    void timerCallback() override;

    jEngineGUI* editor = nullptr;
    moduleentry module;
    bool moveMode = false, splitter = false, blink = true;
    juce::Image pedalThumb, rackThumb;
    juce::Point<int> mouse { -1, -1 };
    int targetSubChain = -1, targetIndex = -1;
    juce::Rectangle<int> marker;

    // The glowing marker: the editor's pixels under the glow picture with the glow added, composed once per
    // orientation and centre and reused while the pointer rests.
    struct markerCache
    {
        bool vertical = false;
        juce::Point<int> centre { -1, -1 };
        juce::Image composite;
        juce::Point<int> origin; // where the composite is drawn, in the overlay's coordinates
    } cache;

    void composeMarker();
};
} // namespace tubeforge
