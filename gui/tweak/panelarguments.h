#pragma once
// What a schematic work area hands each of its circuit panels: the parents of the dialogs and of the view, the
// designator numbering and the vector symbols the panels share.

#include "framework/genericlistener.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <map>
#include <memory>

namespace tubeforge
{
class circuitpanel;

// Counters numbering the designators across all panels of one work area, in creation order: capacitors,
// resistors, transistors, valves, inductors, diodes.
using designatorCounters = std::array<int, 6>;

// The vector symbols of a work area, each read once from the circuit schematics archive ("NAME.svg") and shared.
// A symbol that is missing or unreadable is not remembered and read again when asked for.
class symbolCache
{
public:
    juce::Drawable* find (const juce::String& name) const;
    juce::Drawable* add (const juce::String& name, std::unique_ptr<juce::Drawable> drawable);

private:
    std::map<juce::String, std::unique_ptr<juce::Drawable>> symbols;
};

struct circuitPanelArguments
{
    juce::Component* dialogParent = nullptr;  // where the tweak dialogs open
    juce::Viewport* viewport = nullptr;       // the work area, scrolled by dragging a panel
    genericlistener* openListener = nullptr;  // told "open" on a double click of a section panel
    int openIndex = -1;
    designatorCounters* counters = nullptr;
    bool endUserMode = true;
    symbolCache* symbols = nullptr;
    // Given, a drag on the panel moves it on its parent instead of scrolling the view: told at every step, and once
    // more with finished true at the release that ends a move.
    std::function<void (circuitpanel& panel, bool finished)> moved;
};
} // namespace tubeforge
