#pragma once
// The surfaces the module panels stand on: the amp rack, the effects rack with its rails, and the pedal board on its
// floor, each inside its viewport. A click on empty space asks the title bar for the module picker. The pictures come
// from the GUI archive; where one is missing the surface is drawn plainly in the program's colours.

#include "framework/genericlistener.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tubeforge
{
class jSimpleArchive;

// A plain component filled with one colour (the floor below the pedal board, the picker's column).
class ColouredComponent : public juce::Component
{
public:
    explicit ColouredComponent (juce::Colour c) : colour (c) {}
    void paint (juce::Graphics& g) override { g.fillAll (colour); }

private:
    juce::Colour colour;
};

// The base of the two racks: the children (module panels) are not owned, their modules own them.
class jComponentWithBackground : public juce::Component
{
public:
    ~jComponentWithBackground() override { removeAllChildren(); }
    void paint (juce::Graphics& g) override;

    juce::Image background;
};

// A rack: the back wall below the last panel, its shadow strip and highlight; rails at both sides for the effects.
class jComponentWithRackBackground : public jComponentWithBackground
{
public:
    jComponentWithRackBackground (jSimpleArchive* archive, genericlistener* titleBar, bool withRails);
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent&) override;

    void setModulesHeight (int h) { modulesHeight = h; }
    int getModulesHeight() const { return modulesHeight; }
    void setVisibleTop (int y) { visibleTop = y; }
    bool hasRails() const { return rails; }

private:
    juce::Image back, backShadow, backHighlight, leftRail, rightRail, railShadow, railHighlight;
    int modulesHeight = 0, visibleTop = 0;
    bool rails;
    genericlistener* titleBar;
};

// The amp rack and the effects rack.
class jComponentWithAmpBackground : public jComponentWithRackBackground
{
public:
    jComponentWithAmpBackground (jSimpleArchive* archive, genericlistener* titleBar)
        : jComponentWithRackBackground (archive, titleBar, false)
    {
    }
};

// The pedal board: a board across the middle (y 70 .. 460) on a floor; dragging the floor scrolls the board.
class jComponentWithPedalBackground : public juce::Component
{
public:
    static constexpr int boardTop = 70, boardBottom = 460;

    jComponentWithPedalBackground (jSimpleArchive* archive, juce::Viewport* viewport, genericlistener* titleBar);
    ~jComponentWithPedalBackground() override { removeAllChildren(); }
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    // The floor's height (the viewport is 10 pixels taller).
    int getFloorHeight() const;

private:
    void paintPlain (juce::Graphics& g, int visibleLeft, int visibleWidth);

    juce::Image floor, leftShadow, rightShadow, topShadow, bottomShadow, highlight, boardLeft, boardRight, boardTile,
        boardBottomTile, boardShadowLeft, boardShadowRight, boardShadowTile, chock, logoPlate, rugHighlight;
    juce::Viewport* viewport;
    genericlistener* titleBar;
    juce::Point<int> lastDrag;
    bool dragging = false;
};

// The rack viewports tell their rack which row is at the top (it draws its back from there).
class rackViewport : public juce::Viewport
{
public:
    explicit rackViewport (const juce::String& name) : juce::Viewport (name) {}
    void visibleAreaChanged (const juce::Rectangle<int>& area) override;
    jComponentWithRackBackground* rack = nullptr;
};
using ViewportAmp = rackViewport;
using ViewportRack = rackViewport;
} // namespace tubeforge
